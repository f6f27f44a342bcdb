#include <kiz_core/element/watch.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/ambient.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive.hpp>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element::watch {
namespace {

using kiz_core::reactive::testing::panic_message;

NodeGetter no_node() {
  return make_shared_fn<std::optional<uint32_t>()>([] { return std::optional<uint32_t>(); });
}
FocusCallback on_focus() { return make_shared_fn<void(bool)>([](bool) {}); }
ScrollCallback on_scroll() { return make_shared_fn<void(const ScrollInfo&)>([](const ScrollInfo&) {}); }
OrderItems no_items() {
  return make_shared_fn<std::vector<std::optional<uint32_t>>()>(
      [] { return std::vector<std::optional<uint32_t>>(); });
}
OrderCallback on_order() { return make_shared_fn<void(std::vector<std::size_t>)>([](auto) {}); }

template <class W>
std::vector<WatchId> ids(const std::vector<W>& list) {
  std::vector<WatchId> out;
  for (const W& w : list) out.push_back(w.id);
  return out;
}

TEST(WatchRegistry, one_counter_numbers_every_kind_and_wraps) {
  const struct {
    WatchId start;
    WatchId focus, order, scroll, next;
  } cases[] = {
      {0, 0, 1, 2, 3},
      {41, 41, 42, 43, 44},
      {UINT32_MAX - 1, UINT32_MAX - 1, UINT32_MAX, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    WatchRegistry registry;
    registry.write([&](WatchLists& lists) { lists.next_id = c.start; });
    EXPECT_EQ(registry.add_focus(no_node(), on_focus()), c.focus);
    EXPECT_EQ(registry.add_order(no_items(), on_order()).first, c.order);
    EXPECT_EQ(registry.add_scroll(no_node(), on_scroll()), c.scroll);
    EXPECT_EQ(registry.read([](const WatchLists& lists) { return lists.next_id; }), c.next);
  }
}

TEST(WatchRegistry, new_watches_start_unevaluated) {
  WatchRegistry registry;
  EXPECT_FALSE(registry.any_order_dirty());
  EXPECT_FALSE(registry.any_focus_unevaluated());
  auto [id, dirty] = registry.add_order(no_items(), on_order());
  registry.add_focus(no_node(), on_focus());
  registry.add_scroll(no_node(), on_scroll());
  ASSERT_TRUE(dirty);
  EXPECT_TRUE(*dirty);
  EXPECT_TRUE(registry.any_order_dirty());
  EXPECT_TRUE(registry.any_focus_unevaluated());
  registry.read([&](const WatchLists& lists) {
    EXPECT_EQ(lists.order[0].dirty, dirty) << "the registrant shares the watch's flag";
    EXPECT_FALSE(lists.order[0].common_ancestor->has_value());
    EXPECT_FALSE(lists.scroll[0].last.has_value());
  });
  *dirty = false;
  registry.write([](WatchLists& lists) { lists.focus[0].last = FocusState::Focused; });
  EXPECT_FALSE(registry.any_order_dirty());
  EXPECT_FALSE(registry.any_focus_unevaluated());
}

TEST(WatchRegistry, removal_takes_the_first_entry_with_the_id_and_keeps_the_order) {
  WatchRegistry registry;
  // Ids 0 to 8, three of each kind, interleaved.
  for (int i = 0; i < 3; ++i) {
    registry.add_focus(no_node(), on_focus());
    registry.add_order(no_items(), on_order());
    registry.add_scroll(no_node(), on_scroll());
  }
  const struct {
    char kind;
    WatchId id;
    bool found;
    std::vector<WatchId> focus, order, scroll;
  } steps[] = {
      {'o', 4, true, {0, 3, 6}, {1, 7}, {2, 5, 8}},
      {'o', 4, false, {0, 3, 6}, {1, 7}, {2, 5, 8}},  // no longer there
      {'f', 1, false, {0, 3, 6}, {1, 7}, {2, 5, 8}},  // an id of another kind
      {'f', 0, true, {3, 6}, {1, 7}, {2, 5, 8}},
      {'s', 8, true, {3, 6}, {1, 7}, {2, 5}},
      {'s', 99, false, {3, 6}, {1, 7}, {2, 5}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(1, s.kind) + std::to_string(s.id));
    std::optional<WatchId> removed;
    switch (s.kind) {
      case 'f':
        if (auto w = registry.remove_focus(s.id)) removed = w->id;
        break;
      case 'o':
        if (auto w = registry.remove_order(s.id)) removed = w->id;
        break;
      default:
        if (auto w = registry.remove_scroll(s.id)) removed = w->id;
    }
    EXPECT_EQ(removed.has_value(), s.found);
    EXPECT_EQ(removed.value_or(s.id), s.id);
    registry.read([&](const WatchLists& lists) {
      EXPECT_EQ(ids(lists.focus), s.focus);
      EXPECT_EQ(ids(lists.order), s.order);
      EXPECT_EQ(ids(lists.scroll), s.scroll);
    });
  }
}

TEST(WatchRegistry, a_conflicting_borrow_stops_the_program) {
  WatchRegistry registry;
  EXPECT_EQ(panic_message([&] {
              registry.read([&](const WatchLists&) { registry.add_focus(no_node(), on_focus()); });
            }),
            std::string(kAlreadyBorrowed));
  EXPECT_EQ(panic_message([&] {
              registry.write([&](WatchLists&) { (void)registry.any_order_dirty(); });
            }),
            std::string(kAlreadyMutablyBorrowed));
  EXPECT_EQ(panic_message([&] {
              registry.write([&](WatchLists&) { (void)registry.remove_order(0); });
            }),
            std::string(kAlreadyBorrowed));
  // Readers share; every borrow above was released on the way out.
  EXPECT_FALSE(registry.read([&](const WatchLists&) { return registry.any_order_dirty(); }));
  EXPECT_EQ(registry.add_focus(no_node(), on_focus()), 0u);
}

class WatchRegistration : public kiz_core::reactive::testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    rt.executor = executor;
  }
  void TearDown() override {
    rt.executor.reset();
    executor.reset();
    RuntimeTest::TearDown();
  }
  std::size_t watch_count() {
    return executor->watches()->read([](const WatchLists& lists) {
      return lists.order.size() + lists.focus.size() + lists.scroll.size();
    });
  }
  // in_scope: runs `f` with a new scope as the current owner; answers it.
  template <class F>
  uint32_t in_scope(F f) {
    const uint32_t scope = rt.create_scope();
    rt.with_owner_batched(kiz_core::reactive::Owner::of(handle(scope)), [&] { f(); });
    return scope;
  }

