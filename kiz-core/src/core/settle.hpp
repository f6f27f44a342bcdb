// The settle pass of the component tree (`ComponentTree::settle`): once per
// pass of the engine's turn loop it runs the closures queued after the
// app's answer, the tree update, and watch cycles that run the update again
// while anything changed, then hands out the batch of platform operations.
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiz_core::core {

class ComponentTree;

namespace settle {

// kWatchCycles: the watch cycles of one settle call; the update runs at most
// once more than that.
inline constexpr uint32_t kWatchCycles = 8;

inline constexpr std::string_view kAfterAnswerFailed = "a closure after the app's answer failed: ";

// run_after_answers: runs the closures that the executor keeps for after the
// app's answer, in order, each followed by the executor's deferred requests.
void run_after_answers(ComponentTree& tree);

// apply_pending_list_updates: applies the pending list updates whose node is
// a list now and keeps the others in order; true when one was applied.
bool apply_pending_list_updates(ComponentTree& tree);

}  // namespace settle
}  // namespace kiz_core::core
