// The static descriptors of the script API: parameters, members, classes,
// and the operations of native objects handed to scripts.
//
// Every namespace and class that scripts reach is described by constant
// tables that are part of the program; nothing here is built at run time.
// The registry (element/script/registry) reads them once, when the modules
// are first asked for, and makes the shared runtime records.
//
// A member's binding is called with the script host. It reads its receiver
// and arguments through the host, decodes them (an argument error comes
// back at once, whatever the mode) and answers its call mode's success
// value:
//   Sync         the result as a host value;
//   Request      a platform action that appends the member's request;
//   LocalTask,
//   ServiceTask  a deferred task whose future settles the script's promise.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiz_core::element::script {

using system::DeferredTask;
using system::HostError;

enum class CallMode : uint64_t { Sync = 0, Request = 1, LocalTask = 2, ServiceTask = 3 };

// MemberKind: a constructor is a `Function` named "new"; a property with a
// getter and a setter is two members of one name, the getter first.
enum class MemberKind : uint8_t {
  Function = 0,
  Method = 1,
  Getter = 2,
  Setter = 3,
  StaticMethod = 4
};

// TypeCollector: type name -> declaration text, for one conversion. The
// hooks of this system add nothing to it.
struct TypeCollector {
  std::map<std::string_view, std::string> declarations;
  friend bool operator==(const TypeCollector&, const TypeCollector&) = default;
};

// TypeTextHook: writes a parameter's or result's script-facing type text.
using TypeTextHook = std::string (*)(TypeCollector& types);

// no_type_text: the hook of every parameter and result of this system: the
// empty text.
std::string no_type_text(TypeCollector& types);

struct ScriptParam {
  std::string_view name;
  TypeTextHook type_text = &no_type_text;
  bool optional = false;
};

struct ScriptOverload {
  std::span<const ScriptParam> params;
  TypeTextHook return_type_text = &no_type_text;  // null: no return type
};

struct ScriptClass;

// ClassCollector: appends the classes the member's results can be (it may
// append one class more than once).
using ClassCollector = void (*)(std::vector<const ScriptClass*>& classes);
void collects_nothing(std::vector<const ScriptClass*>& classes);

// PlatformRequestList: the engine's list of outgoing platform requests
// (owned by the component side); a `Request` action appends to it.
class PlatformRequestList;

// PlatformAction: the one-shot routine a `Request` member answers.
class PlatformAction {
 public:
  // A pointer parameter: the list's type is incomplete here.
  using Routine = std::move_only_function<void(PlatformRequestList* requests)>;
  explicit PlatformAction(Routine routine) noexcept : routine_(std::move(routine)) {}
  PlatformAction(PlatformAction&&) noexcept = default;
  PlatformAction& operator=(PlatformAction&&) noexcept = default;
  PlatformAction(const PlatformAction&) = delete;
  PlatformAction& operator=(const PlatformAction&) = delete;

  // apply: appends the member's requests; the action is spent.
  void apply(PlatformRequestList& requests) && {
    Routine routine = std::move(routine_);
    routine(&requests);
  }

 private:
  Routine routine_;
};

using SyncBinding = std::expected<HostValue, HostError> (*)(ScriptHost& host);
using RequestBinding = std::expected<PlatformAction, HostError> (*)(ScriptHost& host);
using TaskBinding = std::expected<DeferredTask, HostError> (*)(ScriptHost& host);
using Binding = std::variant<SyncBinding, RequestBinding, TaskBinding>;

struct ScriptMember {
  CallMode call_mode = CallMode::Sync;
  Binding binding;
  std::string_view name;
  std::string_view doc;
  std::span<const ScriptParam> params;
  ClassCollector collect_classes = &collects_nothing;
  std::span<const ScriptOverload> overloads;
  TypeTextHook return_type_text = &no_type_text;  // null: the member yields a plain nothing
  MemberKind kind = MemberKind::Function;
};

struct ScriptClass {
  std::string_view name;
  std::string_view doc;
  base::TypeId (*type_id)();
  std::string_view (*type_name)();
  std::span<const ScriptMember> members;
};

// ScriptObject: the operations of a native object that a script holds as an
// instance of a class. The state sits in a cell that a binding borrows for
// one call.
class ScriptObject {
 public:
  virtual ~ScriptObject() = default;
  // type_id: the identity of the concrete native type; bindings compare it
  // with their class's before they touch the state.
  virtual base::TypeId type_id() const = 0;
  virtual const ScriptClass& script_class() const = 0;
  // dispose: takes the state out; "{class} used re-entrantly" while a call
  // holds the cell, and the state stays.
  virtual std::expected<void, HostError> dispose() = 0;
  // is_disposed: true once the state was taken; false while a call holds
  // the cell for writing.
  virtual bool is_disposed() const = 0;
};

}  // namespace kiz_core::element::script
