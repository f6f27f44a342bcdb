// App addresses: the address, page and link checks, and UrlScheme events
// reaching the link, navigation and file listeners (or their bounded
// queues), with the app's current address recorded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <kiz_core/access/path.hpp>
#include <kiz_core/core/components/app_address.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_testing/log_capture.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace cr = components::component_request;
namespace field = element::payload::field;

using Check = std::optional<std::string>;

TEST(AppAddressChecks, length_characters_pages_and_links) {
  const std::vector<std::string> claimed = {"dovra", "file"};
  const std::string longest = "dovra://" + std::string(16384 - 8, 'a');
  struct Case {
    std::string text;
    Check address;
    Check page;
    Check link;
  };
  const Case cases[] = {
      {"https://www.v2ex.com/t/1", {}, {}, "`https:` is not a scheme the app claims (kiz.json `schemes`)"},
      {"dovra://open?feed=1", {}, "a page's address is http(s), not `dovra:`", {}},
      {"DOVRA://open", {}, "a page's address is http(s), not `dovra:`", {}},
      {"ftp://files.test/a", {}, "a page's address is http(s), not `ftp:`",
       "`ftp:` is not a scheme the app claims (kiz.json `schemes`)"},
      {longest, {}, "a page's address is http(s), not `dovra:`", {}},
      {longest + "a", "an address has at most 16384 bytes (this one has 16385)",
       "an address has at most 16384 bytes (this one has 16385)",
       "a link has at most 16384 bytes (this one has 16385)"},
      {"dovra://a\xc2\xa0" "b", "an address has no whitespace or control characters",
       "an address has no whitespace or control characters",
       "a link has no whitespace or control characters"},
      {"dovra://a\tb", "an address has no whitespace or control characters",
       "an address has no whitespace or control characters",
       "a link has no whitespace or control characters"},
      {"/relative/path", {}, "a page's address is not a URL: relative URL without a base",
       "a link is not a URL: relative URL without a base"},
      {"https://[bad", {}, "a page's address is not a URL: invalid URL",
       "a link is not a URL: invalid URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(components::address_check(c.text), c.address);
    EXPECT_EQ(components::page_address_check(c.text), c.page);
    EXPECT_EQ(components::link_check(c.text, claimed), c.link);
  }
  // The scheme is compared as the parser gives it: lower case.
  const std::vector<std::string> capitals = {"Dovra"};
  EXPECT_EQ(components::link_check("Dovra://open", capitals),
            Check("`dovra:` is not a scheme the app claims (kiz.json `schemes`)"));
  EXPECT_TRUE(components::is_file_address("FILE:///x"));
  EXPECT_TRUE(components::is_file_address("file:x"));
  EXPECT_FALSE(components::is_file_address("files:/x"));
  EXPECT_FALSE(components::is_file_address("fil"));
}

class AppAddressTest : public EventTreeTest {
 protected:
  components::RequestTables& tables() { return components::request_tables(tree); }

  struct Event {
    std::string url;
    std::optional<bool> page;
    std::optional<bool> quiet;
    std::optional<std::string> change;
    std::optional<std::string> base;
  };
  bool send(const Event& e, uint32_t node = ComponentTree::kRootId) {
    element::payload::Fields fields;
    fields.fields.push_back({"url", field::Text{e.url}});
    if (e.page) fields.fields.push_back({"page", field::Bool{*e.page}});
    if (e.quiet) fields.fields.push_back({"quiet", field::Bool{*e.quiet}});
    if (e.change) fields.fields.push_back({"change", field::Text{*e.change}});
    if (e.base) fields.fields.push_back({"base", field::Text{*e.base}});
    return tree.dispatch_node_event(node, EventKind::UrlScheme, std::move(fields));
  }
  int warnings(const kiz_testing::LogCapture& log, std::string_view message) {
    int n = 0;
    for (const auto& record : log.records()) {
      n += record.level == base::Level::Warn && record.target == "kiz_core::core::components" &&
           record.message == message;
    }
    return n;
  }
};

TEST_F(AppAddressTest, links_reach_the_waiter_or_a_queue_of_sixteen) {
  tables().claimed_schemes = {"dovra"};
  kiz_testing::LogCapture log;
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(send({"dovra://feed/" + std::to_string(i)}));
  EXPECT_EQ(warnings(log, "link dropped: 16 came while nothing listened"), 1);
  ASSERT_EQ(tables().links.queued().size(), 16u);
  EXPECT_EQ(tables().links.queued().front(), "dovra://feed/1");
  EXPECT_EQ(tables().url_state.current, std::optional<std::string>("dovra://feed/16"));

  tables().links = {};
  auto waiting = std::make_shared<components::ReplySlot<std::string>>();
  components::handle_component_request(tree, cr::NextLink{waiting});
  // A refused link changes nothing and is logged once.
  EXPECT_TRUE(send({"https://www.v2ex.com/"}));
  EXPECT_EQ(warnings(log, "link dropped: `https:` is not a scheme the app claims (kiz.json `schemes`)"),
            1);
  EXPECT_EQ(waiting->take(), std::nullopt);
  EXPECT_TRUE(send({"dovra://open"}));
  EXPECT_EQ(waiting->take(), std::optional<std::string>("dovra://open"));
  // Quiet, or a change of no known kind: recorded, nobody told.
  EXPECT_TRUE(send({"dovra://quiet", std::nullopt, true}));
  EXPECT_TRUE(send({"dovra://odd", std::nullopt, std::nullopt, "sideways"}));
  EXPECT_TRUE(tables().links.queued().empty());
  EXPECT_EQ(tables().url_state.current, std::optional<std::string>("dovra://odd"));

  // Not an app address: another node, or no text "url".
  EXPECT_FALSE(send({"dovra://x"}, 5));
  element::payload::Fields without_url;
  without_url.fields.push_back({"url", field::Number{1}});
  EXPECT_FALSE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::UrlScheme,
                                        std::move(without_url)));
}

