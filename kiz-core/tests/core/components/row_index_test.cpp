// The row index table of keyed lists: positions shifted by key splices, rows
// past the end disposed, disposal of every row, and the row signals made
// for a row build.
#include <kiz_core/core/components/row_index.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/reactive.hpp>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::core::components {
namespace {

using kiz_core::reactive::kStaleHandle;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::Owner;
using kiz_core::reactive::testing::panic_message;
using kiz_core::reactive::testing::RuntimeTest;

class RowIndexTest : public RuntimeTest {
 protected:
  // Row: a scope with a position signal made under it, as a row build
  // leaves them, and a count of the scope's cleanups that ran.
  struct Row {
    uint32_t node = 0;
    NodeHandle scope;
    IndexSignal index;
    std::shared_ptr<int> cleanups = std::make_shared<int>(0);
  };

  Row add_row(uint32_t node, uint64_t position) {
    Row row;
    row.node = node;
    const uint32_t scope = rt.create_scope();
    row.scope = handle(scope);
    rt.with_owner_batched(Owner::of(row.scope), [&] {
      row.index = IndexSignal::new_(position);
      rt.on_cleanup([count = row.cleanups] { ++*count; });
    });
    table->insert(node, RowSlot{row.index.handle, row.scope});
    return row;
  }

  bool live(NodeHandle scope) const { return rt.is_alive(scope) && !rt.nodes[scope.index].disposed; }

