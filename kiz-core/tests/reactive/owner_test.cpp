// Owners, scopes, cleanups, context and owner-batched calls.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using Owners = RuntimeTest;

TEST_F(Owners, cleanups_run_the_last_registered_first_on_rerun_and_on_disposal) {
  const NodeHandle s = signal(0);
  std::vector<std::string> ran;
  const uint32_t e = effect([&] {
    const int run = read(s.index);
    for (const char* name : {"C1", "C2", "C3"}) {
      rt.on_cleanup([&ran, name, run] { ran.push_back(name + std::to_string(run)); });
    }
  });
  write(s.index, 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"C30", "C20", "C10"}));
  ran.clear();
  rt.dispose_node(e);
  EXPECT_EQ(ran, (std::vector<std::string>{"C31", "C21", "C11"}));
}

TEST_F(Owners, a_cleanup_without_owner_is_dropped_and_under_the_dead_owner_runs_at_once) {
  int runs = 0;
  rt.on_cleanup([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  rt.owner = kDeadIndex;
  rt.on_cleanup([&] { ++runs; });
  rt.on_cleanup([] { base::panic("late cleanup"); });
  rt.owner = kNoneIndex;
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(rt.failures.size(), 1u);
  EXPECT_EQ(rt.failures[0].owner, kDeadIndex);
  EXPECT_EQ(rt.failures[0].message, "late cleanup");
}

TEST_F(Owners, a_guard_dropped_before_its_owner_takes_the_cleanup_back) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  std::vector<std::string> ran;
  rt.on_cleanup([&] { ran.push_back("first"); });
  std::optional<CleanupGuard> guard = rt.on_cleanup_guarded([&] { ran.push_back("guarded"); });
  rt.on_cleanup([&] { ran.push_back("last"); });
  EXPECT_TRUE(guard->armed());
  EXPECT_TRUE(guard->registered());
  guard.reset();
  EXPECT_EQ(rt.nodes[scope].cleanups.size(), 2u);
  rt.owner = kNoneIndex;
  rt.dispose_node(scope);
  EXPECT_EQ(ran, (std::vector<std::string>{"last", "first"}));
}

TEST_F(Owners, a_guard_dropped_after_its_cleanup_ran_does_nothing) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  int runs = 0;
  CleanupGuard guard = rt.on_cleanup_guarded([&] { ++runs; });
  rt.owner = kNoneIndex;
  rt.clean_node(scope);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(guard.armed());
  // A later cleanup of the same owner is not taken by the spent guard.
  rt.owner = scope;
  rt.on_cleanup([&] { runs += 10; });
  rt.owner = kNoneIndex;
  { CleanupGuard spent = std::move(guard); }
  rt.dispose_node(scope);
  EXPECT_EQ(runs, 11);
}

TEST_F(Owners, guarded_registration_without_a_live_owner) {
  int runs = 0;
  {
    CleanupGuard none = rt.on_cleanup_guarded([&] { ++runs; });
    EXPECT_FALSE(none.armed());
    EXPECT_FALSE(none.registered());
  }
  EXPECT_EQ(runs, 0);
  rt.owner = kDeadIndex;
  CleanupGuard dead = rt.on_cleanup_guarded([&] { ++runs; });
  rt.owner = kNoneIndex;
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(dead.armed());
  EXPECT_FALSE(dead.registered());
}

TEST_F(Owners, a_guard_outliving_its_owner_or_runtime_is_harmless) {
  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  int runs = 0;
  std::optional<CleanupGuard> guard = rt.on_cleanup_guarded([&] { ++runs; });
  std::optional<CleanupGuard> other = rt.on_cleanup_guarded([&] { ++runs; });
  rt.owner = kNoneIndex;
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(nullptr);
  other.reset();  // no runtime: only the cell is released
  ReactiveRuntime::set_current(previous);
  rt.dispose_node(scope);
  EXPECT_EQ(runs, 2);
  guard.reset();
}

