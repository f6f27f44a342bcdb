// A rerun keeps the links of its previous run and confirms those it reads
// again: the recorded sources, the subscribers and what reruns must be the
// same as if every link were dropped before the run and made anew.
#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/reactive.hpp>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using LinkReuse = RuntimeTest;

// sources_of: the source nodes of `index`, in order.
std::vector<uint32_t> sources_of(const ReactiveRuntime& rt, uint32_t index) {
  std::vector<uint32_t> nodes;
  for (const Link link : rt.nodes[index].sources) nodes.push_back(link.node);
  return nodes;
}

TEST_F(LinkReuse, the_sources_follow_the_read_order_of_the_last_run) {
  const NodeHandle pick = signal(0);
  const NodeHandle a = signal(1), b = signal(2), c = signal(3), d = signal(4);
  // Read orders by `pick`: each run's list replaces the previous one.
  const std::vector<std::vector<NodeHandle>> orders = {
      {a, b, c}, {a, c, b}, {c, b, a}, {b}, {a, b, a, b}, {d, a, b, c}, {}, {a, a, c}, {a, b, c},
  };
  int runs = 0;
  const uint32_t e = effect([&] {
    ++runs;
    for (const NodeHandle h : orders[static_cast<std::size_t>(read(pick.index))]) read(h.index);
  });
  for (std::size_t i = 1; i < orders.size(); ++i) {
    SCOPED_TRACE(i);
    write(pick.index, static_cast<int>(i));
    std::vector<uint32_t> want{pick.index};
    for (const NodeHandle h : orders[i]) {
      if (want.back() != h.index) want.push_back(h.index);
    }
    EXPECT_EQ(sources_of(rt, e), want);
    EXPECT_TRUE(links_mirror());
    // Exactly the sources read last rerun it, once each.
    for (const NodeHandle h : {a, b, c, d}) {
      SCOPED_TRACE(h.index);
      const bool reads = std::find(want.begin(), want.end(), h.index) != want.end();
      const int before = runs;
      write(h.index, read(h.index, false) + 10);
      EXPECT_EQ(runs, before + (reads ? 1 : 0));
    }
  }
}

