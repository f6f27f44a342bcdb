// List rows, the view refresh queue, row updates and the marking of views
// below a node.
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/list_rows.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using components::ListEntry;
using components::ViewRecord;
using kiz_core::reactive::ReactiveRuntime;

constexpr uint32_t kList = 101;
constexpr uint32_t kOwnerView = 1;

class UpdateRows : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ReactiveRuntime::swap_current(&rt_);
    tree.runtime = &rt_;
    testing::create(tree, ComponentTree::kRootId, 0);
    testing::create(tree, kList, 4);
    testing::insert(tree, ComponentTree::kRootId, kList);
    ListEntry entry;
    entry.owner_view = kOwnerView;
    tree.lists[kList] = std::move(entry);
  }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  ViewRecord& view(uint32_t id) {
    ViewRecord* record = tree.find_view(id);
    EXPECT_NE(record, nullptr) << "view " << id;
    return *record;
  }
  uint32_t parent_id(uint32_t id) {
    const TreeNode& n = testing::node_of(tree, id);
    return n.parent == kNoIndex ? 0 : tree.node(n.parent).id;
  }

  ReactiveRuntime rt_;
  ComponentTree tree;

 private:
  ReactiveRuntime* previous_ = nullptr;
};

TEST_F(UpdateRows, a_first_row_at_index_five_makes_one_row_node_and_pads_the_lists) {
  const uint32_t expected = tree.next_node_id;
  tree.set_list_row(kList, 5, 42);

  const ListEntry& entry = tree.lists.at(kList);
  EXPECT_EQ(entry.row_views, (std::vector<uint32_t>{0, 0, 0, 0, 0, expected}));
  EXPECT_EQ(entry.inner_views, (std::vector<uint32_t>(6, 0)));
  EXPECT_EQ(parent_id(expected), kList);
  EXPECT_EQ(testing::node_of(tree, expected).kind, TreeNodeKind::Kind6);
  EXPECT_EQ(tree.owner_map.at(expected), kOwnerView);
  ViewRecord& row = view(expected);
  EXPECT_EQ(row.source.tag, 3u);
  EXPECT_EQ(row.source.list, kList);
  EXPECT_EQ(row.source.row_value, 42u);
  EXPECT_EQ(tree.refresh_queue, (std::vector<uint32_t>{expected}));
}

TEST_F(UpdateRows, a_second_value_for_a_row_reuses_it_and_queues_its_view_once) {
  tree.set_list_row(kList, 0, 1);
  const uint32_t row = tree.lists.at(kList).row_views[0];
  const uint32_t next = tree.next_node_id;
  tree.set_list_row(kList, 0, 2);
  tree.set_list_row(kList, 0, 3);
  EXPECT_EQ(tree.next_node_id, next);
  EXPECT_EQ(view(row).source.row_value, 3u);
  EXPECT_EQ(tree.refresh_queue, (std::vector<uint32_t>{row}));
}

TEST_F(UpdateRows, a_row_bound_through_a_live_signal_gets_the_value_written_not_refreshed) {
  tree.set_list_row(kList, 0, 1);
  const uint32_t row = tree.lists.at(kList).row_views[0];
  tree.refresh_queue.clear();
  view(row).refresh_queued = 0;

  const uint32_t scope = rt_.create_scope();
  const auto signal = element::reactive::Signal<uint64_t>::new_(1);
  struct Case {
    const char* name;
    bool dispose_owner;
    bool refreshed;
    uint64_t signal_value;
  };
  const Case cases[] = {{"live owner", false, false, 7}, {"disposed owner", true, true, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dispose_owner) rt_.dispose_node(scope);
    ViewRecord& r = view(row);
    r.list_binding = 1;
    r.row_signal = signal.handle;
    r.row_owner = kiz_core::reactive::Owner::of({scope, rt_.generation_of(scope)});
    const uint64_t value = c.dispose_owner ? 9 : 7;
    tree.set_list_row(kList, 0, value);
    EXPECT_EQ(signal.get_untracked(), c.signal_value);
    EXPECT_EQ(!tree.refresh_queue.empty(), c.refreshed);
    EXPECT_EQ(view(row).source.row_value, value);
  }
}

