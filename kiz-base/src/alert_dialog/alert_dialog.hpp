// The alert dialog's script side: its options object and the script
// namespace `AlertDialog` with `AlertDialog.show(options)`.
#pragma once

#include <string_view>

#include <kiz_core/element/script/registry.hpp>

#include <kiz_base/lib/item_values.hpp>

namespace kiz_base::alert_dialog {

using lib::AlertDialogOptions;

struct AlertDialog {
  static constexpr std::string_view kTypePath = "kiz_base::alert_dialog::AlertDialog";

  // read_options: an object of `title`, `description`, `actions`
  // (required), `presentation`, `closeOnEscape` and `closeOnBackdropPress`.
  static constexpr auto read_options = &lib::read_alert_dialog_options;

  // register_namespace: adds the script namespace `AlertDialog` (its one
  // member `show`) to `module`; a name clash stops the program.
  static kiz_core::element::script::ScriptModule& register_namespace(
      kiz_core::element::script::ScriptModule& module);
};

}  // namespace kiz_base::alert_dialog
