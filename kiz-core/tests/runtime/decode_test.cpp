#include <kiz_core/element/system/decode.hpp>

#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/mobile/tab_bar.hpp>

namespace kiz_core::mobile {
namespace {

using element::JsonHost;
using tab_bar::TabBarItem;

TEST(TabBarDecodeTest, items_need_a_title_and_may_have_an_icon) {
  JsonHost host;
  struct Case {
    nlohmann::json value;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {{{"title", "Home"}}, std::nullopt},
      {{{"title", "Home"}, {"icon", nullptr}}, std::nullopt},
      {nlohmann::json::object(), "`title` is missing"},
      {{{"title", 42}}, "`title`: expected a string, got 42"},
      {{{"title", "a"}, {"icon", 3}}, "`icon`: expected a string, got 3"},
      {"text", "expected an object, got \"text\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    element::Decoded<TabBarItem> item = tab_bar::decode_item(host.push_copy(c.value));
    if (c.error) {
      EXPECT_EQ(item, std::unexpected(*c.error));
    } else {
      ASSERT_TRUE(item.has_value());
      EXPECT_EQ(item->title, base::SharedStr::copy("Home"));
      EXPECT_FALSE(item->icon.has_value());
    }
  }
}

TEST(TabBarDecodeTest, a_bad_item_is_named_by_its_index) {
  JsonHost host;
  nlohmann::json items = nlohmann::json::array({{{"title", "a"}}, {{"title", 42}}});
  EXPECT_EQ(tab_bar::decode_items(host.push_copy(items)),
            std::unexpected(std::string("[1]: `title`: expected a string, got 42")));
  EXPECT_EQ(tab_bar::decode_items(host.push_copy(7)),
            std::unexpected(std::string("expected an array, got 7")));
  EXPECT_EQ(tab_bar::decode_selected_index(host.push_copy(4294967296.0)),
            std::unexpected(std::string("expected an integer that fits u32, got 4294967296.0")));
}

TEST(SourceDecodeTest, a_source_is_a_url_or_bytes) {
  JsonHost host;
  EXPECT_EQ(element::system::to_source(host.push_copy("https://x/a.ttf")),
            element::system::Source(std::string("https://x/a.ttf")));
  EXPECT_EQ(element::system::to_source(host.push_copy(nlohmann::json::array({1, 2}))),
            element::system::Source(std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(element::system::to_source(host.push_copy(true)),
            std::unexpected(std::string("expected a URL or a Uint8Array, got true")));
  EXPECT_EQ(element::system::to_optional_value(element::HostValue(host, host.make_undefined())),
            nlohmann::json(nullptr));
}

}  // namespace
}  // namespace kiz_core::mobile
