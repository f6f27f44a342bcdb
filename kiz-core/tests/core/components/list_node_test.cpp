// The virtual list node update: the list record, the owner watch, the items
// memo, the splice and count props it sends, the first update's request,
// and the release of a list node.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/list_rows.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/list_state.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/virtual_list.hpp>
#include <kiz_core/reactive.hpp>

#include "core/tree_fixture.hpp"
#include "reactive/reactive_fixture.hpp"

namespace kiz_core::core {
namespace {

using components::ListEntry;
using components::ListKeys;
using components::ViewRecord;
using element::make_shared_fn;
using element::VirtualListElement;
using kiz_core::reactive::Owner;
using kiz_core::reactive::ReactiveRuntime;
using kiz_core::reactive::testing::panic_message;
using KeyList = std::vector<uint64_t>;

constexpr uint32_t kList = 101;
constexpr uint32_t kHost = 1;
constexpr uint8_t kListCode = 4;
// Items the model holds beyond what the node was last sent (see `seed`).
constexpr uint32_t kExtra = 7;

ListKeys keys_of(KeyList keys) { return std::make_shared<const KeyList>(std::move(keys)); }

// keyed: a list whose count and keys are computations over a fixed key list.
VirtualListElement keyed(KeyList keys) {
  VirtualListElement list;
  const ListKeys shared = keys_of(std::move(keys));
  list.count = make_shared_fn<uint32_t()>([shared] { return static_cast<uint32_t>(shared->size()); });
  list.keys = make_shared_fn<ListKeys()>([shared] { return shared; });
  return list;
}

VirtualListElement fixed(uint32_t count) {
  VirtualListElement list;
  list.count = count;
  return list;
}

class ListNodeUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ReactiveRuntime::swap_current(&rt);
    tree.runtime = &rt;
    testing::create(tree, ComponentTree::kRootId, 0);
    testing::create(tree, kList, kListCode);
    testing::insert(tree, ComponentTree::kRootId, kList);
  }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  ListState& model() { return *testing::node_of(tree, kList).list; }
  // seed: the list model holds `sent` items plus `kExtra` more, with the
  // extents 10, 20, 30, ... and no scroll adjustment. What the update
  // sends then shows: a splice moves the known extents (new items have
  // none) and asks for an adjustment; a count prop cuts the model to the
  // count.
  void seed(uint32_t sent) {
    ListState& l = model();
    l.item_count = sent + kExtra;
    l.item_extents.clear();
    for (uint32_t i = 0; i < sent + kExtra; ++i) l.item_extents.push_back(10.0f * static_cast<float>(i + 1));
    l.rebuild_rows();
    l.pending_scroll.kind = 0;
  }
  bool spliced() { return model().pending_scroll.kind == 2; }
  // extents: the model's extents, 0 for an item without one.
  std::vector<float> extents() {
    std::vector<float> out;
    for (const float e : model().item_extents) out.push_back(std::isnan(e) ? 0.0f : e);
    return out;
  }
  uint64_t count_signal() {
    return element::reactive::Signal<uint64_t>(tree.node_signal(kList, 0)).get_untracked();
  }
  Owner new_scope() { return Owner::from_index(rt.create_scope()); }
  // add_row: a row registered in the list's index table whose scope counts
  // its disposals.
  Owner add_row(int& disposals) {
    const Owner scope = new_scope();
    const auto index = rt.with_owner_batched(scope, [&disposals] {
      ReactiveRuntime::current().on_cleanup([&disposals] { ++disposals; });
      return element::reactive::Signal<uint64_t>::new_(0);
    });
    tree.lists.at(kList).row_index->insert(501, components::RowSlot{index.handle, scope.node});
    return scope;
  }

  ReactiveRuntime rt;
  ComponentTree tree;

 private:
  ReactiveRuntime* previous_ = nullptr;
};

