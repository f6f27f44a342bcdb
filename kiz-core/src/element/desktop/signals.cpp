#include <kiz_core/element/desktop/signals.hpp>

#include <kiz_core/element/ambient.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::element::desktop {

WindowSignals WindowSignals::make() {
  const std::weak_ptr<task::ComponentExecutor> executor = ambient::executor();
  return WindowSignals{
      Signal<WindowId>::new_(WindowId{executor, 0}),
      Signal<std::optional<WindowStateRecord>>::new_(std::nullopt),
      Signal<WindowMetrics>::new_(WindowMetrics{}),
      Signal<CloseRequest>::new_(CloseRequest{}),
      Signal<WindowAttributes>::new_(WindowAttributes{}),
  };
}

bool signal_exists(NodeHandle handle) {
  const kiz_core::reactive::ReactiveRuntime& runtime = kiz_core::reactive::ReactiveRuntime::current();
  return runtime.is_alive(handle) && !runtime.nodes[handle.index].disposed;
}

}  // namespace kiz_core::element::desktop
