// List rows, the view refresh queue and the marking of views below a node;
// see list_rows.hpp.
#include <kiz_core/core/components/list_rows.hpp>

#include <algorithm>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/bindings.hpp>
#include <kiz_core/core/components/scoped_rows.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using components::ListEntry;
using components::ViewRecord;
using components::ViewSource;

namespace {

StyleValue word_value(uint8_t kind, uint64_t value) {
  StyleValue v;
  v.kind = kind;
  v.payload = element::style_value::Word{value};
  return v;
}

// write_row_signal: the row value (or a list's item count) into a signal,
// as a shared 64-bit value. A stale handle stops the program.
void write_row_signal(reactive::NodeHandle signal, uint64_t value) {
  reactive::ReactiveRuntime& rt = reactive::ReactiveRuntime::current();
  const uint32_t index = rt.checked_index(signal, "a signal");
  rt.set_value(index, reactive::make_value<uint64_t>(value));
}

// read_row_signal: the row value a row view's signal holds now, untracked.
uint64_t read_row_signal(reactive::NodeHandle signal) {
  reactive::ReactiveRuntime& rt = reactive::ReactiveRuntime::current();
  const uint32_t index = rt.checked_index(signal, "a signal");
  return rt.read_value(index, false, base::type_id<uint64_t>()).get<uint64_t>();
}

// RowValue: the row mode of a view that carries a row value.
constexpr bool carries_row_value(const ViewSource& source) noexcept { return source.tag > 1; }

// send_list_changes: sends list node `list` what changed from the keys and
// count it was last sent (`old_count` none: nothing yet): the key splice
// when both key lists are there and differ, then the count when it
// changed. Answers the splice.
std::optional<components::ListSplice> send_list_changes(ComponentTree& tree, uint32_t list,
                                                        const components::ListKeys& old_keys,
                                                        std::optional<uint32_t> old_count,
                                                        const components::ListKeys& keys,
                                                        uint32_t count) {
  std::optional<components::ListSplice> splice;
  if (old_keys != nullptr && keys != nullptr && old_keys != keys) {
    splice = components::key_splice(*old_keys, *keys);
    if (splice) {
      StyleValue value;
      value.kind = components::kRowSpliceValue;
      value.payload = *splice;
      (void)tree.apply(op::SetProp{std::move(value), list});
    }
  }
  if (old_count != count) {
    (void)tree.apply(op::SetProp{word_value(components::kRowCountValue, count), list});
  }
  return splice;
}

// ItemsMemo: the memo that follows a virtual list's item count and keys.
// Each run reads both sources with tracking and writes the count into the
// list's count signal. The first run, while the memo is made, leaves what
// it read in `result` for the update that made it; every later run queues
// one rows update with what it read, whose application sends the list the
// change and keeps the rows' positions in step.
struct ItemsMemo {
  components::ListCount count_source;
  components::ListKeysSource keys_source;
  std::shared_ptr<components::ViewUpdateQueue> view_updates;
  reactive::NodeHandle count_signal;
  uint32_t node = 0;
  std::shared_ptr<components::BindingCell<components::ListSources>> result;
  bool ran = false;

  std::optional<reactive::AnyRc> operator()() {
    components::ListSources now = components::read_list_sources(count_source, keys_source);
    const bool first = !ran;
    ran = true;
    write_row_signal(count_signal, now.count);
    if (first) {
      // Only the update that made the memo reads the first result.
      if (std::shared_ptr<components::BindingCell<components::ListSources>> cell =
              std::exchange(result, nullptr)) {
        cell->store(std::move(now));
      }
    } else {
      view_updates->push(components::view_update::Rows{node, now.count, std::move(now.keys)});
    }
    // Used for what a run does: dependents see no value change.
    return std::nullopt;
  }
};

}  // namespace

}  // namespace kiz_core::core

