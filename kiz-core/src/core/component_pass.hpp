// The component update pass: step 2 of the tree's update pass. It brings
// the component side up to date after events, signal writes and tree
// operations changed its inputs: queued view updates (node bindings),
// deferred component requests, views waiting for a refresh and failed
// bindings, in cycles until a cycle finds nothing to do.
//
// Entry point: `ComponentTree::update_components()` (declared in tree.hpp).
// Engine thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core {

class ComponentTree;

// kBindingFailed: the start of the log line of a failed binding that no
// component catches.
inline constexpr std::string_view kBindingFailed = "a binding failed: ";
// kBindingName: the name of a failure that no named component owns.
inline constexpr std::string_view kBindingName = "a binding";
// kListRowName: the name of an instance that is no component object.
inline constexpr std::string_view kListRowName = "a list row";
// kFailedInfix: between the name and the message of a `ComponentError`.
inline constexpr std::string_view kFailedInfix = " failed: ";

// ComponentError: the value an error signal receives: what failed (a static
// name) and why.
struct ComponentError {
  std::string message;
  std::string_view name;

  // display: the name, " failed: ", the message.
  std::string display() const;
  friend bool operator==(const ComponentError&, const ComponentError&) = default;
};

namespace component_pass {

// find_error_signal: the error signal registered for the nearest owner at
// or above `owner` (`ReactiveRuntime::error_signals`), walking while each
// owner is live. None for the root owner, the dead owner and no hit.
std::optional<reactive::NodeHandle> find_error_signal(const reactive::Owner& owner);

// report_failed_bindings: takes the runtime's recorded failures and reports
// each, in order: to the error signal above the failing binding, else to the
// component that owns it, else to the log. True when there was any.
bool report_failed_bindings(ComponentTree& tree);

}  // namespace component_pass

}  // namespace kiz_core::core
