// Pointer captures: content that takes pointer input itself holds the
// pointer from the press on its rectangle until the last button goes up.
#include <kiz_platform_windows/input.hpp>

#include <gtest/gtest.h>

#include <kiz_platform_windows/hit_test.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
using input::PointerInput;
using input::PointerPhase;
using kpw::view::HandlerPointerEvent;
using Events = std::vector<std::string>;

// Pad: content at its rectangle that records what it is given.
struct Pad final : kpw::view::ContentProvider {
  bool wants = true;
  bool handles = true;  // the answer of on_pointer
  std::vector<HandlerPointerEvent> got;
  void draw(kpw::render::DrawContext&, const std::array<float, 4>&) override {}
  bool hit(float x, float y, const std::array<float, 4>& r) const override {
    return x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3];
  }
  bool wants_pointer() const override { return wants; }
  bool on_pointer(const HandlerPointerEvent& e) override {
    got.push_back(e);
    return handles;
  }
};

struct CaptureFixture : ::testing::Test {
  FakeTimers timers;
  input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  std::shared_ptr<Pad> pad = std::make_shared<Pad>();
  ViewRef host;

  void SetUp() override {
    // The host listens to presses and MouseMove; the pad covers (20, 10)
    // 40 x 30 of it.
    host = add_view(surface->root_view, 2, {100, 100, 200, 100},
                    {EventKind::Press, EventKind::PressDown, EventKind::MouseMove});
    input::update_hover_registration(*surface, host);
    kpw::view::View::set_content(host, pad, {20, 10, 40, 30});
  }
  PointerInput mouse(PointerPhase phase, float x, float y, uint8_t button = 0, uint8_t buttons = 1) {
    PointerInput p;
    p.time = 1.0;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.button = button;
    p.buttons = buttons;
    return p;
  }
  void send(const PointerInput& p) { input::dispatch_pointer(*surface, p); }
  size_t captures() { return input::input_state(*surface).captures.read()->size(); }
};

TEST_F(CaptureFixture, PressOnThePadCapturesTheMouseUntilTheButtonGoesUp) {
  PointerInput down = mouse(PointerPhase::Down, 125, 115);
  down.click_count = 2;
  down.modifiers = kpw::window::Modifiers::of(true, false, false, false);
  send(down);
  ASSERT_EQ(pad->got.size(), 1u);
  EXPECT_EQ(pad->got[0].phase, 0);
  EXPECT_FLOAT_EQ(pad->got[0].local.x, 5);  // 125 - 100 - 20
  EXPECT_FLOAT_EQ(pad->got[0].local.y, 5);  // 115 - 100 - 10
  EXPECT_EQ(pad->got[0].click_count, 2);
  EXPECT_EQ(pad->got[0].modifiers, 1u) << "shift, in pointer-input order";
  EXPECT_EQ(captures(), 1u);
  // Moves anywhere, even off the window's views, go to the pad.
  send(mouse(PointerPhase::Move, 500, 20));
  ASSERT_EQ(pad->got.size(), 2u);
  EXPECT_EQ(pad->got[1].phase, 1);
  EXPECT_FLOAT_EQ(pad->got[1].local.x, 380);
  send(mouse(PointerPhase::Up, 500, 20, 0, 0));
  ASSERT_EQ(pad->got.size(), 3u);
  EXPECT_EQ(pad->got[2].phase, 2);
  EXPECT_EQ(captures(), 0u);
  EXPECT_EQ(events_only(capture), Events{}) << "the host's node never hears of the press";
  // Released: a move over the host reaches its MouseMove listener again.
  send(mouse(PointerPhase::Move, 250, 150, 0, 0));
  EXPECT_EQ(pad->got.size(), 3u);
  EXPECT_EQ(events_only(capture), (Events{"MouseMove 2"}));
}

