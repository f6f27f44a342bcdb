// The style that view code attaches to an element: rules (declarations
// guarded by interaction states), the group names the rules refer to, and
// style bindings that produce more style when the element's style is
// resolved. One type serves as the element's own style and as a style value
// that is merged into it under a selector.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <kiz_core/style/value.hpp>

namespace kiz_core::element {

class ElementStyle;

// Hsla: a colour of a declaration: hue in turns, saturation, lightness and
// alpha. Colours are equal when their four floats have the same bits.
struct Hsla {
  float h = 0.0f;
  float s = 0.0f;
  float l = 0.0f;
  float a = 0.0f;

  friend bool operator==(const Hsla& x, const Hsla& y) noexcept {
    return std::bit_cast<uint32_t>(x.h) == std::bit_cast<uint32_t>(y.h) &&
           std::bit_cast<uint32_t>(x.s) == std::bit_cast<uint32_t>(y.s) &&
           std::bit_cast<uint32_t>(x.l) == std::bit_cast<uint32_t>(y.l) &&
           std::bit_cast<uint32_t>(x.a) == std::bit_cast<uint32_t>(y.a);
  }
};

// ColorPair: a colour for the light scheme and one for the dark scheme.
struct ColorPair {
  Hsla light;
  Hsla dark;

  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

// StyleDecl: what one rule sets; the variant's index is the declaration
// kind.
// FIXME: the declaration kinds 3 to 37 (theme names, shadows, rings,
// gradients, transforms, ...) join with their lowering into resolved style.
namespace decl {
// Set: a property and its value (kind 0).
struct Set {
  uint8_t property;
  style::StyleValue value;
};
// SecondarySet: a property and its value in the second set form (kind 1).
struct SecondarySet {
  uint8_t property;
  style::StyleValue value;
};
// Colors: a property and a colour pair (kind 2).
struct Colors {
  uint8_t property;
  ColorPair colors;
};
}  // namespace decl

using StyleDecl = std::variant<decl::Set, decl::SecondarySet, decl::Colors>;

// same_declaration: equality of two declarations: the kind, the property
// and the value (`style::StyleValue` equality; colours by their bits).
bool same_declaration(const StyleDecl& a, const StyleDecl& b) noexcept;

// State bits of a rule's state and group state masks and of a selector.
namespace state {
inline constexpr uint16_t kActive = 1;
inline constexpr uint16_t kHover = 2;
inline constexpr uint16_t kFocus = 4;
inline constexpr uint16_t kDisabled = 8;
inline constexpr uint16_t kFocusWithin = 16;
inline constexpr uint16_t kSelected = 32;
inline constexpr uint16_t kChecked = 64;
inline constexpr uint16_t kIndeterminate = 128;
inline constexpr uint16_t kExpanded = 256;
inline constexpr uint16_t kPressed = 512;
inline constexpr uint16_t kBusy = 1024;
inline constexpr uint16_t kFocusVisible = 2048;
inline constexpr uint16_t kInvalid = 4096;
}  // namespace state

// StyleRule: a declaration and the states under which it applies: the
// element's own states, the states of a named group (by index into the
// holding style's group names, from 1; 0 none) and the dark scheme.
struct StyleRule {
  uint16_t state = 0;
  uint16_t group_state = 0;
  uint8_t group = 0;
  uint8_t dark = 0;
  StyleDecl declaration;

  friend bool operator==(const StyleRule& a, const StyleRule& b) noexcept {
    return a.state == b.state && a.group_state == b.group_state && a.group == b.group &&
           a.dark == b.dark && same_declaration(a.declaration, b.declaration);
  }
};

// StyleSelector: the conditions that a merge adds, passed as one word:
// bits 0-15 the state mask, 16-31 the group state mask, 32-39 the group
// index in the target style, 40-47 dark.
struct StyleSelector {
  uint16_t state = 0;
  uint16_t group_state = 0;
  uint8_t group = 0;
  uint8_t dark = 0;

  static constexpr StyleSelector unpack(uint64_t word) noexcept {
    return StyleSelector{static_cast<uint16_t>(word), static_cast<uint16_t>(word >> 16),
                         static_cast<uint8_t>(word >> 32), static_cast<uint8_t>(word >> 40)};
  }
  constexpr uint64_t pack() const noexcept {
    return uint64_t{state} | (uint64_t{group_state} << 16) | (uint64_t{group} << 32) |
           (uint64_t{dark} << 40);
  }
};

// StyleBinding: a deferred style producer: given an empty style, fills it.
// The component tree runs the bindings, in order, each time it resolves the
// element's style.
using StyleBinding = std::shared_ptr<std::move_only_function<void(ElementStyle&)>>;

inline constexpr std::string_view kTooManyGroups = "fewer than 255 group names";

class ElementStyle {
 public:
  // Group names (static text, not copied); rules refer to them from 1.
  std::vector<std::string_view> group_names;
  std::vector<StyleBinding> bindings;
  // Shared between copies until one of them changes (see `rules_mut`).
  std::shared_ptr<std::vector<StyleRule>> rules;

  // group_index: the position (from 1) of `name` among the group names,
  // appended when new; 0 for the empty name. A 256th name stops the program.
  uint8_t group_index(std::string_view name);

  // rules_mut: the rule list for changing, made exclusive first: made when
  // absent, used in place when held by this style alone, else copied.
  std::vector<StyleRule>& rules_mut();

  // push_rule: appends a rule with no conditions (room for 8 on first use).
  void push_rule(StyleDecl declaration);

  // add_style: merges `other` into this style under `selector`: its rules
  // with the selector's states added (group conditions survive only for the
  // selector's group), its group names re-interned here, and its bindings
  // wrapped so that what they produce is merged under the same selector.
  void add_style(StyleSelector selector, ElementStyle other);
  void add_style(uint64_t selector, ElementStyle other) {
    add_style(StyleSelector::unpack(selector), std::move(other));
  }

  // is_empty: no rules and no bindings.
  bool is_empty() const noexcept { return (rules == nullptr || rules->empty()) && bindings.empty(); }

  // ElementStyle::eq: the same rules (one shared list, or equal entries),
  // the same group names in order, the same binding objects in order.
  friend bool operator==(const ElementStyle& a, const ElementStyle& b) noexcept;
};

// StylePropValue: the value of a style prop (the props named "...Style"):
// a style and an optional shared list of declarations.
struct StylePropValue {
  ElementStyle style;
  std::shared_ptr<const std::vector<StyleDecl>> entries;

  friend bool operator==(const StylePropValue& a, const StylePropValue& b) noexcept;
};

}  // namespace kiz_core::element
