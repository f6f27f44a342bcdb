// The component update pass: step 2 of the tree's update pass. It brings
// the component side up to date after events, signal writes and tree
// operations changed its inputs: queued view updates (node bindings),
// deferred component requests, views waiting for a refresh and failed
// bindings, in cycles until a cycle finds nothing to do.
//
// Entry point: `ComponentTree::update_components()` (declared in tree.hpp).
// Engine thread only.
#pragma once

#include <string_view>

namespace kiz_core::core {

class ComponentTree;

// kBindingFailed: the start of the log line of a failed binding that no
// component catches.
inline constexpr std::string_view kBindingFailed = "a binding failed: ";

namespace component_pass {

// report_failed_bindings: takes the runtime's recorded failures and reports
// each; true when there was any.
bool report_failed_bindings(ComponentTree& tree);

}  // namespace component_pass

}  // namespace kiz_core::core