TEST_F(Owners, context_is_seen_by_nodes_made_after_it_the_nearest_first) {
  rt.owner = rt.create_scope();
  const uint32_t outer = rt.owner;
  EXPECT_EQ(Owner::provide_context(1), std::nullopt);
  const uint32_t between = memo([] { return 0; });
  EXPECT_EQ(Owner::provide_context(2), std::nullopt);
  Owner::provide_context(std::string("text"));
  const uint32_t after = memo([] { return 0; });
  const uint32_t inner = rt.create_scope();
  rt.owner = inner;
  Owner::provide_context(3);

  struct Case {
    const char* name;
    uint32_t owner;
    std::optional<int> found;
  };
  const Case cases[] = {
      {"made between", between, 1},
      {"made after", after, 2},
      {"the owner itself", outer, 2},
      {"a scope that provides its own", inner, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.owner = c.owner;
    EXPECT_EQ(Owner::context<int>(), c.found);
  }
  rt.owner = after;
  EXPECT_EQ(Owner::context<std::string>(), "text");
  EXPECT_EQ(Owner::context<double>(), std::nullopt);
  // An entry of the wanted type id holding another type gives nothing.
  Owner::provide_context(base::type_id<long>(), AnyRc(std::string("not a long")));
  EXPECT_EQ(Owner::context<long>(), std::nullopt);
  rt.owner = kNoneIndex;
  EXPECT_EQ(Owner::context<int>(), std::nullopt);
}

TEST_F(Owners, context_without_a_live_owner_is_handed_back) {
  for (const uint32_t owner : {kNoneIndex, kDeadIndex}) {
    SCOPED_TRACE(owner);
    rt.owner = owner;
    const std::optional<AnyRc> back = Owner::provide_context(9);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->get<int>(), 9);
    EXPECT_EQ(Owner::context<int>(), std::nullopt);
  }
  rt.owner = kNoneIndex;
}

TEST_F(Owners, a_scope_lives_until_disposed_explicitly) {
  const uint32_t parent = effect([] {});
  rt.owner = parent;
  const uint32_t scope = rt.create_scope();
  rt.owner = kNoneIndex;
  EXPECT_TRUE(rt.nodes[parent].children.empty());
  EXPECT_EQ(rt.nodes[scope].owner, parent);
  rt.dispose_node(parent);
  EXPECT_EQ(rt.nodes[scope].kind, NodeKind::Scope);
  EXPECT_FALSE(rt.nodes[scope].disposed);
  NodeHandle::dispose(handle(scope));
  EXPECT_EQ(rt.nodes[scope].kind, NodeKind::Free);
}

TEST_F(Owners, no_scope_is_made_under_the_dead_owner) {
  rt.owner = kDeadIndex;
  const std::size_t before = rt.nodes.size();
  EXPECT_EQ(rt.create_scope(), kDeadIndex);
  EXPECT_EQ(rt.nodes.size(), before);
  rt.owner = rt.create_scope();  // the dead index used as owner
  const NodeHandle s = signal(1);
  rt.owner = kNoneIndex;
  EXPECT_FALSE(s.is_alive());
}

TEST_F(Owners, owner_handles_convert_and_resolve) {
  const uint32_t scope = rt.create_scope();
  const uint32_t gone = rt.create_scope();
  rt.dispose_node(gone);
  const NodeHandle live = handle(scope);
  struct Case {
    const char* name;
    Owner owner;
    uint32_t resolved;
    bool live;
  };
  const Case cases[] = {
      {"none", Owner::none(), kNoneIndex, false},
      {"dead", Owner::dead(), kDeadIndex, false},
      {"live", Owner::of(live), scope, true},
      {"stale generation", Owner::of(NodeHandle{scope, live.generation + 1}), kDeadIndex, false},
      {"free slot", Owner::of(NodeHandle{gone, rt.nodes[gone].generation}), kDeadIndex, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.owner.resolve_index(), c.resolved);
    EXPECT_EQ(c.owner.is_live(), c.live);
  }
  EXPECT_EQ(Owner::from_index(kNoneIndex), Owner::none());
  EXPECT_EQ(Owner::from_index(kNoneAltIndex), Owner::none());
  EXPECT_EQ(Owner::from_index(kDeadIndex), Owner::dead());
  EXPECT_EQ(Owner::from_index(scope), Owner::of(live));
  EXPECT_TRUE(panic_message([] { (void)Owner::from_index(4000); }).has_value());
  rt.owner = scope;
  EXPECT_EQ(Owner::current(), Owner::of(live));
  EXPECT_EQ(Owner::current_checked(), Owner::of(live));
  rt.owner = kDeadIndex;
  EXPECT_EQ(Owner::current(), Owner::dead());
  rt.owner = kNoneIndex;
  EXPECT_EQ(Owner::current(), Owner::none());
}

TEST_F(Owners, set_current_restores_a_gone_owner_as_dead) {
  const uint32_t scope = rt.create_scope();
  const uint32_t generation = rt.nodes[scope].generation;
  Owner::set_current(scope, generation);
  EXPECT_EQ(rt.owner, scope);
  Owner::set_current(scope, generation + 1);
  EXPECT_EQ(rt.owner, kDeadIndex);
  Owner::set_current(kNoneIndex, 0);
  EXPECT_EQ(rt.owner, kNoneIndex);
  rt.nodes[scope].disposed = true;
  Owner::set_current(scope, generation);
  EXPECT_EQ(rt.owner, kDeadIndex);
  rt.nodes[scope].disposed = false;
  rt.owner = kNoneIndex;
}

