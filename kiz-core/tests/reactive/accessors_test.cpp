// The typed handles and their accessors.
#include <kiz_core/element/reactive.hpp>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reactive_fixture.hpp"

namespace kiz_core::element::reactive {
namespace {

using kiz_core::reactive::EqualityMode;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::NodeKind;
using kiz_core::reactive::NodeState;
using kiz_core::reactive::testing::panic_message;

class Accessors : public kiz_core::reactive::testing::RuntimeTest {};

// Counts its copies; not comparable.
struct Heavy {
  explicit Heavy(int v, int* copies) : value(v), copies(copies) {}
  Heavy(const Heavy& other) : value(other.value), copies(other.copies) { ++*copies; }
  Heavy& operator=(const Heavy&) = default;
  int value;
  int* copies;
};

TEST_F(Accessors, a_tracked_memo_read_inside_an_effect_reruns_it_on_change) {
  const Signal<int> count = Signal<int>::new_(1);
  const Memo<int> doubled = Memo<int>::new_([=] { return count.get() * 2; });
  std::vector<int> seen;
  effect([&] { seen.push_back(doubled.get()); });
  count.set(2);
  count.set(2);
  count.set(5);
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 10}));
}

TEST_F(Accessors, an_untracked_memo_read_updates_the_memo_but_records_nothing) {
  const Signal<int> count = Signal<int>::new_(1);
  int memo_runs = 0;
  const Memo<int> doubled = Memo<int>::new_([=, &memo_runs] {
    ++memo_runs;
    return count.get() * 2;
  });
  std::vector<int> seen;
  const Signal<int> tick = Signal<int>::new_(0);
  effect([&] {
    tick.get();
    seen.push_back(doubled.get_untracked());
  });
  const bool nested = rt.open_batch();
  count.set(3);
  tick.set(1);
  rt.end_batch(nested);
  EXPECT_EQ(seen, (std::vector<int>{2, 6}));
  EXPECT_EQ(rt.nodes[doubled.handle.index].state, NodeState::Clean);
  count.set(4);  // the memo changes, the effect stays
  EXPECT_EQ(seen, (std::vector<int>{2, 6}));
  EXPECT_EQ(memo_runs, 3);
}

TEST_F(Accessors, a_disposed_signal_answers_nothing_to_try_get_and_stops_get) {
  const Signal<int> s = Signal<int>::new_(1);
  NodeHandle::dispose(s.handle);
  EXPECT_EQ(s.try_get(), std::nullopt);
  EXPECT_FALSE(s.is_alive());
  uint32_t line = 0;
  try {
    line = __LINE__ + 1;
    (void)s.get();
    ADD_FAILURE() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.message(), "a signal read or written after its owner was disposed");
    EXPECT_EQ(p.location().line(), line);
  }
}

TEST_F(Accessors, an_old_handle_to_a_reused_slot_is_stale_for_every_accessor) {
  const Signal<int> old_signal = Signal<int>::new_(1);
  NodeHandle::dispose(old_signal.handle);
  const Signal<int> reused = Signal<int>::new_(2);
  ASSERT_EQ(reused.handle.index, old_signal.handle.index);
  const Memo<int> old_memo(old_signal.handle);
  const Prop<int> old_prop(old_signal.handle);
  const std::string signal_stale = "a signal read or written after its owner was disposed";
  const std::string memo_stale = "a memo read or written after its owner was disposed";
  const std::string prop_stale = "a prop read or written after its owner was disposed";
  struct Case {
    const char* name;
    std::function<void()> use;
    std::string message;
  };
  const Case cases[] = {
      {"Signal::get", [&] { old_signal.get(); }, signal_stale},
      {"Signal::get_untracked", [&] { old_signal.get_untracked(); }, signal_stale},
      {"Signal::with_untracked", [&] { old_signal.with_untracked([](const int&) {}); },
       signal_stale},
      {"Signal::set", [&] { old_signal.set(3); }, signal_stale},
      {"Memo::get", [&] { old_memo.get(); }, memo_stale},
      {"Memo::get_untracked", [&] { old_memo.get_untracked(); }, memo_stale},
      {"Memo::with_untracked", [&] { old_memo.with_untracked([](const int&) {}); }, memo_stale},
      {"Prop::get", [&] { old_prop.get(); }, prop_stale},
      {"Prop::get_untracked", [&] { old_prop.get_untracked(); }, prop_stale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panic_message(c.use), c.message);
  }
  EXPECT_EQ(old_signal.try_get(), std::nullopt);
  EXPECT_EQ(old_memo.try_get(), std::nullopt);
  EXPECT_EQ(old_prop.try_get(), std::nullopt);
  EXPECT_EQ(reused.get(), 2);
}

TEST_F(Accessors, untrack_nests_and_restores_the_observer_on_every_exit) {
  const uint32_t outer_observer = effect([] {});
  rt.observer = outer_observer;
  untrack([&] {
    EXPECT_EQ(rt.observer, kNoneIndex);
    rt.observer = 1234;  // whatever the closure leaves is undone
    untrack([&] { EXPECT_EQ(rt.observer, kNoneIndex); });
    EXPECT_EQ(rt.observer, 1234u);
  });
  EXPECT_EQ(rt.observer, outer_observer);
  EXPECT_EQ(panic_message([] { untrack([] { base::panic("inside"); }); }), "inside");
  EXPECT_EQ(rt.observer, outer_observer);
  EXPECT_EQ(untrack([] { return 7; }), 7);
  rt.observer = kNoneIndex;
}

