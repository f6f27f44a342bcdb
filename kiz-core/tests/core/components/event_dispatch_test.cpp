// Node event dispatch: delivery to the handlers views registered, the
// claimed-press guard, and the kinds dispatch handles itself.
#include <gtest/gtest.h>

#include <stdexcept>

#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/element/fetch.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace payload = element::payload;
constexpr uint8_t kPress = 0;
constexpr uint8_t kInsets = 24;

// Tree: root 1 (a view), 3 under it, 5 under 3; 7 under the root.
class EventDispatchTest : public EventTreeTest {
 protected:
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

  void SetUp() override {
    EventTreeTest::SetUp();
    create(1);
    mount(1);
    create(3, 1);
    create(5, 3);
    create(7, 1);
  }

  element::ElementHandler handler(uint8_t kind, std::function<void()> body,
                                  reactive::Owner owner = reactive::Owner::none()) {
    return element::ElementHandler{
        kind,
        element::make_shared_fn<void(const element::NodeEventPayload&)>(
            [body = std::move(body)](const element::NodeEventPayload&) { body(); }),
        owner};
  }

  bool press(uint32_t node) {
    return tree.dispatch_node_event(node, EventKind::Press, payload::Other<0>{});
  }
};

TEST_F(EventDispatchTest, a_press_runs_the_handler_once_under_its_owner) {
  const reactive::Owner owner = reactive::Owner::from_index(runtime.create_scope());
  std::vector<reactive::Owner> seen;
  element::Element element;
  element.handlers.push_back(handler(kPress, [&] { seen.push_back(reactive::Owner::current()); },
                                     owner));
  install(1, 3, element);
  EXPECT_TRUE(press(3));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], owner);
  EXPECT_NE(reactive::Owner::current(), owner);
}

TEST_F(EventDispatchTest, events_without_a_handler_are_not_consumed) {
  install(1, 3, element_with({kPress}, log));
  struct Case {
    const char* name;
    uint32_t node;
    EventKind kind;
  };
  const Case cases[] = {
      {"other kind", 3, EventKind::Scroll},
      {"node of no view", 5, EventKind::Press},
      {"unknown node", 99, EventKind::Press},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(tree.dispatch_node_event(c.node, c.kind, payload::Other<0>{}));
  }
  EXPECT_TRUE(log->empty());
}

TEST_F(EventDispatchTest, handlers_run_in_order_until_the_view_is_no_longer_placed) {
  element::Element element;
  element.handlers.push_back(handler(kPress, [&] { log->push_back("a"); }));
  element.handlers.push_back(handler(kPress, [&] { throw std::runtime_error("broken"); }));
  element.handlers.push_back(handler(kPress, [&] {
    log->push_back("c");
    tree.find_view(1)->source = components::ViewSource::none();
  }));
  element.handlers.push_back(handler(kPress, [&] { log->push_back("d"); }));
  install(1, 3, element);
  // A failing handler does not stop the next; an unplaced view stops all.
  EXPECT_TRUE(press(3));
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(press(3));
}

TEST_F(EventDispatchTest, the_claimed_press_guard_swallows_presses_inside_its_subtree) {
  install(1, 5, element_with({kPress, 14}, log, "five"));
  install(1, 7, element_with({kPress}, log, "seven"));
  tree.arm_claimed_press(3);
  EXPECT_TRUE(tree.dispatch_node_event(5, EventKind::PressUp, payload::Other<0>{}));
  EXPECT_TRUE(press(7));  // outside: delivered, the guard stays armed
  EXPECT_EQ(*log, (std::vector<std::string>{"seven"}));
  EXPECT_TRUE(press(5));  // swallowed and disarmed
  EXPECT_EQ(log->size(), 1u);
  EXPECT_TRUE(press(5));
  EXPECT_EQ(*log, (std::vector<std::string>{"seven", "five"}));

  tree.arm_claimed_press(3);
  EXPECT_FALSE(tree.dispatch_node_event(5, EventKind::PressDown, payload::Other<0>{}));
  EXPECT_TRUE(press(5));  // PressDown disarmed it
  EXPECT_EQ(log->size(), 3u);
}

