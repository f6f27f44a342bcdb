#include <kiz_core/style/property.hpp>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kiz_core::style {
namespace {

TEST(StyleProperty, names_by_number) {
  EXPECT_EQ(StyleProperty::name(0), "display");
  EXPECT_EQ(StyleProperty::name(92), "start");
  EXPECT_EQ(StyleProperty::name(93), "end");
  EXPECT_EQ(StyleProperty::name(152), "verticalAlign");
  EXPECT_EQ(StyleProperty::name(StyleProperty::BackgroundColor), "backgroundColor");
  EXPECT_EQ(StyleProperty::name(StyleProperty::Color), "color");
  EXPECT_EQ(StyleProperty::Color, 126);
}

TEST(StyleProperty, every_number_has_a_unique_name_that_looks_up_to_itself) {
  std::set<std::string> seen;
  for (unsigned p = 0; p < StyleProperty::kCount; ++p) {
    const std::string_view name = StyleProperty::name(static_cast<std::uint8_t>(p));
    SCOPED_TRACE(p);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(seen.insert(std::string(name)).second);
    EXPECT_EQ(StyleProperty::from_name(name), p);
  }
  EXPECT_EQ(seen.size(), 153u);
}

TEST(StyleProperty, from_name_is_exact) {
  EXPECT_EQ(StyleProperty::from_name("end"), 93);
  EXPECT_EQ(StyleProperty::from_name("top"), 20);
  for (const char* text : {"Top", " top", "top ", "border-width", "", "displa", "displayx",
                           "\xC3\xA9", "verticalalign"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StyleProperty::from_name(text), StyleProperty::kNone);
  }
}

}  // namespace
}  // namespace kiz_core::style
