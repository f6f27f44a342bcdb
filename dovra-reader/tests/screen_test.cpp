// The reader as the engine runs it: the App mounted as the root component of
// a real component tree, its fixture feeds fetched through the tree's fetch
// path, the update pass and layout run, and the boxes that a user would see
// checked by their frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/fetch.hpp>

#include <dovra_reader/lib.hpp>

namespace {

namespace core = kiz_core::core;
namespace fetch = kiz_core::element::fetch;

// FixedMeasurer: 8 DIPs per code point, 16 per line, wrapping at the width.
class FixedMeasurer final : public core::TextMeasurer {
 public:
  core::TextMeasurement measure(const core::TextRecord& text, std::optional<float> max_width) override {
    float width = 0.0f;
    for (unsigned char c : text.text) {
      if ((c & 0xC0) != 0x80) width += 8.0f;
    }
    uint32_t lines = 1;
    if (max_width && *max_width > 0.0f && width > *max_width && !text.no_wrap) {
      lines = static_cast<uint32_t>(width / *max_width) + 1;
      width = *max_width;
    }
    return {width, 16.0f * static_cast<float>(lines), 12.0f, lines};
  }
  std::optional<kiz_core::base::AnyRc> prepare(const core::SharedTextRecord&, float) override {
    return std::nullopt;
  }
};

// FeedFiles: answers the two forums' feed addresses with the fixture files
// and everything else with 404.
class FeedFiles final : public fetch::FetchTransport {
 public:
  void start(fetch::RequestRecord request, Done done) override {
    urls.push_back(request.url);
    fetch::ResponseRecord response;
    response.url = request.url;
    static const std::map<std::string, std::string> kFiles{
        {"https://www.v2ex.com/rss.xml", "rss.xml"}, {"https://linux.do/latest.rss", "latest.rss"}};
    const auto file = kFiles.find(request.url);
    if (file == kFiles.end()) {
      response.status = 404;
    } else {
      std::ifstream in(std::string(std::getenv("KIZ_TEST_DATA")) + "/feeds/" + file->second,
                       std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string body = bytes.str();
      response.status = 200;
      response.body.assign(body.begin(), body.end());
    }
    done(std::move(response));
  }
  std::vector<std::string> urls;
};

class ReaderScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("KIZ_TEST_DATA"), nullptr);
    transport = std::make_shared<FeedFiles>();
    engine = std::make_unique<core::TreeEngine>(core::TreeEngineServices{
        .text_measurer = std::make_shared<FixedMeasurer>(),
        .fetch_transport = transport,
        .width = 1180.0f,
        .height = 760.0f});
    engine->mount_root([] { return dovra_reader::App::root(); });
  }

  // frame: one engine turn: tasks and requests, ops, the update pass.
  void frame() {
    engine->run_timers_and_tasks(engine->next_timer().value_or(kiz_core::element::task::Instant{}));
    (void)engine->apply_ops();
    (void)engine->take_mount_items();
  }
  void settle() {
    for (int i = 0; i < 10; ++i) frame();
  }

  const core::TreeNode& node(uint32_t slab) { return engine->tree().node(slab); }
  const core::TreeNode& root() { return node(*engine->tree().lookup(core::ComponentTree::kRootId)); }

  // with_text: the text elements below the root that show `text` (a text
  // run's parent), in tree order.
  void find_text(uint32_t slab, std::string_view text, std::vector<uint32_t>& out) {
    if (node(slab).text == text) out.push_back(node(slab).parent);
    for (uint32_t child : node(slab).children) find_text(child, text, out);
  }
  std::vector<uint32_t> with_text(std::string_view text) {
    std::vector<uint32_t> out;
    find_text(*engine->tree().lookup(core::ComponentTree::kRootId), text, out);
    return out;
  }
  // page_frame: the node's frame in window coordinates.
  core::Frame page_frame(uint32_t slab) {
    core::Frame frame = node(slab).frame;
    for (uint32_t up = node(slab).parent; up != core::kNoIndex; up = node(up).parent) {
      frame.x += node(up).frame.x;
      frame.y += node(up).frame.y;
    }
    return frame;
  }

  std::shared_ptr<FeedFiles> transport;
  std::unique_ptr<core::TreeEngine> engine;
};

