// Context menus from the right button and from the keyboard, the selectable
// region queries they use, and the title-bar region of a custom frame.
#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/input_uia.hpp>
#include <kiz_platform_windows/mount.hpp>

#include <gtest/gtest.h>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
using input::PointerInput;
using input::PointerPhase;
using kpw::view::DragRegion;
using Events = std::vector<std::string>;

void make_selectable(const ViewRef& v) {
  set_paint(v, [](kiz_core::core::PaintStyle& p) { p.user_select = true; });
}

struct ContextMenuFixture : ::testing::Test {
  FakeTimers timers;
  input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();

  PointerInput mouse(PointerPhase phase, float x, float y, uint8_t button) {
    PointerInput p;
    p.time = 1.0;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.button = button;
    p.buttons = static_cast<uint8_t>(phase == PointerPhase::Down ? 1u << button : 0u);
    return p;
  }
  void right_click(float x, float y) {
    input::dispatch_pointer(*surface, mouse(PointerPhase::Down, x, y, 1));
    input::dispatch_pointer(*surface, mouse(PointerPhase::Up, x, y, 1));
  }
  const kiz_engine::message::NodeEvent* last_event() {
    for (auto it = capture.messages.rbegin(); it != capture.messages.rend(); ++it) {
      if (const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&*it)) return e;
    }
    return nullptr;
  }
  ViewRef anchor() { return input::input_state(*surface).context_menu_anchor; }
};

TEST_F(ContextMenuFixture, ARightClickGoesToTheFirstListenerUpTheHitPath) {
  ViewRef outer = add_view(surface->root_view, 2, {100, 100, 200, 200}, {EventKind::ContextMenu});
  ViewRef inner = add_view(outer, 3, {10, 20, 50, 50});
  PointerInput down = mouse(PointerPhase::Down, 130, 140, 1);
  down.modifiers = kpw::window::Modifiers::of(false, true, false, false);
  input::dispatch_pointer(*surface, down);
  EXPECT_EQ(events_only(capture), (Events{"ContextMenu 2"}));
  const auto* e = last_event();
  ASSERT_NE(e, nullptr);
  const auto* p = std::get_if<kiz_core::element::payload::ContextMenu>(&e->payload);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->position.x, 30);  // local to the listener
  EXPECT_FLOAT_EQ(p->position.y, 40);
  EXPECT_FLOAT_EQ(p->page_position.x, 130);
  EXPECT_FLOAT_EQ(p->page_position.y, 140);
  EXPECT_EQ(p->modifiers, 1u) << "ctrl, in ctrl-alt-shift-meta order";
  EXPECT_EQ(p->exclude, kiz_core::element::payload::ContextMenu::kFromPointer);
  EXPECT_EQ(anchor(), nullptr) << "no selectable region around it";
  (void)inner;
}