TEST_F(LinkReuse, reads_that_move_between_sources_relink_both_readers_consistently) {
  // Two readers share the sources; each step gives both a new read order,
  // so that kept links are confirmed further on, replaced in place, dropped
  // and added, and a source's subscribers hold entries of both readers.
  const NodeHandle step = signal(0);
  const std::vector<NodeHandle> pool = {signal(1), signal(2), signal(3), signal(4), signal(5)};
  struct Step {
    const char* what;
    std::vector<int> first, second;  // positions in `pool`
  };
  const std::vector<Step> steps = {
      {"start", {0, 1, 0, 1, 0, 1}, {1, 0, 1, 0}},
      {"every other read moves to another source", {0, 2, 0, 2, 0, 2}, {2, 0, 2, 0}},
      {"back again", {0, 1, 0, 1, 0, 1}, {1, 0, 1, 0}},
      {"longer", {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"neighbours swapped", {0, 2, 1, 3}, {3, 2, 1, 0}},
      {"moved two places", {0, 3, 1, 2}, {0, 1, 2, 3}},
      {"moved three places", {0, 1, 2, 3, 4}, {4}},
      {"from four places on", {0, 4, 1, 2, 3}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
      {"nothing, and many", {}, {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3}},
      {"many, and nothing", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {}},
      {"the same source throughout", {3, 3, 3}, {3, 4, 3}},
  };
  int runs[2] = {0, 0};
  uint32_t readers[2];
  for (int r = 0; r < 2; ++r) {
    readers[r] = effect([&, r] {
      ++runs[r];
      const Step& now = steps[static_cast<std::size_t>(read(step.index))];
      for (const int k : r == 0 ? now.first : now.second) read(pool[static_cast<std::size_t>(k)].index);
    });
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    if (i != 0) write(step.index, static_cast<int>(i));
    std::vector<uint32_t> want[2];
    for (int r = 0; r < 2; ++r) {
      want[r] = {step.index};
      for (const int k : r == 0 ? steps[i].first : steps[i].second) {
        const uint32_t source = pool[static_cast<std::size_t>(k)].index;
        if (want[r].back() != source) want[r].push_back(source);
      }
    }
    // Writing each source reruns exactly its readers, which read as before.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      for (int r = 0; r < 2; ++r) EXPECT_EQ(sources_of(rt, readers[r]), want[r]) << "reader " << r;
      ASSERT_TRUE(links_mirror());
      for (const NodeHandle h : pool) {
        SCOPED_TRACE(h.index);
        const int before[2] = {runs[0], runs[1]};
        write(h.index, read(h.index, false) + 10);
        for (int r = 0; r < 2; ++r) {
          const bool reads = std::find(want[r].begin(), want[r].end(), h.index) != want[r].end();
          EXPECT_EQ(runs[r], before[r] + (reads ? 1 : 0)) << "reader " << r;
        }
      }
    }
  }
}

TEST_F(LinkReuse, a_dropped_conditional_source_no_longer_reruns_the_reader) {
  const NodeHandle flag = signal(1);
  const NodeHandle x = signal(10), y = signal(20);
  int memo_runs = 0;
  const uint32_t m = memo([&] { return ++memo_runs, read(flag.index) ? read(x.index) : read(y.index); });
  std::vector<int> seen;
  effect([&] { seen.push_back(read(m)); });
  write(flag.index, 0);
  EXPECT_TRUE(rt.nodes[x.index].subscribers.empty());
  ASSERT_EQ(rt.nodes[y.index].subscribers.size(), 1u);
  const int runs_before = memo_runs;
  write(x.index, 11);  // read no more
  EXPECT_EQ(memo_runs, runs_before);
  write(y.index, 21);
  EXPECT_EQ(memo_runs, runs_before + 1);
  write(flag.index, 1);
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 21, 11}));
  EXPECT_EQ(sources_of(rt, m), (std::vector<uint32_t>{flag.index, x.index}));
  EXPECT_TRUE(rt.nodes[y.index].subscribers.empty());
  EXPECT_TRUE(links_mirror());
}

TEST_F(LinkReuse, a_write_during_a_run_to_a_source_not_read_again_yet_marks_nothing) {
  // In the previous run the effect read `a`, then `b`. Writing `b` before
  // reading it again must not mark the effect: it reads the new value anyway.
  const NodeHandle a = signal(0), b = signal(0);
  std::vector<std::pair<int, int>> runs;
  effect([&] {
    const int va = read(a.index);
    if (va > 0) write(b.index, va * 100);
    runs.emplace_back(va, read(b.index));
  });
  write(a.index, 1);
  write(a.index, 2);
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 0}, {1, 100}, {2, 200}}));
  EXPECT_TRUE(links_mirror());
}

TEST_F(LinkReuse, a_check_mark_through_a_link_not_read_again_yet_marks_nothing) {
  // The same through a memo: marking further down passes the kept link by.
  const NodeHandle x = signal(0), s = signal(1);
  int memo_runs = 0, effect_runs = 0;
  const uint32_t m = memo([&] { return ++memo_runs, read(s.index) * 2; });
  effect([&] {
    ++effect_runs;
    const int vx = read(x.index);
    if (vx > 0) write(s.index, vx);
    read(m);
  });
  write(x.index, 5);
  EXPECT_EQ(effect_runs, 2);
  EXPECT_EQ(memo_runs, 2);
  EXPECT_EQ(read(m, false), 10);
  write(s.index, 6);  // read again: a dependency as before
  EXPECT_EQ(effect_runs, 3);
  EXPECT_TRUE(links_mirror());
}

