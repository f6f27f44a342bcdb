// The module "kiz/base": every widget component of the library, registered
// by its 23 widget sets, with the chart components in the submodule
// "kiz/base/plot".
#pragma once

#include <span>
#include <string_view>

#include <kiz_core/element/script/component.hpp>

namespace kiz_base::lib {

using kiz_core::element::script::ScriptModule;

// WidgetSet: one entry of the set table: its name and its registration.
struct WidgetSet {
  std::string_view name;
  void (*register_set)(ScriptModule& module);
};

// widget_set_table: the 23 sets, in registration order.
std::span<const WidgetSet> widget_set_table();

namespace base_module {
// build: the finished module "kiz/base".
ScriptModule build();
}  // namespace base_module

namespace widgets {
void register_basic(ScriptModule& module);
void register_menu(ScriptModule& module);
void register_overlays(ScriptModule& module);
void register_select(ScriptModule& module);
void register_command(ScriptModule& module);
void register_combobox(ScriptModule& module);
void register_toast(ScriptModule& module);
void register_calendar(ScriptModule& module);
void register_color_picker(ScriptModule& module);
void register_emoji_picker(ScriptModule& module);
void register_carousel(ScriptModule& module);
void register_tree(ScriptModule& module);
void register_number_inputs(ScriptModule& module);
void register_text_view(ScriptModule& module);
void register_editor(ScriptModule& module);
void register_diff(ScriptModule& module);
void register_rich_editor(ScriptModule& module);
void register_data_table(ScriptModule& module);
void register_table(ScriptModule& module);
void register_dock(ScriptModule& module);
void register_resizable(ScriptModule& module);
void register_plot_set(ScriptModule& module);
void register_terminal(ScriptModule& module);
// register_plot: the finished submodule "kiz/base/plot".
ScriptModule register_plot();
}  // namespace widgets

}  // namespace kiz_base::lib
