// The hosted `MenuSeparator`: a widget without props, sharing the empty
// record of the toolbar's separator.
#pragma once

#include <kiz_base/lib/widget_paths.hpp>
#include <kiz_base/toolbar/toolbar_separator.hpp>

namespace kiz_base::menu {

using MenuSeparator = lib::HostedWidget<toolbar::SeparatorProps, &lib::kMenuSeparatorPath>;

}  // namespace kiz_base::menu