TEST_F(LinkReuse, a_cleanup_that_writes_a_source_before_the_rerun_marks_nothing) {
  const NodeHandle trigger = signal(0), s = signal(0);
  int runs = 0;
  effect([&] {
    ++runs;
    read(trigger.index);
    read(s.index);
    rt.on_cleanup([&] { write(s.index, read(s.index, false) + 1); });
  });
  write(trigger.index, 1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(read(s.index, false), 1);
  write(s.index, 7);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(links_mirror());
}

TEST_F(LinkReuse, sources_disposed_during_a_run_leave_the_lists_whole) {
  const NodeHandle d = signal(0);
  const NodeHandle a = signal(1), b = signal(2), c = signal(3);
  int phase = 0;
  const uint32_t e = effect([&] {
    read(d.index);
    if (phase == 1) {
      // `b` is a kept link not read again yet; `d` was read again already.
      NodeHandle::dispose(b);
      NodeHandle::dispose(d);
    }
    read(a.index);
    if (phase == 0) read(b.index);
    read(c.index);
  });
  EXPECT_EQ(sources_of(rt, e), (std::vector<uint32_t>{d.index, a.index, b.index, c.index}));
  phase = 1;
  write(d.index, 1);
  EXPECT_EQ(sources_of(rt, e), (std::vector<uint32_t>{a.index, c.index}));
  EXPECT_TRUE(links_mirror());
  EXPECT_EQ(rt.nodes[a.index].subscribers.size(), 1u);
  EXPECT_EQ(rt.nodes[c.index].subscribers.size(), 1u);
}

TEST_F(LinkReuse, a_node_that_disposes_itself_during_its_run_leaves_no_links) {
  const NodeHandle s = signal(0), t = signal(0);
  uint32_t self = kNoneIndex;
  self = effect([&] {
    if (read(s.index) == 1) rt.dispose_node(self);
    read(t.index);
  });
  write(s.index, 1);
  EXPECT_TRUE(rt.nodes[s.index].subscribers.empty());
  EXPECT_TRUE(rt.nodes[t.index].subscribers.empty());
  EXPECT_TRUE(rt.nodes[self].sources.empty());
  EXPECT_TRUE(links_mirror());
}

TEST_F(LinkReuse, a_run_nested_in_a_run_of_the_same_node_records_as_a_fresh_run) {
  // Made outside a batch, the effect runs at once; its write of what it read
  // reruns it inside its own run, three levels deep.
  const NodeHandle s = signal(0), t = signal(0);
  std::vector<int> runs;
  const uint32_t e = effect([&] {
    const int v = read(s.index);
    runs.push_back(v);
    if (v < 3) write(s.index, v + 1);
    read(t.index);
  });
  EXPECT_EQ(runs, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(sources_of(rt, e), (std::vector<uint32_t>{s.index, t.index}));
  EXPECT_TRUE(links_mirror());
  write(t.index, 1);
  EXPECT_EQ(runs, (std::vector<int>{0, 1, 2, 3, 3}));
}

TEST_F(LinkReuse, a_memo_of_a_scalar_type_compares_unboxed_and_boxes_only_changes) {
  const NodeHandle s = signal(1);
  const auto parity = element::reactive::Memo<int>::new_([s] {
    return element::reactive::Signal<int>(s).get() % 2;
  });
  int effect_runs = 0;
  effect([&] { parity.get(), ++effect_runs; });
  const AnyRc first = *rt.nodes[parity.handle.index].value;
  write(s.index, 3);  // still odd: the stored allocation stays
  EXPECT_TRUE(same_allocation(first, *rt.nodes[parity.handle.index].value));
  EXPECT_EQ(effect_runs, 1);
  write(s.index, 4);
  EXPECT_EQ(parity.get(), 0);
  EXPECT_FALSE(same_allocation(first, *rt.nodes[parity.handle.index].value));
  EXPECT_EQ(effect_runs, 2);
}

TEST_F(LinkReuse, a_scalar_memo_that_fails_keeps_its_value_and_is_left_dirty) {
  const NodeHandle s = signal(1);
  const auto m = element::reactive::Memo<int>::new_([s] {
    const int v = element::reactive::Signal<int>(s).get();
    if (v == 2) base::panic("two is refused");
    return v * 10;
  });
  write(s.index, 2);
  EXPECT_EQ(rt.nodes[m.handle.index].state, NodeState::Dirty);
  EXPECT_EQ(read(m.handle.index, false), 10);
  ASSERT_EQ(rt.take_failures().size(), 1u);
  write(s.index, 3);
  EXPECT_EQ(m.get(), 30);
  EXPECT_TRUE(links_mirror());
}

}  // namespace
}  // namespace kiz_core::reactive::testing
