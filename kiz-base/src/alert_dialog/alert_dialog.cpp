#include <kiz_base/alert_dialog/alert_dialog.hpp>

#include <kiz_core/element/script/stubs.hpp>

namespace kiz_base::alert_dialog {

namespace {

namespace script = kiz_core::element::script;
using kiz_core::element::HostValue;
using kiz_core::element::ScriptHost;
using script::DeferredTask;
using script::HostError;

// show: decodes `options`; the dialog's task then shows it and settles the
// script's promise with its outcome.
std::expected<DeferredTask, HostError> show(ScriptHost& host) {
  HostValue argument(host, host.argument(0));
  kiz_core::element::Decoded<AlertDialogOptions> options = AlertDialog::read_options(argument);
  if (!options) return std::unexpected(HostError::argument(options.error(), "AlertDialog.show", "options"));
  // FIXME: the task of `AlertDialog::show_task` joins with the alert
  // dialog's overlay; until then the call fails instead of never settling.
  return std::unexpected(script::unavailable_error("AlertDialog.show"));
}

constexpr script::ScriptParam kOptionsParams[] = {{"options"}};

constexpr script::ScriptMember kMembers[] = {
    {script::CallMode::LocalTask, &show, "show", "", kOptionsParams, &script::collects_nothing,
     {}, &script::no_type_text, script::MemberKind::Function},
};

constexpr script::NamespaceDescriptor kNamespace{"AlertDialog", AlertDialog::kTypePath, kMembers,
                                                 {}};

}  // namespace

script::ScriptModule& AlertDialog::register_namespace(script::ScriptModule& module) {
  return script::Registry::register_namespace(module, kNamespace);
}

}  // namespace kiz_base::alert_dialog
