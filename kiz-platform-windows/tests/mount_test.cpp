// Mounting: batches of mount operations against a surface's view tree.
#include <kiz_platform_windows/mount.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <kiz_core/core/node_view_props.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/scroll.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_testing/log_capture.hpp>

#include "input_fixture.hpp"

namespace {

namespace op = kiz_core::core::mount_op;
using kiz_core::core::PlatformMessage;
using kiz_platform_windows::surface::Surface;
using namespace kiz_platform_windows::view;

struct Fixture {
  std::shared_ptr<Surface> surface = Surface::make();

  void apply(const std::vector<PlatformMessage>& batch) {
    for (const PlatformMessage& m : batch) {
      auto ms = surface->mount_state.write();
      kiz_platform_windows::mount::apply(*ms, *surface, m);
    }
  }
  ViewRef view(uint32_t node) { return surface->mount_table->get(node); }
  std::vector<uint32_t> children(uint32_t node) {
    std::vector<uint32_t> out;
    for (const ViewRef& c : View::children(*view(node))) out.push_back(c->node_id());
    return out;
  }
};

op::InsertChild insert(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor = {}) {
  return op::InsertChild{anchor, parent, child};
}

std::vector<std::string> debug_messages(const kiz_testing::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& r : log.records()) {
    if (r.level == kiz_core::base::Level::Debug) out.push_back(r.target + " " + r.message);
  }
  return out;
}

TEST(Mount, BatchCreatesInsertsFramesStylesAndRemoves) {
  Fixture f;
  auto style = std::make_shared<kiz_core::core::PaintStyle>();
  style->opacity = 0.5f;
  style->cursor = 3;
  style->pointer_events = 1;
  f.apply({
      op::CreateView{2, kind::kContainer},
      op::CreateView{3, kind::kText},
      op::CreateView{4, kind::kContainer},
      insert(1, 2),
      insert(2, 3),
      insert(2, 4, 3),  // before 3
      op::SetFrame{{10, 20, 100, 50}, 2},
      op::SetFrame{{1, 2, 30, 40}, 4},
      op::SetStyle{style, 4},
      op::RemoveChild{3},
  });
  EXPECT_EQ(f.children(1), (std::vector<uint32_t>{2}));
  EXPECT_EQ(f.children(2), (std::vector<uint32_t>{4}));
  ASSERT_TRUE(f.view(3));  // removed from the tree, still mounted
  EXPECT_EQ(View::parent(*f.view(3)), nullptr);
  EXPECT_EQ(f.view(2)->state()->frame, (Frame{10, 20, 100, 50}));
  {
    auto s = f.view(4)->state();
    EXPECT_EQ(s->paint->style, style);
    EXPECT_FLOAT_EQ(s->paint->opacity, 0.5f);
    EXPECT_EQ(s->paint->cursor, 3);
    EXPECT_EQ(s->paint->pointer_events, 1);
  }
  EXPECT_TRUE(f.surface->cursor_dirty);
  auto m = View::transform_to_root(f.view(4));
  ASSERT_TRUE(m);
  EXPECT_EQ(transform_point(*m, {0, 0}), (Point{11, 22}));
  EXPECT_TRUE(kiz_platform_windows::mount::take_selection_recheck());
  EXPECT_FALSE(kiz_platform_windows::mount::take_selection_recheck());
}

