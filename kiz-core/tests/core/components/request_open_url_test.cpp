// Opening addresses with the system: the address rules and the grant.
#include <gtest/gtest.h>

#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_core/element/open_url.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::open_url::check_address;

TEST(OpenAddressRules, each_rule_has_its_message) {
  struct Case {
    std::string address;
    std::optional<std::string> message;
  };
  const std::string long_address = "https://a.test/" + std::string(16384 - 15, 'x');
  const Case cases[] = {
      {long_address, std::nullopt},
      {long_address + "x", "openUrl: a URL has at most 16384 bytes (this one has 16385)"},
      {"https://a.test/ ", "openUrl: a URL has no whitespace or control characters"},
      {"https://a.test/\n", "openUrl: a URL has no whitespace or control characters"},
      {"https://a.test/\xc2\xa0", "openUrl: a URL has no whitespace or control characters"},
      {"https://a.test/\xc2\x85", "openUrl: a URL has no whitespace or control characters"},
      {"no-scheme", "openUrl: not a URL: relative URL without a base (no-scheme)"},
      {"javascript:alert(1)", "openUrl: `javascript:` URLs are not opened"},
      {"FILE:///etc/passwd", "openUrl: `file:` URLs are not opened"},
      {"data:text/plain,x", "openUrl: `data:` URLs are not opened"},
      {"mailto:someone@a.test", std::nullopt},
      {"https://www.v2ex.com/t/1", std::nullopt},
      {"https://a.test/\xe4\xb8\xad", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.size() > 80 ? c.address.substr(0, 40) : c.address);
    EXPECT_EQ(check_address(c.address), c.message);
  }
}

class OpenUrlRequestTest : public EventTreeTest {
 protected:
  std::optional<std::string> open(std::string url) {
    std::shared_ptr<element::open_url::OpenUrlReply> reply =
        element::open_url::request(std::move(url));
    tree.flush_deferred_requests();
    element::task::TaskContext cx{noop};
    return reply->poll(cx);
  }
  element::task::Waker noop = element::task::Waker::noop();
};

TEST_F(OpenUrlRequestTest, a_granted_address_is_sent_with_its_id_and_answered_by_it) {
  auto first = element::open_url::request("https://www.v2ex.com/t/1");
  auto second = element::open_url::request("mailto:someone@a.test");
  tree.flush_deferred_requests();
  ASSERT_EQ(tree.platform_requests.size(), 2u);
  EXPECT_EQ(tree.platform_requests[0].first, ComponentTree::kRootId);
  auto* request = std::get_if<request::OpenUrl>(&tree.platform_requests[0].second);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->url, "https://www.v2ex.com/t/1");
  EXPECT_EQ(request->id, 0u);
  EXPECT_EQ(std::get<request::OpenUrl>(tree.platform_requests[1].second).id, 1u);
  element::task::TaskContext cx{noop};
  EXPECT_EQ(first->poll(cx), std::nullopt);

  auto answer = [](double id, bool opened) {
    element::payload::Fields fields;
    fields.fields.push_back({"id", element::payload::field::Number{id}});
    fields.fields.push_back({"opened", element::payload::field::Bool{opened}});
    return element::NodeEventPayload(std::move(fields));
  };
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::OpenUrl, answer(1, false)));
  EXPECT_EQ(second->poll(cx), std::string(components::kNotOpened));
  EXPECT_EQ(first->poll(cx), std::nullopt);
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::OpenUrl, answer(0, true)));
  EXPECT_EQ(first->poll(cx), std::string());
  // A repeated answer names no pending open any more.
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::OpenUrl, answer(0, true)));
  EXPECT_EQ(first->poll(cx), std::nullopt);
}

TEST_F(OpenUrlRequestTest, refusals_are_answered_and_nothing_is_sent) {
  access::Capabilities only_mail;
  only_mail.open_url = std::vector<std::string>{"mailto"};
  tree.grants = access::AccessGrants::from_start(only_mail, std::nullopt);
  EXPECT_EQ(open("MAILTO:a@b.test"), std::nullopt);  // sent, waiting for the answer
  ASSERT_EQ(tree.platform_requests.size(), 1u);
  tree.platform_requests.clear();

  const std::optional<std::string> refused = open("Https://a.test/");
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->starts_with("openUrl: `Https:` URLs are not granted")) << *refused;
  EXPECT_EQ(tree.warned_count(), 1u);
  open("Https://a.test/");
  EXPECT_EQ(tree.warned_count(), 1u);
  EXPECT_EQ(open("javascript:x"), "openUrl: `javascript:` URLs are not opened");
  EXPECT_TRUE(tree.platform_requests.empty());
}

}  // namespace
}  // namespace kiz_core::core::testing
