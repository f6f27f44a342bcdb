// The remembered text value (attribute value kind 106).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <kiz_core/core/components/text_value.hpp>
#include <kiz_core/style/property.hpp>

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

style::StyleDecl opacity(float value) {
  return style::decl::Value{style::StyleProperty::Opacity, style::StyleValue(style::value::Number{value})};
}

float opacity_of(const style::StyleDecl& declaration) {
  return std::get<style::value::Number>(std::get<style::decl::Value>(declaration).value).value;
}

TEST(SetStyleOp, nothing_to_show_gives_the_default_style_and_no_declarations) {
  const std::vector<style::StyleDecl> empty;
  for (const std::vector<style::StyleDecl>* ends : {static_cast<const std::vector<style::StyleDecl>*>(nullptr), &empty}) {
    const op::SetStyle made = components::set_style_op(7, ends, {}, ends);
    EXPECT_EQ(made.node, 7u);
    EXPECT_TRUE(made.declarations.empty());
    ASSERT_NE(made.style, nullptr);
    EXPECT_EQ(made.style->opacity, style::ComputedStyle{}.opacity);
  }
}

TEST(SetStyleOp, the_three_sources_are_kept_in_order_and_the_last_wins) {
  const std::vector<style::StyleDecl> first{opacity(0.25f)};
  const std::vector<style::StyleDecl> middle{opacity(0.5f), opacity(0.75f)};
  const std::vector<style::StyleDecl> last{opacity(0.125f)};
  const op::SetStyle made = components::set_style_op(3, &first, middle, &last);
  ASSERT_EQ(made.declarations.size(), 4u);
  std::vector<float> order;
  for (const style::StyleDecl& declaration : made.declarations) order.push_back(opacity_of(declaration));
  EXPECT_EQ(order, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.125f}));
  EXPECT_EQ(made.style->opacity, 0.125f);

  // Without a last list the middle one's last declaration wins.
  EXPECT_EQ(components::set_style_op(3, &first, middle, nullptr).style->opacity, 0.75f);
}

}  // namespace
}  // namespace kiz_core::core::testing