TEST_F(Accessors, a_failing_with_untracked_closure_restores_the_observer) {
  const Signal<int> s = Signal<int>::new_(1);
  const Memo<int> m = Memo<int>::new_([=] { return s.get() + 1; });
  const uint32_t observer = effect([] {});
  rt.observer = observer;
  EXPECT_EQ(panic_message([&] { m.with_untracked([](const int&) { base::panic("in with"); }); }),
            "in with");
  EXPECT_EQ(rt.observer, observer);
  rt.observer = kNoneIndex;
  EXPECT_TRUE(rt.nodes[m.handle.index].subscribers.empty());
}

TEST_F(Accessors, with_untracked_hands_a_reference_without_copying) {
  int copies = 0;
  const Signal<Heavy> s = Signal<Heavy>::new_(Heavy(5, &copies));
  const int copies_at_making = copies;
  EXPECT_EQ(rt.nodes[s.handle.index].equality.mode, EqualityMode::Always);
  const int value = s.with_untracked([](const Heavy& h) { return h.value; });
  EXPECT_EQ(value, 5);
  EXPECT_EQ(copies, copies_at_making);
  EXPECT_EQ(s.get().value, 5);
  EXPECT_EQ(copies, copies_at_making + 1);
}

TEST_F(Accessors, shared_cells_are_used_in_place_and_notify_nobody) {
  using Cell = SharedCell<std::vector<int>>;
  const Signal<Cell> list = Signal<Cell>::new_shared_cell({1, 2});
  EXPECT_EQ(rt.nodes[list.handle.index].equality.mode, EqualityMode::Always);
  int runs = 0;
  std::size_t seen_size = 0;
  effect([&] {
    ++runs;
    seen_size = list.get().with([](std::vector<int>& v) { return v.size(); });
  });
  list.with_cell([](std::vector<int>& v) { v.push_back(3); });
  const std::size_t size = list.with_cell([](std::vector<int>& v) { return v.size(); });
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen_size, 2u);
  // A set of the same cell reruns the reader (every write is a change).
  list.set(list.get_untracked());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen_size, 3u);
}

TEST_F(Accessors, a_nested_use_of_one_cell_is_a_borrow_conflict) {
  const Signal<SharedCell<int>> cell = Signal<SharedCell<int>>::new_shared_cell(1);
  const auto message = panic_message([&] {
    cell.with_cell([&](int&) { cell.with_cell([](int&) {}); });
  });
  EXPECT_EQ(message, std::string(kCellBorrowed));
  // The cell is free again after the failure.
  EXPECT_EQ(cell.with_cell([](int& v) { return ++v; }), 2);
}

TEST_F(Accessors, try_with_cell_skips_a_stale_handle) {
  const Signal<SharedCell<int>> cell = Signal<SharedCell<int>>::new_shared_cell(1);
  EXPECT_EQ(cell.try_with_cell([](int& v) { return v + 1; }), 2);
  EXPECT_TRUE(cell.try_with_cell([](int& v) { v = 9; }));
  NodeHandle::dispose(cell.handle);
  bool called = false;
  EXPECT_EQ(cell.try_with_cell([&](int&) { return called = true; }), std::nullopt);
  EXPECT_FALSE(called);
}

TEST_F(Accessors, a_memo_made_under_an_owner_goes_with_it) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  const Memo<std::string> m = Memo<std::string>::new_([] { return std::string("made"); });
  const Signal<std::string> s = Signal<std::string>::new_("held");
  rt.owner = kNoneIndex;
  EXPECT_EQ(m.get(), "made");
  EXPECT_EQ(s.get(), "held");
  NodeHandle::dispose(NodeHandle{scope, rt.nodes[scope].generation});
  EXPECT_EQ(m.try_get(), std::nullopt);
  EXPECT_EQ(s.try_get(), std::nullopt);
}

TEST_F(Accessors, props_read_through_the_same_steps) {
  const Signal<int> source = Signal<int>::new_(4);
  const Prop<int> own(source.handle);
  const Memo<int> bound_memo = Memo<int>::new_([=] { return source.get() + 1; });
  const Prop<int> bound(bound_memo.handle);
  std::vector<int> seen;
  effect([&] { seen.push_back(own.get() * 100 + bound.get()); });
  source.set(5);
  EXPECT_EQ(seen, (std::vector<int>{405, 506}));
  EXPECT_EQ(bound.get_untracked(), 6);
  EXPECT_EQ(own.try_get(), 5);
  EXPECT_EQ(bound.with_untracked([](const int& v) { return v * 2; }), 12);
}

TEST_F(Accessors, accessors_without_a_runtime_stop_with_the_no_runtime_message) {
  const Signal<int> s = Signal<int>::new_(1);
  std::vector<std::optional<std::string>> messages;
  std::thread([&] {
    messages.push_back(panic_message([&] { s.get(); }));
    messages.push_back(panic_message([&] { s.try_get(); }));
    messages.push_back(panic_message([&] { s.set(2); }));
    messages.push_back(panic_message([] { untrack([] {}); }));
    messages.push_back(panic_message([] { Signal<int>::new_(1); }));
  }).join();
  for (const auto& m : messages) EXPECT_EQ(m, std::string(kiz_core::reactive::kNoRuntime));
}

}  // namespace
}  // namespace kiz_core::element::reactive
