// Merging attribute value lists: the override's values first, then the
// base's values of the slots that the override leaves empty.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <kiz_core/core/components/slot_targets.hpp>

namespace kiz_core::core::testing {
namespace {

using base::SharedStr;
using element::ElementAttrs;
using element::StyleValue;
namespace sv = element::style_value;

StyleValue named(const SharedStr& name, int value) {
  return StyleValue{3, sv::Named{name, nlohmann::json(value)}};
}
StyleValue tagged(uint8_t kind, uint8_t tag, uint32_t value) {
  return StyleValue{kind, sv::Tagged{tag, value}};
}
StyleValue static_name(std::string_view name) { return StyleValue{5, sv::StaticName{name}}; }
StyleValue flag(uint8_t kind, bool on) { return StyleValue{kind, sv::Flag{on}}; }

std::vector<StyleValue> merged(std::vector<StyleValue> base, std::vector<StyleValue> over) {
  ElementAttrs b;
  b.style_values = std::move(base);
  ElementAttrs o;
  o.style_values = std::move(over);
  return components::merge_over(b, o).style_values;
}

TEST(StyleValueMerge, the_override_wins_each_slot_and_the_base_fills_the_rest) {
  const SharedStr a = SharedStr::copy("a");
  const SharedStr b = SharedStr::copy("b");
  const SharedStr a_again = SharedStr::copy("a");  // another text, the same bytes
  static constexpr char kLong[] = "shadow";
  const struct {
    const char* what;
    std::vector<StyleValue> base;
    std::vector<StyleValue> over;
    std::vector<StyleValue> expected;
  } cases[] = {
      {"an empty override copies the base", {flag(22, true), named(a, 1)}, {},
       {flag(22, true), named(a, 1)}},
      {"an empty base copies the override", {}, {named(a, 1), flag(41, false)},
       {named(a, 1), flag(41, false)}},
      {"names differ: both, the override's first", {named(b, 2)}, {named(a, 1)},
       {named(a, 1), named(b, 2)}},
      {"the same name in another text is the same slot", {named(a_again, 2)}, {named(a, 1)},
       {named(a, 1)}},
      {"another inner tag is another slot", {tagged(20, 1, 5)}, {tagged(20, 2, 6)},
       {tagged(20, 2, 6), tagged(20, 1, 5)}},
      {"the same inner tag is the same slot", {tagged(20, 2, 5)}, {tagged(20, 2, 6)},
       {tagged(20, 2, 6)}},
      {"a static name that differs only in length", {static_name(std::string_view(kLong, 3))},
       {static_name(kLong)}, {static_name(kLong), static_name(std::string_view(kLong, 3))}},
      {"plain kinds: the kind is the slot, the base keeps its order",
       {flag(41, true), flag(22, true), flag(67, true)}, {flag(22, false)},
       {flag(22, false), flag(41, true), flag(67, true)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(merged(c.base, c.over), c.expected);
  }
}

TEST(StyleValueMerge, two_base_values_of_one_slot_both_stay_when_the_override_leaves_it_empty) {
  EXPECT_EQ(merged({flag(22, true), flag(22, false)}, {flag(41, true)}),
            (std::vector<StyleValue>{flag(41, true), flag(22, true), flag(22, false)}));
}

}  // namespace
}  // namespace kiz_core::core::testing