TEST_F(CaptureFixture, CapturedMovesStillReachMouseMoveListeners) {
  send(mouse(PointerPhase::Down, 125, 115));
  send(mouse(PointerPhase::Move, 250, 150));
  EXPECT_EQ(pad->got.size(), 2u);
  EXPECT_EQ(events_only(capture), (Events{"MouseMove 2"}));
}

TEST_F(CaptureFixture, TheCaptureLastsWhileAnyButtonIsHeld) {
  send(mouse(PointerPhase::Down, 125, 115, 0, 1));
  send(mouse(PointerPhase::Down, 125, 115, 1, 3));  // right as well
  send(mouse(PointerPhase::Up, 125, 115, 0, 2));
  EXPECT_EQ(captures(), 1u) << "the right button still holds it";
  EXPECT_EQ(input::input_state(*surface).captures.read()->front().buttons, 0b10);
  send(mouse(PointerPhase::Up, 125, 115, 1, 0));
  EXPECT_EQ(captures(), 0u);
  EXPECT_EQ(pad->got.size(), 4u);
}

TEST_F(CaptureFixture, CancelLeaveAndResetEndTheCapture) {
  for (PointerPhase end : {PointerPhase::Cancel, PointerPhase::Leave}) {
    SCOPED_TRACE(static_cast<int>(end));
    send(mouse(PointerPhase::Down, 125, 115));
    ASSERT_EQ(captures(), 1u);
    send(mouse(end, -1, -1, 0, 0));
    EXPECT_EQ(captures(), 0u);
    EXPECT_EQ(pad->got.back().phase, static_cast<uint8_t>(end));
  }
  send(mouse(PointerPhase::Down, 125, 115));
  input::reset(*surface);
  EXPECT_EQ(captures(), 0u);
}

TEST_F(CaptureFixture, ContentThatDoesNotWantThePointerLeavesThePressToTheView) {
  pad->wants = false;
  pad->handles = false;
  send(mouse(PointerPhase::Down, 125, 115));
  send(mouse(PointerPhase::Up, 125, 115, 0, 0));
  ASSERT_EQ(pad->got.size(), 1u) << "only the down it declined";
  EXPECT_EQ(pad->got[0].phase, 0);
  EXPECT_EQ(captures(), 0u);
  EXPECT_EQ(events_only(capture), (Events{"PressDown 2", "Press 2"}));
}

TEST_F(CaptureFixture, ContentThatHandlesTheDownFollowsThePressWithoutCapture) {
  pad->wants = false;
  PointerInput down = mouse(PointerPhase::Down, 125, 115);
  down.click_count = 2;
  down.modifiers = kpw::window::Modifiers::of(true, false, false, false);
  send(down);
  EXPECT_EQ(captures(), 0u);
  send(mouse(PointerPhase::Move, 135, 118));
  send(mouse(PointerPhase::Move, 400, 300));  // off the pad: still its press
  send(mouse(PointerPhase::Up, 400, 300, 0, 0));
  EXPECT_EQ(events_only(capture), (Events{"MouseMove 2"})) << "no press events for the host";
  const struct {
    int phase;
    float x, y;
    int click_count;
  } expected[] = {{0, 5, 5, 2}, {1, 15, 8, 1}, {1, 280, 190, 1}, {2, 280, 190, 1}};
  ASSERT_EQ(pad->got.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const HandlerPointerEvent& e = pad->got[i];
    EXPECT_EQ(e.phase, expected[i].phase);
    EXPECT_FLOAT_EQ(e.local.x, expected[i].x);
    EXPECT_FLOAT_EQ(e.local.y, expected[i].y);
    EXPECT_EQ(e.click_count, expected[i].click_count);
    EXPECT_EQ(e.modifiers, down.modifiers.bits) << "the modifiers of the press start";
    EXPECT_EQ(e.pointer_id, 1u);
    EXPECT_EQ(e.button, 0);
  }
  // A canceled press ends with phase 3; a reset drops the handler silently.
  pad->got.clear();
  send(mouse(PointerPhase::Down, 125, 115));
  send(mouse(PointerPhase::Cancel, -1, -1, 0, 0));
  ASSERT_EQ(pad->got.size(), 2u);
  EXPECT_EQ(pad->got[1].phase, 3);
  send(mouse(PointerPhase::Down, 125, 115));
  input::reset(*surface);
  EXPECT_EQ(pad->got.size(), 3u);
}

