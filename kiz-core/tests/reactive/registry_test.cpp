// The runtime's registry, owner values and outbox; unwinding disposal and
// the task-cancelling cleanup.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive_fixture.hpp"

namespace kiz_core::reactive::testing {
namespace {

using Registry = RuntimeTest;
using Unwinding = RuntimeTest;

TEST_F(Registry, posts_arrive_as_separate_entries_in_order) {
  rt.post(7, AnyBox(std::string("first")));
  rt.post(7, AnyBox(int32_t{2}));
  rt.post(3, AnyBox(std::string("other")));
  std::vector<OutboxEntry> taken = rt.take_outbox();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].target, 7u);
  EXPECT_EQ(taken[0].value.get<std::string>(), "first");
  EXPECT_EQ(taken[1].target, 7u);
  EXPECT_EQ(taken[1].value.get<int32_t>(), 2);
  EXPECT_EQ(taken[2].target, 3u);
  EXPECT_TRUE(rt.take_outbox().empty());
}

TEST_F(Registry, a_missing_id_gives_nothing_and_drops_the_closure_uncalled) {
  auto capture = std::make_shared<int>(0);
  bool called = false;
  const std::optional<int> result =
      rt.with_registered(5, [&called, held = capture](const AnyRc&) { return called = true, 1; });
  EXPECT_EQ(result, std::nullopt);
  EXPECT_FALSE(called);
  EXPECT_EQ(capture.use_count(), 1);
}

TEST_F(Registry, a_registered_value_is_handed_to_the_closure_once) {
  rt.registry.emplace(5, AnyRc(std::string("state")));
  int calls = 0;
  const std::optional<std::size_t> size = rt.with_registered(5, [&](const AnyRc& value) {
    ++calls;
    return value.get<std::string>().size();
  });
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(calls, 1);
  // An optional result is passed through; its empty value stands for "missing".
  const std::optional<int> inner =
      rt.with_registered(5, [](const AnyRc&) { return std::optional<int>(3); });
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(rt.with_registered(6, [](const AnyRc&) { return std::optional<int>(3); }),
            std::nullopt);
  // The closure may unregister its own id: it holds its own reference.
  rt.with_registered(5, [&](const AnyRc& value) {
    rt.unregister(5);
    EXPECT_EQ(value.get<std::string>(), "state");
  });
  EXPECT_TRUE(rt.registry.empty());
  rt.unregister(5);
}

TEST_F(Registry, an_owner_value_is_found_from_below_until_its_owner_goes) {
  const uint32_t scope = rt.create_scope();
  rt.owner_values[Owner::of(handle(scope))] = 77;
  rt.owner = scope;
  const uint32_t middle = rt.create_scope();
  rt.owner = middle;
  const uint32_t deep = memo([] { return 0; });
  rt.owner = kNoneIndex;
  EXPECT_EQ(rt.find_owner_value(Owner::of(handle(deep))), 77u);
  EXPECT_EQ(rt.find_owner_value(Owner::of(handle(scope))), 77u);
  // The nearest owner with a value wins.
  rt.owner_values[Owner::of(handle(middle))] = 5;
  EXPECT_EQ(rt.find_owner_value(Owner::of(handle(deep))), 5u);
  EXPECT_EQ(rt.remove_owner_value(Owner::of(handle(middle))), 5u);
  EXPECT_EQ(rt.remove_owner_value(Owner::of(handle(middle))), std::nullopt);

  EXPECT_EQ(rt.find_owner_value(Owner::none()), std::nullopt);
  EXPECT_EQ(rt.find_owner_value(Owner::dead()), std::nullopt);
  const NodeHandle scope_handle = handle(scope);
  rt.dispose_node(scope);
  EXPECT_EQ(rt.find_owner_value(Owner::of(handle(deep))), std::nullopt);
  EXPECT_EQ(rt.find_owner_value(Owner::of(scope_handle)), std::nullopt);
}

TEST_F(Registry, the_owner_walk_stops_at_a_slot_that_holds_another_node_now) {
  const uint32_t first = rt.create_scope();
  rt.owner = first;
  const uint32_t below = rt.create_scope();  // outlives its owner: scopes are not children
  rt.owner = kNoneIndex;
  rt.dispose_node(first);
  const uint32_t stranger = rt.create_scope();
  ASSERT_EQ(stranger, first);
  rt.owner_values[Owner::of(handle(stranger))] = 9;
  EXPECT_EQ(rt.find_owner_value(Owner::of(handle(below))), std::nullopt);
}