TEST_F(ReaderScreen, TheWideLayoutFillsTheWindowAndShowsTheFetchedPosts) {
  settle();
  EXPECT_EQ(transport->urls,
            (std::vector<std::string>{"https://www.v2ex.com/rss.xml", "https://linux.do/latest.rss"}));

  // The App's box and the shell fill the window.
  const core::TreeNode& app_box = node(root().children.at(0));
  EXPECT_EQ(app_box.frame.width, 1180.0f);
  EXPECT_EQ(app_box.frame.height, 760.0f);

  // The source rail runs the whole height: its background is one column.
  const std::vector<uint32_t> letters = with_text("V");
  ASSERT_FALSE(letters.empty());
  uint32_t rail = letters.front();  // up from the letter, past its 38 x 38 button
  while (node(rail).parent != core::kNoIndex && !(node(rail).frame.width > 38.0f)) {
    rail = node(rail).parent;
  }
  EXPECT_EQ(node(rail).frame.height, 760.0f);
  EXPECT_EQ(node(rail).frame.width, 56.0f);

  // The first V2EX post shows in the list, inside the window and below the
  // list's header.
  const std::vector<uint32_t> title = with_text("[分享创造] 一个用 C++ 写的桌面阅读器");
  ASSERT_EQ(title.size(), 1u) << "the first post's title is shown once";
  const core::Frame frame = page_frame(title[0]);
  EXPECT_GT(frame.width, 0.0f);
  EXPECT_GT(frame.height, 0.0f);
  EXPECT_GT(frame.y, 60.0f);
  EXPECT_LT(frame.y + frame.height, 760.0f);
  EXPECT_GE(frame.x, 56.0f);
  EXPECT_LT(frame.x, 56.0f + 300.0f);
}

TEST_F(ReaderScreen, BothFeedsLoadAndAPressOpensThePost) {
  settle();
  EXPECT_EQ(with_text(dovra_reader::count_text(5)).size(), 1u) << "the status counts both feeds";
  EXPECT_EQ(with_text("选择左侧的一条消息，查看正文详情").size(), 1u);

  // The row of the first post: title -> text column -> row.
  const std::string title = "[分享创造] 一个用 C++ 写的桌面阅读器";
  const std::vector<uint32_t> shown = with_text(title);
  ASSERT_EQ(shown.size(), 1u);
  const uint32_t row = node(node(shown[0]).parent).parent;
  kiz_core::element::NodeEventPayload press = kiz_core::element::payload::Press{};
  {
    // As the engine dispatches: with the tree's runtime current.
    const core::TreeEngine::RuntimeScope scope(*engine);
    engine->dispatch_node_event(node(row).id, static_cast<uint8_t>(core::EventKind::Press), press);
  }
  settle();

  // The detail pane shows the post: its title appears a second time, and
  // the placeholder is gone.
  EXPECT_EQ(with_text(title).size(), 2u);
  EXPECT_TRUE(with_text("选择左侧的一条消息，查看正文详情").empty());
}

TEST_F(ReaderScreen, TheLayoutFollowsTheWindowWidthAcrossSevenHundred) {
  settle();
  // The "D" logo stands only in the wide layout's source rail.
  ASSERT_EQ(with_text("D").size(), 1u);
  const struct {
    float width;
    bool wide;
  } steps[] = {{699, false}, {700, true}, {600, false}, {1180, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.width);
    engine->set_root_size(step.width, 760);
    settle();
    EXPECT_EQ(with_text("D").size(), step.wide ? 1u : 0u) << "the source rail";
    EXPECT_EQ(node(root().children.at(0)).frame.width, step.width);
  }
}

}  // namespace
