// The hosted separators of toolbars and menus: widgets without props, which
// share one empty props record.
#pragma once

#include <span>

#include <kiz_base/lib/hosted_widget.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::toolbar {

// SeparatorProps: no props at all.
struct SeparatorProps : lib::PropsRecord<SeparatorProps> {
  static std::span<const lib::PropField<SeparatorProps>> table() { return {}; }
};

using ToolbarSeparator = lib::HostedWidget<SeparatorProps, &lib::kToolbarSeparatorPath>;

}  // namespace kiz_base::toolbar
