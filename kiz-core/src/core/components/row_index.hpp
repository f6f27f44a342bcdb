// Row index table of a keyed list: for each live row (by its node id) the
// signal holding the row's current position in the list and the scope that
// owns what the row's builder made. A change of the list's items shifts the
// positions by the key splice and disposes the rows that fell off the end;
// the list's going away disposes them all. Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include <kiz_core/element/borrow.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/style_value.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core::components {

// ListSplice: the change of a list's keys as `key_splice` finds it: at
// `start`, `removed` items went and `inserted` items came.
using ListSplice = element::style_value::Splice;

// IndexSignal: a row position, compared by value (an equal write notifies
// nobody).
using IndexSignal = element::reactive::Signal<uint64_t>;

// RowSlot: one row's state: its position signal and the scope owning what
// its builder made; a row without scope holds nothing to dispose.
struct RowSlot {
  reactive::NodeHandle index;
  std::optional<reactive::NodeHandle> owner;

  friend bool operator==(const RowSlot&, const RowSlot&) = default;
};

// RowIndexTable: the rows of one keyed list by node id. The list holds it
// strongly, the guards that dispose its rows hold it weakly. Every access
// takes the table's borrow flag for the moment of the access only; the
// flag found taken is a broken invariant and stops the program.
class RowIndexTable {
 public:
  RowIndexTable() = default;
  RowIndexTable(const RowIndexTable&) = delete;
  RowIndexTable& operator=(const RowIndexTable&) = delete;

  // insert: registers row `node`, replacing what it had.
  void insert(uint32_t node, RowSlot slot);
  // find: a copy of the row's slot, or nothing.
  std::optional<RowSlot> find(uint32_t node);
  std::size_t size() const noexcept { return rows_.size(); }
  bool empty() const noexcept { return rows_.empty(); }

  // apply_splice: brings every row in line with the list after a change to
  // `new_len` items: a position at or after the splice's removed range moves
  // by inserted - removed; a row whose position is then `new_len` or more is
  // disposed and forgotten, as is a row without a live scope. Without a
  // splice only the length is applied. Rows are visited over a copy of the
  // table, so that what a position write or a disposal runs may use it.
  static void apply_splice(const std::shared_ptr<RowIndexTable>& table,
                           std::optional<ListSplice> splice, uint32_t new_len);

  // dispose_all: disposes every row's live scope and leaves the table empty;
  // nothing when the table is gone.
  static void dispose_all(const std::weak_ptr<RowIndexTable>& table);

 private:
  element::BorrowFlag flag_{"a row index table"};
  std::unordered_map<uint32_t, RowSlot> rows_;
};

// RowInput: the second position a row build is given: an existing position
// signal, or none (a new one is made).
using RowInput = std::optional<IndexSignal>;

// RowSignals: the two position signals handed to a row builder.
struct RowSignals {
  IndexSignal first;
  IndexSignal second;

  friend bool operator==(const RowSignals&, const RowSignals&) = default;
};

// row_input_signals: the signals of a new row. Without a given signal two
// new ones holding `first` and `second`, `slot` untouched; with one, a new
// signal holding `first`, also stored in `slot`, and the given signal
// (`second` unused). Made under the current owner.
RowSignals row_input_signals(uint64_t first, uint64_t second, const RowInput& given, RowInput& slot);

}  // namespace kiz_core::core::components
