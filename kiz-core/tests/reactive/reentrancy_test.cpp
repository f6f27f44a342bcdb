// User code that makes, disposes and writes nodes while the runtime is in the
// middle of a flush, a read or a disposal.
#include <kiz_core/element/reactive.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using Reentrancy = RuntimeTest;
using element::reactive::Memo;
using element::reactive::Signal;

TEST_F(Reentrancy, an_effect_that_disposes_itself_and_reuses_its_slot_stores_nothing_there) {
  const NodeHandle s = signal(0);
  std::optional<NodeHandle> made;
  uint32_t self = kNoneIndex;
  self = rt.create_computation(
      NodeKind::Effect, make_compute([&](const auto&) -> std::optional<AnyRc> {
        if (read(s.index) == 1) {
          rt.dispose_node(self);
          // A memo of nobody takes the slot just freed.
          made = rt.with_owner_batched(Owner::none(), [&] { return handle(memo([] { return 50; })); });
          read(s.index);      // recorded for nobody
          return AnyRc(999);  // dropped: the node is gone
        }
        return AnyRc(0);
      }));
  write(s.index, 1);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->index, self);
  EXPECT_EQ(read(made->index), 50);
  EXPECT_TRUE(rt.nodes[made->index].sources.empty());
  EXPECT_TRUE(links_mirror());
  write(s.index, 2);  // nothing left reads `s`
  EXPECT_TRUE(rt.nodes[s.index].subscribers.empty());
}

TEST_F(Reentrancy, an_effect_that_disposes_its_owner_during_a_flush) {
  const NodeHandle s = signal(0);
  const uint32_t scope = rt.create_scope();
  rt.owner = scope;
  int runs = 0, after = 0;
  effect([&] {
    if (read(s.index) == 1) {
      NodeHandle::dispose(handle(scope));
      after = rt.owner == kDeadIndex ? 1 : 0;  // the effect itself went with its owner
      EXPECT_FALSE(signal(3).is_alive());
    }
    ++runs;
  });
  rt.owner = kNoneIndex;
  write(s.index, 1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(rt.owner, kNoneIndex);
  write(s.index, 2);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(links_mirror());
}

TEST_F(Reentrancy, an_effect_that_disposes_a_sibling_queued_after_it) {
  const NodeHandle s = signal(0);
  std::vector<std::string> ran;
  uint32_t sibling = kNoneIndex;
  effect([&] {
    if (read(s.index) > 0) NodeHandle::dispose(handle(sibling));
    ran.push_back("first");
  });
  sibling = effect([&] {
    read(s.index);
    ran.push_back("sibling");
  });
  ran.clear();
  write(s.index, 1);
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  EXPECT_TRUE(links_mirror());
}

TEST_F(Reentrancy, effects_that_make_many_nodes_while_the_arena_grows) {
  const NodeHandle s = signal(0);
  std::vector<int> totals;
  const uint32_t doubled = memo([&] { return read(s.index) * 2; });
  effect([&] {
    const int base = read(doubled);
    // Enough new nodes to reallocate the arena under the running flush.
    int total = 0;
    for (int i = 0; i < 300; ++i) {
      const NodeHandle fresh = signal(i);
      const uint32_t m = memo([this, fresh, base] { return read(fresh.index) + base; });
      total += read(m);
    }
    totals.push_back(total);
  });
  effect([&] { totals.push_back(read(doubled)); });
  write(s.index, 1);
  write(s.index, 2);
  const int sum = 299 * 300 / 2;
  EXPECT_EQ(totals, (std::vector<int>{sum, 0, sum + 600, 2, sum + 1200, 4}));
  EXPECT_TRUE(links_mirror());
  // Each rerun disposed what the last one made: the arena is reused.
  EXPECT_LT(rt.nodes.size(), 700u);
}

TEST_F(Reentrancy, writes_during_a_flush_run_in_later_cycles) {
  const NodeHandle a = signal(0);
  const NodeHandle b = signal(0);
  std::vector<std::string> log;
  effect([&] {
    const int v = read(a.index);
    log.push_back("copy " + std::to_string(v));
    write(b.index, v * 10);
  });
  effect([&] { log.push_back("b " + std::to_string(read(b.index))); });
  log.clear();
  write(a.index, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"copy 1", "b 10"}));
  EXPECT_FALSE(rt.effects.has_value());
}

