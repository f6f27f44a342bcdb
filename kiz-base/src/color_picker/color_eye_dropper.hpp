// The hosted `ColorEyeDropper` and its props record, which the toolbar's
// `ToolbarGroup` shares under its own type path.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <kiz_base/lib/hosted_widget.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::color_picker {

using kiz_core::base::SharedStr;
using kiz_core::element::prop::PropSlot;

// ColorEyeDropperProps: disabled (false), accessibilityLabel (absent) and
// children (false).
struct ColorEyeDropperProps : lib::PropsRecord<ColorEyeDropperProps> {
  PropSlot<bool> disabled;
  PropSlot<std::optional<SharedStr>> accessibility_label;
  PropSlot<bool> children;

  static std::span<const lib::PropField<ColorEyeDropperProps>> table();
};

struct ColorEyeDropper : lib::HostedWidget<ColorEyeDropperProps, &lib::kColorEyeDropperPath> {
  // event_names: pick.
  static std::vector<lib::EventSpec> event_names(lib::TypeCollector& types);
};

}  // namespace kiz_base::color_picker
