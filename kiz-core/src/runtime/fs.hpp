// The file system service: the `Fs` namespace of the module "fs/promises"
// and its `Stats` and `Dirent` classes.
//
// An app touches files only inside the roots its grants name, within the
// runtime's quotas ("fs.pending", "fs.bytes"), and never on the engine
// thread: every method answers with a promise whose work runs in blocking
// steps on the blocking pool or on "kiz-files" threads.
#pragma once

#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/runtime/fs/dispatch.hpp>
#include <kiz_core/runtime/fs/errors.hpp>
#include <kiz_core/runtime/fs/read.hpp>
#include <kiz_core/runtime/fs/service.hpp>
#include <kiz_core/runtime/fs/steps.hpp>
#include <kiz_core/runtime/fs/target.hpp>

namespace kiz_core::runtime::fs {

class Stats;   // the script class of file status (its state joins later)
class Dirent;  // the script class of one directory entry

// Fs: the namespace's registrar and descriptors.
struct Fs {
  static const element::script::NamespaceDescriptor kDescriptor;
  static const element::script::ScriptClass kStatsClass;
  static const element::script::ScriptClass kDirentClass;

  // register_: files `Fs` and the classes it hands out in `module`.
  static element::script::ScriptModule& register_(element::script::ScriptModule& module);
};

}  // namespace kiz_core::runtime::fs
