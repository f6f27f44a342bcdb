// A component tree with its own runtime and executor, for the watch and
// settle tests: root 1 with children A, B, C; A holds A1 and A2; D (holding
// E) is made but never inserted.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/element/watch.hpp>
#include <kiz_core/reactive.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core::testing {

class WatchTreeTest : public ::testing::Test {
 public:
  static constexpr uint32_t kRoot = 1, kA = 3, kB = 5, kC = 7, kA1 = 9, kA2 = 11, kD = 13,
                            kE = 15;

  void SetUp() override {
    previous_ = reactive::ReactiveRuntime::swap_current(&rt);
    executor = std::make_shared<element::task::ComponentExecutor>();
    rt.executor = executor;
    tree = std::make_unique<ComponentTree>(false);
    tree->runtime = &rt;
    create(*tree, kRoot, 0);
    for (uint32_t id : {kA, kB, kC, kA1, kA2, kD, kE}) create(*tree, id, 0);
    for (uint32_t id : {kA, kB, kC}) insert(*tree, kRoot, id);
    insert(*tree, kA, kA1);
    insert(*tree, kA, kA2);
    insert(*tree, kD, kE);
    tree->order_changes.clear();
  }
  void TearDown() override {
    tree.reset();
    rt.executor.reset();
    executor.reset();
    reactive::ReactiveRuntime::set_current(previous_);
  }

  element::watch::WatchRegistry& registry() { return *executor->watches(); }

  // move_before: puts `child` under `parent` before `anchor` (last without).
  void move(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor = std::nullopt) {
    ASSERT_TRUE(tree->apply(op::Insert{anchor.has_value(), anchor.value_or(0), parent, child})
                    .has_value());
  }

  // add_order: an order watch over fixed items that records every callback.
  element::watch::DirtyFlag add_order(std::vector<std::optional<uint32_t>> items,
                                      std::vector<std::vector<std::size_t>>& calls) {
    return registry()
        .add_order(element::make_shared_fn<std::vector<std::optional<uint32_t>>()>(
                       [items] { return items; }),
                   element::make_shared_fn<void(std::vector<std::size_t>)>(
                       [&calls](std::vector<std::size_t> order) { calls.push_back(order); }))
        .second;
  }

  reactive::ReactiveRuntime rt;
  std::shared_ptr<element::task::ComponentExecutor> executor;
  std::unique_ptr<ComponentTree> tree;

 private:
  reactive::ReactiveRuntime* previous_ = nullptr;
};

}  // namespace kiz_core::core::testing