TEST_F(CaptureFixture, ADownOffThePadIsAnOrdinaryPress) {
  send(mouse(PointerPhase::Down, 250, 180));
  send(mouse(PointerPhase::Up, 250, 180, 0, 0));
  EXPECT_TRUE(pad->got.empty());
  EXPECT_EQ(events_only(capture), (Events{"PressDown 2", "Press 2"}));
}

TEST_F(CaptureFixture, OnlyContentThatTakesThePointerKeepsTheKeyboardFocusFromTheWindow) {
  EXPECT_TRUE(input::native_handler_takes_focus(*surface, 125, 115));
  EXPECT_FALSE(input::native_handler_takes_focus(*surface, 250, 180)) << "the host, off the pad";
  pad->wants = false;
  EXPECT_FALSE(input::native_handler_takes_focus(*surface, 125, 115));
}

TEST_F(CaptureFixture, ContentUnderTheMouseGetsHoverMovesAndOneLeave) {
  auto phases = [&] {
    std::vector<int> out;
    for (const HandlerPointerEvent& e : pad->got) out.push_back(e.phase);
    return out;
  };
  send(mouse(PointerPhase::Move, 125, 115, 0, 0));
  send(mouse(PointerPhase::Move, 130, 120, 0, 0));
  ASSERT_EQ(phases(), (std::vector<int>{1, 1}));
  EXPECT_FLOAT_EQ(pad->got[1].local.x, 10);  // 130 - 100 - 20
  EXPECT_EQ(pad->got[1].click_count, 0);
  send(mouse(PointerPhase::Move, 250, 150, 0, 0));  // off the pad, still on the host
  send(mouse(PointerPhase::Move, 260, 150, 0, 0));
  EXPECT_EQ(phases(), (std::vector<int>{1, 1, 4})) << "one leave, then nothing";
  send(mouse(PointerPhase::Move, 125, 115, 0, 0));
  send(mouse(PointerPhase::Leave, -1, -1, 0, 0));
  EXPECT_EQ(phases(), (std::vector<int>{1, 1, 4, 1, 4})) << "leaving the window leaves the pad";
  // While the mouse presses the host, the pad's hover does not change.
  send(mouse(PointerPhase::Down, 250, 150));
  send(mouse(PointerPhase::Move, 125, 115));
  EXPECT_EQ(pad->got.size(), 5u);
}

TEST(PointerCaptures, RemovalKeepsOtherPointersInOrder) {
  using input::PointerCapture;
  const auto list = [] {
    return std::vector<PointerCapture>{{nullptr, nullptr, {}, true, 3, 1},
                                       {nullptr, nullptr, {}, false, 1, 1},
                                       {nullptr, nullptr, {}, true, 4, 1},
                                       {nullptr, nullptr, {}, false, 9, 1},
                                       {nullptr, nullptr, {}, true, 3, 2}};
  };
  struct Case {
    const char* what;
    bool touch_or_pen;
    uint32_t id;
    std::vector<uint32_t> left;  // pointer ids, in order
  } const cases[] = {
      {"touch 3: both of its entries", true, 3, {1, 4, 9}},
      {"touch 4", true, 4, {3, 1, 9, 3}},
      {"the mouse: every mouse entry, whatever its id", false, 7, {3, 4, 3}},
      {"an unknown touch pointer", true, 8, {3, 1, 4, 9, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PointerCapture> captures = list();
    input::remove_pointer_captures(captures, c.touch_or_pen, c.id);
    std::vector<uint32_t> ids;
    for (const PointerCapture& p : captures) ids.push_back(p.pointer_id);
    EXPECT_EQ(ids, c.left);
  }
}

}  // namespace