TEST_F(UpdateRows, a_wrapped_row_makes_a_row_node_holding_an_inner_node) {
  tree.lists.at(kList).wrap_rows = true;
  const uint32_t row = tree.next_node_id;
  const uint32_t inner = row + 2;
  tree.set_list_row(kList, 0, 4);

  EXPECT_EQ(parent_id(row), kList);
  EXPECT_EQ(parent_id(inner), row);
  EXPECT_EQ(testing::node_of(tree, inner).kind, TreeNodeKind::ComponentHost);
  EXPECT_EQ(tree.lists.at(kList).inner_views, (std::vector<uint32_t>{inner}));
  EXPECT_EQ(view(inner).source.tag, 3u);
  EXPECT_EQ(view(row).source.tag, 2u);
  EXPECT_NE(view(row).source.row_wrapper, nullptr);
  EXPECT_EQ(view(row).child_ids, (std::vector<uint32_t>{inner}));
  // Both views wait for a refresh, the inner one first.
  EXPECT_EQ(tree.refresh_queue, (std::vector<uint32_t>{inner, row}));
}

TEST_F(UpdateRows, an_unknown_list_stops_the_program) {
  EXPECT_THROW(tree.set_list_row(999, 0, 1), base::Panic);
}

TEST(KeySplice, gives_the_changed_middle_of_two_key_lists) {
  struct Case {
    std::vector<uint64_t> old, next;
    std::optional<element::style_value::Splice> splice;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 4, 3}, element::style_value::Splice{1, 1, 1}},
      {{1, 2}, {1, 2, 3}, element::style_value::Splice{2, 0, 1}},
      {{1, 2, 3}, {3}, element::style_value::Splice{0, 2, 0}},
      {{}, {5, 6}, element::style_value::Splice{0, 0, 2}},
      {{1, 2, 3}, {1, 2, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.old) + " -> " + ::testing::PrintToString(c.next));
    EXPECT_EQ(components::key_splice(c.old, c.next), c.splice);
  }
}

TEST_F(UpdateRows, a_rows_update_stores_count_and_keys_and_refreshes_unbound_row_views) {
  tree.set_list_row(kList, 0, 1);
  const uint32_t row = tree.lists.at(kList).row_views[0];
  tree.refresh_queue.clear();
  view(row).refresh_queued = 0;
  view(row).list_binding = 1;  // bound, without an owner

  auto keys = std::make_shared<const std::vector<uint64_t>>(std::vector<uint64_t>{1, 2});
  tree.view_updates->push(components::view_update::Rows{kList, 2, keys});
  EXPECT_TRUE(tree.flush_view_updates());
  EXPECT_EQ(tree.lists.at(kList).row_count, 2u);
  EXPECT_EQ(tree.lists.at(kList).row_keys, keys);
  EXPECT_EQ(view(row).source.row_value, UINT64_MAX);
  EXPECT_EQ(tree.refresh_queue, (std::vector<uint32_t>{row}));
}

