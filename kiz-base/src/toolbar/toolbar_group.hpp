// The hosted `ToolbarGroup`: the eye dropper's props record under the
// toolbar group's type path.
#pragma once

#include <kiz_base/color_picker/color_eye_dropper.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::toolbar {

using ToolbarGroup =
    lib::HostedWidget<color_picker::ColorEyeDropperProps, &lib::kToolbarGroupPath>;

}  // namespace kiz_base::toolbar
