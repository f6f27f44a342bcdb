// Pointer input over the interactive spans of a text view: the text
// position under a point, the innermost span there, hover (MouseEnter and
// MouseLeave to the span's node) and presses that go to a span's node.
#include <kiz_platform_windows/input.hpp>

#include <gtest/gtest.h>

#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/text/layout.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
namespace text = kpw::text;
using input::PointerInput;
using input::PointerPhase;
using kiz_core::core::InteractiveSpan;
using kiz_core::core::TextRecord;
using Events = std::vector<std::string>;

constexpr uint32_t kTextView = 20;
constexpr uint32_t kOuterSpan = 30;  // [2, 8): Press, MouseEnter, MouseLeave
constexpr uint32_t kInnerSpan = 31;  // [4, 6): Press, MouseEnter (no MouseLeave)
constexpr float kAdvance = 10;
constexpr float kLineHeight = 20;

// run: `count` glyphs of 10 DIPs for positions from `first`, with the
// baseline origin at x (a right-to-left run's right edge).
text::GlyphRun run(float x, uint32_t first, uint32_t count, bool rtl = false) {
  text::GlyphRun r;
  r.x = x;
  r.bidi_level = rtl ? 1 : 0;
  for (uint32_t i = 0; i < count; ++i) {
    r.advances.push_back(kAdvance);
    r.text_positions.push_back(first + i);
    r.glyphs.push_back(0);
  }
  return r;
}

// A layout of two lines: line 0 holds positions 0 to 9 left to right,
// line 1 holds 10 to 13 right to left, ending at x = 60.
std::shared_ptr<const text::TextLayout> two_lines() {
  auto l = std::make_shared<text::TextLayout>();
  l->runs.push_back(run(0, 0, 10));
  l->runs.push_back(run(60, 10, 4, true));
  text::LayoutLine first;
  first.start = 0;
  first.end = 10;
  first.height = kLineHeight;
  first.end_run = 1;
  text::LayoutLine second = first;
  second.start = 10;
  second.end = 14;
  second.y = kLineHeight;
  second.first_run = 1;
  second.end_run = 2;
  l->lines = {first, second};
  return l;
}

// set_text: gives a view a text with interactive spans and a prepared
// layout whose origin sits at (5, 2) in the view.
void set_text(const ViewRef& v, std::vector<InteractiveSpan> spans,
              std::shared_ptr<const text::TextLayout> layout = two_lines()) {
  auto record = std::make_shared<TextRecord>();
  record->text = "abcdefghijklmn";
  record->interactive_spans = std::move(spans);
  auto style = std::make_shared<kiz_core::core::TextStyle>();
  style->origin_x = 5;
  style->origin_y = 2;
  auto content = std::make_shared<kpw::view::TextContent>();
  content->text = std::move(record);
  content->style = std::move(style);
  if (layout) content->layout = std::make_shared<text::CachedLayout>(text::CachedLayout{layout, {}});
  v->state_mut()->text_content = std::move(content);
}

InteractiveSpan span(uint32_t node, uint32_t start, uint32_t end,
                     std::initializer_list<EventKind> events) {
  return InteractiveSpan{mask(events), start, end, node};
}

TEST(TextPositionAt, WalksTheGlyphsOfTheLineUnderThePoint) {
  ViewRef v = View::make(kTextView, 0);
  v->state_mut()->frame = {0, 0, 200, 60};
  set_text(v, {});
  const struct {
    const char* name;
    float x, y;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"first glyph, after the origin", 5, 2, 0u},
      {"left of the origin", 4.9f, 2, std::nullopt},
      {"a glyph's right edge belongs to the next", 25, 10, 2u},
      {"last glyph of the line", 104.9f, 21.9f, 9u},
      {"past the line's glyphs", 105, 10, std::nullopt},
      {"right to left: the first glyph is rightmost", 64, 22, 10u},
      {"right to left: the last glyph is leftmost", 34.9f, 41.9f, 13u},
      {"right to left: left of the run", 24.9f, 30, std::nullopt},
      {"above the text", 20, 1.9f, std::nullopt},
      {"below the last line", 20, 42, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input::text_position_at(v, c.x, c.y), c.expected);
  }
  set_text(v, {}, nullptr);
  EXPECT_EQ(input::text_position_at(v, 5, 2), std::nullopt) << "no prepared layout";
}

