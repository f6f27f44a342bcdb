// The remembered text value (attribute value kind 106).
#include <gtest/gtest.h>

#include <optional>

#include <kiz_core/core/components/text_value.hpp>

namespace kiz_core::core::testing {
namespace {

using base::SharedStr;
using components::text_value;
using components::with_text_value;
using element::ElementAttrs;
using element::StyleValue;
namespace sv = element::style_value;

StyleValue text_entry(const SharedStr& text) { return StyleValue{106, sv::Text{text}}; }
StyleValue empty_entry() { return StyleValue{106, sv::Word{0}}; }
StyleValue other(uint8_t kind) { return StyleValue{kind, sv::Flag{true}}; }

TEST(TextValue, the_first_kind_106_value_holding_a_text_gives_it_shared) {
  const SharedStr text = SharedStr::copy("remembered");
  ElementAttrs attrs;
  EXPECT_EQ(text_value(attrs), std::nullopt);
  attrs.style_values = {other(22), empty_entry(), text_entry(text),
                        text_entry(SharedStr::copy("later"))};
  const std::optional<SharedStr> found = text_value(attrs);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), text.data()) << "the text is shared, not copied";
}

TEST(TextValue, with_text_value_keeps_one_value_at_the_end_or_none) {
  const SharedStr text = SharedStr::copy("new");
  ElementAttrs attrs;
  attrs.style_values = {text_entry(SharedStr::copy("a")), other(22), empty_entry(), other(41)};

  const ElementAttrs set = with_text_value(attrs, text);
  EXPECT_EQ(set.style_values,
            (std::vector<StyleValue>{other(22), other(41), text_entry(text)}));

  const ElementAttrs cleared = with_text_value(attrs, std::nullopt);
  EXPECT_EQ(cleared.style_values, (std::vector<StyleValue>{other(22), other(41)}));
  EXPECT_EQ(text_value(cleared), std::nullopt);
}

}  // namespace
}  // namespace kiz_core::core::testing