TEST_F(UpdateRows, rows_updates_keep_bound_row_positions_in_step_with_the_keys) {
  // Row view 0 shows item 2 of [1, 2, 3] through a signal under its scope,
  // registered with the list's row index table.
  tree.set_list_row(kList, 0, 2);
  const uint32_t row = tree.lists.at(kList).row_views[0];
  const uint32_t scope = rt_.create_scope();
  const kiz_core::reactive::Owner owner = kiz_core::reactive::Owner::of({scope, rt_.generation_of(scope)});
  const auto signal = rt_.with_owner_batched(owner, [] { return element::reactive::Signal<uint64_t>::new_(2); });
  ViewRecord& r = view(row);
  r.list_binding = 1;
  r.row_signal = signal.handle;
  r.row_owner = owner;
  tree.lists.at(kList).row_index->insert(row, components::RowSlot{signal.handle, owner.node});
  auto keys = [](std::vector<uint64_t> k) { return std::make_shared<const std::vector<uint64_t>>(std::move(k)); };
  tree.apply_rows_update(kList, 3, keys({1, 2, 3}));
  tree.refresh_queue.clear();
  view(row).refresh_queued = 0;

  // Two items inserted in front: the row's item moves to 4, and the view
  // takes the position from the signal without a refresh.
  tree.apply_rows_update(kList, 5, keys({8, 9, 1, 2, 3}));
  EXPECT_EQ(signal.get_untracked(), 4u);
  EXPECT_EQ(view(row).source.row_value, 4u);
  EXPECT_TRUE(tree.refresh_queue.empty());
  EXPECT_EQ(tree.lists.at(kList).row_index->size(), 1u);

  // The last two removed: the row falls off the end; its scope is disposed
  // and the view waits for a rebuild.
  tree.apply_rows_update(kList, 3, keys({8, 9, 1}));
  EXPECT_FALSE(owner.is_live());
  EXPECT_TRUE(tree.lists.at(kList).row_index->empty());
  EXPECT_EQ(view(row).source.row_value, UINT64_MAX);
  EXPECT_EQ(tree.refresh_queue, (std::vector<uint32_t>{row}));
}

TEST_F(UpdateRows, marking_views_below_stops_at_the_outermost_views) {
  // root 1 - list 101 - {a 201 (view) - inner 203 (view), b 205 (view)}
  for (uint32_t id : {201u, 203u, 205u}) testing::create(tree, id, 0);
  testing::insert(tree, kList, 201);
  testing::insert(tree, 201, 203);
  testing::insert(tree, kList, 205);
  for (uint32_t id : {201u, 203u, 205u}) {
    tree.view_state().views[id] = ViewRecord::make({}, nullptr, {}, std::nullopt);
  }
  struct Case {
    uint32_t start;
    std::vector<uint32_t> marked;
  };
  const Case cases[] = {{kList, {201, 205}}, {201, {201}}, {203, {203}}, {555, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    for (uint32_t id : {201u, 203u, 205u}) view(id).pass_flag = 0;
    tree.mark_views_below(c.start);
    for (uint32_t id : {201u, 203u, 205u}) {
      const bool expected = std::find(c.marked.begin(), c.marked.end(), id) != c.marked.end();
      EXPECT_EQ(view(id).pass_flag != 0, expected) << "view " << id;
    }
  }
}

TEST(UpdateInsets, the_walk_stops_at_pages_and_desktop_windows_and_reaches_subscribed_signals) {
  ReactiveRuntime rt;
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(&rt);
  {
    ComponentTree tree;
    tree.runtime = &rt;
    tree.default_insets = components::Insets{{1, 2, 3, 4}};
    // 1 - page 3 - child 5; 1 - window 7 - child 9; 1 - child 11.
    testing::create(tree, 1, 0);
    testing::create(tree, 3, 8);
    testing::create(tree, 7, 9);
    for (uint32_t id : {5u, 9u, 11u}) testing::create(tree, id, 0);
    testing::insert(tree, 1, 3);
    testing::insert(tree, 3, 5);
    testing::insert(tree, 1, 7);
    testing::insert(tree, 7, 9);
    testing::insert(tree, 1, 11);
    struct Case {
      uint32_t node;
      components::Insets insets;
    };
    const Case cases[] = {
        {5, {{0, 2, 3, 4}}}, {9, {{1, 2, 3, 4}}}, {11, {{1, 2, 3, 4}}}, {999, {{1, 2, 3, 4}}}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.node);
      EXPECT_EQ(tree.effective_insets(c.node), c.insets);
    }

    // An empty flush still writes every subscribed node's insets.
    const auto signal = element::reactive::Signal<components::Insets>::new_(components::Insets{});
    tree.insets_subscriptions[5] = signal.handle;
    EXPECT_FALSE(tree.flush_view_updates());
    EXPECT_EQ(signal.get_untracked(), (components::Insets{{0, 2, 3, 4}}));
  }
  ReactiveRuntime::set_current(previous);
}

}  // namespace
}  // namespace kiz_core::core