TEST_F(ContextMenuFixture, ClicksThatOpenNoMenuSendNothing) {
  struct Case {
    const char* name;
    bool listener_above;
    uint8_t clicked_kind;
    bool clicked_selectable;
  };
  const Case cases[] = {
      {"plain content without a listener", false, 0, false},
      {"a text input inside a listener", true, kpw::view::kind::kTextInput, false},
      {"selectable content with no listener before its region ends", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture.messages.clear();
    auto s = make_surface();
    surface = s;
    ViewRef outer = add_view(s->root_view, 2, {0, 0, 300, 300},
                             c.listener_above ? std::initializer_list<EventKind>{EventKind::ContextMenu}
                                              : std::initializer_list<EventKind>{});
    ViewRef clicked = add_view(outer, 3, {10, 10, 100, 100}, {}, c.clicked_kind);
    if (c.clicked_selectable) make_selectable(clicked);
    right_click(50, 50);
    EXPECT_EQ(events_only(capture), Events{});
  }
}

TEST_F(ContextMenuFixture, InsideASelectableRegionTheRegionRootBecomesTheAnchor) {
  ViewRef region = add_view(surface->root_view, 2, {0, 0, 300, 300}, {EventKind::ContextMenu});
  make_selectable(region);
  ViewRef text = add_view(region, 3, {10, 10, 100, 100});
  make_selectable(text);
  ViewRef field = add_view(region, 4, {150, 10, 100, 100}, {}, kpw::view::kind::kTextInput);

  EXPECT_EQ(input::selectable_root(text), region) << "the outermost declared view";
  EXPECT_EQ(input::context_menu_root(text), region);
  EXPECT_EQ(input::context_menu_root(field), nullptr) << "a text input shows its own menu";
  EXPECT_EQ(input::selection_root_at(field), nullptr);
  EXPECT_EQ(input::selection_root_at(text), region);

  right_click(50, 50);
  EXPECT_EQ(events_only(capture), (Events{"ContextMenu 2"}));
  EXPECT_EQ(anchor(), region);
  // The next press of any button drops the anchor; so does a reset.
  input::dispatch_pointer(*surface, mouse(PointerPhase::Down, 5, 5, 2));
  EXPECT_EQ(anchor(), nullptr);
  right_click(50, 50);
  ASSERT_EQ(anchor(), region);
  input::reset(*surface);
  EXPECT_EQ(anchor(), nullptr);
}

TEST_F(ContextMenuFixture, AKeyboardMenuAnchorsAtTheListenersBottomLeftCorner) {
  ViewRef field = add_view(surface->root_view, 2, {40, 60, 200, 30}, {EventKind::ContextMenu},
                           kpw::view::kind::kTextInput);
  ViewRef inner_field = add_view(surface->root_view, 3, {40, 200, 200, 30}, {},
                                 kpw::view::kind::kTextInput);
  ViewRef inside = add_view(inner_field, 4, {0, 0, 10, 10});
  ASSERT_TRUE(input::context_menu_for_view(*surface, field));
  const auto* e = last_event();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->node, 2u);
  const auto* p = std::get_if<kiz_core::element::payload::ContextMenu>(&e->payload);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->position.x, 0);
  EXPECT_FLOAT_EQ(p->position.y, 30);
  EXPECT_FLOAT_EQ(p->page_position.x, 40);
  EXPECT_FLOAT_EQ(p->page_position.y, 90);
  EXPECT_EQ(p->modifiers, 0u);
  EXPECT_EQ(p->exclude, kiz_core::element::payload::ContextMenu::kFromKeyboard)
      << "a keyboard menu is no press outside an overlay";

  const size_t before = capture.messages.size();
  EXPECT_FALSE(input::context_menu_for_view(*surface, inside))
      << "the walk ends at a text input without a listener";
  EXPECT_EQ(capture.messages.size(), before);
}

TEST_F(ContextMenuFixture, AKeyboardMenuInARightToLeftWindowAnchorsAtTheBottomRightCorner) {
  ViewRef outer = add_view(surface->root_view, 2, {40, 60, 300, 200}, {EventKind::ContextMenu});
  ViewRef row = add_view(outer, 3, {20, 10, 120, 30});
  ViewRef inner = add_view(row, 4, {0, 0, 10, 10});
  outer->state_mut()->translation = {5, 0};
  surface->direction = 1;
  ASSERT_TRUE(input::context_menu_for_view(*surface, inner));
  const auto* e = last_event();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->node, 2u) << "the listener up the parents";
  const auto* p = std::get_if<kiz_core::element::payload::ContextMenu>(&e->payload);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->position.x, 300) << "the listener's own width, not the view asked for";
  EXPECT_FLOAT_EQ(p->position.y, 200);
  EXPECT_FLOAT_EQ(p->page_position.x, 345);
  EXPECT_FLOAT_EQ(p->page_position.y, 260);
  EXPECT_EQ(p->exclude, kiz_core::element::payload::ContextMenu::kFromKeyboard);

  surface->direction = 0;
  ASSERT_TRUE(input::context_menu_for_view(*surface, inner));
  p = std::get_if<kiz_core::element::payload::ContextMenu>(&last_event()->payload);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->position.x, 0);
  EXPECT_FLOAT_EQ(p->page_position.x, 45);
}