TEST_F(Owners, parent_follows_the_owner_link) {
  const uint32_t top = rt.create_scope();
  rt.owner = top;
  const uint32_t child = rt.create_scope();
  rt.owner = kNoneIndex;
  EXPECT_EQ(Owner::of(handle(child)).parent(), Owner::of(handle(top)));
  EXPECT_EQ(Owner::of(handle(top)).parent(), std::nullopt);
  EXPECT_EQ(Owner::none().parent(), std::nullopt);
  EXPECT_EQ(Owner::of(NodeHandle{child, 999}).parent(), std::nullopt);
}

TEST_F(Owners, an_owner_batched_call_runs_under_its_owner_untracked_and_flushes_after) {
  const uint32_t scope = rt.create_scope();
  const NodeHandle s = signal(0);
  std::vector<std::string> order;
  effect([&] { read(s.index), order.push_back("effect"); });
  order.clear();
  const uint32_t observer = effect([] {});
  rt.observer = observer;
  const int result = rt.with_owner_batched(Owner::of(handle(scope)), [&] {
    EXPECT_EQ(rt.owner, scope);
    EXPECT_EQ(rt.observer, kNoneIndex);
    write(s.index, 1);
    order.push_back("closure");
    return 42;
  });
  order.push_back("returned");
  EXPECT_EQ(result, 42);
  EXPECT_EQ(order, (std::vector<std::string>{"closure", "effect", "returned"}));
  EXPECT_EQ(rt.owner, kNoneIndex);
  EXPECT_EQ(rt.observer, observer);
  rt.observer = kNoneIndex;
}

TEST_F(Owners, an_owner_batched_call_inside_a_batch_leaves_the_flush_to_it) {
  const NodeHandle s = signal(0);
  int runs = 0;
  effect([&] { read(s.index), ++runs; });
  const bool nested = rt.open_batch();
  rt.with_owner_batched(Owner::none(), [&] { write(s.index, 1); });
  EXPECT_EQ(runs, 1);
  rt.end_batch(nested);
  EXPECT_EQ(runs, 2);
}

TEST_F(Owners, disposing_the_batched_owner_from_inside_makes_it_dead_for_the_rest) {
  const uint32_t outer = rt.create_scope();
  const uint32_t target = rt.create_scope();
  rt.owner = outer;
  uint32_t after_dispose = 0;
  bool stale_signal = false;
  rt.with_owner_batched(Owner::of(handle(target)), [&] {
    rt.dispose_node(target);
    after_dispose = rt.owner;
    stale_signal = !signal(1).is_alive();
  });
  EXPECT_EQ(after_dispose, kDeadIndex);
  EXPECT_TRUE(stale_signal);
  EXPECT_EQ(rt.owner, outer);
  rt.owner = kNoneIndex;
}

TEST_F(Owners, an_owner_batched_call_restores_its_saved_owner_as_dead_when_it_went) {
  const uint32_t saved = rt.create_scope();
  rt.owner = saved;
  rt.with_owner_batched(Owner::none(), [&] { rt.dispose_node(saved); });
  EXPECT_EQ(rt.owner, kDeadIndex);
  rt.owner = kNoneIndex;
}

TEST_F(Owners, a_failure_in_an_owner_batched_call_continues_after_restore_and_flush) {
  const uint32_t scope = rt.create_scope();
  const NodeHandle s = signal(0);
  int runs = 0;
  effect([&] { read(s.index), ++runs; });
  const auto message = panic_message([&] {
    rt.with_owner_batched(Owner::of(handle(scope)), [&] {
      write(s.index, 1);
      base::panic("builder failed");
    });
  });
  EXPECT_EQ(message, "builder failed");
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(rt.owner, kNoneIndex);
  EXPECT_EQ(rt.observer, kNoneIndex);
  EXPECT_FALSE(rt.pending.has_value());
  EXPECT_FALSE(rt.effects.has_value());
}

TEST_F(Owners, a_computation_inherits_its_owners_context_and_starts_dirty) {
  rt.owner = rt.create_scope();
  Owner::provide_context(5);
  const uint32_t index =
      rt.alloc_owned_node(NodeKind::Effect, make_compute([](const auto&) {
                            return std::optional<AnyRc>{};
                          }), std::nullopt);
  EXPECT_EQ(rt.nodes[index].state, NodeState::Dirty);
  EXPECT_EQ(rt.nodes[index].context, rt.nodes[rt.owner].context);
  rt.owner = kDeadIndex;
  const uint32_t orphan = rt.alloc_owned_node(NodeKind::Effect, nullptr, std::nullopt);
  EXPECT_EQ(rt.nodes[orphan].owner, kNoneIndex);
  EXPECT_EQ(rt.nodes[orphan].context, nullptr);
  rt.owner = kNoneIndex;
}

}  // namespace
}  // namespace kiz_core::reactive::testing