  std::shared_ptr<task::ComponentExecutor> executor = std::make_shared<task::ComponentExecutor>();
};

TEST_F(WatchRegistration, disposing_the_owner_removes_the_watches_and_releases_their_closures) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> weak = held;
  DirtyFlag dirty;
  const uint32_t scope = in_scope([&] {
    dirty = watch_order(no_items(), make_shared_fn<void(std::vector<std::size_t>)>(
                                        [held](std::vector<std::size_t>) {}));
    watch_focus(no_node(), on_focus());
    watch_scroll(make_shared_fn<std::optional<uint32_t>()>(
                     [held] { return std::optional<uint32_t>(); }),
                 on_scroll());
  });
  held.reset();
  ASSERT_TRUE(dirty);
  EXPECT_TRUE(*dirty);
  EXPECT_EQ(watch_count(), 3u);
  EXPECT_FALSE(weak.expired());
  rt.dispose_node(scope);
  EXPECT_EQ(watch_count(), 0u);
  EXPECT_TRUE(weak.expired()) << "the removed watches are dropped";
}

TEST_F(WatchRegistration, a_cleanup_after_the_registry_is_gone_does_nothing) {
  const uint32_t scope = in_scope([&] { watch_focus(no_node(), on_focus()); });
  std::weak_ptr<WatchRegistry> registry = executor->watches();
  rt.executor.reset();
  executor.reset();
  ASSERT_TRUE(registry.expired());
  rt.dispose_node(scope);  // must not reach the dropped registry
  SUCCEED();
}

TEST_F(WatchRegistration, registering_without_an_executor_stops_with_its_message) {
  rt.executor.reset();
  EXPECT_EQ(panic_message([] { watch_focus(no_node(), on_focus()); }),
            std::string(ambient::kNoExecutor));
}

}  // namespace
}  // namespace kiz_core::element::watch