TEST_F(EventDispatchTest, insets_are_stored_then_delivered) {
  install(1, 3, element_with({kInsets}, log));
  payload::Fields fields;
  fields.fields.push_back({"top", payload::field::Number{10}});
  fields.fields.push_back({"left", payload::field::Number{4}});
  EXPECT_TRUE(tree.dispatch_node_event(3, EventKind::Insets, fields));
  EXPECT_EQ(tree.reported_insets(3), (std::array<float, 4>{10, 0, 0, 4}));
  EXPECT_EQ(log->size(), 1u);
  // Another payload form reports all-zero insets.
  EXPECT_TRUE(tree.dispatch_node_event(3, EventKind::Insets, payload::Other<0>{}));
  EXPECT_EQ(tree.reported_insets(3), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(tree.reported_insets(5).has_value());
}

TEST_F(EventDispatchTest, web_evaluations_are_consumed_and_root_touches_without_points_are_not) {
  install(1, 1, element_with({79, 39}, log));
  EXPECT_TRUE(tree.dispatch_node_event(1, EventKind::WebEvaluation, payload::Other<0>{}));
  EXPECT_FALSE(tree.dispatch_node_event(1, EventKind::Touch, payload::Other<0>{}));
  EXPECT_TRUE(log->empty());
}

TEST_F(EventDispatchTest, an_event_on_a_view_node_reaches_the_views_own_handlers) {
  mount(3);
  install(3, 3, element_with({kPress}, log, "own"));
  EXPECT_TRUE(press(3));
  EXPECT_EQ(*log, (std::vector<std::string>{"own"}));
}

// A handler that fetches: its request is served right after it returns.
class RecordingTransport final : public element::fetch::FetchTransport {
 public:
  std::vector<element::fetch::RequestRecord> started;
  void start(element::fetch::RequestRecord request, Done) override {
    started.push_back(std::move(request));
  }
};

TEST_F(EventDispatchTest, requests_queued_by_a_handler_are_handled_after_it) {
  RecordingTransport transport;
  tree.fetch_transport = &transport;
  element::Element element;
  element.handlers.push_back(handler(kPress, [&] {
    auto [reply, entry] = element::fetch::start_fetch(element::fetch::get_request("https://a.test/"));
    element::system::ambient_spawn(std::move(entry));
    EXPECT_TRUE(transport.started.empty());
  }));
  install(1, 3, element);
  EXPECT_TRUE(press(3));
  ASSERT_EQ(transport.started.size(), 1u);
  EXPECT_EQ(transport.started[0].url, "https://a.test/");
}

// Posted values: the node-event entry takes the outbox before it returns,
// and the update pass releases what no reader took.
TEST_F(EventDispatchTest, values_posted_by_a_handler_are_taken_before_the_entry_returns) {
  auto value = std::make_shared<int>(7);
  std::weak_ptr<int> watched = value;
  element::Element element;
  element.handlers.push_back(handler(kPress, [&] {
    runtime.post(5, base::AnyBox(std::exchange(value, nullptr)));
    runtime.post(7, base::AnyBox(int{2}));
  }));
  install(1, 3, element);
  EXPECT_TRUE(tree.dispatch_node_event_entry(3, EventKind::Press, payload::Other<0>{}));
  EXPECT_TRUE(runtime.outbox.empty());
  ASSERT_EQ(tree.view_state().parked_messages.size(), 2u);
  EXPECT_EQ(tree.view_state().parked_messages[0].first, 5u);
  EXPECT_EQ(tree.view_state().parked_messages[1].first, 7u);
  EXPECT_FALSE(watched.expired()) << "parked until the next pass";
  tree.update_components();
  EXPECT_TRUE(tree.view_state().parked_messages.empty());
  EXPECT_TRUE(watched.expired());
}

TEST_F(EventDispatchTest, the_view_update_flush_takes_the_outbox_too) {
  runtime.post(3, base::AnyBox(int{1}));
  (void)tree.flush_view_updates();
  EXPECT_TRUE(runtime.outbox.empty());
  EXPECT_EQ(tree.view_state().parked_messages.size(), 1u);
  // An empty outbox delivers nothing.
  components::deliver_outbox(tree);
  EXPECT_EQ(tree.view_state().parked_messages.size(), 1u);
}

// A named node: its events reach the view that declares it, then the view
// that built it.
TEST_F(EventDispatchTest, a_named_nodes_events_reach_its_declaring_view_first) {
  create(9, 1);
  mount(9);
  element::Element declared;
  declared.handlers.push_back(handler(kPress, [&] { log->push_back("declaring"); }));
  install(9, 5, declared);
  element::Element built;
  built.handlers.push_back(handler(kPress, [&] { log->push_back("building"); }));
  install(1, 5, built);  // records 5 in the owner map under view 1
  components::slots::give_named_node(tree, 9, base::SharedStr::copy("title"), 5);
  EXPECT_TRUE(press(5));
  EXPECT_EQ(*log, (std::vector<std::string>{"declaring", "building"}));
}

}  // namespace
}  // namespace kiz_core::core::testing