TEST_F(AppAddressTest, page_addresses_navigate_only_while_someone_listens) {
  EXPECT_TRUE(send({"https://reader.test/a", true, std::nullopt, "back"}));
  EXPECT_EQ(tables().url_state.current, std::optional<std::string>("https://reader.test/a"));
  EXPECT_TRUE(tables().navigations.queued().empty());

  auto first = std::make_shared<components::ReplySlot<components::Navigation>>();
  components::handle_component_request(tree, cr::NextNavigation{first});
  EXPECT_TRUE(send({"https://reader.test/b", true, std::nullopt, "forward"}));
  EXPECT_EQ(first->take(), (components::Navigation{"https://reader.test/b", components::kChangeForward}));
  EXPECT_TRUE(send({"https://reader.test/c", true, std::nullopt, "address"}));
  ASSERT_EQ(tables().navigations.queued().size(), 1u);
  EXPECT_EQ(tables().navigations.queued().front().change, components::kChangeAddress);

  // A base that parses is kept, also when the address is refused; one that
  // does not is ignored.
  kiz_testing::LogCapture log;
  EXPECT_TRUE(send({"ftp://x/", true, std::nullopt, std::nullopt, "https://reader.test/app/"}));
  EXPECT_EQ(warnings(log, "link dropped: a page's address is http(s), not `ftp:`"), 1);
  ASSERT_TRUE(tables().url_state.base.has_value());
  EXPECT_EQ(tables().url_state.base->href(), "https://reader.test/app/");
  EXPECT_TRUE(send({"ftp://x/", true, std::nullopt, std::nullopt, "not a url"}));
  EXPECT_EQ(tables().url_state.base->href(), "https://reader.test/app/");
  EXPECT_EQ(tables().url_state.current, std::optional<std::string>("https://reader.test/c"));
}

TEST_F(AppAddressTest, files_reach_the_file_listener_as_local_paths) {
  const bool windows = access::kNativeStyle == access::PathStyle::Windows;
  const std::string url = windows ? "FILE:///C:/feeds/a.opml" : "FILE:///feeds/a.opml";
  const std::string path = windows ? "C:\\feeds\\a.opml" : "/feeds/a.opml";
  kiz_testing::LogCapture log;
  tables().claimed_schemes = {"dovra"};
  EXPECT_TRUE(send({url}));
  EXPECT_EQ(warnings(log, "file dropped: the app declares no file types (kiz.json `fileTypes`)"), 1);

  tables().claimed_schemes = {"dovra", "file"};
  EXPECT_TRUE(send({url, std::nullopt, true}));  // quiet does not apply to files
  EXPECT_TRUE(send({"file://server.test/share/a.opml"}));
  EXPECT_EQ(warnings(log, "file dropped: file://server.test/share/a.opml is not a local file"), 1);
  auto files = std::make_shared<components::ReplySlot<std::vector<std::string>>>();
  components::handle_component_request(tree, cr::NextOpenFiles{files});
  EXPECT_EQ(files->take(), std::optional<std::vector<std::string>>({path}));
  // A file address never becomes the current address.
  EXPECT_EQ(tables().url_state.current, std::nullopt);

  for (int i = 0; i < 65; ++i) EXPECT_TRUE(send({url}));
  EXPECT_EQ(warnings(log, "file dropped: 64 came while nothing listened"), 1);
  EXPECT_EQ(tables().open_files.queued().size(), 64u);
}

}  // namespace
}  // namespace kiz_core::core::testing
