// The props and events schemas of the widgets whose schemas this build
// carries, and the values their decoders give.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>

namespace kiz_base::lib {

using kiz_core::element::script::EventSpec;
using kiz_core::element::script::PropSpec;
using kiz_core::element::script::TypeCollector;

// StyleObject: a style prop's value as the host's JSON form (null for none).
struct StyleObject {
  nlohmann::json value;
  friend bool operator==(const StyleObject&, const StyleObject&) = default;
};
kiz_core::element::Decoded<StyleObject> to_style_object(const kiz_core::element::HostValue& value);

// to_scrollbar_mode: one of "scrolling" | "hover" | "always".
kiz_core::element::Decoded<kiz_core::element::ScrollbarMode> to_scrollbar_mode(
    const kiz_core::element::HostValue& value);

// ToastMotion: the toast stack's motion object.
struct ToastMotion {
  std::chrono::nanoseconds duration = std::chrono::milliseconds(400);
  std::chrono::nanoseconds exit_duration = std::chrono::milliseconds(200);
  float collapsed_peek = 14.0f;
  float expanded_gap = 14.0f;
  float collapsed_scale_step = 0.05f;
  uint64_t collapsed_visible = 3;

  // from_host: null or undefined give the defaults; an object gives its
  // optional keys; anything else is "an object".
  static kiz_core::element::Decoded<ToastMotion> from_host(
      const kiz_core::element::HostValue& value);
  friend bool operator==(const ToastMotion&, const ToastMotion&) = default;
};

// Scrollbar: scroll, axis, mode, motion, minThumbLength, thumbClass,
// thumbStyle, accessibilityLabel; no events or methods.
std::vector<PropSpec> scrollbar_prop_names(TypeCollector& types);
// ToastStack: motion, placement, closeOnEscape, children; events
// expandedChange (payload) and cancel (none).
std::vector<PropSpec> toast_stack_prop_names(TypeCollector& types);
std::vector<EventSpec> toast_stack_event_names(TypeCollector& types);

}  // namespace kiz_base::lib