namespace kiz_core::core::components {

// key_splice: the common prefix, then the common suffix of what remains;
// nothing when the lists are equal.
std::optional<element::style_value::Splice> key_splice(const std::vector<uint64_t>& old,
                                                       const std::vector<uint64_t>& next) {
  std::size_t prefix = 0;
  while (prefix < old.size() && prefix < next.size() && old[prefix] == next[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < next.size() - prefix &&
         old[old.size() - 1 - suffix] == next[next.size() - 1 - suffix]) {
    ++suffix;
  }
  if (prefix == old.size() && old.size() == next.size()) return std::nullopt;
  return element::style_value::Splice{static_cast<uint32_t>(prefix),
                                      static_cast<uint32_t>(old.size() - prefix - suffix),
                                      static_cast<uint32_t>(next.size() - prefix - suffix)};
}

}  // namespace kiz_core::core::components

namespace kiz_core::core {

void ComponentTree::queue_view_refresh(uint32_t view) {
  auto found = view_state().views.find(view);
  if (found == view_state().views.end() || found->second.refresh_queued != 0) return;
  found->second.refresh_queued = 1;
  refresh_queue.push_back(view);
}

void ComponentTree::set_list_row(uint32_t list, uint64_t index, uint64_t value) {
  // 1.
  auto entry = lists.find(list);
  if (entry == lists.end()) base::panic("no entry found for key");
  uint32_t row = 0;
  const std::vector<uint32_t>& rows = entry->second.row_views;
  if (index < rows.size() && rows[index] != 0) {
    // 2. An existing row: its views take the new value.
    row = rows[index];
    std::vector<uint32_t> row_views{row};
    const std::vector<uint32_t>& inner = entry->second.inner_views;
    if (index < inner.size() && inner[index] != 0) row_views.push_back(inner[index]);
    for (uint32_t view : row_views) {
      auto record = view_state().views.find(view);
      if (record == view_state().views.end()) continue;
      ViewRecord& r = record->second;
      if (carries_row_value(r.source)) r.source.row_value = value;
      if (r.list_binding != 0 && r.row_owner && r.row_owner->is_live()) {
        // The write runs the view's readers, which may change the table.
        write_row_signal(r.row_signal, value);
      } else {
        queue_view_refresh(view);
      }
    }
  } else {
    // 3. A new row.
    const uint32_t owner_view = entry->second.owner_view;
    const bool wrap = entry->second.wrap_rows;
    std::shared_ptr<const components::RowWrapper> wrapper = entry->second.row_wrapper;
    row = take_node_id();
    (void)apply(op::Create{row, components::kRowNodeType});
    owner_map[row] = owner_view;
    (void)apply(op::SetProp{word_value(components::kRowIndexValue, static_cast<uint32_t>(index)), row});
    (void)apply(op::Insert{false, 0, list, row});
    uint32_t inner = 0;
    if (!wrap) {
      ViewSource source;
      source.tag = 3;
      source.list = list;
      source.row_value = value;
      view_state().views.insert_or_assign(row, ViewRecord::make(std::move(source), nullptr, {}, std::nullopt));
    } else {
      inner = take_node_id();
      (void)apply(op::Create{inner, components::kInnerNodeType});
      owner_map[inner] = owner_view;
      (void)apply(op::Insert{false, 0, row, inner});
      ViewSource inner_source;
      inner_source.tag = 3;
      inner_source.list = list;
      inner_source.row_value = value;
      view_state().views.insert_or_assign(inner,
                             ViewRecord::make(std::move(inner_source), nullptr, {}, std::nullopt));
      queue_view_refresh(inner);
      ViewSource outer;
      outer.tag = 2;
      outer.row_value = value;
      outer.row_wrapper =
          wrapper != nullptr ? wrapper : std::make_shared<const components::RowWrapper>();
      view_state().views.insert_or_assign(row, ViewRecord::make(std::move(outer), nullptr, {inner}, std::nullopt));
    }
    // 6.
    auto again = lists.find(list);
    if (again == lists.end()) base::panic("list");
    ListEntry& e = again->second;
    if (e.row_views.size() <= index) e.row_views.resize(index + 1, 0);
    if (e.inner_views.size() <= index) e.inner_views.resize(index + 1, 0);
    e.row_views[index] = row;
    e.inner_views[index] = inner;
    // 7.
    queue_view_refresh(row);
  }
  // 4.
  (void)apply(op::SetProp{word_value(components::kRowValueValue, static_cast<uint32_t>(value)), row});
}

void ComponentTree::apply_rows_update(uint32_t list, uint32_t count,
                                      std::shared_ptr<const std::vector<uint64_t>> keys) {
  auto entry = lists.find(list);
  if (entry == lists.end()) return;
  // 1. and 2.
  const components::ListKeys old_keys = entry->second.row_keys;
  const std::optional<components::ListSplice> splice =
      send_list_changes(*this, list, old_keys, entry->second.row_count, keys, count);
  // 3.
  auto again = lists.find(list);
  if (again == lists.end()) base::panic("list");
  again->second.row_count = count;
  again->second.row_keys = std::move(keys);
  // The rows' index signals follow the splice; rows past the end go. What
  // that runs may change the table.
  const std::shared_ptr<components::RowIndexTable> row_index = again->second.row_index;
  if (row_index != nullptr) {
    components::RowIndexTable::apply_splice(row_index, splice, count);
    again = lists.find(list);
    if (again == lists.end()) return;
  }
  // 4. Row views bound to a row signal read the value again or are rebuilt.
  for (uint32_t id : again->second.row_view_ids()) {
    auto record = view_state().views.find(id);
    if (record == view_state().views.end() || record->second.list_binding == 0) continue;
    ViewRecord& r = record->second;
    const bool carries = carries_row_value(r.source);
    if (r.row_owner) {
      if (r.row_owner->is_live()) {
        if (carries) r.source.row_value = read_row_signal(r.row_signal);
        continue;
      }
      if (carries) r.source.row_value = UINT64_MAX;
    } else if (carries) {
      r.source.row_value = UINT64_MAX;
    }
    queue_view_refresh(id);
  }
}

void ComponentTree::update_list_node(uint32_t node, uint32_t host, element::VirtualListElement list) {
  // 1. FIXME: the list settings join with the list-settings diff.
  // 2. What the node was last sent.
  const auto found = lists.find(node);
  const bool existed = found != lists.end();
  std::optional<uint32_t> previous_count;
  components::ListKeys previous_keys;
  if (existed) {
    previous_count = found->second.row_count;
    previous_keys = found->second.row_keys;
  }
  // 3. The record, made at the first update.
  if (!existed) {
    const components::ViewRecord* view = find_view(node);
    ListEntry entry;
    entry.owner_view = host;
    entry.hosted = view != nullptr && view->hosted != 0;
    lists.emplace(node, std::move(entry));
  }
  // 4. A new owner is stored and watched: its going disposes the rows while
  // the record still holds it.
  {
    ListEntry& entry = lists.at(node);
    if (*entry.owner != list.owner) {
      *entry.owner = list.owner;
      if (list.owner) {
        components::ListOwnerWatch watch{entry.owner, entry.row_index, *list.owner};
        // Ending the registration's batch may run anything.
        components::watch_list_owner(*list.owner, std::move(watch));
      }
    }
  }
  // 5. The items: followed by a memo when either source is a computation.
  reactive::ReactiveRuntime& rt = reactive::ReactiveRuntime::current();
  uint32_t count = 0;
  components::ListKeys keys;
  if (std::holds_alternative<element::SharedFn<uint32_t()>>(list.count) || list.keys != nullptr) {
    const reactive::NodeHandle signal = node_signal(node, 0);
    auto result = std::make_shared<components::BindingCell<components::ListSources>>();
    const uint32_t memo =
        rt.create_memo(reactive::make_compute(ItemsMemo{std::move(list.count), std::move(list.keys),
                                                        view_updates, signal, node, result}),
                       std::nullopt, reactive::EqualityMode::Always, nullptr);
    // The earlier memo would queue the same rows updates again at every change.
    std::optional<reactive::NodeHandle> replaced =
        reactive::NodeHandle{memo, reactive::ReactiveRuntime::current().generation_of(memo)};
    if (auto entry = lists.find(node); entry != lists.end()) std::swap(replaced, entry->second.items_memo);
    reactive::NodeHandle::dispose(replaced);
    std::optional<components::ListSources> first = result->take();
    if (!first) base::panic("a memo runs when it is made");
    count = first->count;
    keys = std::move(first->keys);
  } else {
    components::ListSources sources = components::read_list_sources_untracked(std::move(list.count), nullptr);
    count = sources.count;
    write_row_signal(node_signal(node, count), count);
  }
  // 6. The change since the node's last update; a new record sends its count.
  (void)send_list_changes(*this, node, previous_keys, previous_count, keys, count);
  // 7. The element's request goes with the node's first update only.
  if (!existed && list.request) (void)apply(op::Request{std::move(*list.request), node});
  // 8. Store. The replaced builders are released after the record is left.
  auto again = lists.find(node);
  if (again == lists.end()) base::panic("list");
  ListEntry& entry = again->second;
  const element::ListRowBuilder old_builder = std::exchange(entry.row_builder, std::move(list.row_builder));
  const element::SharedFn<element::Element()> old_separator =
      std::exchange(entry.separator, std::move(list.separator));
  entry.row_count = count;
  entry.row_keys = std::move(keys);
  for (const uint32_t row : entry.row_view_ids()) {
    if (row != 0) queue_view_refresh(row);
  }
}

void ComponentTree::release_list_node(uint32_t node) {
  auto found = lists.find(node);
  if (found == lists.end()) return;
  const ListEntry entry = std::move(found->second);
  lists.erase(found);
  // Disposing needs the runtime; without one no row scope can be alive.
  if (reactive::ReactiveRuntime** slot = reactive::ReactiveRuntime::runtime_slot();
      slot != nullptr && *slot != nullptr) {
    reactive::NodeHandle::dispose(entry.items_memo);
    components::RowIndexTable::dispose_all(entry.row_index);
  }
}

void ComponentTree::mark_views_below(uint32_t id) {
  std::vector<uint32_t> stack{id};
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    if (auto view = view_state().views.find(at); view != view_state().views.end()) {
      view->second.pass_flag = 1;
      continue;
    }
    const std::expected<uint32_t, TreeError> slab = lookup(at);
    if (!slab) continue;
    // A child index naming a vacant node stops the program ("invalid key").
    for (uint32_t child : node(*slab).children) stack.push_back(node(child).id);
  }
}

}  // namespace kiz_core::core
