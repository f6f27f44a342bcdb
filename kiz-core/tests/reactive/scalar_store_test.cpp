// Writes of scalar values: typed signal writes compare unboxed, and a change
// overwrites the stored value only where nothing else holds it. Also the
// reuse of links when a computation's reads alternate between sources.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/reactive.hpp>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using element::reactive::Memo;
using element::reactive::Signal;

using ScalarStore = RuntimeTest;

TEST_F(ScalarStore, typed_writes_decide_by_the_signals_equality) {
  struct Case {
    const char* name;
    ValueEquality equality;
    int first, second;  // written in turn after the effect's first run
    int expected_runs;
  };
  const Case cases[] = {
      {"own equality, equal values", ValueEquality::of<int>(), 5, 5, 1},
      {"own equality, a new value", ValueEquality::of<int>(), 5, 6, 2},
      {"every write a change", ValueEquality::always(), 5, 5, 3},
      {"same allocation only", ValueEquality{EqualityMode::SameAllocation, nullptr}, 5, 5, 3},
      {"as booleans, both true", ValueEquality{EqualityMode::Boolean, nullptr}, 5, 7, 1},
      // Neither value is of the comparator's type: equal.
      {"another type's comparator", ValueEquality::comparator_of<long>(), 5, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Signal<int> s = Signal<int>::new_(5, c.equality);
    int runs = 0;
    std::vector<int> seen;
    effect([&] { seen.push_back(s.get()), ++runs; });
    s.set(c.first);
    s.set(c.second);
    EXPECT_EQ(runs, c.expected_runs);
    // Unchanged by both writes, the signal keeps its first value.
    const int held = c.expected_runs == 1 ? 5 : c.second;
    EXPECT_EQ(s.get_untracked(), held);
    EXPECT_EQ(seen.back(), held);
  }
}

TEST_F(ScalarStore, a_nan_write_is_always_a_change) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Signal<double> s = Signal<double>::new_(nan);
  int runs = 0;
  effect([&] { s.get(), ++runs; });
  s.set(nan);
  EXPECT_EQ(runs, 2);
  s.set(1.5);
  s.set(1.5);
  EXPECT_EQ(runs, 3);
}

TEST_F(ScalarStore, a_value_held_before_a_change_keeps_what_it_held) {
  const Signal<int> s = Signal<int>::new_(1);
  const Memo<int> twice = Memo<int>::new_([s] { return s.get() * 2; });
  std::vector<int> seen;
  effect([&] { seen.push_back(twice.get()); });

  const AnyRc held_signal = rt.read_value(s.handle.index, false, base::type_id<int>());
  const AnyRc held_memo = rt.read_value(twice.handle.index, false, base::type_id<int>());
  s.set(2);
  EXPECT_EQ(held_signal.get<int>(), 1);
  EXPECT_EQ(held_memo.get<int>(), 2);
  EXPECT_EQ(s.get_untracked(), 2);
  EXPECT_EQ(twice.get_untracked(), 4);

  // Nothing holds the values now: later changes are seen all the same.
  for (int v = 3; v <= 5; ++v) s.set(v);
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 6, 8, 10}));
  EXPECT_EQ(held_signal.get<int>(), 1);
  EXPECT_EQ(held_memo.get<int>(), 2);

  // A value held across the disposal of its node stays readable.
  const AnyRc last = rt.read_value(twice.handle.index, false, base::type_id<int>());
  NodeHandle::dispose(twice.handle);
  s.set(6);
  EXPECT_EQ(last.get<int>(), 10);
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(ScalarStore, writes_inside_a_batch_and_during_a_flush) {
  const Signal<int> a = Signal<int>::new_(0);
  const Signal<int> b = Signal<int>::new_(0);
  const Memo<int> sum = Memo<int>::new_([a, b] { return a.get() + b.get(); });
  std::vector<int> seen;
  // Writes `b` from inside the flush while `sum` is still queued.
  effect([&] {
    const int va = a.get();
    if (va % 2 == 1) b.set(va * 10);
  });
  effect([&] { seen.push_back(sum.get()); });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const bool nested = rt.open_batch();
    a.set(round * 2 + 1);
    a.set(round * 2 + 1);
    rt.end_batch(nested);
    EXPECT_FALSE(rt.effects.has_value());
    EXPECT_FALSE(rt.pending.has_value());
    EXPECT_EQ(seen.back(), (round * 2 + 1) * 11);
  }
  // An effect made inside a batch after those batches still waits for its end.
  const bool nested = rt.open_batch();
  int late_runs = 0;
  effect([&] { a.get(), ++late_runs; });
  EXPECT_EQ(late_runs, 0);
  rt.end_batch(nested);
  EXPECT_EQ(late_runs, 1);
  EXPECT_TRUE(links_mirror());
}

// sources_of: the source nodes of `index`, in order.
std::vector<uint32_t> sources_of(const ReactiveRuntime& rt, uint32_t index) {
  std::vector<uint32_t> nodes;
  for (const Link link : rt.nodes[index].sources) nodes.push_back(link.node);
  return nodes;
}

TEST_F(ScalarStore, alternating_reads_that_switch_sources_record_every_read) {
  // A reader of the form "pick, x, pick, x, ..." where x depends on `pick`
  // switches every entry of x at once; the patterns differ in which source
  // stands where.
  const NodeHandle pick = signal(0);
  const NodeHandle a = signal(1), b = signal(2), c = signal(3);
  const std::vector<std::vector<NodeHandle>> patterns = {
      {a, b}, {a, c}, {b, a}, {c}, {a, b, c}, {b}, {a, b}, {c, a},
  };
  int runs = 0;
  constexpr int kRepeats = 12;
  const uint32_t e = effect([&] {
    ++runs;
    const auto& pattern = patterns[static_cast<std::size_t>(read(pick.index))];
    for (int i = 0; i < kRepeats; ++i) {
      read(pick.index);
      read(pattern[static_cast<std::size_t>(i) % pattern.size()].index);
    }
  });
  for (std::size_t p = 1; p < patterns.size(); ++p) {
    SCOPED_TRACE(p);
    write(pick.index, static_cast<int>(p));
    std::vector<uint32_t> want;
    for (int i = 0; i < kRepeats; ++i) {
      want.push_back(pick.index);
      want.push_back(patterns[p][static_cast<std::size_t>(i) % patterns[p].size()].index);
    }
    // The read that picks the pattern and the loop's first read of `pick`
    // are one entry.
    ASSERT_EQ(sources_of(rt, e), want);
    EXPECT_TRUE(links_mirror());
    for (const NodeHandle h : {a, b, c}) {
      SCOPED_TRACE(h.index);
      std::size_t entries = 0;
      for (const uint32_t w : want) entries += w == h.index ? 1 : 0;
      EXPECT_EQ(rt.nodes[h.index].subscribers.size(), entries);
      const int before = runs;
      write(h.index, read(h.index, false) + 10);
      EXPECT_EQ(runs, before + (entries != 0 ? 1 : 0));
    }
  }
}

}  // namespace
}  // namespace kiz_core::reactive::testing
