// The component update pass; see component_pass.hpp.
#include <kiz_core/core/component_pass.hpp>

#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

namespace {

// RuntimeInstall: makes the tree's runtime the thread's current one and puts
// the previous one back on every exit. A tree without a runtime of its own
// runs under the thread's current one.
class RuntimeInstall {
 public:
  explicit RuntimeInstall(reactive::ReactiveRuntime* runtime) noexcept
      : previous_(*reactive::ReactiveRuntime::runtime_slot()) {
    if (runtime != nullptr) reactive::ReactiveRuntime::set_current(runtime);
  }
  RuntimeInstall(const RuntimeInstall&) = delete;
  RuntimeInstall& operator=(const RuntimeInstall&) = delete;
  ~RuntimeInstall() { reactive::ReactiveRuntime::set_current(previous_); }

 private:
  reactive::ReactiveRuntime* previous_;
};

// refresh_queued_views: takes the views waiting for a refresh and clears
// their flags; true when any waited.
bool refresh_queued_views(ComponentTree& tree) {
  if (tree.refresh_queue.empty()) return false;
  // Views queued while these refresh wait for the next cycle.
  const std::vector<uint32_t> queued = std::exchange(tree.refresh_queue, {});
  for (uint32_t view : queued) {
    components::ViewRecord* record = tree.find_view(view);
    if (record == nullptr) continue;
    record->refresh_queued = 0;
    // FIXME: the view is rebuilt from its source here once the rebuild of
    // row views and instance views lands; the root view builds once.
  }
  return true;
}

}  // namespace

namespace component_pass {

bool report_failed_bindings(ComponentTree& tree) {
  if (tree.runtime == nullptr || tree.runtime->failures.empty()) return false;
  std::vector<reactive::FailureReport> failures = tree.runtime->take_failures();
  for (reactive::FailureReport& failure : failures) {
    // FIXME: error signals on the owner chain and the owning component
    // catch the failure first once they land; the log is the last resort.
    KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}{}",
                   kBindingFailed, failure.message);
  }
  return true;
}

}  // namespace component_pass

void ComponentTree::update_components() {
  // 1. The tree's runtime is current for the whole pass.
  const RuntimeInstall install(runtime);
  // 2. Cycles until one finds nothing to do. Every step may run component
  // code, which queues more updates, refreshes and requests: each step takes
  // its list whole and leaves what arrives meanwhile to the next cycle.
  for (;;) {
    bool progress = false;
    // 2.1 Node bindings: the queued view updates.
    if (flush_view_updates()) progress = true;
    // 2.2 Deferred component requests; they alone are no progress.
    flush_deferred_requests();
    // 2.3 Views waiting for a refresh.
    if (refresh_queued_views(*this)) progress = true;
    // 2.4 Failed bindings.
    if (component_pass::report_failed_bindings(*this)) progress = true;
    // 2.5, 2.6 FIXME: parked instances and queued ref calls join with the
    // component instances that wait for them.
    if (!progress) break;
  }
  // 3. FIXME: renders whose targets changed are placed here once render
  // targets land.
}

}  // namespace kiz_core::core
