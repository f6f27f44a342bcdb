#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <kiz_engine/engine/channel.hpp>

namespace kiz_engine {
namespace {

// Counted: counts its live copies, so a test sees a payload released.
struct Counted {
  explicit Counted(std::shared_ptr<int> live) : live_(std::move(live)) { ++*live_; }
  Counted(const Counted& other) : live_(other.live_) { ++*live_; }
  ~Counted() { --*live_; }
  std::shared_ptr<int> live_;
};

std::vector<EngineMessage> take_all(EngineReceiver& receiver) { return receiver.drain(); }

TEST(EngineChannel, send_after_the_receiver_is_gone_releases_owned_payloads) {
  auto live = std::make_shared<int>(0);
  auto [channel, receiver] = EngineChannel::create();
  { EngineReceiver gone = std::move(receiver); }
  channel.send_theme_override(kiz_core::base::AnyBox(Counted(live)));
  channel.send_displays({kiz_core::core::DisplayRecord{"one"}});
  channel.send_surface_metrics({});
  channel.send_stop();
  EXPECT_EQ(*live, 0);
}

TEST(EngineChannel, input_modality_is_sent_only_on_change_across_copies) {
  struct Case {
    const char* name;
    std::vector<bool> sends;
    bool use_copy;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {"pointer twice", {true, true}, false, {true}},
      {"pointer keyboard pointer", {true, false, true}, false, {true, false, true}},
      {"first keyboard", {false}, false, {false}},
      {"copies share the last value", {true, true, false}, true, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [channel, receiver] = EngineChannel::create();
    const EngineChannel copy = channel;
    for (std::size_t i = 0; i < c.sends.size(); ++i) {
      const EngineChannel& sender = c.use_copy && i % 2 == 1 ? copy : channel;
      sender.send_input_modality(c.sends[i]);
    }
    std::vector<bool> seen;
    for (auto& message : take_all(receiver)) {
      seen.push_back(std::get<message::InputModality>(message).pointer);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST(EngineChannel, theme_override_without_a_record_sends_an_empty_override) {
  auto [channel, receiver] = EngineChannel::create();
  channel.send_theme_override(std::nullopt);
  auto messages = take_all(receiver);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(std::get<message::ThemeOverride>(messages[0]).theme.has_value());
}

TEST(EngineChannel, messages_keep_their_variant_index_and_order) {
  auto [channel, receiver] = EngineChannel::create();
  channel.send_node_event(1, 73, {});
  channel.send_resize(10, 20);
  channel.send_wake();
  channel.send_frame_ready();
  channel.send_stop();
  std::vector<std::size_t> indexes;
  for (auto& message : take_all(receiver)) indexes.push_back(message.index());
  EXPECT_EQ(indexes, (std::vector<std::size_t>{0, 8, 9, 15, 32}));
}

TEST(HttpResponseCallback, replies_carry_the_requester_and_release_sends_nothing) {
  auto [channel, receiver] = EngineChannel::create();
  const RequestId requester{1, 7, 42};
  {
    HttpResponseCallback unused(channel, requester);
  }
  EXPECT_TRUE(take_all(receiver).empty());

  HttpResponseCallback callback(channel, requester);
  callback.reply(http_result::Chunk{{1, 2}});
  std::move(callback).reply_once(http_result::End{});
  auto messages = take_all(receiver);
  ASSERT_EQ(messages.size(), 2u);
  const auto& first = std::get<message::HttpResponse>(messages[0]);
  EXPECT_EQ(first.requester, requester);
  EXPECT_EQ(first.result.index(), 2u);
  EXPECT_EQ(std::get<message::HttpResponse>(messages[1]).result.index(), 3u);
}

}  // namespace
}  // namespace kiz_engine

namespace kiz_engine {
namespace {

TEST(EngineChannel, launch_urls_become_url_scheme_events_to_the_root_in_order) {
  auto [channel, receiver] = EngineChannel::create();
  channel.send_launch_urls({"dovra://a", "dovra://b"});
  std::vector<std::string> urls;
  for (auto& message : receiver.drain()) {
    auto& event = std::get<message::NodeEvent>(message);
    EXPECT_EQ(event.node, 1u);
    EXPECT_EQ(event.kind, 73);
    const auto& fields = std::get<kiz_core::element::payload::Fields>(event.payload).fields;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "url");
    urls.push_back(std::get<kiz_core::element::payload::field::Text>(fields[0].value).value);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"dovra://a", "dovra://b"}));
}

}  // namespace
}  // namespace kiz_engine
