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

// --- Layout replay ----------------------------------------------------------

// layout_handler: a `Layout` handler of `owner` that logs its tag and the
// rectangle it was given.
element::ElementHandler layout_handler(reactive::Owner owner, std::shared_ptr<std::vector<std::string>> log,
                                       std::string tag) {
  return element::ElementHandler{
      kLayout,
      element::make_shared_fn<void(const element::NodeEventPayload&)>(
          [log, tag](const element::NodeEventPayload& payload) {
            const auto* fields = std::get_if<element::payload::Fields>(&payload);
            std::string seen = tag;
            if (fields != nullptr && !fields->fields.empty()) {
              if (const auto* rect = std::get_if<element::payload::field::Rect>(&fields->fields[0].value)) {
                seen += " " + std::to_string(static_cast<int>(rect->x)) + "," +
                        std::to_string(static_cast<int>(rect->width));
              }
            }
            log->push_back(seen);
          }),
      owner};
}

class LayoutReplayTest : public EventHandlersTest {
 protected:
  void SetUp() override {
    EventHandlersTest::SetUp();
    first = reactive::Owner::from_index(runtime.create_scope());
    second = reactive::Owner::from_index(runtime.create_scope());
  }
  void lay_out(uint32_t id) { node_of(id).frame = Frame{4.0f, 5.0f, 40.0f, 50.0f}; }
  static element::Element with(std::vector<element::ElementHandler> handlers) {
    element::Element element;
    element.handlers = std::move(handlers);
    return element;
  }
  std::size_t pending() { return tree.view_state().pending_layouts.size(); }

  reactive::Owner first;
  reactive::Owner second;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

TEST_F(LayoutReplayTest, a_layout_handler_added_to_a_laid_out_listening_node_gets_its_layout) {
  lay_out(3);
  components::EventMask mask = install(1, 3, with({layout_handler(first, log, "kept")}));
  EXPECT_EQ(pending(), 0u) << "a node that starts listening gets a layout event of its own";
  listens();
  mask = install(1, 3, with({layout_handler(first, log, "kept"), layout_handler(second, log, "new")}), mask);
  EXPECT_TRUE(listens().empty());
  EXPECT_EQ(pending(), 1u);
  // The update pass answers it: only the new handler runs, with the layout.
  tree.update_components();
  EXPECT_EQ(*log, (std::vector<std::string>{"new 4,40"}));
  EXPECT_EQ(pending(), 0u);
  tree.update_components();
  EXPECT_EQ(log->size(), 1u);
}

TEST_F(LayoutReplayTest, no_layout_is_owed_when_nothing_new_listens_or_nothing_was_laid_out) {
  struct Case {
    const char* name;
    bool laid_out;
    bool keep_old_mask;
    bool new_owner;
  };
  const Case cases[] = {
      {"two handlers without owner count as the same", true, true, false},
      {"not laid out", false, true, true},
      {"did not listen to Layout", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_of(3).frame = c.laid_out ? Frame{1.0f, 1.0f, 1.0f, 1.0f} : Frame{};
    components::EventMask mask = install(1, 3, with({layout_handler(reactive::Owner::none(), log, "a")}));
    const components::EventMask old = c.keep_old_mask ? mask : components::EventMask{};
    const reactive::Owner owner = c.new_owner ? second : reactive::Owner::none();
    mask = install(1, 3, with({layout_handler(owner, log, "b")}), old);
    EXPECT_EQ(pending(), 0u);
    install(1, 3, element::Element{}, mask);
    listens();
  }
  tree.update_components();
  EXPECT_TRUE(log->empty());
}

TEST_F(LayoutReplayTest, a_handler_that_went_before_the_pass_gets_nothing) {
  lay_out(3);
  components::EventMask mask = install(1, 3, with({layout_handler(first, log, "kept")}));
  mask = install(1, 3, with({layout_handler(first, log, "kept"), layout_handler(second, log, "new")}), mask);
  ASSERT_EQ(pending(), 1u);
  // Rebuilt once more with new closures: the owed registration is gone.
  install(1, 3, with({layout_handler(first, log, "kept"), layout_handler(second, log, "newer")}), mask);
  tree.update_components();
  EXPECT_TRUE(log->empty());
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
