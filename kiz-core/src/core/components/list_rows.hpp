// List rows: one row node per index of a list node, each with a view that
// renders the list's item for the row's value. A row is made the first time
// its index receives a value and reused for every later value. Also the
// list table's record and the queue of views waiting for a refresh.
// Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_core/core/components/row_index.hpp>
#include <kiz_core/core/components/scoped_rows.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/virtual_list.hpp>

namespace kiz_core::core::components {

// RowWrapper: what a wrapping row view renders around its inner node: given
// the inner node's id, the wrapper element. A wrapper without a function
// renders the inner node alone.
struct RowWrapper {
  element::SharedFn<element::Element(uint32_t inner)> render;
};

// ListEntry: the record of one list node in the list table. A virtual
// list's update (`ComponentTree::update_list_node`) makes it at the node's
// first update and keeps the element's parts in it; the node's release
// (`ComponentTree::release_list_node`) ends it and disposes its rows.
struct ListEntry {
  // For each row index, the row's node (also its view); 0: no row yet.
  std::vector<uint32_t> row_views;
  // For each row index, the inner node of a wrapped row; 0: none.
  std::vector<uint32_t> inner_views;
  std::shared_ptr<const RowWrapper> row_wrapper;
  // The view whose build owns the list and its rows (for a virtual list,
  // the host its first update was given).
  uint32_t owner_view = 0;
  // Whether each row is a wrapper node holding an inner node.
  bool wrap_rows = false;
  // The row count and row keys last sent to the list node.
  uint32_t row_count = 0;
  std::shared_ptr<const std::vector<uint64_t>> row_keys;
  // The rows bound to an index signal, kept in step with the row keys.
  std::shared_ptr<RowIndexTable> row_index = std::make_shared<RowIndexTable>();
  // The owner the list's element came with (empty: none stored), in a cell
  // that the owner's watch reads when that owner goes.
  std::shared_ptr<ListOwnerCell> owner = std::make_shared<ListOwnerCell>();
  // The row builders the list's element gave at its last update.
  element::ListRowBuilder row_builder;
  element::SharedFn<element::Element()> separator;
  // Whether the node's view was hosted by another view when the record was made.
  bool hosted = false;
  // row_view_ids: a copy of the row views, then the inner views; a copy,
  // since refreshing them may change the record.
  std::vector<uint32_t> row_view_ids() const {
    std::vector<uint32_t> ids = row_views;
    ids.insert(ids.end(), inner_views.begin(), inner_views.end());
    return ids;
  }
  // The items memo of the last update with computed sources; the next one
  // replaces it, so that one memo per list follows the sources.
  std::optional<reactive::NodeHandle> items_memo;
};

// Style value kinds that the list rows send.
inline constexpr uint8_t kRowIndexValue = 25;
inline constexpr uint8_t kRowValueValue = 40;
inline constexpr uint8_t kRowCountValue = 23;
inline constexpr uint8_t kRowSpliceValue = 27;

// Node types of row nodes.
inline constexpr uint8_t kRowNodeType = 5;
inline constexpr uint8_t kInnerNodeType = 0;

// key_splice: the change from `old` to `next` as one splice: the common
// prefix is kept, then the common suffix of what remains; nothing when the
// lists are equal.
std::optional<element::style_value::Splice> key_splice(const std::vector<uint64_t>& old,
                                                       const std::vector<uint64_t>& next);

}  // namespace kiz_core::core::components
