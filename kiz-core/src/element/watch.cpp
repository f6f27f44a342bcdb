#include <kiz_core/element/watch.hpp>

#include <algorithm>

#include <kiz_core/element/ambient.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::element::watch {

namespace {

// take_first: removes and answers the first entry with `id`.
template <class W>
std::optional<W> take_first(std::vector<W>& list, WatchId id) {
  const auto found =
      std::find_if(list.begin(), list.end(), [id](const W& watch) { return watch.id == id; });
  if (found == list.end()) return std::nullopt;
  std::optional<W> taken(std::move(*found));
  list.erase(found);
  return taken;
}

// registry: the ambient executor's registry, as a new handle.
std::shared_ptr<WatchRegistry> ambient_registry() { return ambient::executor()->watches(); }

// on_owner_cleanup: removes the watch when the current owner goes. The
// removed watch (and with it its closures) is dropped after the registry's
// borrow is released.
template <auto Remove>
void on_owner_cleanup(const std::shared_ptr<WatchRegistry>& registry, WatchId id) {
  reactive::ReactiveRuntime::current().on_cleanup(
      [weak = std::weak_ptr<WatchRegistry>(registry), id] {
        if (std::shared_ptr<WatchRegistry> live = weak.lock()) {
          auto removed = ((*live).*Remove)(id);
          removed.reset();
        }
      });
}

}  // namespace

WatchId WatchRegistry::add_scroll(NodeGetter node, ScrollCallback callback) {
  return write([&](WatchLists& lists) {
    const WatchId id = take_id(lists);
    lists.scroll.push_back(ScrollWatch{std::nullopt, std::move(node), std::move(callback), id});
    return id;
  });
}

WatchId WatchRegistry::add_focus(NodeGetter node, FocusCallback callback) {
  return write([&](WatchLists& lists) {
    const WatchId id = take_id(lists);
    lists.focus.push_back(
        FocusWatch{std::move(node), std::move(callback), id, FocusState::Unevaluated});
    return id;
  });
}

std::pair<WatchId, DirtyFlag> WatchRegistry::add_order(OrderItems items, OrderCallback callback) {
  DirtyFlag dirty = std::make_shared<bool>(true);
  AncestorCell ancestor = std::make_shared<std::optional<uint32_t>>();
  return write([&](WatchLists& lists) {
    const WatchId id = take_id(lists);
    lists.order.push_back(OrderWatch{std::move(items), std::move(callback), dirty,
                                     std::move(ancestor), id});
    return std::pair<WatchId, DirtyFlag>(id, dirty);
  });
}

std::optional<ScrollWatch> WatchRegistry::remove_scroll(WatchId id) {
  return write([id](WatchLists& lists) { return take_first(lists.scroll, id); });
}

std::optional<FocusWatch> WatchRegistry::remove_focus(WatchId id) {
  return write([id](WatchLists& lists) { return take_first(lists.focus, id); });
}

std::optional<OrderWatch> WatchRegistry::remove_order(WatchId id) {
  return write([id](WatchLists& lists) { return take_first(lists.order, id); });
}

bool WatchRegistry::any_order_dirty() const {
  return read([](const WatchLists& lists) {
    return std::any_of(lists.order.begin(), lists.order.end(),
                       [](const OrderWatch& watch) { return *watch.dirty; });
  });
}

bool WatchRegistry::any_focus_unevaluated() const {
  return read([](const WatchLists& lists) {
    return std::any_of(lists.focus.begin(), lists.focus.end(), [](const FocusWatch& watch) {
      return watch.last == FocusState::Unevaluated;
    });
  });
}

DirtyFlag watch_order(OrderItems items, OrderCallback callback) {
  std::shared_ptr<WatchRegistry> registry = ambient_registry();
  auto [id, dirty] = registry->add_order(std::move(items), std::move(callback));
  on_owner_cleanup<&WatchRegistry::remove_order>(registry, id);
  return dirty;
}

void watch_focus(NodeGetter node, FocusCallback callback) {
  std::shared_ptr<WatchRegistry> registry = ambient_registry();
  const WatchId id = registry->add_focus(std::move(node), std::move(callback));
  on_owner_cleanup<&WatchRegistry::remove_focus>(registry, id);
}

void watch_scroll(NodeGetter node, ScrollCallback callback) {
  std::shared_ptr<WatchRegistry> registry = ambient_registry();
  const WatchId id = registry->add_scroll(std::move(node), std::move(callback));
  on_owner_cleanup<&WatchRegistry::remove_scroll>(registry, id);
}

}  // namespace kiz_core::element::watch
