// Owner-bound lifetimes: disposal with an owner, back-press registrations
// and the shared layer stacks.
#include <kiz_core/element/back.hpp>

#include <algorithm>

namespace kiz_core::element {

using base::AnyRc;
using kiz_core::reactive::EqualityMode;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::OwnerObserverGuard;
using kiz_core::reactive::ReactiveRuntime;

void dispose_with_owner(std::optional<NodeHandle> handle) {
  ReactiveRuntime::current().on_cleanup([handle] { NodeHandle::dispose(handle); });
}

// --- Back-press registrations ---

BackRegistration BackHandlerList::add(const void* key, Handler handler) {
  {
    BorrowFlag::Guard borrowed = flag_.borrow();
    entries_.push_back(Entry{key, std::move(handler)});
  }
  return BackRegistration(weak_from_this(), key);
}

void BackRegistration::release() {
  std::shared_ptr<BackHandlerList> list = list_.lock();
  if (list == nullptr) {
    list_.reset();
    return;
  }
  BackHandlerList::Handler removed;  // released after the borrow
  {
    BorrowFlag::Guard borrowed = list->flag_.borrow();
    auto& entries = list->entries_;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const BackHandlerList::Entry& entry) { return entry.key == key_; });
    if (found != entries.end()) {
      const bool last = entries.size() == 1;
      removed = std::move(found->handler);
      entries.erase(found);
      if (last) list->emptied_ = true;
    }
  }
  removed.reset();
  list.reset();
  list_.reset();
}

// --- Layer stacks ---

namespace detail {

uint64_t next_layer_id() noexcept {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

NodeHandle layer_stack_signal(base::TypeId stack) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (auto found = runtime.root_signals.find(stack); found != runtime.root_signals.end()) {
    return found->second;
  }
  // Owned by nobody and made untracked, so that it outlives the layer
  // that made it.
  NodeHandle made;
  {
    OwnerObserverGuard restore(runtime);
    runtime.owner = kNoneIndex;
    runtime.observer = kNoneIndex;
    made = runtime.create_signal(AnyRc(LayerStackValue{}), EqualityMode::Comparator,
                                 &kiz_core::reactive::compare_as<LayerStackValue>);
  }
  runtime.root_signals.insert_or_assign(stack, made);
  return made;
}

namespace {

LayerStackValue read_stack(ReactiveRuntime& runtime, NodeHandle stack, bool track) {
  const uint32_t index = runtime.checked_index(stack, "a signal");
  return runtime.read_value(index, track, base::type_id<LayerStackValue>()).get<LayerStackValue>();
}

void write_stack(ReactiveRuntime& runtime, NodeHandle stack, LayerStackValue value) {
  const uint32_t index = runtime.checked_index(stack, "a signal");
  runtime.set_value(index, AnyRc(std::move(value)));
}

std::vector<uint64_t>& list_of(LayerStackValue& value, uint8_t kind) {
  return kind == 1 ? value.second : value.first;
}

}  // namespace

element::reactive::Memo<bool> register_layer(NodeHandle stack, uint8_t kind, NodeHandle value) {
  const uint64_t id = next_layer_id();
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  // The layer's entry follows `value`: present while it reads true.
  runtime.create_computation(
      kiz_core::reactive::NodeKind::Effect,
      kiz_core::reactive::make_compute([stack, kind, value, id](const std::optional<AnyRc>&) {
        const bool shown = element::reactive::Signal<bool>(value).get();
        ReactiveRuntime& current = ReactiveRuntime::current();
        LayerStackValue next = read_stack(current, stack, false);
        std::vector<uint64_t>& list = list_of(next, kind);
        const auto at = std::find(list.begin(), list.end(), id);
        if (shown == (at != list.end())) return std::optional<AnyRc>();
        if (shown) {
          list.push_back(id);
        } else {
          list.erase(at);
        }
        write_stack(current, stack, std::move(next));
        return std::optional<AnyRc>();
      }));
  ReactiveRuntime::current().on_cleanup([stack, id] {
    ReactiveRuntime& current = ReactiveRuntime::current();
    if (!current.is_alive(stack)) return;
    LayerStackValue next = read_stack(current, stack, false);
    const auto drop = [id](std::vector<uint64_t>& list) {
      const auto at = std::find(list.begin(), list.end(), id);
      if (at == list.end()) return false;
      list.erase(at);
      return true;
    };
    const bool first = drop(next.first);
    const bool second = drop(next.second);
    if (first || second) write_stack(current, stack, std::move(next));
  });
  return element::reactive::Memo<bool>::new_([stack, kind, id] {
    ReactiveRuntime& current = ReactiveRuntime::current();
    const LayerStackValue layers = read_stack(current, stack, true);
    if (kind == 1) return layers.first.empty() && !layers.second.empty() && layers.second.back() == id;
    return !layers.first.empty() && layers.first.back() == id;
  });
}

}  // namespace detail

}  // namespace kiz_core::element
