// The arena: slots, generations, handle checks, cleaning and disposal.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using Arena = RuntimeTest;

TEST_F(Arena, appended_slots_take_the_generation_seed) {
  rt.generation_seed = 40;
  const uint32_t a = rt.allocate_node(NodeKind::Scope);
  const uint32_t b = rt.allocate_node(NodeKind::Signal);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(rt.nodes[a].generation, 40u);
  EXPECT_EQ(rt.nodes[b].generation, 40u);
  EXPECT_EQ(rt.nodes[b].kind, NodeKind::Signal);
  EXPECT_EQ(rt.nodes[b].state, NodeState::Clean);
  EXPECT_EQ(rt.nodes[b].owner, kNoneIndex);
  EXPECT_EQ(rt.nodes[b].equality.mode, EqualityMode::SameAllocation);
}

TEST_F(Arena, a_freed_slot_is_reused_with_the_next_generation) {
  std::vector<NodeHandle> made;
  for (int i = 0; i < 10; ++i) made.push_back(signal(i));
  const NodeHandle seventh = made[7];
  rt.dispose_node(seventh.index);
  EXPECT_FALSE(seventh.is_alive());
  EXPECT_EQ(rt.nodes[7].kind, NodeKind::Free);

  const NodeHandle again = signal(70);
  EXPECT_EQ(again.index, 7u);
  EXPECT_EQ(again.generation, seventh.generation + 1);
  EXPECT_TRUE(again.is_alive());
  EXPECT_FALSE(seventh.is_alive());
  EXPECT_FALSE(rt.nodes[7].disposed);
}

TEST_F(Arena, a_reused_slot_never_gets_generation_zero) {
  const NodeHandle s = signal(1);
  rt.nodes[s.index].generation = 0xFFFFFFFF;
  rt.dispose_node(s.index);
  const NodeHandle again = signal(2);
  EXPECT_EQ(again.index, s.index);
  EXPECT_EQ(again.generation, 1u);
}

TEST_F(Arena, disposing_twice_does_nothing_the_second_time) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  int cleanups = 0;
  rt.on_cleanup([&] { ++cleanups; });
  rt.owner = kNoneIndex;
  rt.dispose_node(scope);
  rt.dispose_node(scope);
  rt.dispose_node(kDeadIndex);
  rt.dispose_node(kNoneIndex);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(std::count(rt.free_slots.begin(), rt.free_slots.end(), scope), 1);
}

TEST_F(Arena, children_go_before_their_owner_the_last_made_first) {
  std::vector<std::string> order;
  const auto named = [&](std::string name, std::function<void()> body) {
    return effect([this, &order, name, body] {
      if (body) body();
      rt.on_cleanup([&order, name] { order.push_back(name); });
    });
  };
  const uint32_t a = named("A", [&] {
    named("B1", [&] {
      named("C11", nullptr);
      named("C12", nullptr);
    });
    named("B2", [&] { named("C21", nullptr); });
  });
  rt.dispose_node(a);
  EXPECT_EQ(order, (std::vector<std::string>{"C21", "B2", "C12", "C11", "B1", "A"}));
  for (const ReactiveNode& node : rt.nodes) EXPECT_EQ(node.kind, NodeKind::Free);
}

TEST_F(Arena, disposal_unlinks_sources_and_subscribers_on_both_sides) {
  const NodeHandle s1 = signal(1);
  const NodeHandle s2 = signal(2);
  const uint32_t m = memo([&] { return read(s1.index) + read(s2.index); });
  const uint32_t e1 = effect([&] { read(m); });
  const uint32_t e3 = effect([&] {
    read(s1.index);
    read(m);
    read(s2.index);
  });
  const uint32_t e2 = effect([&] { read(m); });
  ASSERT_TRUE(links_mirror());
  ASSERT_EQ(rt.nodes[m].subscribers.size(), 3u);

  rt.dispose_node(m);
  const auto names = [&](const std::vector<Link>& links, uint32_t who) {
    return std::any_of(links.begin(), links.end(), [&](Link l) { return l.node == who; });
  };
  EXPECT_FALSE(names(rt.nodes[s1.index].subscribers, m));
  EXPECT_FALSE(names(rt.nodes[s2.index].subscribers, m));
  for (const uint32_t e : {e1, e2, e3}) EXPECT_FALSE(names(rt.nodes[e].sources, m));
  EXPECT_TRUE(names(rt.nodes[s1.index].subscribers, e3));
  EXPECT_EQ(rt.nodes[e3].sources.size(), 2u);
  EXPECT_TRUE(links_mirror());

  // The remaining links still work.
  int runs = 0;
  effect([&] {
    read(s2.index);
    ++runs;
  });
  write(s2.index, 5);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(links_mirror());
}

TEST_F(Arena, a_failing_cleanup_does_not_stop_the_others) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* message;
  };
  const Case cases[] = {
      {"panic", [] { base::panic("cleanup broke"); }, "cleanup broke"},
      {"std::exception", [] { throw std::runtime_error("io failed"); }, "io failed"},
      {"anything else", [] { throw 42; }, "a panic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.failures.clear();
    rt.owner = rt.create_scope();
    const uint32_t scope = rt.owner;
    std::vector<int> ran;
    rt.on_cleanup([&] { ran.push_back(1); });
    rt.on_cleanup(c.fail);
    rt.on_cleanup([&] { ran.push_back(3); });
    const uint32_t other = rt.create_scope();
    rt.owner = other;
    rt.dispose_node(scope);
    EXPECT_EQ(ran, (std::vector<int>{3, 1}));
    ASSERT_EQ(rt.failures.size(), 1u);
    EXPECT_EQ(rt.failures[0].owner, other);
    EXPECT_EQ(rt.failures[0].message, c.message);
    rt.owner = kNoneIndex;
  }
}