TEST_F(ListNodeUpdate, the_first_update_makes_the_record_and_sends_the_count_alone) {
  struct Case {
    const char* name;
    VirtualListElement list;
    uint32_t count;
    ListKeys keys;
  };
  Case cases[] = {
      {"no items, fixed", fixed(0), 0, nullptr},
      {"no items, keyed", keyed({}), 0, keys_of({})},
      {"three keyed items", keyed({4, 5, 6}), 3, keys_of({4, 5, 6})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.release_list_node(kList);
    tree.view_state().node_signals.erase(kList);
    seed(0);
    tree.update_list_node(kList, kHost, std::move(c.list));

    EXPECT_EQ(model().item_count, c.count);
    EXPECT_FALSE(spliced());
    const ListEntry& entry = tree.lists.at(kList);
    EXPECT_EQ(entry.owner_view, kHost);
    EXPECT_EQ(entry.row_count, c.count);
    ASSERT_EQ(entry.row_keys != nullptr, c.keys != nullptr);
    if (c.keys) {
      EXPECT_EQ(*entry.row_keys, *c.keys);
    }
    EXPECT_EQ(count_signal(), c.count);
    // The memo's first run queues nothing.
    EXPECT_TRUE(tree.view_updates->empty());
  }
}

TEST_F(ListNodeUpdate, a_second_update_with_the_same_items_sends_nothing) {
  struct Case {
    const char* name;
    VirtualListElement (*make)();
    uint32_t count;
  };
  const Case cases[] = {
      {"fixed", [] { return fixed(3); }, 3},
      {"keyed, equal keys in a new list", [] { return keyed({1, 2, 3}); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.release_list_node(kList);
    tree.update_list_node(kList, kHost, c.make());
    seed(c.count);
    tree.update_list_node(kList, kHost, c.make());
    EXPECT_EQ(model().item_count, c.count + kExtra);
    EXPECT_FALSE(spliced());
  }
}

TEST_F(ListNodeUpdate, changed_keys_send_the_splice_then_a_changed_count) {
  struct Case {
    const char* name;
    KeyList before, after;
    // The model after the update (see `seed`).
    std::vector<float> extents;
    uint32_t count;
  };
  const Case cases[] = {
      // Splice {2, 0, 2}, then the count 4 cuts the model.
      {"append two to two", {1, 2}, {1, 2, 3, 4}, {10, 20, 0, 0}, 4},
      // Splice {1, 1, 1}; the count stays, and no count prop is sent.
      {"replace the middle of three", {1, 2, 3}, {1, 9, 3}, {10, 0, 30, 40, 50, 60, 70, 80, 90, 100}, 10},
      // Splice {0, 1, 0}, then the count 2.
      {"remove the first of three", {1, 2, 3}, {2, 3}, {20, 30}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.release_list_node(kList);
    tree.update_list_node(kList, kHost, keyed(c.before));
    seed(static_cast<uint32_t>(c.before.size()));
    tree.update_list_node(kList, kHost, keyed(c.after));
    EXPECT_TRUE(spliced());
    EXPECT_EQ(extents(), c.extents);
    EXPECT_EQ(model().item_count, c.count);
    EXPECT_EQ(*tree.lists.at(kList).row_keys, c.after);
    EXPECT_EQ(tree.lists.at(kList).row_count, c.after.size());
  }
}

TEST_F(ListNodeUpdate, a_fixed_count_never_splices_and_its_signal_holds_the_count) {
  const struct {
    uint32_t count;
    bool sent;
  } steps[] = {{3, true}, {3, false}, {5, true}, {0, true}};
  uint32_t last = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.count);
    seed(last);
    tree.update_list_node(kList, kHost, fixed(step.count));
    EXPECT_FALSE(spliced());
    EXPECT_EQ(model().item_count, step.sent ? step.count : last + kExtra);
    EXPECT_EQ(count_signal(), step.count);
    EXPECT_EQ(tree.lists.at(kList).row_keys, nullptr);
    last = step.count;
  }
  EXPECT_TRUE(tree.view_updates->empty());
}

TEST_F(ListNodeUpdate, a_change_of_the_sources_reruns_the_memo_which_queues_one_rows_update) {
  auto items = element::reactive::Signal<KeyList>::new_(KeyList{1, 2, 3});
  const auto make = [items] {
    VirtualListElement list;
    list.count = make_shared_fn<uint32_t()>([items] { return static_cast<uint32_t>(items.get().size()); });
    list.keys = make_shared_fn<ListKeys()>([items] { return keys_of(items.get()); });
    return list;
  };
  tree.update_list_node(kList, kHost, make());
  ASSERT_TRUE(tree.view_updates->empty());

  items.set(KeyList{1, 2, 3, 4});
  ASSERT_EQ(tree.view_updates->size(), 1u);
  EXPECT_EQ(count_signal(), 4u);
  // Nothing is sent before the queue is applied.
  EXPECT_EQ(tree.lists.at(kList).row_count, 3u);
  std::vector<components::ViewUpdate> queued = tree.view_updates->take();
  const auto* rows = std::get_if<components::view_update::Rows>(&queued[0]);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->list, kList);
  EXPECT_EQ(rows->count, 4u);
  ASSERT_NE(rows->keys, nullptr);
  EXPECT_EQ(*rows->keys, (KeyList{1, 2, 3, 4}));

  // Applied, it sends the splice {3, 0, 1} and the count 4.
  seed(3);
  tree.view_updates->push(std::move(queued[0]));
  (void)tree.flush_view_updates();
  EXPECT_TRUE(spliced());
  EXPECT_EQ(extents(), (std::vector<float>{10, 20, 30, 0}));
  EXPECT_EQ(tree.lists.at(kList).row_count, 4u);
}

TEST_F(ListNodeUpdate, a_later_update_replaces_the_memo_and_a_release_ends_it) {
  auto items = element::reactive::Signal<KeyList>::new_(KeyList{1, 2});
  const auto make = [items] {
    VirtualListElement list;
    list.count = make_shared_fn<uint32_t()>([items] { return static_cast<uint32_t>(items.get().size()); });
    list.keys = make_shared_fn<ListKeys()>([items] { return keys_of(items.get()); });
    return list;
  };
  // Three updates under one owner: one memo follows the sources, so a
  // change queues one rows update, not one per update.
  for (int i = 0; i < 3; ++i) tree.update_list_node(kList, kHost, make());
  items.set(KeyList{1, 2, 3});
  EXPECT_EQ(tree.view_updates->size(), 1u);
  (void)tree.view_updates->take();

  tree.release_list_node(kList);
  items.set(KeyList{1});
  EXPECT_TRUE(tree.view_updates->empty());
}

TEST_F(ListNodeUpdate, an_owner_is_watched_once_and_its_going_disposes_the_rows_it_still_holds) {
  struct Case {
    const char* name;
    bool take_another_owner;
    int disposals;
  };
  const Case cases[] = {{"the record holds the owner", false, 1},
                        {"the record took another owner", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.release_list_node(kList);
    const Owner owner = new_scope();
    const auto cleanups = [&](const Owner& o) { return rt.nodes[o.node->index].cleanups.size(); };
    const auto with_owner = [](const Owner& o) {
      VirtualListElement list = fixed(1);
      list.owner = o;
      return list;
    };
    tree.update_list_node(kList, kHost, with_owner(owner));
    tree.update_list_node(kList, kHost, with_owner(owner));
    EXPECT_EQ(cleanups(owner), 1u);
    const Owner other = new_scope();
    if (c.take_another_owner) {
      tree.update_list_node(kList, kHost, with_owner(other));
      EXPECT_EQ(cleanups(other), 1u);
    }
    int disposals = 0;
    const Owner row = add_row(disposals);
    rt.dispose_node(owner.node->index);
    EXPECT_EQ(disposals, c.disposals);
    EXPECT_EQ(row.is_live(), c.disposals == 0);
    EXPECT_EQ(tree.lists.at(kList).row_index->empty(), c.disposals != 0);
    rt.dispose_node(other.node->index);
    EXPECT_EQ(disposals, 1);
  }
}

TEST_F(ListNodeUpdate, the_request_of_the_element_goes_with_the_first_update_only) {
  for (int update = 0; update < 2; ++update) {
    VirtualListElement list = fixed(2);
    list.request = PlatformRequest(request::Focus{});
    tree.update_list_node(kList, kHost, std::move(list));
  }
  ASSERT_EQ(tree.platform_requests.size(), 1u);
  EXPECT_EQ(tree.platform_requests[0].first, kList);
  EXPECT_TRUE(std::holds_alternative<request::Focus>(tree.platform_requests[0].second));
}

TEST_F(ListNodeUpdate, the_update_stops_when_the_memo_did_not_run_or_the_record_went) {
  // Under the dead owner the memo is undone before it runs.
  {
    const reactive::OwnerObserverGuard restore(rt);
    rt.owner = reactive::kDeadIndex;
    EXPECT_EQ(panic_message([&] { tree.update_list_node(kList, kHost, keyed({1})); }),
              std::optional<std::string>("a memo runs when it is made"));
  }
  // The keys computation drops the record.
  tree.release_list_node(kList);
  VirtualListElement list = fixed(1);
  list.keys = make_shared_fn<ListKeys()>([this] {
    tree.lists.erase(kList);
    return keys_of({1});
  });
  EXPECT_EQ(panic_message([&] { tree.update_list_node(kList, kHost, std::move(list)); }),
            std::optional<std::string>("list"));
}

TEST_F(ListNodeUpdate, a_built_list_element_updates_its_node_and_its_removal_ends_the_record) {
  ViewRecord view;
  const auto list_element = [](uint32_t count) {
    element::Element e;
    e.builtin = kListCode;
    e.kind = element::kind::List{std::nullopt, {}, std::make_shared<const VirtualListElement>(fixed(count))};
    return e;
  };
  std::vector<element::Element> children;
  children.push_back(list_element(2));
  const uint32_t id = tree.next_node_id;
  std::vector<components::ComponentChildEntry> entries =
      tree.build_node_children(kHost, {}, std::move(children), kHost, view);
  ASSERT_TRUE(tree.lists.contains(id));
  EXPECT_EQ(testing::node_of(tree, id).list->item_count, 2u);
  EXPECT_EQ(tree.lists.at(id).owner_view, kHost);

  // A rebuild updates the same node.
  children.clear();
  children.push_back(list_element(5));
  entries = tree.build_node_children(kHost, std::move(entries), std::move(children), kHost, view);
  EXPECT_EQ(testing::node_of(tree, id).list->item_count, 5u);
  const reactive::NodeHandle signal = tree.node_signal(id, 0);
  EXPECT_EQ(element::reactive::Signal<uint64_t>(signal).get_untracked(), 5u);

  // Removed, it takes its record, its count signal and its rows along.
  int disposals = 0;
  const Owner row = new_scope();
  rt.with_owner_batched(row, [&disposals] { ReactiveRuntime::current().on_cleanup([&disposals] { ++disposals; }); });
  tree.lists.at(id).row_index->insert(601, components::RowSlot{signal, row.node});
  entries = tree.build_node_children(kHost, std::move(entries), {}, kHost, view);
  EXPECT_FALSE(tree.lists.contains(id));
  EXPECT_FALSE(tree.view_state().node_signals.contains(id));
  EXPECT_FALSE(rt.is_alive(signal));
  EXPECT_EQ(disposals, 1);
}

}  // namespace
}  // namespace kiz_core::core
