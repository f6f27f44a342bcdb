// Signals, memos and computations: making them, the comparing write, reads.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using Values = RuntimeTest;

TEST(ValueEqualityModes, each_mode_decides_whether_a_write_changed_the_value) {
  const AnyRc one(1);
  const AnyRc other_one(1);
  const AnyRc two(2);
  const AnyRc yes(true);
  const AnyRc no(false);
  const AnyRc text(std::string("x"));
  const std::optional<AnyRc> none;
  struct Case {
    const char* name;
    ValueEquality equality;
    std::optional<AnyRc> current, next;
    bool unchanged;
  };
  const ValueEquality same{EqualityMode::SameAllocation, nullptr};
  const ValueEquality always = ValueEquality::always();
  const ValueEquality boolean{EqualityMode::Boolean, nullptr};
  const ValueEquality ints = ValueEquality::comparator_of<int>();
  const Case cases[] = {
      {"same allocation, same", same, one, one, true},
      {"same allocation, equal copy", same, one, other_one, false},
      {"same allocation, both absent", same, none, none, true},
      {"same allocation, one absent", same, none, one, false},
      {"always, same", always, one, one, false},
      {"boolean, true true", boolean, yes, AnyRc(true), true},
      {"boolean, true false", boolean, yes, no, false},
      {"boolean, absent reads false", boolean, none, no, true},
      {"boolean, other type reads true", boolean, text, yes, true},
      {"boolean, other type against false", boolean, two, no, false},
      {"comparator, equal", ints, one, other_one, true},
      {"comparator, different", ints, one, two, false},
      {"comparator, neither of its type", ints, text, AnyRc(std::string("y")), true},
      {"comparator, one of its type", ints, text, one, false},
      {"comparator, both absent", ints, none, none, true},
      {"comparator, absent against present", ints, none, one, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.equality.unchanged(c.current, c.next), c.unchanged);
  }
}

TEST_F(Values, writes_rerun_readers_as_the_signals_mode_decides) {
  struct Case {
    const char* name;
    EqualityMode mode;
    bool rewrite_same_allocation;
    int expected_runs;
  };
  const Case cases[] = {
      {"mode 3, equal value", EqualityMode::Comparator, false, 1},
      {"mode 0, new allocation of an equal value", EqualityMode::SameAllocation, false, 2},
      {"mode 0, the same allocation again", EqualityMode::SameAllocation, true, 1},
      {"mode 1, equal value", EqualityMode::Always, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeHandle s = signal(5, c.mode);
    int runs = 0;
    effect([&] { read(s.index), ++runs; });
    const AnyRc stored = *rt.nodes[s.index].value;
    rt.set_value(s.index, c.rewrite_same_allocation ? stored : AnyRc(5));
    EXPECT_EQ(runs, c.expected_runs);
    if (c.expected_runs == 1) {
      EXPECT_TRUE(same_allocation(stored, *rt.nodes[s.index].value));
    }
  }
}

TEST_F(Values, a_signal_hangs_under_the_current_owner) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  const NodeHandle s = signal(1);
  EXPECT_EQ(rt.nodes[s.index].owner, scope);
  EXPECT_EQ(rt.nodes[s.index].owner_generation, rt.nodes[scope].generation);
  EXPECT_EQ(rt.nodes[scope].children, std::vector<uint32_t>{s.index});
  EXPECT_EQ(rt.nodes[s.index].context, nullptr);  // a signal takes no context
  rt.owner = kNoneIndex;
  rt.dispose_node(scope);
  EXPECT_FALSE(s.is_alive());
}

TEST_F(Values, everything_made_under_the_dead_owner_is_disposed_at_once) {
  rt.owner = kDeadIndex;
  int runs = 0;
  const NodeHandle s = signal(1);
  const uint32_t m = memo([&] { return ++runs; });
  const uint32_t e = effect([&] { ++runs; });
  const uint32_t b = binding([&] { ++runs; });
  rt.owner = kNoneIndex;
  EXPECT_FALSE(s.is_alive());
  for (const uint32_t index : {m, e, b}) EXPECT_EQ(rt.nodes[index].kind, NodeKind::Free);
  EXPECT_EQ(runs, 0);
}

TEST_F(Values, an_effect_made_inside_a_batch_first_runs_when_the_batch_ends) {
  const NodeHandle s = signal(1);
  std::vector<std::string> order;
  const bool nested = rt.open_batch();
  effect([&] { read(s.index), order.push_back("effect"); });
  binding([&] { read(s.index), order.push_back("binding at making"); });
  const uint32_t m = memo([&] { return read(s.index) + 1; });
  EXPECT_EQ(order, std::vector<std::string>{"binding at making"});
  EXPECT_EQ(read(m, false), 2);  // a memo has its value at once, also in a batch
  rt.end_batch(nested);
  EXPECT_EQ(order, (std::vector<std::string>{"binding at making", "effect"}));
}

