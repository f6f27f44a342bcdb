// Dependency tracking, batches and flushing.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kiz_testing/log_capture.hpp>

#include <kiz_core/base/log.hpp>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using Flush = RuntimeTest;

TEST_F(Flush, an_equal_write_changes_and_queues_nothing) {
  const NodeHandle s = signal(3);
  int memo_runs = 0, effect_runs = 0;
  const uint32_t m = memo([&] { return ++memo_runs, read(s.index) * 2; });
  effect([&] { read(m), ++effect_runs; });
  const AnyRc before = *rt.nodes[s.index].value;
  write(s.index, 3);
  EXPECT_EQ(memo_runs, 1);
  EXPECT_EQ(effect_runs, 1);
  EXPECT_TRUE(same_allocation(before, *rt.nodes[s.index].value));
  EXPECT_FALSE(rt.pending.has_value());
  EXPECT_FALSE(rt.effects.has_value());
}

TEST_F(Flush, a_memo_that_comes_out_equal_stops_the_propagation) {
  const NodeHandle s = signal(1);
  int memo_runs = 0;
  std::vector<int> seen;
  const uint32_t parity = memo([&] { return ++memo_runs, read(s.index) % 2; });
  effect([&] { seen.push_back(read(parity)); });
  struct Case {
    int write;
    int memo_runs;
    std::vector<int> seen;
  };
  const Case cases[] = {
      {3, 2, {1}},     // parity unchanged: the effect stays
      {4, 3, {1, 0}},  // changed: the effect reruns once
      {6, 4, {1, 0}},
      {7, 5, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    write(s.index, c.write);
    EXPECT_EQ(memo_runs, c.memo_runs);
    EXPECT_EQ(seen, c.seen);
  }
}

TEST_F(Flush, bindings_run_before_effects_of_the_same_cycle) {
  const NodeHandle s = signal(0);
  std::vector<std::string> order;
  effect([&] { read(s.index), order.push_back("effect"); });
  binding([&] { read(s.index), order.push_back("binding"); });
  order.clear();
  write(s.index, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"binding", "effect"}));
}

TEST_F(Flush, a_diamond_reruns_its_join_once_with_consistent_inputs) {
  const NodeHandle s = signal(1);
  const uint32_t left = memo([&] { return read(s.index) + 1; });
  const uint32_t right = memo([&] { return read(s.index) * 10; });
  std::vector<std::pair<int, int>> seen;
  const uint32_t join = memo([&] { return read(left) + read(right); });
  effect([&] { seen.emplace_back(read(left), read(right)), read(join); });
  write(s.index, 2);
  write(s.index, 3);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 10}, {3, 20}, {4, 30}}));
  EXPECT_EQ(read(join), 34);
}

TEST_F(Flush, a_check_memo_whose_sources_did_not_change_is_not_rerun) {
  const NodeHandle s = signal(2);
  int outer_runs = 0;
  const uint32_t parity = memo([&] { return read(s.index) % 2; });
  const uint32_t label = memo([&] { return ++outer_runs, read(parity) + 100; });
  int effect_runs = 0;
  effect([&] { read(label), ++effect_runs; });
  write(s.index, 4);
  EXPECT_EQ(outer_runs, 1);
  EXPECT_EQ(effect_runs, 1);
  EXPECT_EQ(rt.nodes[label].state, NodeState::Clean);
  write(s.index, 5);
  EXPECT_EQ(outer_runs, 2);
  EXPECT_EQ(effect_runs, 2);
}

TEST_F(Flush, reads_are_recorded_once_per_run_of_the_same_source_in_a_row) {
  const NodeHandle a = signal(1);
  const NodeHandle b = signal(2);
  const uint32_t aba = effect([&] { read(a.index), read(b.index), read(a.index); });
  const uint32_t aab = effect([&] { read(a.index), read(a.index), read(b.index); });
  EXPECT_EQ(rt.nodes[aba].sources.size(), 3u);
  EXPECT_EQ(rt.nodes[aab].sources.size(), 2u);
  EXPECT_TRUE(links_mirror());

  rt.clean_node(aba);
  const auto lists = [&](NodeHandle h, uint32_t who) {
    const auto& subs = rt.nodes[h.index].subscribers;
    return std::any_of(subs.begin(), subs.end(), [&](Link l) { return l.node == who; });
  };
  EXPECT_FALSE(lists(a, aba));
  EXPECT_FALSE(lists(b, aba));
  EXPECT_TRUE(lists(a, aab));
  EXPECT_TRUE(links_mirror());
}

TEST_F(Flush, reads_without_a_computation_observer_record_nothing) {
  const NodeHandle s = signal(1);
  rt.observer = rt.create_scope();
  read(s.index);
  rt.observer = kNoneIndex;
  read(s.index);
  EXPECT_TRUE(rt.nodes[s.index].subscribers.empty());
}

