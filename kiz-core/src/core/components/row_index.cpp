// Row index table of keyed lists; see row_index.hpp.
#include <kiz_core/core/components/row_index.hpp>

#include <utility>
#include <vector>

#include <kiz_core/reactive.hpp>

namespace kiz_core::core::components {

using reactive::NodeHandle;
using reactive::ReactiveRuntime;

namespace {

// scope_live: the scope's handle is current and its node not disposed.
bool scope_live(NodeHandle scope) {
  const ReactiveRuntime& runtime = ReactiveRuntime::current();
  return runtime.is_alive(scope) && !runtime.nodes[scope.index].disposed;
}

}  // namespace

void RowIndexTable::insert(uint32_t node, RowSlot slot) {
  element::BorrowFlag::Guard borrowed = flag_.borrow();
  rows_.insert_or_assign(node, slot);
}

std::optional<RowSlot> RowIndexTable::find(uint32_t node) {
  element::BorrowFlag::Guard borrowed = flag_.borrow();
  const auto found = rows_.find(node);
  if (found == rows_.end()) return std::nullopt;
  return found->second;
}

void RowIndexTable::apply_splice(const std::shared_ptr<RowIndexTable>& table,
                                 std::optional<ListSplice> splice, uint32_t new_len) {
  // 1. A copy of the rows: writes and disposals below run user code.
  std::vector<std::pair<uint32_t, RowSlot>> rows;
  {
    element::BorrowFlag::Guard borrowed = table->flag_.borrow();
    rows.assign(table->rows_.begin(), table->rows_.end());
  }

  // 2.
  uint64_t old_end = 0;
  int64_t delta = 0;
  if (splice) {
    old_end = uint64_t{splice->start} + splice->removed;
    delta = int64_t{splice->inserted} - int64_t{splice->removed};
  }
  // Added modulo 2^64: a position at or after the removed range stays at or
  // above start + inserted.
  const uint64_t shift = static_cast<uint64_t>(delta);

  // 3.
  std::vector<uint32_t> forget;
  for (const auto& [node, slot] : rows) {
    if (!slot.owner || !scope_live(*slot.owner)) {
      forget.push_back(node);
      continue;
    }
    const IndexSignal index_signal(slot.index);
    uint64_t index = index_signal.get_untracked();
    if (splice && index >= old_end) index += shift;
    if (index < new_len) {
      index_signal.set(index);
    } else {
      NodeHandle::dispose(slot.owner);
      forget.push_back(node);
    }
  }

  // 4.
  element::BorrowFlag::Guard borrowed = table->flag_.borrow();
  for (const uint32_t node : forget) table->rows_.erase(node);
}

void RowIndexTable::dispose_all(const std::weak_ptr<RowIndexTable>& table) {
  // 1.
  const std::shared_ptr<RowIndexTable> strong = table.lock();
  if (strong == nullptr) return;
  // 2. The contents out, storage and all.
  std::unordered_map<uint32_t, RowSlot> taken;
  {
    element::BorrowFlag::Guard borrowed = strong->flag_.borrow();
    taken = std::exchange(strong->rows_, {});
  }
  // 3. A stale scope is skipped; a disposed one is left by `dispose_node`.
  for (const auto& [node, slot] : taken) {
    if (slot.owner) NodeHandle::dispose(slot.owner);
  }
}

RowSignals row_input_signals(uint64_t first, uint64_t second, const RowInput& given, RowInput& slot) {
  if (!given) return RowSignals{IndexSignal::new_(first), IndexSignal::new_(second)};
  const IndexSignal made = IndexSignal::new_(first);
  slot = made;
  return RowSignals{made, *given};
}

}  // namespace kiz_core::core::components
