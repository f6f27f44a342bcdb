#include <kiz_core/core/settle.hpp>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

#include <kiz_core/core/components/view.hpp>
#include <kiz_core/element/once.hpp>

#include "core/watch_fixture.hpp"
#include "core/components/stub_component.hpp"
#include "reactive/reactive_fixture.hpp"

namespace kiz_core::core {
namespace {

using element::make_shared_fn;
using reactive::testing::panic_message;
using testing::count_of;
using Items = std::vector<std::optional<uint32_t>>;
using Order = std::vector<std::size_t>;

class SettleTest : public testing::WatchTreeTest {
 protected:
  void SetUp() override {
    WatchTreeTest::SetUp();
    (void)tree->settle();  // the root's first batch
  }
  // request: a platform request that the next update turns into one
  // operation, so that the operations count the updates that ran.
  void request() { tree->platform_requests.emplace_back(kA, request::Focus{}); }
  static std::size_t updates(const std::optional<MountBatch>& batch) {
    return batch ? count_of<mount_op::NodeRequest>(*batch) : 0;
  }
  // log_lines: the messages logged with `module`.
  static std::vector<std::string> log_lines(const kiz_testing::LogCapture& capture,
                                            std::string_view module) {
    std::vector<std::string> lines;
    for (const auto& record : capture.records()) {
      if (record.module_path == module && record.target == "js") lines.push_back(record.message);
    }
    return lines;
  }
};

TEST_F(SettleTest, a_quiet_tree_gives_nothing_to_send) {
  const uint64_t batches = tree->batch_count;
  EXPECT_FALSE(tree->settle().has_value());
  EXPECT_EQ(tree->batch_count, batches);
}

TEST_F(SettleTest, a_batch_is_handed_out_whole_unless_it_is_a_lone_layout_animation) {
  const struct {
    const char* name;
    MountBatch ops;
    bool sent;
  } cases[] = {
      {"a lone layout animation", {mount_op::SetLayoutAnimation{}}, false},
      {"a layout animation and more",
       {mount_op::SetLayoutAnimation{}, mount_op::SetText{}},
       true},
      {"one other operation", {mount_op::SetText{}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t batches = tree->batch_count;
    tree->platform_messages = c.ops;
    const std::optional<MountBatch> batch = tree->settle();
    EXPECT_EQ(batch.has_value(), c.sent);
    EXPECT_EQ(batch ? batch->size() : 0u, c.sent ? c.ops.size() : 0u);
    EXPECT_EQ(tree->batch_count, batches + (c.sent ? 1 : 0));
    EXPECT_TRUE(tree->platform_messages.empty());
  }
}

TEST_F(SettleTest, flags_and_callbacks_ask_for_further_cycles_in_order) {
  const struct {
    const char* name;
    bool another, ops, pass, callback_once;
    int cycles;
  } cases[] = {
      {"nothing", false, false, false, false, 1},
      {"another pass", true, false, false, false, 2},
      {"every flag", true, true, true, false, 4},
      {"a callback leaves the flag to the next cycle", true, false, false, true, 3},
      {"a callback alone", false, false, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // A watch that its getter marks dirty again: it is read once per cycle.
    int cycles = 0;
    auto dirty = std::make_shared<element::watch::DirtyFlag>();
    const bool out_of_order = c.callback_once;
    *dirty = registry()
                 .add_order(make_shared_fn<Items()>([&cycles, dirty, out_of_order] {
                              ++cycles;
                              **dirty = true;
                              return cycles == 1 && out_of_order ? Items{kB, kA} : Items{kA, kB};
                            }),
                            make_shared_fn<void(Order)>([](Order) {}))
                 .second;
    tree->another_pass = c.another;
    tree->ops_pending = c.ops;
    tree->pass_pending = c.pass;
    (void)tree->settle();
    EXPECT_EQ(cycles, c.cycles);
    EXPECT_FALSE(tree->another_pass);
    EXPECT_FALSE(tree->ops_pending);
    EXPECT_FALSE(tree->pass_pending);
  }
}

TEST_F(SettleTest, watches_that_keep_changing_each_other_stop_after_eight_cycles) {
  // Each callback marks the other watch; both are always out of order.
  auto first = std::make_shared<element::watch::DirtyFlag>();
  auto second = std::make_shared<element::watch::DirtyFlag>();
  int calls = 0;
  auto add = [&](std::shared_ptr<element::watch::DirtyFlag> other) {
    return registry()
        .add_order(make_shared_fn<Items()>([] { return Items{kC, kA}; }),
                   make_shared_fn<void(Order)>([this, other, &calls](Order) {
                     ++calls;
                     **other = true;
                     request();
                   }))
        .second;
  };
  *first = add(second);
  *second = add(first);
  request();
  const std::optional<MountBatch> batch = tree->settle();
  EXPECT_EQ(calls, 16) << "two callbacks in each of eight cycles";
  // The first update, then one after each of the eight cycles; the last
  // carries the requests of the eighth cycle.
  EXPECT_EQ(updates(batch), 1u + 16u);
  EXPECT_TRUE(tree->platform_requests.empty());
  // The ninth update left the watches dirty; the next call starts over.
  EXPECT_TRUE(**first);
}

TEST_F(SettleTest, a_callback_that_changes_the_tree_is_followed_by_an_update) {
  std::vector<Order> calls;
  registry().add_order(make_shared_fn<Items()>([] { return Items{kB, kA}; }),
                       make_shared_fn<void(Order)>([&](Order order) {
                         calls.push_back(order);
                         move(kRoot, kA);  // now in order
                         request();
                       }));
  const std::optional<MountBatch> batch = tree->settle();
  EXPECT_EQ(calls, (std::vector<Order>{{1, 0}}));
  EXPECT_EQ(updates(batch), 1u);
  EXPECT_TRUE(tree->order_changes.empty()) << "the move was taken by the next cycle's marking";
}

TEST_F(SettleTest, pending_list_updates_wait_in_order_for_their_list) {
  using Pending = ComponentTree::PendingListUpdate;
  tree->pending_list_updates = {Pending{21, {{0, 1}}}, Pending{kC, {}}, Pending{23, {{1, 2}}}};
  // Without any list nothing is taken.
  (void)tree->settle();
  ASSERT_EQ(tree->pending_list_updates.size(), 3u);
  tree->lists[kC];
  int cycles = 0;
  registry().add_order(make_shared_fn<Items()>([&] {
                         ++cycles;
                         return Items{};
                       }),
                       make_shared_fn<void(Order)>([](Order) {}));
  (void)tree->settle();
  ASSERT_EQ(tree->pending_list_updates.size(), 2u);
  EXPECT_EQ(tree->pending_list_updates[0].node, 21u);
  EXPECT_EQ(tree->pending_list_updates[1].node, 23u);
  EXPECT_EQ(cycles, 1) << "the watch was clean in the cycle after the update applied";
}

TEST_F(SettleTest, closures_after_the_answer_run_under_their_owners) {
  kiz_testing::LogCapture capture;
  std::vector<std::string> ran;
  const uint32_t live = rt.create_scope();
  const uint32_t gone = rt.create_scope();
  const reactive::Owner live_owner = reactive::Owner::of({live, rt.nodes[live].generation});
  const reactive::Owner gone_owner = reactive::Owner::of({gone, rt.nodes[gone].generation});
  rt.dispose_node(gone);
  executor->defer([&] { ran.push_back("no owner, fails"); base::panic("boom"); },
                  reactive::Owner::none());
  executor->defer([&] { ran.push_back("disposed owner"); }, gone_owner);
  executor->defer(
      [&] {
        ran.push_back(reactive::Owner::current() == live_owner ? "live owner" : "wrong owner");
        executor->post_command(element::task::CoreCommand{0});
      },
      live_owner);
  executor->defer([&] { ran.push_back("no owner"); }, reactive::Owner::none());
  executor->promote_deferred();
  (void)tree->settle();
  EXPECT_EQ(ran, (std::vector<std::string>{"no owner, fails", "live owner", "no owner"}));
  EXPECT_TRUE(executor->take_commands().empty()) << "deferred requests run after each closure";
  EXPECT_FALSE(executor->has_pending_deferred());
  EXPECT_EQ(log_lines(capture, "kiz_core::core::components"),
            std::vector<std::string>{"a closure after the app's answer failed: boom"});
}

TEST_F(SettleTest, an_ownerless_closures_failure_goes_to_an_unowned_component) {
  kiz_testing::LogCapture capture;
  const uint32_t scope = rt.create_scope();
  const struct {
    uint32_t id;
    bool made;
    reactive::Owner owner;
  } instances[] = {
      {kA, false, reactive::Owner::none()},
      {kB, true, reactive::Owner::of({scope, rt.nodes[scope].generation})},
      {kC, true, reactive::Owner::none()},
  };
  for (const auto& i : instances) {
    components::InstanceEntry entry;
    entry.scope = i.owner;
    if (i.made) entry.object = std::make_shared<testing::StubComponent>("Widget");
    tree->view_state().instances.emplace(i.id, std::move(entry));
  }
  executor->defer([] { base::panic("boom"); }, reactive::Owner::none());
  executor->promote_deferred();
  (void)tree->settle();
  EXPECT_EQ(log_lines(capture, "kiz_core::core::components"),
            std::vector<std::string>{"Widget failed: boom"});
}

TEST_F(SettleTest, a_failing_owned_closure_leaves_the_pass_with_the_runtime_restored) {
  reactive::ReactiveRuntime other;
  reactive::ReactiveRuntime::set_current(&other);
  const uint32_t scope = rt.create_scope();
  executor->defer([] { base::panic("owned failure"); },
                  reactive::Owner::of({scope, rt.nodes[scope].generation}));
  executor->promote_deferred();
  EXPECT_EQ(panic_message([&] { (void)tree->settle(); }),
            std::optional<std::string>("owned failure"));
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &other);
  EXPECT_EQ(rt.owner, reactive::kNoneIndex);
  reactive::ReactiveRuntime::set_current(&rt);
}

}  // namespace
}  // namespace kiz_core::core