TEST_F(Unwinding, an_absent_handle_only_continues_the_failure) {
  const auto message = panic_message([] {
    try {
      base::panic("building failed");
    } catch (...) {
      NodeHandle::dispose_and_resume_unwind(std::nullopt, std::current_exception());
    }
  });
  EXPECT_EQ(message, "building failed");
}

TEST_F(Unwinding, a_live_node_goes_with_its_children_and_cleanups_before_the_failure_arrives) {
  const uint32_t scope = rt.create_scope();
  std::vector<std::string> events;
  NodeHandle child{};
  try {
    rt.with_owner_batched(Owner::of(handle(scope)), [&] {
      child = signal(1);
      rt.on_cleanup([&] { events.push_back("cleanup"); });
      throw std::runtime_error("view failed");
    });
  } catch (...) {
    try {
      NodeHandle::dispose_and_resume_unwind(handle(scope), std::current_exception());
    } catch (const std::runtime_error& e) {
      events.push_back(e.what());
    }
  }
  EXPECT_EQ(events, (std::vector<std::string>{"cleanup", "view failed"}));
  EXPECT_EQ(rt.nodes[scope].kind, NodeKind::Free);
  EXPECT_FALSE(child.is_alive());
}

TEST_F(Unwinding, a_stale_handle_is_left_alone) {
  const uint32_t freed = rt.create_scope();
  const NodeHandle old = handle(freed);
  rt.dispose_node(freed);
  const uint32_t reused = rt.create_scope();
  ASSERT_EQ(reused, freed);
  for (const NodeHandle stale : {old, NodeHandle{reused, 999}}) {
    EXPECT_EQ(panic_message([&] {
                NodeHandle::dispose_and_resume_unwind(
                    stale, std::make_exception_ptr(base::Panic("first", {})));
              }),
              "first");
  }
  EXPECT_EQ(rt.nodes[reused].kind, NodeKind::Scope);
  EXPECT_FALSE(rt.nodes[reused].disposed);
}

TEST_F(Unwinding, a_failure_while_disposing_replaces_the_first) {
  const uint32_t scope = rt.create_scope();
  const NodeHandle h = handle(scope);
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(nullptr);
  const auto message = panic_message([&] {
    NodeHandle::dispose_and_resume_unwind(h, std::make_exception_ptr(base::Panic("first", {})));
  });
  ReactiveRuntime::set_current(previous);
  EXPECT_EQ(message, std::string(kNoRuntime));
}

// A stand-in executor: records what is cancelled.
struct Executor {
  std::vector<uint64_t> cancelled;
  void cancel(uint64_t id) { cancelled.push_back(id); }
};

TEST_F(Unwinding, a_task_is_cancelled_when_its_owner_is_cleaned) {
  auto executor = std::make_shared<Executor>();
  const NodeHandle s = signal(0);
  uint64_t next_id = 1;
  effect([&] {
    read(s.index);
    // The guard is released at once, before the owner is cleaned.
    CleanupGuard released = CleanupGuard::register_task(std::weak_ptr(executor), next_id++);
  });
  // Releasing the guard took the cleanup back: nothing is cancelled.
  write(s.index, 1);
  EXPECT_TRUE(executor->cancelled.empty());

  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  std::vector<CleanupGuard> guards;
  guards.push_back(CleanupGuard::register_task(std::weak_ptr(executor), 10));
  guards.push_back(CleanupGuard::register_task(std::weak_ptr(executor), 11));
  rt.owner = kNoneIndex;
  rt.dispose_node(scope);
  EXPECT_EQ(executor->cancelled, (std::vector<uint64_t>{11, 10}));
  guards.clear();  // after the cleanups ran: nothing happens
  EXPECT_EQ(executor->cancelled.size(), 2u);
}

TEST_F(Unwinding, the_task_cleanup_follows_the_owner_rules) {
  auto executor = std::make_shared<Executor>();
  {
    rt.owner = kDeadIndex;  // cancelled before it ever runs
    CleanupGuard dead = CleanupGuard::register_task(std::weak_ptr(executor), 1);
    rt.owner = kNoneIndex;  // never cancelled
    CleanupGuard none = CleanupGuard::register_task(std::weak_ptr(executor), 2);
  }
  EXPECT_EQ(executor->cancelled, std::vector<uint64_t>{1});

  rt.owner = rt.create_scope();
  const uint32_t scope = rt.owner;
  CleanupGuard kept = CleanupGuard::register_task(std::weak_ptr(executor), 3);
  rt.owner = kNoneIndex;
  std::weak_ptr<Executor> watch = executor;
  executor.reset();  // the executor is gone before the owner is cleaned
  rt.clean_node(scope);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(rt.failures.empty());
}

}  // namespace
}  // namespace kiz_core::reactive::testing
