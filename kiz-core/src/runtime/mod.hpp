// The nine built-in script modules: "kiz", "kiz/desktop", "kiz/mobile", "os",
// "net", "process", "fs/promises", "websocket" and "kiz/updater", with every
// service namespace, class and constant, and the tab bar component.
#pragma once

#include <kiz_core/element/script/registry.hpp>
#include <vector>

namespace kiz_core::runtime {

// modules: the nine records, built once per process under a run-once guard
// (any thread may ask; every caller gets the same list).
const std::vector<element::script::ScriptModule>& modules();

// build_modules: a fresh build of the list.
std::vector<element::script::ScriptModule> build_modules();

}  // namespace kiz_core::runtime