TEST_F(Reentrancy, batches_opened_inside_effects_join_the_running_flush) {
  const NodeHandle a = signal(0);
  const NodeHandle b = signal(0);
  std::vector<std::pair<int, int>> seen;
  effect([&] { seen.emplace_back(read(a.index), read(b.index)); });
  const uint32_t scope = rt.create_scope();
  const NodeHandle trigger = signal(0);
  effect([&] {
    if (read(trigger.index) == 0) return;
    rt.with_owner_batched(Owner::of(handle(scope)), [&] {
      write(a.index, 1);
      write(b.index, 2);
    });
  });
  seen.clear();
  write(trigger.index, 1);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(Reentrancy, failures_in_effects_and_cleanups_are_recorded_and_the_flush_goes_on) {
  const NodeHandle s = signal(0);
  int later_runs = 0;
  const uint32_t failing = effect([&] {
    const int v = read(s.index);
    rt.on_cleanup([v] {
      if (v == 1) base::panic("cleanup of run 1");
    });
    if (v == 1) throw std::runtime_error("effect run 1");
  });
  effect([&] { read(s.index), ++later_runs; });
  write(s.index, 1);
  write(s.index, 2);
  EXPECT_EQ(later_runs, 3);
  ASSERT_EQ(rt.failures.size(), 2u);
  EXPECT_EQ(rt.failures[0].owner, failing);
  EXPECT_EQ(rt.failures[0].message, "effect run 1");
  EXPECT_EQ(rt.failures[1].message, "cleanup of run 1");
  EXPECT_EQ(rt.owner, kNoneIndex);
  EXPECT_EQ(rt.observer, kNoneIndex);
}

TEST_F(Reentrancy, a_cleanup_that_writes_while_its_node_is_disposed) {
  const NodeHandle s = signal(0);
  std::vector<int> seen;
  effect([&] { seen.push_back(read(s.index)); });
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  rt.on_cleanup([&] { write(s.index, 5); });
  effect([&] { read(s.index); });
  rt.owner = kNoneIndex;
  rt.dispose_node(scope);
  EXPECT_EQ(seen, (std::vector<int>{0, 5}));
  EXPECT_TRUE(links_mirror());
}

TEST_F(Reentrancy, a_memo_read_during_a_flush_makes_and_drops_nodes_of_its_own) {
  const Signal<int> count = Signal<int>::new_(1);
  const Memo<int> squares = Memo<int>::new_([=] {
    int sum = 0;
    for (int i = 0; i <= count.get(); ++i) {
      sum += Memo<int>::new_([i] { return i * i; }).get();
    }
    return sum;
  });
  std::vector<int> seen;
  effect([&] { seen.push_back(squares.get()); });
  for (int n = 2; n <= 40; ++n) count.set(n);
  EXPECT_EQ(seen.back(), 40 * 41 * 81 / 6);
  EXPECT_EQ(seen.size(), 40u);
  EXPECT_TRUE(links_mirror());
}

TEST_F(Reentrancy, an_effect_that_makes_an_effect_writing_what_its_maker_reads) {
  const NodeHandle s = signal(0);
  int outer_runs = 0;
  effect([&] {
    ++outer_runs;
    if (read(s.index) < 3) effect([&] { write(s.index, read(s.index, false) + 1); });
  });
  EXPECT_EQ(read(s.index), 3);
  EXPECT_EQ(outer_runs, 4);
  EXPECT_FALSE(rt.loop_detected);
}

}  // namespace
}  // namespace kiz_core::reactive::testing