  std::shared_ptr<RowIndexTable> table = std::make_shared<RowIndexTable>();
};

struct SpliceCase {
  std::string name;
  std::optional<ListSplice> splice;
  uint32_t new_len;
  // The positions after the change of the rows at 0, 1 and 2; nothing: the
  // row was disposed.
  std::vector<std::optional<uint64_t>> after;
};

TEST_F(RowIndexTest, SplicesShiftPositionsAndDisposeRowsPastTheEnd) {
  const std::vector<SpliceCase> cases = {
      {"two inserted at the front", ListSplice{0, 0, 2}, 5, {2, 3, 4}},
      {"the last removed", ListSplice{2, 1, 0}, 2, {0, 1, std::nullopt}},
      {"the middle replaced", ListSplice{1, 1, 1}, 3, {0, 1, 2}},
      {"the first removed: the removed range stays", ListSplice{0, 1, 0}, 2, {0, 0, 1}},
      {"one appended", ListSplice{3, 0, 1}, 4, {0, 1, 2}},
      {"no splice, shorter", std::nullopt, 2, {0, 1, std::nullopt}},
      {"no splice, empty", std::nullopt, 0, {std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const SpliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    table = std::make_shared<RowIndexTable>();
    std::vector<Row> rows;
    for (uint32_t i = 0; i < 3; ++i) rows.push_back(add_row(10 + i, i));

    RowIndexTable::apply_splice(table, c.splice, c.new_len);

    std::size_t kept = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      if (c.after[i]) {
        ++kept;
        EXPECT_TRUE(live(rows[i].scope));
        EXPECT_EQ(rows[i].index.get_untracked(), *c.after[i]);
        EXPECT_TRUE(table->find(rows[i].node).has_value());
      } else {
        EXPECT_FALSE(live(rows[i].scope));
        EXPECT_EQ(*rows[i].cleanups, 1);
        EXPECT_FALSE(table->find(rows[i].node).has_value());
      }
    }
    EXPECT_EQ(table->size(), kept);
  }
}

TEST_F(RowIndexTest, OnlyRowsWhosePositionChangedAreNotified) {
  const Row first = add_row(1, 0);
  const Row last = add_row(2, 1);
  std::vector<uint64_t> seen_first;
  std::vector<uint64_t> seen_last;
  effect([&] { seen_first.push_back(first.index.get()); });
  effect([&] { seen_last.push_back(last.index.get()); });

  // One inserted between them.
  RowIndexTable::apply_splice(table, ListSplice{1, 0, 1}, 3);

  EXPECT_EQ(seen_first, (std::vector<uint64_t>{0}));
  EXPECT_EQ(seen_last, (std::vector<uint64_t>{1, 2}));
}

TEST_F(RowIndexTest, RowsWithoutLiveScopeAreForgottenWithoutASecondDisposal) {
  const Row gone = add_row(1, 0);
  const Row kept = add_row(2, 1);
  NodeHandle::dispose(gone.scope);
  ASSERT_EQ(*gone.cleanups, 1);
  // A row without scope: nothing to dispose, nothing to keep.
  const IndexSignal loose = IndexSignal::new_(0);
  table->insert(3, RowSlot{loose.handle, std::nullopt});

  RowIndexTable::apply_splice(table, std::nullopt, 5);

  EXPECT_EQ(*gone.cleanups, 1);
  EXPECT_FALSE(table->find(1).has_value());
  EXPECT_FALSE(table->find(3).has_value());
  EXPECT_EQ(table->find(2), (RowSlot{kept.index.handle, kept.scope}));
  EXPECT_EQ(table->size(), 1u);
}

TEST_F(RowIndexTest, WhatAPositionWriteOrADisposalRunsMayUseTheTable) {
  const Row moved = add_row(1, 0);
  const Row dropped = add_row(2, 1);
  const IndexSignal extra = IndexSignal::new_(7);
  // A reader of the moved row registers another row; the dropped row's
  // cleanup looks its own entry up.
  effect([&] {
    if (moved.index.get() == 1) table->insert(50, RowSlot{extra.handle, std::nullopt});
  });
  std::optional<RowSlot> seen_by_cleanup;
  rt.with_owner_batched(Owner::of(dropped.scope), [&] {
    rt.on_cleanup([&] { seen_by_cleanup = table->find(2); });
  });

  // One inserted at the front of two; the list is then cut to two.
  RowIndexTable::apply_splice(table, ListSplice{0, 0, 1}, 2);

  EXPECT_EQ(moved.index.get_untracked(), 1u);
  EXPECT_FALSE(live(dropped.scope));
  EXPECT_TRUE(seen_by_cleanup.has_value()) << "the row is forgotten after the walk";
  EXPECT_TRUE(table->find(50).has_value());
  EXPECT_FALSE(table->find(2).has_value());
}

TEST_F(RowIndexTest, AnEmptyTableIsLeftAsItIs) {
  RowIndexTable::apply_splice(table, ListSplice{0, 0, 3}, 3);
  RowIndexTable::apply_splice(table, std::nullopt, 0);
  RowIndexTable::dispose_all(table);
  EXPECT_TRUE(table->empty());
  // Both borrows were given back.
  table->insert(1, RowSlot{});
  EXPECT_EQ(table->size(), 1u);
}

TEST_F(RowIndexTest, AStalePositionSignalOfALiveRowStopsTheProgram) {
  Row row = add_row(1, 0);
  const IndexSignal stale = IndexSignal::new_(0);
  NodeHandle::dispose(stale.handle);
  table->insert(1, RowSlot{stale.handle, row.scope});
  EXPECT_EQ(panic_message([&] { RowIndexTable::apply_splice(table, std::nullopt, 3); }),
            "a signal " + std::string(kStaleHandle));
}

TEST_F(RowIndexTest, RowsNeedTheReactiveRuntime) {
  (void)add_row(1, 0);
  kiz_core::reactive::ReactiveRuntime* installed = kiz_core::reactive::ReactiveRuntime::swap_current(nullptr);
  const std::optional<std::string> applied =
      panic_message([&] { RowIndexTable::apply_splice(table, std::nullopt, 3); });
  const std::optional<std::string> disposed = panic_message([&] { RowIndexTable::dispose_all(table); });
  kiz_core::reactive::ReactiveRuntime::set_current(installed);
  EXPECT_EQ(applied, std::string(kiz_core::reactive::kNoRuntime));
  EXPECT_EQ(disposed, std::string(kiz_core::reactive::kNoRuntime));
}

TEST_F(RowIndexTest, DisposeAllDisposesEveryLiveRowAndEmptiesTheTable) {
  const Row a = add_row(1, 0);
  const Row b = add_row(2, 1);
  const Row stale = add_row(3, 2);
  NodeHandle::dispose(stale.scope);
  // A cleanup that registers a row while the table is being emptied.
  rt.with_owner_batched(Owner::of(a.scope), [&] {
    rt.on_cleanup([&] { table->insert(9, RowSlot{}); });
  });

  RowIndexTable::dispose_all(table);

  EXPECT_FALSE(live(a.scope));
  EXPECT_FALSE(live(b.scope));
  EXPECT_EQ(*a.cleanups, 1);
  EXPECT_EQ(*b.cleanups, 1);
  EXPECT_EQ(*stale.cleanups, 1);
  EXPECT_EQ(table->size(), 1u) << "only the row registered meanwhile";
  EXPECT_TRUE(table->find(9).has_value());
}

TEST_F(RowIndexTest, DisposeAllAfterTheListWentDoesNothing) {
  const Row row = add_row(1, 0);
  const std::weak_ptr<RowIndexTable> weak = table;
  table.reset();
  RowIndexTable::dispose_all(weak);
  EXPECT_TRUE(live(row.scope));
  EXPECT_EQ(*row.cleanups, 0);
}

TEST_F(RowIndexTest, RowInputSignalsMakeOrReuseTheSecondSignal) {
  // Nothing given: two new signals, the slot untouched.
  RowInput slot;
  const RowSignals fresh = row_input_signals(4, 9, std::nullopt, slot);
  EXPECT_FALSE(slot.has_value());
  EXPECT_NE(fresh.first, fresh.second);
  EXPECT_EQ(fresh.first.get_untracked(), 4u);
  EXPECT_EQ(fresh.second.get_untracked(), 9u);

  // A given signal: a new first signal, stored in the slot; `second` unused.
  const IndexSignal given = IndexSignal::new_(30);
  const RowSignals reused = row_input_signals(5, 99, given, slot);
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(*slot, reused.first);
  EXPECT_EQ(reused.second, given);
  EXPECT_EQ(reused.first.get_untracked(), 5u);
  EXPECT_EQ(given.get_untracked(), 30u);

  // Compared by value: an equal write notifies nobody.
  int runs = 0;
  effect([&] {
    (void)reused.first.get();
    ++runs;
  });
  reused.first.set(5);
  EXPECT_EQ(runs, 1);
  reused.first.set(6);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace kiz_core::core::components