TEST_F(ContextMenuFixture, AnAccessibilityMenuRequestAnswersByWhatTookIt) {
  ViewRef outer = add_view(surface->root_view, 2, {40, 60, 300, 200}, {EventKind::ContextMenu});
  ViewRef plain = add_view(surface->root_view, 3, {0, 300, 50, 50});
  ViewRef inner = add_view(outer, 4, {0, 0, 10, 10});
  ViewRef unmounted = add_view(outer, 5, {0, 0, 10, 10});
  for (const ViewRef& v : {outer, plain, inner}) surface->mount_table->insert(v->node_id(), v);
  const uint64_t gone_surface = [] { return make_surface()->id(); }();
  struct Case {
    uint64_t surface;
    uint32_t node;
    int32_t answer;
    const char* event;  // the event sent, or none
  };
  const Case cases[] = {
      {surface->id(), 4, 0, "ContextMenu 2"},  // the listener up the parents
      {surface->id(), 2, 0, "ContextMenu 2"},
      {surface->id(), 3, input::kUiaNotSupported, nullptr},  // nothing listens
      {surface->id(), 1, input::kUiaNotSupported, nullptr},  // the root view
      {surface->id(), 5, kpw::mount::kUiaElementNotAvailable, nullptr},  // not mounted
      {gone_surface, 4, kpw::mount::kUiaElementNotAvailable, nullptr},
  };
  for (const Case& c : cases) {
    capture.messages.clear();
    EXPECT_EQ(input::show_context_menu(c.surface, c.node), c.answer) << "node " << c.node;
    EXPECT_EQ(events_only(capture), c.event ? Events{c.event} : Events{}) << "node " << c.node;
    if (!c.event) continue;
    const auto* p = std::get_if<kiz_core::element::payload::ContextMenu>(&last_event()->payload);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->exclude, kiz_core::element::payload::ContextMenu::kFromKeyboard);
    EXPECT_FLOAT_EQ(p->page_position.y, 260) << "the listener's bottom edge";
  }
  (void)unmounted;
}

TEST(TitleBarRegion, TheFirstRoleOrDragSettingUpTheHitPathNamesTheRegion) {
  FakeTimers timers;
  struct Case {
    const char* name;
    uint8_t control_role, title_role;
    DragRegion parent_drag;
    std::initializer_list<EventKind> child_events;
    uint8_t kind, role;
    bool hit_is_child;
  };
  const Case cases[] = {
      {"a window control", 2, 255, DragRegion::Drag, {}, input::kRegionWindowControl, 2, true},
      {"a title-bar part", 255, 7, DragRegion::Drag, {}, input::kRegionTitleBarPart, 7, true},
      {"the control role wins over the title-bar role", 1, 7, DragRegion::Unset, {},
       input::kRegionWindowControl, 1, true},
      {"a plain child of a drag area", 255, 255, DragRegion::Drag, {}, input::kRegionDrag, 255,
       false},
      {"a pressable child of a drag area", 255, 255, DragRegion::Drag, {EventKind::Press},
       input::kRegionNone, 255, false},
      {"a touch listener in a drag area", 255, 255, DragRegion::Drag, {EventKind::Touch},
       input::kRegionNone, 255, false},
      {"a no-drag parent", 255, 255, DragRegion::NoDrag, {}, input::kRegionNone, 255, false},
      {"nothing set up to the root", 255, 255, DragRegion::Unset, {}, input::kRegionNone, 255,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = make_surface();
    ViewRef bar = add_view(surface->root_view, 2, {0, 0, 400, 40});
    bar->state_mut()->drag_region = c.parent_drag;
    ViewRef child = add_view(bar, 3, {10, 5, 30, 30}, c.child_events);
    {
      auto s = child->state_mut();
      s->window_control_role = c.control_role;
      s->title_bar_role = c.title_role;
    }
    const input::TitleBarRegion r = input::title_bar_region_at(*surface, 20, 20);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.role, c.role);
    if (c.kind == input::kRegionNone) {
      EXPECT_EQ(r.view, nullptr);
    } else {
      EXPECT_EQ(r.view, c.hit_is_child ? child : bar);
    }
  }
}

TEST(TitleBarRegion, CustomContentAndEmptyPointsAreNoRegion) {
  FakeTimers timers;
  struct Pad final : kpw::view::ContentProvider {
    void draw(kpw::render::DrawContext&, const std::array<float, 4>&) override {}
    bool hit(float, float, const std::array<float, 4>&) const override { return true; }
  };
  auto surface = make_surface();
  ViewRef bar = add_view(surface->root_view, 2, {0, 0, 400, 40});
  bar->state_mut()->drag_region = DragRegion::Drag;
  EXPECT_EQ(input::title_bar_region_at(*surface, 50, 20).kind, input::kRegionDrag);
  EXPECT_EQ(input::title_bar_region_at(*surface, 50, 500).kind, input::kRegionNone)
      << "the root itself sets nothing";
  kpw::view::View::set_content(bar, std::make_shared<Pad>(), {0, 0, 400, 40});
  EXPECT_EQ(input::title_bar_region_at(*surface, 50, 20).kind, input::kRegionNone);
}

}  // namespace