TEST_F(Values, a_tracked_read_brings_a_memo_up_to_date_an_untracked_one_does_not) {
  const NodeHandle s = signal(1);
  int runs = 0;
  const uint32_t m = memo([&] { return ++runs, read(s.index) * 2; });
  const bool nested = rt.open_batch();
  write(s.index, 4);
  EXPECT_EQ(rt.nodes[m].state, NodeState::Dirty);
  EXPECT_EQ(read(m, false), 2);  // as the slot holds it
  EXPECT_EQ(read(m, true), 8);   // rerun at once
  EXPECT_EQ(runs, 2);
  rt.end_batch(nested);
  EXPECT_EQ(runs, 2);
}

TEST_F(Values, reading_a_check_memo_whose_sources_are_unchanged_reruns_nothing) {
  const NodeHandle s = signal(2);
  int inner_runs = 0, outer_runs = 0;
  const uint32_t parity = memo([&] { return ++inner_runs, read(s.index) % 2; });
  const uint32_t outer = memo([&] { return ++outer_runs, read(parity) + 10; });
  const bool nested = rt.open_batch();
  write(s.index, 4);
  EXPECT_EQ(rt.nodes[outer].state, NodeState::Check);
  EXPECT_EQ(read(outer), 10);
  EXPECT_EQ(inner_runs, 2);
  EXPECT_EQ(outer_runs, 1);
  EXPECT_EQ(rt.nodes[outer].state, NodeState::Clean);
  rt.end_batch(nested);
  EXPECT_EQ(outer_runs, 1);
}

TEST_F(Values, a_memos_first_result_is_stored_without_comparison) {
  // A comparator that calls everything equal would swallow a compared first value.
  const Comparator all_equal = [](const AnyRc&, const AnyRc&) { return true; };
  const uint32_t m = rt.create_memo(
      make_compute([](const auto&) { return std::optional<AnyRc>(AnyRc(7)); }), AnyRc(0),
      EqualityMode::Comparator, all_equal);
  EXPECT_EQ(read(m), 7);
  EXPECT_TRUE(rt.nodes[m].ran_epoch.has_value());
}

TEST_F(Values, a_computation_is_given_its_previous_value) {
  const NodeHandle s = signal(1);
  std::vector<std::optional<int>> previous;
  rt.create_computation(NodeKind::Effect, make_compute([&](const std::optional<AnyRc>& prev) {
                          previous.push_back(prev ? std::optional<int>(prev->get<int>())
                                                  : std::nullopt);
                          return std::optional<AnyRc>(AnyRc(read(s.index) * 100));
                        }),
                        AnyRc(-1));
  write(s.index, 2);
  EXPECT_EQ(previous, (std::vector<std::optional<int>>{-1, 100}));
}

TEST_F(Values, a_handle_reads_the_type_it_was_made_with) {
  const NodeHandle s = signal(3);
  EXPECT_EQ(panic_message([&] { (void)rt.read_value(s.index, true, base::type_id<long>()); }),
            std::string(kWrongType));
  EXPECT_EQ(ReactiveNode::get_as<long>(s), std::nullopt);
  const std::optional<AnyRc> as_int = ReactiveNode::get_as<int>(s);
  ASSERT_TRUE(as_int.has_value());
  EXPECT_EQ(as_int->get<int>(), 3);
}

TEST_F(Values, get_as_answers_nothing_instead_of_stopping) {
  const NodeHandle live = signal(1);
  const NodeHandle gone = signal(2);
  rt.dispose_node(gone.index);
  const uint32_t empty = memo([]() -> int { throw 1; });
  EXPECT_EQ(ReactiveNode::get_as<int>(gone), std::nullopt);
  EXPECT_EQ(ReactiveNode::get_as<int>(handle(empty)), std::nullopt);
  EXPECT_EQ(ReactiveNode::get_as<int>(NodeHandle{live.index, live.generation + 1}), std::nullopt);
  std::optional<AnyRc> elsewhere = AnyRc(0);
  std::thread([&] { elsewhere = ReactiveNode::get_as<int>(live); }).join();
  EXPECT_EQ(elsewhere, std::nullopt);
  rt.failures.clear();
}

}  // namespace
}  // namespace kiz_core::reactive::testing
