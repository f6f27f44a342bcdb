// Keyed flows: a reactive list of items turned into keyed child elements,
// with one row of reactive state per item kept across updates.
//
// Rows are matched from one run to the next by the key that the key
// function computes from each item. A row whose key is still there is
// reused: its item and position signals are written and its elements are
// kept (the run emits keep-placeholders under their keys). A row whose key
// is new is built in a scope of its own. A row whose key is gone is
// disposed. After every run the flow hands the complete new list of keyed
// entries to its sink; the component tree takes it as the node's children,
// matched by key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/element/borrow.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element {

// FlowSink: takes a node's new children; supplied by whoever mounts a flow.
using FlowSink = SharedFn<void(std::vector<KeyedElement>)>;

// KeyedFlow: the state of one flow over items of type `Item` keyed by
// `Key`. Item signals compare items by `Item`'s equality; keys are hashed
// by `Hash` and compared by equality.
template <class Item, class Key, class Hash = std::hash<Key>>
class KeyedFlow {
 public:
  using ItemSignal = element::reactive::Signal<Item>;
  using PositionSignal = element::reactive::Signal<uint64_t>;
  // The items: a fixed list (copied on every run) or a function read
  // tracked by the flow's computation.
  using ItemsFn = SharedFn<std::vector<Item>()>;
  using Items = std::variant<std::vector<Item>, ItemsFn>;
  using KeyFn = std::function<Key(const Item&)>;
  using RowBuilder = SharedFn<std::vector<Element>(ItemSignal item, PositionSignal position)>;

  struct FlowRow {
    Key key;
    // Unique within the flow for its whole life.
    uint64_t row = 0;
    ItemSignal item;
    PositionSignal position;
    // The elements the builder returned when the row was made.
    uint64_t element_count = 0;
    // The row's own scope (dead when the owner was dead at creation).
    Owner scope;
  };

  KeyedFlow(Items items, KeyFn key, RowBuilder builder)
      : items_(std::move(items)), key_(std::move(key)), builder_(std::move(builder)) {}
  KeyedFlow(const KeyedFlow&) = delete;
  KeyedFlow& operator=(const KeyedFlow&) = delete;

  // mount: registers `dispose_rows` with the current owner, then makes the
  // Binding computation that runs the flow now and whenever what it read
  // changes.
  static void mount(std::shared_ptr<KeyedFlow> flow, FlowSink sink);

  // run: reads the items (tracked), reconciles and calls the sink.
  void run(const FlowSink& sink);

  // reconcile: the rows matched against `items`, read untracked; answers
  // the new children.
  std::vector<KeyedElement> reconcile(std::vector<Item> items);

  // dispose_rows: the owner's cleanup: disposes every row's scope.
  void dispose_rows();

  // rows: the current rows (for tests and diagnostics).
  const std::vector<FlowRow>& rows() const noexcept { return rows_; }

 private:
  struct Built {
    Owner scope;
    ItemSignal item;
    PositionSignal position;
    std::vector<Element> elements;
  };

  // make_row: a new row's scope, signals and elements. A failing builder
  // takes the new scope with it.
  Built make_row(Item item, uint64_t position);
  static void dispose_scope(const Owner& scope) {
    if (scope.node) NodeHandle::dispose(scope.node);
  }

  Items items_;
  KeyFn key_;
  RowBuilder builder_;
  BorrowFlag rows_flag_{"the rows of a keyed flow"};
  std::vector<FlowRow> rows_;
  uint64_t next_row_ = 0;
};

template <class Item, class Key, class Hash>
void KeyedFlow<Item, Key, Hash>::mount(std::shared_ptr<KeyedFlow> flow, FlowSink sink) {
  kiz_core::reactive::ReactiveRuntime& runtime = kiz_core::reactive::ReactiveRuntime::current();
  runtime.on_cleanup([flow] { flow->dispose_rows(); });
  kiz_core::reactive::ReactiveRuntime::current().create_computation(
      kiz_core::reactive::NodeKind::Binding,
      kiz_core::reactive::make_compute(
          [flow = std::move(flow), sink = std::move(sink)](const std::optional<base::AnyRc>&) {
            flow->run(sink);
            return std::optional<base::AnyRc>();
          }));
}

template <class Item, class Key, class Hash>
void KeyedFlow<Item, Key, Hash>::run(const FlowSink& sink) {
  std::vector<Item> items;
  if (const auto* fixed = std::get_if<std::vector<Item>>(&items_)) {
    items = *fixed;
  } else {
    const ItemsFn source = std::get<ItemsFn>(items_);
    items = (*source)();
  }
  std::vector<KeyedElement> children = reconcile(std::move(items));
  const FlowSink keep = sink;
  (*keep)(std::move(children));
}