TEST(Mount, AnchorsOutsideTheParentAppend) {
  struct Case {
    const char* name;
    std::optional<uint32_t> anchor;
  };
  const std::vector<Case> cases = {{"none", std::nullopt},
                                   {"not a child", 5},
                                   {"no view", 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.apply({op::CreateView{2, 0}, op::CreateView{3, 0}, op::CreateView{4, 0},
             op::CreateView{5, 0}, insert(1, 2), insert(1, 3), insert(2, 5), insert(1, 4, c.anchor)});
    EXPECT_EQ(f.children(1), (std::vector<uint32_t>{2, 3, 4}));
  }
}

TEST(Mount, InsertMovesAChildFromItsOldParent) {
  Fixture f;
  f.apply({op::CreateView{2, 0}, op::CreateView{3, 0}, op::CreateView{4, 0}, insert(1, 2),
           insert(1, 3), insert(2, 4), insert(3, 4)});
  EXPECT_TRUE(f.children(2).empty());
  EXPECT_EQ(f.children(3), (std::vector<uint32_t>{4}));
}

TEST(Mount, InputAccessoryChildrenAreNotShown) {
  Fixture f;
  kiz_testing::LogCapture log;
  f.apply({op::CreateView{2, kind::kInputAccessory}, op::CreateView{3, 0}, insert(1, 2),
           insert(2, 3)});
  EXPECT_TRUE(f.children(2).empty());
  EXPECT_EQ(debug_messages(log),
            (std::vector<std::string>{
                "kiz_platform_windows::text_input input accessory 2 is not shown on Windows"}));
}

TEST(Mount, MissingParentOrChildIsLoggedAndNothingInserted) {
  struct Case {
    const char* name;
    uint32_t parent, child;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"parent", 7, 2, {"kiz_platform_windows::mount mount: no view 7"}},
      {"child", 1, 8, {"kiz_platform_windows::mount mount: no view 8"}},
      {"both",
       7,
       8,
       {"kiz_platform_windows::mount mount: no view 7",
        "kiz_platform_windows::mount mount: no view 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.apply({op::CreateView{2, 0}});
    kiz_testing::LogCapture log;
    f.apply({insert(c.parent, c.child)});
    EXPECT_EQ(debug_messages(log), c.log);
    EXPECT_TRUE(f.children(1).empty());
    EXPECT_EQ(View::parent(*f.view(2)), nullptr);
  }
}

TEST(Mount, RemoveOfADetachedViewChangesNothing) {
  Fixture f;
  f.apply({op::CreateView{2, 0}, op::RemoveChild{2}});
  EXPECT_TRUE(f.view(2));
  EXPECT_TRUE(f.children(1).empty());
}

TEST(Mount, SecondCreateReplacesTheTableEntry) {
  Fixture f;
  f.apply({op::CreateView{2, 0}, insert(1, 2)});
  ViewRef first = f.view(2);
  f.apply({op::CreateView{2, kind::kText}});
  EXPECT_NE(f.view(2), first);
  EXPECT_EQ(f.view(2)->kind(), kind::kText);
  EXPECT_EQ(View::parent(*first), f.surface->root_view);  // still in the tree
}

TEST(Mount, DestroyTakesTheViewOutForGoodAndIgnoresUnmappedNodes) {
  Fixture f;
  f.apply({op::CreateView{2, 0}, insert(1, 2)});
  std::weak_ptr<View> weak = f.view(2);
  kiz_testing::LogCapture log;
  f.apply({op::DestroyView{2}, op::DestroyView{42}});
  EXPECT_TRUE(debug_messages(log).empty());
  EXPECT_FALSE(f.view(2));
  EXPECT_TRUE(f.children(1).empty());
  (void)f.surface->take_dirty();  // the repaint queue held it until the frame
  EXPECT_TRUE(weak.expired());
}

TEST(Mount, SetFrameComparesBeforeWriting) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Fixture f;
  f.apply({op::CreateView{2, 0}, op::CreateView{7, kind::kPresentedContainer}, insert(1, 2),
           insert(1, 7), op::SetFrame{{1, 2, 3, 4}, 2}, op::SetFrame{{5, 6, 7, 8}, 7}});
  ViewRef v = f.view(2);
  uint64_t stamp = v->stamp;
  f.apply({op::SetFrame{{1, 2, 3, 4}, 2}});
  EXPECT_EQ(v->stamp, stamp) << "an unchanged frame marks nothing";
  f.apply({op::SetFrame{{nan, 2, 3, 4}, 2}});
  EXPECT_GT(v->stamp, stamp);
  stamp = v->stamp;
  f.apply({op::SetFrame{{nan, 2, 3, 4}, 2}});
  EXPECT_GT(v->stamp, stamp) << "NaN always counts as a change";
  // The root's frame is the window's.
  f.apply({op::SetFrame{{9, 9, 9, 9}, 1}});
  EXPECT_EQ(f.surface->root_view->state()->frame, (Frame{}));
  // A presented container keeps its position.
  f.view(7)->state_mut()->frame = Frame{5, 6, 7, 8};
  f.apply({op::SetFrame{{50, 60, 70, 80}, 7}});
  EXPECT_EQ(f.view(7)->state()->frame, (Frame{5, 6, 70, 80}));
}

TEST(Mount, StyleWithOnlyAnotherCursorSetsCursorDirty) {
  Fixture f;
  auto a = std::make_shared<kiz_core::core::PaintStyle>();
  auto b = std::make_shared<kiz_core::core::PaintStyle>(*a);
  b->cursor = 2;
  f.apply({op::CreateView{2, 0}, op::SetStyle{a, 2}});
  EXPECT_FALSE(f.surface->cursor_dirty);
  f.apply({op::SetStyle{b, 2}});
  EXPECT_TRUE(f.surface->cursor_dirty);
}

TEST(Mount, ViewPropertiesHideAndShowTheView) {
  Fixture f;
  f.apply({op::CreateView{2, 0}});
  auto hidden = std::make_shared<kiz_core::core::ViewProps>();
  hidden->hidden = true;
  f.apply({op::SetAccessibility{kiz_core::base::AnyRc(hidden), 2}});
  EXPECT_TRUE(f.view(2)->state()->hidden);
  // Other records leave the flag alone.
  f.apply({op::SetAccessibility{kiz_core::base::AnyRc(std::string("other")), 2}});
  EXPECT_TRUE(f.view(2)->state()->hidden);
  f.apply({op::SetAccessibility{kiz_core::base::AnyRc(kiz_core::core::ViewProps{}), 2}});
  EXPECT_FALSE(f.view(2)->state()->hidden);
}

TEST(Mount, ViewPropertiesCarryTheDisabledProp) {
  namespace sv = kiz_core::element::style_value;
  Fixture f;
  f.apply({op::CreateView{2, 0}});
  const auto props_with = [](std::vector<kiz_core::element::StyleValue> values) {
    auto props = std::make_shared<kiz_core::core::ViewProps>();
    props->values = std::move(values);
    return kiz_core::base::AnyRc(props);
  };
  f.apply({op::SetAccessibility{props_with({{105, sv::Tagged{3, 1}}, {105, sv::Tagged{7, 1}}}), 2}});
  EXPECT_TRUE(f.view(2)->state()->disabled);
  f.apply({op::SetAccessibility{props_with({{105, sv::Tagged{7, 0}}}), 2}});
  EXPECT_FALSE(f.view(2)->state()->disabled);
  f.apply({op::SetAccessibility{props_with({{105, sv::Tagged{8, 1}}, {71, sv::Tagged{7, 1}}}), 2}});
  EXPECT_FALSE(f.view(2)->state()->disabled) << "other sub-kinds and kinds";
}

TEST(Mount, WatchedStatesKeepTheTextFocusBit) {
  Fixture f;
  f.apply({op::CreateView{2, 0}});
  f.view(2)->state_mut()->state_flags = kStatePressed | kStateTextFocus | 8;
  f.apply({op::SetWatchedStates{2, 8}});
  auto s = f.view(2)->state();
  EXPECT_EQ(s->watched_states, 8);
  EXPECT_EQ(s->state_flags, kStateTextFocus | 8);
}

TEST(Mount, LayoutAnimationLastsForItsBatch) {
  Fixture f;
  f.apply({op::SetLayoutAnimation{kiz_core::base::AnyRc(1)},
           op::SetLayoutAnimation{kiz_core::base::AnyRc(2)}});
  {
    auto ms = f.surface->mount_state.read();
    ASSERT_TRUE(ms->layout_animation);
    EXPECT_EQ(ms->layout_animation->get<int>(), 2);
  }
  f.surface->mount_state.write()->clear_batch();
  EXPECT_FALSE(f.surface->mount_state.read()->layout_animation);
}

TEST(Mount, TextKeepsItsSelectionOnlyWhileSelectable) {
  Fixture f;
  auto text = [](std::string t, bool selectable) {
    auto r = std::make_shared<kiz_core::core::TextRecord>();
    r->text = std::move(t);
    r->selectable = selectable;
    return r;
  };
  f.apply({op::CreateView{2, kind::kText}, op::SetText{text("hello", true), nullptr, 0, {}, 2}});
  auto first = f.view(2)->state()->text_content->selection;
  ASSERT_TRUE(first);
  first->anchor = 1;
  first->focus = 3;
  f.apply({op::SetText{text("hello", true), nullptr, 0, {}, 2}});
  EXPECT_EQ(f.view(2)->state()->text_content->selection, first);
  EXPECT_EQ(first->focus, 3u) << "same text keeps the selection";
  f.apply({op::SetText{text("bye", true), nullptr, 0, {}, 2}});
  EXPECT_EQ(f.view(2)->state()->text_content->selection, first);
  EXPECT_EQ(first->focus, 0u) << "a new text clears it";
  f.apply({op::SetText{text("bye", false), nullptr, 0, {}, 2}});
  EXPECT_FALSE(f.view(2)->state()->text_content->selection);
}

TEST(Mount, ScrollOperationsReachTheScrollState) {
  Fixture f;
  f.apply({op::CreateView{3, kind::kScroll}, insert(1, 3),
           op::ConfigureScroll{std::nullopt, std::nullopt, 3, 1, 1, 0, 1},
           op::SetContentSize{400, 50, 3}, op::SetScrollOffset{3, 30, 0}});
  {
    auto s = f.view(3)->state();
    ASSERT_TRUE(s->scroll);
    EXPECT_TRUE(s->scroll->horizontal);
    EXPECT_TRUE(s->scroll->mirrored);
    EXPECT_TRUE(s->scroll->indicator_fades);
    EXPECT_EQ(s->scroll->content_size, (Point{400, 50}));
    EXPECT_EQ(s->scroll->offset, (Point{30, 0}));
  }
  // An offset beyond the content stops at its end; the cross axis is not read.
  f.apply({op::SetScrollOffset{3, 900, 5}});
  EXPECT_EQ(f.view(3)->state()->scroll->offset, (Point{400, 0}));
}

TEST(Mount, PointerOptionsBecomeTheNodesGestureOptions) {
  Fixture f;
  f.apply({op::CreateView{2, kind::kContainer}, insert(1, 2)});
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  op::SetPointerOptions set;
  set.node = 2;
  set.options[1] = bits(12.5f);  // pan y only
  set.options[2] = bits(1.0f);   // pinch
  f.apply({set});
  {
    const auto registry = kiz_platform_windows::input::input_state(*f.surface).gestures.read();
    const auto* entry = registry->get(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->view, f.view(2));
    EXPECT_EQ(entry->options.pan_x, std::nullopt);
    EXPECT_EQ(entry->options.pan_y, 12.5f);
    EXPECT_EQ(entry->options.pinch, 1.0f);
    EXPECT_EQ(entry->options.rotation, std::nullopt);
  }
  f.apply({op::SetPointerOptions{{}, 2}});  // all absent
  EXPECT_EQ(kiz_platform_windows::input::input_state(*f.surface).gestures.read()->get(2), nullptr);

  kiz_testing::LogCapture log;
  f.apply({op::SetPointerOptions{{bits(1.0f)}, 9}});
  EXPECT_EQ(debug_messages(log),
            (std::vector<std::string>{"kiz_platform_windows::mount mount: no view 9"}));
  EXPECT_EQ(kiz_platform_windows::input::input_state(*f.surface).gestures.read()->size(), 0u);
}

TEST(Mount, ScrollPropsAreStoredAndMoveAPulledRefresh) {
  namespace scroll = kiz_platform_windows::scroll;
  input_testing::FakeTimers timers;  // the scroll animation's ticker
  Fixture f;
  f.apply({op::CreateView{3, kind::kScroll}, insert(1, 3), op::SetFrame{{0, 0, 100, 100}, 3},
           op::SetContentSize{100, 500, 3}});
  {
    auto s = f.view(3)->state_mut();
    s->scroll->refreshing = true;
    s->scroll->offset = {0, -56};  // resting on the built-in indicator
  }
  const auto props = [](std::optional<float> extent, std::array<float, 4> insets) {
    scroll::ScrollPropsRecord r;
    r.refresh_indicator_extent = extent;
    r.content_inset = insets;
    r.snap_offsets = {10, 20};
    r.paging = true;
    return op::SetScrollProps{kiz_core::base::AnyRc(r), 3};
  };
  const uint64_t before = f.view(3)->stamp;
  f.apply({props(80.0f, {0, 0, 0, 0})});
  {
    auto s = f.view(3)->state();
    EXPECT_EQ(s->scroll->props.refresh_offset, 80.0f);
    EXPECT_EQ(s->scroll->snap_offsets, (std::vector<float>{10, 20}));
    EXPECT_TRUE(s->scroll->paging);
    EXPECT_EQ(s->scroll->phase, static_cast<uint8_t>(scroll::ScrollPhase::Animating))
        << "the new indicator moves the content to its rest offset";
    EXPECT_FLOAT_EQ(s->scroll->anim_to, -80.0f);
    EXPECT_DOUBLE_EQ(s->scroll->anim_duration_ms, 300.0);
  }
  EXPECT_GT(f.view(3)->stamp, before);

  // The same props again: nothing to repaint, nothing to move.
  f.view(3)->state_mut()->scroll->phase = 0;
  f.apply({props(80.0f, {0, 0, 0, 0})});
  EXPECT_EQ(f.view(3)->state()->scroll->phase, 0);

  // New insets only: stored, no move.
  f.apply({props(80.0f, {4, 0, 8, 0})});
  EXPECT_EQ(f.view(3)->state()->scroll->props.insets, (std::array<float, 4>{4, 0, 8, 0}));
  EXPECT_EQ(f.view(3)->state()->scroll->phase, 0);

  // A payload of another type and a view without a scroll state: nothing.
  f.apply({op::SetScrollProps{kiz_core::base::AnyRc(5), 3}, op::CreateView{4, kind::kContainer}});
  EXPECT_EQ(f.view(3)->state()->scroll->props.refresh_offset, 80.0f);
  f.apply({op::SetScrollProps{props(10.0f, {1, 1, 1, 1}).props, 4}});
  EXPECT_FALSE(f.view(4)->state()->scroll);
}

uint32_t float_bits(float v) { return std::bit_cast<uint32_t>(v); }

// The engine's node flush sends its own scroll record; its scroll options
// reach the platform's scroll view.
TEST(Mount, ScrollOptionsSetOnTheEngineReachTheScrollView) {
  namespace kc = kiz_core::core;
  namespace sv = kiz_core::element::style_value;
  namespace opt = kiz_platform_windows::mount::scroll_option;
  const auto tagged = [](uint8_t tag, uint32_t value) {
    return kiz_core::element::StyleValue{opt::kStyleKind, sv::Tagged{tag, value}};
  };
  kc::ComponentTree tree;
  ASSERT_TRUE(tree.apply(kc::op::Create{5, 3}).has_value());  // a scroll view
  const uint32_t slab = *tree.lookup(5);
  tree.node(slab).mounted = true;
  for (const kiz_core::element::StyleValue& value : {
           tagged(opt::kRefreshIndicatorExtent, float_bits(72.0f)),
           kiz_core::element::StyleValue{opt::kStyleKind, sv::Numbers{{0, 120, 240}}},
           tagged(opt::kSnapInterval, float_bits(50.0f)),
           tagged(opt::kDecelerationRate, float_bits(0.9f)),
           tagged(opt::kBounces, 0),
           tagged(opt::kPaging, 1),
           tagged(opt::kScrollable, 0),
           tagged(opt::kSnapAlignment, 2),
           tagged(opt::kDisableIntervalMomentum, 1),
           tagged(opt::kInsetTop, float_bits(4.0f)),
           tagged(opt::kInsetTop + 2, float_bits(8.0f)),
       }) {
    ASSERT_TRUE(tree.apply_prop(5, value).has_value());
  }
  tree.platform_messages.clear();
  tree.flush_node_changes();
  std::vector<PlatformMessage> sent;
  for (const auto& m : tree.platform_messages) {
    if (std::holds_alternative<op::SetScrollProps>(m)) sent.push_back(m);
  }
  ASSERT_EQ(sent.size(), 1u);

  Fixture f;
  f.apply({op::CreateView{5, kind::kScroll}, insert(1, 5)});
  const uint64_t before = f.view(5)->stamp;
  f.apply(sent);
  auto s = f.view(5)->state();
  const ScrollState& sc = *s->scroll;
  EXPECT_EQ(sc.props.refresh_offset, 72.0f);
  EXPECT_EQ(sc.snap_offsets, (std::vector<float>{0, 120, 240}));
  EXPECT_EQ(sc.snap_interval, 50.0f);
  EXPECT_FLOAT_EQ(sc.deceleration_rate, 0.9f);
  EXPECT_FALSE(sc.bounces);
  EXPECT_TRUE(sc.paging);
  EXPECT_FALSE(sc.scrollable);
  EXPECT_EQ(sc.snap_alignment, 2);
  EXPECT_TRUE(sc.disable_interval_momentum);
  EXPECT_EQ(sc.props.insets, (std::array<float, 4>{4, 0, 8, 0}));
  EXPECT_GT(f.view(5)->stamp, before) << "new insets repaint the view";
}

TEST(Mount, ScrollOptionsNotGivenKeepTheirDefaults) {
  namespace sv = kiz_core::element::style_value;
  namespace opt = kiz_platform_windows::mount::scroll_option;
  kiz_core::core::ScrollState engine;
  // The unset form, an extent reset to 0 bits and an option the platform
  // does not read change nothing.
  engine.values = {{opt::kStyleKind, sv::Tagged{0, 1}},
                   {opt::kStyleKind, sv::Tagged{opt::kRefreshIndicatorExtent, 0}},
                   {opt::kStyleKind, sv::Tagged{9, 7}},
                   {22, sv::Flag{true}}};
  const kiz_platform_windows::scroll::ScrollPropsRecord r =
      kiz_platform_windows::mount::scroll_props_of(engine);
  EXPECT_TRUE(r.snap_offsets.empty());
  EXPECT_FALSE(r.refresh_indicator_extent);
  EXPECT_EQ(r.content_inset, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(r.scrollable);
  EXPECT_TRUE(r.bounces);
  EXPECT_FALSE(r.paging);
  EXPECT_EQ(r.snap_interval, 0.0f);
}

TEST(Mount, NodeRequestsGoWhereTheyAreCarriedOut) {
  namespace rq = kiz_core::core::request;
  Fixture f;
  kiz_testing::LogCapture log;
  // The platform's own requests need no view.
  f.apply({op::NodeRequest{rq::PerfMonitor{true}, 42}});
  EXPECT_NE(kiz_platform_windows::system::perf_monitor(*f.surface), nullptr);
  f.apply({op::NodeRequest{rq::PerfMonitor{false}, 42}});
  EXPECT_EQ(kiz_platform_windows::system::perf_monitor(*f.surface), nullptr);
  // Inserting text is only logged; a native-view request for a view of
  // another kind is logged, one for a node without a view does nothing.
  f.apply({op::NodeRequest{rq::InsertText{"x"}, 1}, op::NodeRequest{rq::Reload{}, 1},
           op::NodeRequest{rq::Seek{3.0}, 7}});
  EXPECT_EQ(debug_messages(log),
            (std::vector<std::string>{"kiz_platform_windows::mount insertText is not supported "
                                      "on Windows yet; nothing inserted",
                                      "kiz_platform_windows::native native: Reload for node 1, "
                                      "which is not a native view"}));
}

TEST(Mount, NodeHashMultipliesAndRotates) {
  const uint64_t h = uint64_t{5} * 0xf1357aea2e62a9c5ull;
  EXPECT_EQ(kiz_platform_windows::mount::NodeHash{}(5),
            static_cast<size_t>((h << 26) | (h >> 38)));
}

}  // namespace