TEST_F(Arena, an_explicitly_disposed_child_does_not_take_its_slots_next_node_with_its_owner) {
  // The owner lists the child by index; after the child is disposed on its
  // own, its slot goes to a node of nobody. Rerunning or disposing the owner
  // must leave that node alone.
  const NodeHandle trigger = signal(0);
  std::optional<NodeHandle> child;
  const uint32_t owner_effect = effect([&] {
    read(trigger.index);
    if (!child) child = signal(1);
  });
  ASSERT_TRUE(child && child->is_alive());
  EXPECT_EQ(rt.nodes[child->index].owner, owner_effect);

  NodeHandle::dispose(child);
  const NodeHandle stranger = signal(2);
  ASSERT_EQ(stranger.index, child->index);

  write(trigger.index, 1);  // the owner reruns and disposes its children
  EXPECT_TRUE(stranger.is_alive());
  rt.dispose_node(owner_effect);
  EXPECT_TRUE(stranger.is_alive());
  EXPECT_EQ(read(stranger.index), 2);
}

TEST_F(Arena, stale_handles_are_reported_with_their_noun_and_the_callers_line) {
  const NodeHandle s = signal(1);
  rt.dispose_node(s.index);
  const std::pair<std::string_view, std::string> cases[] = {
      {"a signal", "a signal read or written after its owner was disposed"},
      {"a memo", "a memo read or written after its owner was disposed"},
      {"a prop", "a prop read or written after its owner was disposed"},
  };
  for (const auto& [noun, message] : cases) {
    SCOPED_TRACE(message);
    uint32_t line = 0;
    try {
      line = __LINE__ + 1;
      (void)s.checked_index(noun);
      ADD_FAILURE() << "no panic";
    } catch (const base::Panic& p) {
      EXPECT_EQ(p.message(), message);
      EXPECT_EQ(p.location().line(), line);
    }
  }
  // Out of the arena and Free slots are stale; a live one is not.
  EXPECT_FALSE((NodeHandle{999, 1}).is_alive());
  const NodeHandle live = signal(2);
  EXPECT_EQ(live.checked_index("a signal"), live.index);
}

TEST_F(Arena, dispose_runs_untracked_and_restores_the_observer) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  uint32_t seen = 0;
  rt.on_cleanup([&] { seen = rt.observer; });
  rt.owner = kNoneIndex;
  const uint32_t e = effect([] {});
  rt.observer = e;
  NodeHandle::dispose(handle(scope));
  EXPECT_EQ(seen, kNoneIndex);
  EXPECT_EQ(rt.observer, e);
  rt.observer = kNoneIndex;
  // Absent and stale handles are left alone.
  NodeHandle::dispose(std::nullopt);
  NodeHandle::dispose(NodeHandle{scope, 12345});
}

TEST_F(Arena, take_failures_names_owners_with_their_current_generation) {
  const uint32_t scope = rt.create_scope();
  rt.failures.push_back({scope, "one"});
  rt.failures.push_back({kNoneIndex, "two"});
  rt.failures.push_back({kDeadIndex, "three"});
  rt.failures.push_back({kNoneAltIndex, "four"});
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(nullptr);
  const std::vector<FailureReport> reports = rt.take_failures();
  EXPECT_EQ(ReactiveRuntime::swap_current(previous), nullptr);  // put back afterwards
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].owner, Owner::of(handle(scope)));
  EXPECT_EQ(reports[0].message, "one");
  EXPECT_EQ(reports[1].owner, Owner::none());
  EXPECT_EQ(reports[2].owner, Owner::dead());
  EXPECT_EQ(reports[3].owner, Owner::none());
  EXPECT_TRUE(rt.failures.empty());
}

TEST_F(Arena, swap_current_installs_and_hands_back) {
  ReactiveRuntime other;
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(&other);
  EXPECT_EQ(previous, &rt);
  EXPECT_EQ(&ReactiveRuntime::current(), &other);
  ReactiveRuntime::set_current(previous);
  EXPECT_EQ(&ReactiveRuntime::current(), &rt);
  EXPECT_EQ(*ReactiveRuntime::runtime_slot(), &rt);
}

TEST_F(Arena, every_use_without_a_runtime_stops_with_the_no_runtime_message) {
  const NodeHandle s = signal(1);
  std::vector<std::optional<std::string>> messages;
  std::thread other([&] {
    EXPECT_EQ(*ReactiveRuntime::runtime_slot(), nullptr);
    messages.push_back(panic_message([&] { (void)s.is_alive(); }));
    messages.push_back(panic_message([&] { (void)s.checked_index("a signal"); }));
    messages.push_back(panic_message([&] { NodeHandle::dispose(s); }));
    messages.push_back(panic_message([] { (void)Owner::current_checked(); }));
    messages.push_back(panic_message([] { (void)Owner::from_index(0); }));
    messages.push_back(panic_message([] { (void)ReactiveRuntime::current(); }));
    EXPECT_EQ(Owner::current(), Owner::none());
  });
  other.join();
  for (const auto& message : messages) EXPECT_EQ(message, std::string(kNoRuntime));
}

}  // namespace
}  // namespace kiz_core::reactive::testing
