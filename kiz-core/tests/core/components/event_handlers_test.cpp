// Event handlers of a node: the records a view keeps and the subscriptions
// the node tree gets.
#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/handlers.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using Listens = std::vector<std::pair<uint8_t, bool>>;
constexpr uint8_t kPress = 0;
constexpr uint8_t kLayout = 15;
constexpr uint8_t kScroll = 33;

class EventHandlersTest : public EventTreeTest {
 protected:
  void SetUp() override {
    EventTreeTest::SetUp();
    create(1);
    mount(1);
    create(3, 1);
  }
};

TEST_F(EventHandlersTest, a_node_subscribes_to_exactly_the_kinds_of_its_handlers) {
  auto log = std::make_shared<std::vector<std::string>>();
  // Two Press handlers: two records, one subscription; kinds in ascending order.
  const components::EventMask mask =
      install(1, 3, element_with({kScroll, kPress, kPress}, log));
  EXPECT_EQ(listens(), (Listens{{kPress, true}, {kScroll, true}}));
  EXPECT_TRUE(mask.has(kPress));
  EXPECT_TRUE(mask.has(kScroll));
  EXPECT_FALSE(mask.has(kLayout));
  EXPECT_EQ(tree.find_view(1)->handlers.size(), 3u);
}

TEST_F(EventHandlersTest, a_rebuild_with_the_same_kinds_announces_nothing_and_takes_the_new_closure) {
  auto log = std::make_shared<std::vector<std::string>>();
  components::EventMask mask = install(1, 3, element_with({kPress}, log, "old"));
  listens();
  mask = install(1, 3, element_with({kPress}, log, "new"), mask);
  EXPECT_TRUE(listens().empty());
  ASSERT_EQ(tree.find_view(1)->handlers.size(), 1u);
  EXPECT_TRUE(tree.dispatch_node_event(3, EventKind::Press, element::payload::Other<0>{}));
  EXPECT_EQ(*log, (std::vector<std::string>{"new"}));
}

TEST_F(EventHandlersTest, handlers_that_go_are_unsubscribed_in_ascending_order) {
  struct Case {
    const char* name;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    Listens expected;
  };
  const Case cases[] = {
      {"all removed", {kScroll, kPress}, {}, {{kPress, false}, {kScroll, false}}},
      {"one swapped", {kPress}, {kScroll}, {{kPress, false}, {kScroll, true}}},
      {"one added", {kPress}, {kPress, kLayout}, {{kLayout, true}}},
      {"high kind", {}, {80}, {{80, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<std::vector<std::string>>();
    components::EventMask mask = install(1, 3, element_with(c.before, log));
    listens();
    mask = install(1, 3, element_with(c.after, log), mask);
    EXPECT_EQ(listens(), c.expected);
    EXPECT_EQ(tree.find_view(1)->handlers.size(), c.after.size());
    // Leave the node without handlers for the next case.
    install(1, 3, element::Element{}, mask);
    listens();
  }
}

TEST_F(EventHandlersTest, subscriptions_reach_the_node_tree) {
  auto log = std::make_shared<std::vector<std::string>>();
  install(1, 3, element_with({kScroll}, log));
  for (TreeOp& op : std::exchange(tree.op_queue, {})) ASSERT_TRUE(tree.apply(std::move(op)));
  EXPECT_TRUE(node_of(3).listeners.has(EventKind::Scroll));
  EXPECT_FALSE(node_of(3).listeners.has(EventKind::Press));
}

TEST(EventMaskChanges, a_bit_beyond_the_last_kind_stops_the_program) {
  components::EventMask broken;
  broken.set(81);
  EXPECT_THROW(components::for_each_subscription_change(components::EventMask{}, broken,
                                                        components::EventMask{},
                                                        [](EventKind, bool) {}),
               base::Panic);
}

TEST(EventMaskChanges, fixed_kinds_are_left_out) {
  components::EventMask old;
  old.set(0);
  components::EventMask now;
  now.set(33);
  now.set(70);
  components::EventMask fixed;
  fixed.set(0);
  std::vector<std::pair<uint8_t, bool>> seen;
  components::for_each_subscription_change(old, now, fixed, [&](EventKind kind, bool on) {
    seen.emplace_back(static_cast<uint8_t>(kind), on);
  });
  EXPECT_EQ(seen, (std::vector<std::pair<uint8_t, bool>>{{33, true}, {70, true}}));
}

}  // namespace
}  // namespace kiz_core::core::testing