template <class Item, class Key, class Hash>
std::vector<KeyedElement> KeyedFlow<Item, Key, Hash>::reconcile(std::vector<Item> items) {
  kiz_core::reactive::ObserverGuard untracked(kiz_core::reactive::ReactiveRuntime::current());

  // 1. The old rows out of the state, then by key. A key that repeats keeps
  //    its later row; the earlier one can no longer be reused, so it goes
  //    with the rows whose key is gone.
  std::vector<FlowRow> old;
  {
    BorrowFlag::Guard borrowed = rows_flag_.borrow();
    old = std::exchange(rows_, {});
  }
  std::unordered_map<Key, FlowRow, Hash> by_key;
  std::vector<FlowRow> dropped;
  by_key.reserve(old.size());
  for (FlowRow& row : old) {
    auto [at, inserted] = by_key.try_emplace(row.key, std::move(row));
    if (!inserted) dropped.push_back(std::exchange(at->second, std::move(row)));
  }
  old.clear();

  std::vector<FlowRow> fresh;
  fresh.reserve(items.size());
  std::vector<KeyedElement> children;

  // A failing builder leaves every row that is still alive in the state,
  // so that the next run or the owner's cleanup reaches it.
  struct Restore {
    KeyedFlow& flow;
    std::vector<FlowRow>& fresh;
    std::unordered_map<Key, FlowRow, Hash>& by_key;
    std::vector<FlowRow>& dropped;
    bool armed = true;
    ~Restore() {
      if (!armed) return;
      for (auto& [key, row] : by_key) fresh.push_back(std::move(row));
      for (FlowRow& row : dropped) fresh.push_back(std::move(row));
      if (!flow.rows_flag_.taken()) flow.rows_ = std::move(fresh);
    }
  } restore{*this, fresh, by_key, dropped};

  // 2. Each item, in order.
  for (std::size_t position = 0; position < items.size(); ++position) {
    Key key = key_(items[position]);
    if (auto found = by_key.find(key); found != by_key.end()) {
      FlowRow row = std::move(found->second);
      by_key.erase(found);
      row.item.set(std::move(items[position]));
      row.position.set(position);
      Element::list_by_index(children, row.row, row.element_count);
      fresh.push_back(std::move(row));
      continue;
    }
    const uint64_t number = next_row_++;
    Built built = make_row(std::move(items[position]), position);
    const uint64_t count = built.elements.size();
    Element::key_by_index(children, number, built.scope, std::move(built.elements));
    fresh.push_back(FlowRow{std::move(key), number, built.item, built.position, count, built.scope});
  }
  restore.armed = false;
  items.clear();

  // 3. The rows whose key is gone.
  for (auto& [key, row] : by_key) dispose_scope(row.scope);
  for (FlowRow& row : dropped) dispose_scope(row.scope);
  by_key.clear();
  dropped.clear();

  // 4. The new rows into the state; rows someone put there meanwhile are
  //    released.
  std::vector<FlowRow> displaced;
  {
    BorrowFlag::Guard borrowed = rows_flag_.borrow();
    displaced = std::exchange(rows_, std::move(fresh));
  }
  return children;
}

template <class Item, class Key, class Hash>
typename KeyedFlow<Item, Key, Hash>::Built KeyedFlow<Item, Key, Hash>::make_row(Item item,
                                                                               uint64_t position) {
  kiz_core::reactive::ReactiveRuntime& runtime = kiz_core::reactive::ReactiveRuntime::current();
  const uint32_t index = runtime.create_scope();
  const Owner scope = Owner::from_index(index);
  try {
    // Owner switched to the scope, untracked, and in a batch unless a flush
    // runs: what the builder writes takes effect together, after the build.
    Built built = runtime.with_owner_batched(scope, [&]() -> Built {
      ItemSignal item_signal = ItemSignal::new_(std::move(item));
      PositionSignal position_signal = PositionSignal::new_(position);
      const RowBuilder builder = builder_;
      std::vector<Element> elements = (*builder)(item_signal, position_signal);
      return Built{Owner(), item_signal, position_signal, std::move(elements)};
    });
    built.scope = Owner::from_index(index);
    return built;
  } catch (...) {
    NodeHandle::dispose_and_resume_unwind(scope.node, std::current_exception());
  }
}

template <class Item, class Key, class Hash>
void KeyedFlow<Item, Key, Hash>::dispose_rows() {
  std::vector<FlowRow> taken;
  {
    BorrowFlag::Guard borrowed = rows_flag_.borrow();
    taken = std::exchange(rows_, {});
  }
  for (const FlowRow& row : taken) dispose_scope(row.scope);
}

}  // namespace kiz_core::element
