#include <kiz_core/element/element.hpp>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element {
namespace {

using kiz_core::reactive::kDeadIndex;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::testing::panic_message;
using kiz_core::reactive::testing::RuntimeTest;

class HandlerTest : public RuntimeTest {
 protected:
  static void deliver(const Element& element, uint8_t kind, const NodeEventPayload& payload) {
    for (const ElementHandler& handler : element.handlers) {
      if (handler.kind == kind) handler.call(payload);
    }
  }
};

TEST_F(HandlerTest, HandlersOfOneKindRunInTheOrderAdded) {
  std::vector<std::string> calls;
  const Element element = Element()
                              .on_press([&](const payload::PressEvent&) { calls.push_back("first"); })
                              .on_mouse_leave([&](const payload::PointerEvent&) { calls.push_back("leave"); })
                              .on_press([&](const payload::PressEvent& press) {
                                calls.push_back("second " + std::to_string(static_cast<int>(press.position.x)));
                              });
  deliver(element, event_kind::kPress, payload::Press{{PointF{4, 5}}});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second 4"}));
}

TEST_F(HandlerTest, TextHandlersGetThePayloadsTextWithoutACopy) {
  std::vector<const char*> seen;
  const Element element =
      Element().on_text_input<std::string_view>(event_kind::kChangeText, &decode_text,
                                                OwnedHandler<std::string_view>::make([&](const std::string_view& text) {
                                                  seen.push_back(text.data());
                                                }));
  const NodeEventPayload text = payload::Text{"hello"};
  deliver(element, event_kind::kChangeText, text);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::get<payload::Text>(text).text.data());
  deliver(element, event_kind::kChangeText, payload::Point{});
  EXPECT_EQ(seen.size(), 1u) << "another payload kind skips the call";
}

TEST(Decoders, OtherPayloadKindsGiveTheDefaults) {
  const NodeEventPayload other = payload::Other<3>{};
  const auto pointer = decode_pointer(other);
  ASSERT_TRUE(std::holds_alternative<event_arg::Owned<payload::PointerEvent>>(pointer));
  EXPECT_EQ(std::get<event_arg::Owned<payload::PointerEvent>>(pointer).value.button, 0xFFFF);
  EXPECT_EQ(std::get<event_arg::Owned<payload::PointerEvent>>(pointer).value.position, PointF{});
  EXPECT_TRUE(std::holds_alternative<event_arg::Owned<payload::PressEvent>>(decode_press(other)));
  EXPECT_TRUE(std::holds_alternative<event_arg::Skip>(decode_text(other)));
  EXPECT_TRUE(std::holds_alternative<event_arg::Skip>(decode_touch(other)));
  EXPECT_TRUE(std::holds_alternative<event_arg::Skip>(decode_native_event(other)));

  const NodeEventPayload touches = payload::Touches{std::make_unique<payload::TouchRecord>()};
  const auto touch = decode_touch(touches);
  ASSERT_TRUE(std::holds_alternative<event_arg::Borrowed<payload::TouchRecord>>(touch));
  EXPECT_EQ(std::get<event_arg::Borrowed<payload::TouchRecord>>(touch).value,
            std::get<payload::Touches>(touches).record.get());

  const NodeEventPayload native = payload::NativeEvent{SharedStr::copy("change"), nlohmann::json{{"index", 2}}};
  const auto event = decode_native_event(native);
  ASSERT_TRUE(std::holds_alternative<event_arg::Owned<payload::NativeEvent>>(event));
  EXPECT_EQ(std::get<event_arg::Owned<payload::NativeEvent>>(event).value.value["index"], 2);
}

TEST(Decoders, ScrollReadsPointsAndNamedFields) {
  using payload::Field;
  namespace field = payload::field;
  struct Case {
    const char* name;
    NodeEventPayload payload;
    ScrollInfo expected;
  };
  std::vector<Case> cases;
  cases.push_back({"a point", payload::Point{{3, 4}}, ScrollInfo{{3, 4}, {}, {}, 1.0f}});
  cases.push_back({"fields", payload::Fields{{Field{"offset", field::Point{{1, 2}}}, Field{"contentSize", field::Size{{10, 20}}},
                                              Field{"size", field::Size{{5, 6}}}, Field{"zoomScale", field::Number{2.0}}}},
                   ScrollInfo{{1, 2}, {10, 20}, {5, 6}, 2.0f}});
  cases.push_back({"zoom as text, no size",
                   payload::Fields{{Field{"zoomScale", field::Text{"2"}}, Field{"offset", field::Point{{1, 1}}}}},
                   ScrollInfo{{1, 1}, {}, {}, 1.0f}});
  cases.push_back({"the first field of a name decides",
                   payload::Fields{{Field{"offset", field::Number{1}}, Field{"offset", field::Point{{9, 9}}}}},
                   ScrollInfo{}});
  cases.push_back({"another kind", payload::Text{"x"}, ScrollInfo{}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_scroll(c.payload);
    ASSERT_TRUE(std::holds_alternative<event_arg::Owned<ScrollInfo>>(decoded));
    EXPECT_EQ(std::get<event_arg::Owned<ScrollInfo>>(decoded).value, c.expected);
  }
}

TEST_F(HandlerTest, HandlersRunInTheirOwnerOrNotAtAll) {
  const uint32_t scope = rt.create_scope();
  rt.owner = scope;
  std::vector<uint32_t> owners;
  Element live = Element().on_press([&](const payload::PressEvent&) { owners.push_back(rt.owner); });
  rt.owner = kDeadIndex;
  Element dead = Element().on_press([&](const payload::PressEvent&) { owners.push_back(1); });
  rt.owner = kNoneIndex;
  Element unowned = Element().on_press([&](const payload::PressEvent&) { owners.push_back(rt.owner); });

  EXPECT_TRUE(dead.handlers[0].owner.is_dead());
  deliver(dead, event_kind::kPress, payload::Press{});
  EXPECT_TRUE(owners.empty()) << "a dead owner's handler is never called";
  deliver(live, event_kind::kPress, payload::Press{});
  deliver(unowned, event_kind::kPress, payload::Press{});
  EXPECT_EQ(owners, (std::vector<uint32_t>{scope, kNoneIndex}));
  EXPECT_EQ(rt.owner, kNoneIndex);

  Element failing = Element().on_press([](const payload::PressEvent&) { base::panic("handler failed"); });
  failing.handlers[0].owner = Owner::of(handle(scope));
  EXPECT_EQ(panic_message([&] { deliver(failing, event_kind::kPress, payload::Press{}); }), "handler failed");
  EXPECT_EQ(rt.owner, kNoneIndex) << "the owner is put back when the handler stops";

  rt.dispose_node(scope);
  deliver(live, event_kind::kPress, payload::Press{});
  EXPECT_EQ(owners.size(), 2u) << "a disposed owner's handler is not called";
}

}  // namespace
}  // namespace kiz_core::element
