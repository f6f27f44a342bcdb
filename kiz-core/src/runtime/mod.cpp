#include <kiz_core/mobile/tab_bar.hpp>
#include <kiz_core/runtime/fonts.hpp>
#include <kiz_core/runtime/fs.hpp>
#include <kiz_core/runtime/mod.hpp>
#include <kiz_core/runtime/namespaces.hpp>
#include <mutex>

namespace kiz_core::runtime {

namespace {

using element::script::Registry;
using element::script::ScriptModule;

ScriptModule named(std::string_view name) {
  ScriptModule module = ScriptModule::new_();
  module.name = name;
  return module;
}

void add(ScriptModule& module, const element::script::NamespaceDescriptor& descriptor) {
  Registry::register_namespace(module, descriptor);
}

}  // namespace

std::vector<ScriptModule> build_modules() {
  // 1. "kiz/desktop"
  ScriptModule desktop = named("kiz/desktop");
  add(desktop, stub::kApplication);

  // 2. "kiz"
  ScriptModule kiz = named("kiz");
  add(kiz, stub::kKeyboard);
  add(kiz, stub::kImage);
  add(kiz, stub::kDevice);
  fonts::Fonts::register_(kiz);
  add(kiz, stub::kAccessibility);
  add(kiz, stub::kClipboard);
  add(kiz, stub::kPicker);
  add(kiz, stub::kSpeech);
  Registry::register_class(kiz, stub::kSound);
  Registry::register_class(kiz, stub::kAudioPlayer);
  add(kiz, stub::kNotifications);
  add(kiz, stub::kUrlScheme);
  add(kiz, stub::kWebView);
  add(kiz, stub::kStorage);
  add(kiz, stub::kHost);
  add(kiz, stub::kFps);
  static constexpr std::string_view kKizValues[] = {"safeArea", "safeAreaInsets", "keyboardFrame"};
  kiz.add_value_names(kKizValues, {});

  // 3. "kiz/mobile"
  ScriptModule mobile = named("kiz/mobile");
  // FIXME: the hosted factory (`TabBar::new_hosted`) and its view join with
  // the hosted-component machinery; the registration carries the schema's
  // names so that clashes are checked.
  Registry::register_component(
      mobile, element::script::ComponentRegistration{"TabBar",
                                                     "kiz_core::mobile::TabBar",
                                                     base::type_id<mobile::TabBar>(),
                                                     {"items", "selectedIndex", "hidden"},
                                                     {"change"}});
  add(mobile, stub::kBackHandler);
  add(mobile, stub::kHaptics);

  // 4. "os"
  ScriptModule os = named("os");
  add(os, stub::kOs);

  // 5. "process"
  ScriptModule process = named("process");
  add(process, stub::kProcess);
  static constexpr std::string_view kProcessExports[] = {"nextTick"};
  process.add_export_names(kProcessExports);

  // 6. "net"
  ScriptModule net = named("net");
  add(net, stub::kNet);

  // 7. "fs/promises"
  ScriptModule fs_promises = named("fs/promises");
  fs::Fs::register_(fs_promises);

  // 8. "websocket"
  ScriptModule websocket = named("websocket");
  add(websocket, stub::kWebSocket);

  // 9. "kiz/updater"
  ScriptModule updater = named("kiz/updater");
  add(updater, stub::kUpdater);

  std::vector<ScriptModule> out;
  out.reserve(9);
  out.push_back(std::move(kiz));
  out.push_back(std::move(desktop));
  out.push_back(std::move(mobile));
  out.push_back(std::move(os));
  out.push_back(std::move(net));
  out.push_back(std::move(process));
  out.push_back(std::move(fs_promises));
  out.push_back(std::move(websocket));
  out.push_back(std::move(updater));
  return out;
}

const std::vector<ScriptModule>& modules() {
  static std::once_flag once;
  static const std::vector<ScriptModule>* built = nullptr;
  std::call_once(once, [] { built = new std::vector<ScriptModule>(build_modules()); });
  return *built;
}

}  // namespace kiz_core::runtime