TEST(InnermostSpan, TheShortestSpanHoldingThePositionTheEarliestOnTies) {
  TextRecord r;
  r.interactive_spans = {span(1, 0, 10, {}), span(2, 2, 6, {}), span(3, 4, 8, {}),
                         span(4, 4, 6, {}), span(5, 5, 7, {})};
  const struct {
    uint32_t position;
    std::optional<uint32_t> node;
  } cases[] = {{0, 1u}, {2, 2u}, {4, 4u}, {5, 4u}, {6, 5u}, {7, 3u}, {9, 1u}, {10, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    const InteractiveSpan* s = input::innermost_span(r, c.position);
    EXPECT_EQ(s ? std::optional<uint32_t>{s->node} : std::nullopt, c.node);
  }
}

// A text view at (10, 100) whose own node listens to Press, with two nested
// interactive spans over its first line.
struct SpanFixture : ::testing::Test {
  FakeTimers timers;
  input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  ViewRef view;
  double clock = 1.0;

  void SetUp() override {
    view = add_view(surface->root_view, kTextView, {10, 100, 200, 60}, {EventKind::Press});
    set_text(view, {span(kInnerSpan, 4, 6, {EventKind::Press, EventKind::MouseEnter}),
                    span(kOuterSpan, 2, 8,
                         {EventKind::Press, EventKind::MouseEnter, EventKind::MouseLeave})});
  }
  // over: the window point over glyph `position` of the first line.
  static std::pair<float, float> over(uint32_t position) {
    return {10 + 5 + kAdvance * static_cast<float>(position) + 5, 100 + 2 + 10};
  }
  void mouse(PointerPhase phase, float x, float y) {
    clock += 0.01;
    PointerInput p;
    p.time = clock;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.buttons = phase == PointerPhase::Down ? 1 : 0;
    input::dispatch_pointer(*surface, p);
  }
  Events move_over(uint32_t position) {
    capture.messages.clear();
    const auto [x, y] = over(position);
    mouse(PointerPhase::Move, x, y);
    return events_only(capture);
  }
  Events click(float x, float y) {
    capture.messages.clear();
    mouse(PointerPhase::Down, x, y);
    mouse(PointerPhase::Up, x, y);
    return events_only(capture);
  }
};

TEST_F(SpanFixture, HoverEntersAndLeavesTheInnermostSpanOnly) {
  EXPECT_EQ(move_over(0), Events{});
  EXPECT_EQ(move_over(2), (Events{"MouseEnter 30"}));
  EXPECT_EQ(move_over(3), Events{}) << "the same span again sends nothing";
  EXPECT_EQ(move_over(4), (Events{"MouseLeave 30", "MouseEnter 31"}));
  EXPECT_EQ(move_over(6), (Events{"MouseEnter 30"})) << "the inner span has no MouseLeave";
  EXPECT_EQ(move_over(9), (Events{"MouseLeave 30"}));
  EXPECT_EQ(move_over(7), (Events{"MouseEnter 30"}));
  capture.messages.clear();
  mouse(PointerPhase::Leave, -1, -1);
  EXPECT_EQ(events_only(capture), (Events{"MouseLeave 30"}));
  EXPECT_FALSE(input::input_state(*surface).hovered_span.has_value());
}

TEST_F(SpanFixture, LeavingTheTextViewLeavesItsSpan) {
  EXPECT_EQ(move_over(2), (Events{"MouseEnter 30"}));
  capture.messages.clear();
  mouse(PointerPhase::Move, 300, 400);
  EXPECT_EQ(events_only(capture), (Events{"MouseLeave 30"}));
}

TEST_F(SpanFixture, AResetForgetsTheHoveredSpanWithoutEvents) {
  EXPECT_EQ(move_over(2), (Events{"MouseEnter 30"}));
  capture.messages.clear();
  input::reset(*surface);
  EXPECT_FALSE(input::input_state(*surface).hovered_span.has_value());
  EXPECT_EQ(move_over(3), (Events{"MouseEnter 30"})) << "the span is entered afresh";
}

TEST_F(SpanFixture, SpanEventsCarryTheTextViewsLocalPointAndTheWindowPoint) {
  capture.messages.clear();
  PointerInput p;
  p.time = 2;
  p.x = 37;
  p.y = 111;
  p.phase = PointerPhase::Move;
  p.modifiers = kpw::window::Modifiers::of(true, false, false, false);
  input::dispatch_pointer(*surface, p);
  ASSERT_EQ(events_only(capture), (Events{"MouseEnter 30"}));
  const auto& e = std::get<kiz_engine::message::NodeEvent>(capture.messages.back());
  const auto& pointer = std::get<kiz_core::element::payload::Pointer>(e.payload).event;
  EXPECT_EQ(pointer.position, (kiz_core::element::PointF{27, 11}));
  EXPECT_EQ(pointer.page_position, (kiz_core::element::PointF{37, 111}));
  EXPECT_EQ(pointer.modifiers, 1u << 16) << "shift, in ctrl-alt-shift-meta order";
  EXPECT_EQ(pointer.button, 0xFFFF);
  EXPECT_EQ(pointer.changed_button, 0xFFFF);
}

TEST_F(SpanFixture, APressOverASpanThatTakesPressesGoesToItsNode) {
  const struct {
    const char* name;
    float x, y;
    Events expected;
  } cases[] = {
      {"the inner span", over(4).first, over(4).second, {"Press 31"}},
      {"the outer span", over(7).first, over(7).second, {"Press 30"}},
      {"text outside the spans", over(0).first, over(0).second, {"Press 20"}},
      {"the view below its text", 50, 155, {"Press 20"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(click(c.x, c.y), c.expected);
  }
}

TEST_F(SpanFixture, ASpanThatOnlyTracksHoverLeavesThePressToTheView) {
  set_text(view, {span(kOuterSpan, 2, 8, {EventKind::MouseEnter})});
  const auto [x, y] = over(3);
  EXPECT_EQ(click(x, y), (Events{"Press 20"}));
}

}  // namespace
