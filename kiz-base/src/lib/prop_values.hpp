// Prop values that the widget library adds to the scalar ones: render
// functions, the two style value types, and their decoders; plus the
// constant producers the props constructors use for their defaults.
//
// Every value here compares by content with `==`, which is the equality the
// prop signals use: a write of an equal value notifies nobody.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <kiz_core/element/element.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>
#include <kiz_core/element/style.hpp>

#include <kiz_base/lib/dates.hpp>

namespace kiz_base::lib {

using kiz_core::element::Decoded;
using kiz_core::element::ElementStyle;
using kiz_core::element::HostValue;

// RenderFn: the value of a render-function prop.
namespace render_fn {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
// HostRef: a host function by the host identifier of the thread's render
// cell and the prop's name; the function itself is not held.
struct HostRef {
  uint32_t host = 0;
  std::string_view prop;
  friend bool operator==(const HostRef&, const HostRef&) = default;
};
// Native: a callable set by compiled apps; compared by identity.
struct Native {
  std::shared_ptr<const std::function<kiz_core::element::Element(const kiz_core::base::AnyRc&)>>
      render;
  friend bool operator==(const Native& a, const Native& b) noexcept {
    return a.render == b.render;
  }
};
}  // namespace render_fn
using RenderFn = std::variant<render_fn::None, render_fn::HostRef, render_fn::Native>;

// render_host_cell: the host identifier that render references record on
// this thread. It is 0 when a thread starts.
uint32_t render_host_cell() noexcept;

inline constexpr std::string_view kExpectFunction = "a function";

// to_render_fn: undefined and null give none; a function gives a reference
// naming `prop`; anything else is "a function".
Decoded<RenderFn> to_render_fn(const HostValue& value, std::string_view prop);

// to_element_style: nullish gives the empty style (no rule list); any other
// value the declarations of its style objects, in the host's member order,
// in a new rule list. Unknown properties and refused values are logged and
// skipped; a value holding no style object gives an empty rule list.
Decoded<ElementStyle> to_element_style(const HostValue& value);

// StyleMap: a name-to-style table, ordered by name.
using StyleMap = std::map<std::string, ElementStyle>;
// to_style_map: the properties of an object, each decoded as a style (null
// gives the empty style), under its name; nullish values and values with no
// property names give an empty table. Host and style errors pass unchanged.
Decoded<StyleMap> to_style_map(const HostValue& value);

// SecondaryStyle: the style value of the item, preset, segment and
// separator style props: an `ElementStyle` of its own type identity.
struct SecondaryStyle {
  ElementStyle style;
  friend bool operator==(const SecondaryStyle&, const SecondaryStyle&) = default;
};
Decoded<SecondaryStyle> to_element_style_2(const HostValue& value);

// to_date_preset_vec: an array of `{ label, value }` presets.
Decoded<std::vector<DatePreset>> to_date_preset_vec(const HostValue& value);

// --- Constant producers of prop defaults ---
namespace defaults {
inline kiz_core::element::ScrollbarMotion scrollbar_motion() { return {}; }
inline float min_thumb_length() { return 48.0f; }
inline float four() { return 4.0f; }
inline double three_hundred() { return 300.0; }
inline double six_hundred() { return 600.0; }
inline uint32_t one() { return 1; }
// single_no_date: a single date value holding no date.
template <class D>
DateValueOf<D> single_no_date() {
  return DateValueOf<D>(std::optional<D>());
}
// value_of<T>: the value-initialised T (false, 0, the first enumerator,
// absent, the empty style, the first variant).
template <class T>
T value_of() {
  return T{};
}
}  // namespace defaults

}  // namespace kiz_base::lib