TEST_F(Flush, nested_batches_flush_when_the_outermost_ends) {
  const NodeHandle s = signal(0);
  std::vector<int> seen;
  const uint32_t m = memo([&] { return read(s.index) + 1; });
  effect([&] { seen.push_back(read(m)); });

  const bool outer = rt.open_batch();
  EXPECT_FALSE(outer);
  write(s.index, 1);
  const bool inner = rt.open_batch();
  EXPECT_TRUE(inner);
  write(s.index, 2);
  rt.end_batch(inner);
  EXPECT_EQ(seen, std::vector<int>{1});  // the memo is up to date, the effect waits
  EXPECT_EQ(read(m, false), 3);
  write(s.index, 3);
  rt.end_batch(outer);
  EXPECT_EQ(seen, (std::vector<int>{1, 4}));
  EXPECT_FALSE(rt.pending.has_value());
  EXPECT_FALSE(rt.effects.has_value());
  EXPECT_EQ(rt.runs, 0u);
}

TEST_F(Flush, a_dirty_node_disposed_by_its_owners_rerun_is_not_run) {
  const NodeHandle s = signal(0);
  std::vector<std::string> runs;
  int instance = 0;
  const uint32_t outer = effect([&] {
    const int mine = ++instance;
    // Made before the owner reads: it is queued before its owner.
    effect([&runs, this, s, mine] {
      read(s.index);
      runs.push_back("inner " + std::to_string(mine));
    });
    read(s.index);
    runs.push_back("outer");
  });
  ASSERT_EQ(rt.nodes[s.index].subscribers.front().node, rt.nodes[outer].children.front());
  runs.clear();
  write(s.index, 1);
  EXPECT_EQ(runs, (std::vector<std::string>{"outer", "inner 2"}));
}

TEST_F(Flush, a_failing_computation_keeps_its_value_and_the_flush_goes_on) {
  const NodeHandle s = signal(1);
  int memo_runs = 0;
  const uint32_t m = memo([&] {
    ++memo_runs;
    const int v = read(s.index);
    if (v == 2) base::panic("two is refused");
    return v * 10;
  });
  std::vector<int> memo_seen, signal_seen;
  effect([&] { memo_seen.push_back(read(m)); });
  effect([&] { signal_seen.push_back(read(s.index)); });

  write(s.index, 2);
  EXPECT_EQ(signal_seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(memo_seen, std::vector<int>{10});
  EXPECT_EQ(read(m, false), 10);
  EXPECT_EQ(rt.nodes[m].state, NodeState::Dirty);
  ASSERT_EQ(rt.failures.size(), 1u);
  EXPECT_EQ(rt.failures[0].owner, m);
  EXPECT_EQ(rt.failures[0].message, "two is refused");

  // A tracked read retries the memo.
  write(s.index, 3);
  EXPECT_EQ(read(m), 30);
  EXPECT_EQ(memo_seen, (std::vector<int>{10, 30}));
}

TEST_F(Flush, a_memo_that_never_produced_a_value_has_none) {
  const uint32_t m = memo([]() -> int { throw std::runtime_error("no"); });
  EXPECT_FALSE(rt.nodes[m].value.has_value());
  EXPECT_EQ(panic_message([&] { read(m); }), std::string(kNoValue));
}

TEST_F(Flush, an_effect_that_keeps_changing_what_it_reads_stops_at_the_run_limit) {
  base::set_logger(&kiz_testing::test_logger());
  kiz_testing::ScopedMaxLevel level(base::LevelFilter::Trace);
  kiz_testing::LogCapture capture;
  const NodeHandle s = signal(0);
  uint64_t effect_runs = 0;
  int other_runs = 0;
  effect([&] {
    ++effect_runs;
    write(s.index, read(s.index) + 1);
  });
  // The first run is the one at making; the flush that its write opened
  // counted the others.
  EXPECT_EQ(effect_runs, kRunLimit + 1);
  EXPECT_TRUE(rt.loop_detected);
  EXPECT_FALSE(rt.pending.has_value());
  EXPECT_FALSE(rt.effects.has_value());
  EXPECT_EQ(rt.runs, 0u);

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::Level::Error);
  EXPECT_EQ(records[0].target, "js");
  EXPECT_EQ(records[0].module_path, "kiz_core::element::reactive");
  EXPECT_EQ(records[0].line, 259u);
  EXPECT_EQ(records[0].message, std::string(kLoopReport));

  // The runtime goes on: a later write flushes with a fresh count.
  const NodeHandle t = signal(0);
  effect([&] { read(t.index), ++other_runs; });
  write(t.index, 1);
  EXPECT_EQ(other_runs, 2);
}

TEST_F(Flush, the_run_limit_reports_every_entry_left_in_the_cycle) {
  base::set_logger(&kiz_testing::test_logger());
  kiz_testing::ScopedMaxLevel level(base::LevelFilter::Trace);
  kiz_testing::LogCapture capture;
  const NodeHandle s = signal(0);
  int bystander_runs = 0;
  // Three effects read `s`; the first writes it again every time. From the
  // third cycle on every cycle runs all three, and the limit is crossed by
  // the first entry of a cycle.
  const bool nested = rt.open_batch();
  effect([&] { write(s.index, read(s.index) + 1); });
  effect([&] { read(s.index), ++bystander_runs; });
  effect([&] { read(s.index), ++bystander_runs; });
  rt.end_batch(nested);
  ASSERT_TRUE(rt.loop_detected);
  // The cycle that crossed the limit held all three entries; the one that
  // crossed it and the two left after it were reported instead of run.
  EXPECT_EQ(capture.records().size(), 3u);
  EXPECT_FALSE(rt.effects.has_value());
}

}  // namespace
}  // namespace kiz_core::reactive::testing
