// The settings of an element's built-in scroll bars (its `scrollbar` prop):
// when they show, how they move, the minimum thumb length and per-side class,
// style and accessibility label. They arrive as a host value or as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>

namespace kiz_core::element {

// ScrollbarMode: shown while scrolling, on hover, or always.
enum class ScrollbarMode : uint8_t { Scrolling = 0, Hover = 1, Always = 2 };

enum class ScrollbarEntrance : uint8_t { Fade = 0, SlideAndFade = 1 };

// ScrollbarMotion: timings in the units of the scroll bar widgets.
struct ScrollbarMotion {
  double idle = 2000.0;
  double enter = 0.0;
  double exit = 0.0;
  ScrollbarEntrance entrance = ScrollbarEntrance::Fade;
  ScrollbarEntrance thumb_hover_entrance = ScrollbarEntrance::Fade;

  friend bool operator==(const ScrollbarMotion&, const ScrollbarMotion&) = default;
};

// ScrollbarPart: the settings of one side.
// FIXME: `style` and `thumbStyle` (element styles made from the value's style
// declarations) join the record with the element style type.
struct ScrollbarPart {
  std::optional<base::SharedStr> class_;
  std::optional<base::SharedStr> thumb_class;
  std::optional<base::SharedStr> accessibility_label;

  friend bool operator==(const ScrollbarPart&, const ScrollbarPart&) = default;
};

struct ScrollbarSettings {
  ScrollbarMode mode = ScrollbarMode::Scrolling;
  ScrollbarMotion motion;
  float min_thumb_length = 48.0f;
  std::optional<ScrollbarPart> vertical;
  std::optional<ScrollbarPart> horizontal;

  friend bool operator==(const ScrollbarSettings&, const ScrollbarSettings&) = default;
};

// read_scrollbar_settings: an object with `mode`, `motion`, `minThumbLength`,
// `vertical` and `horizontal`, each optional (null counts as absent). The
// first bad member ends the read with "`{key}`: {message}".
[[nodiscard]] Decoded<ScrollbarSettings> read_scrollbar_settings(const HostValue& value);

// read_scrollbar_motion: an object with `idle`, `enter`, `exit`, `entrance`
// and `thumbHoverEntrance`.
[[nodiscard]] Decoded<ScrollbarMotion> read_scrollbar_motion(const HostValue& value);

// read_scrollbar_part: an object with `class`, `style`, `thumbClass`,
// `thumbStyle` and `accessibilityLabel`.
[[nodiscard]] Decoded<ScrollbarPart> read_scrollbar_part(const HostValue& value);

// scrollbar_settings_from_json: `read_scrollbar_settings` over a JSON host
// that lives for this call.
[[nodiscard]] Decoded<ScrollbarSettings> scrollbar_settings_from_json(const nlohmann::json& value);

// ScrollbarProp: the `scrollbar` prop as an element holds it: JSON, or a
// shared settings record made natively.
using ScrollbarProp = std::variant<nlohmann::json, std::shared_ptr<const ScrollbarSettings>>;

// resolve_scrollbar_prop: the settings that the prop's applier applies. JSON
// is decoded; a decode error is logged as the warning "`scrollbar`: {}"
// (target "js") and nothing is applied (null).
std::shared_ptr<const ScrollbarSettings> resolve_scrollbar_prop(const ScrollbarProp& prop);

}  // namespace kiz_core::element
