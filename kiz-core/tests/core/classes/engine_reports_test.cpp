// The platform's reports as the engine hands them to the tree: scroll
// offsets and zoom reaching scroll watches, the window's appearance
// reaching dark rules, and focus reaching focus watches and focus rules on
// nodes that have no class records.
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/ambient.hpp>
#include <kiz_core/element/watch.hpp>
#include <kiz_core/style/property.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;
using element::make_shared_fn;
using element::watch::ScrollInfo;
using P = style::StyleProperty;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;

// The engine's packed environment flags: appearance, input capabilities,
// system dark, reduced motion, from the low byte up.
constexpr uint32_t flags_of(uint8_t appearance, bool system_dark, bool reduced_motion = false) {
  return uint32_t{appearance} | (uint32_t{system_dark} << 16) | (uint32_t{reduced_motion} << 24);
}

// An engine's tree with a scroll view (21) and two plain nodes (3 holding
// 5) under the root.
struct EngineReports : ::testing::Test {
  static constexpr uint32_t kScroll = 21, kOuter = 3, kInner = 5;
  TreeEngine engine{TreeEngineServices{.width = 400.0f, .height = 300.0f}};
  ComponentTree& tree = engine.tree();
  std::shared_ptr<testing::TableParser> parser = std::make_shared<testing::TableParser>();

  void SetUp() override {
    testing::use_parser(tree, parser);
    TreeEngine::RuntimeScope scope(engine);
    create(tree, kScroll, 3);
    ASSERT_TRUE(tree.node(at(kScroll)).scroll);
    insert(tree, ComponentTree::kRootId, kScroll);
    create(tree, kOuter, 0);
    insert(tree, ComponentTree::kRootId, kOuter);
    create(tree, kInner, 0);
    insert(tree, kOuter, kInner);
  }
  uint32_t at(uint32_t id) { return slab_of(tree, id); }
  element::watch::WatchRegistry& registry() { return *engine.executor()->watches(); }
  // settle: one engine turn's settle pass.
  void settle() { (void)engine.take_mount_items(); }
  uint32_t background(uint32_t id) {
    const TreeNode& n = tree.node(at(id));
    return n.style ? n.style->background_color : 0;
  }
  void element_rules(uint32_t id, std::vector<element::StyleRule> rules) {
    element::ElementStyle s;
    s.rules = std::make_shared<std::vector<element::StyleRule>>(std::move(rules));
    TreeEngine::RuntimeScope scope(engine);
    (void)tree.style_step(id, s, {}, {}, nullptr);
  }
  bool ambient_dark() {
    TreeEngine::RuntimeScope scope(engine);
    return element::ambient::dark();
  }
};

element::StyleRule background_rule(uint32_t color, uint8_t dark = 0) {
  return element::StyleRule{
      0, 0, 0, dark,
      element::decl::Set{P::BackgroundColor, style::StyleValue(style::value::Color{color})}};
}

TEST_F(EngineReports, a_scroll_watch_sees_what_the_platform_reports) {
  std::vector<ScrollInfo> calls;
  registry().add_scroll(
      make_shared_fn<std::optional<uint32_t>()>([] { return std::optional<uint32_t>(kScroll); }),
      make_shared_fn<void(const ScrollInfo&)>([&calls](const ScrollInfo& i) { calls.push_back(i); }));
  settle();
  ASSERT_TRUE(tree.node(at(kScroll)).mounted);
  ASSERT_EQ(calls.size(), 1u) << "the first value";
  // A fixed size, which no layout changes (the view has no style), and no
  // content size given to the view.
  tree.node(at(kScroll)).frame = Frame{0.0f, 0.0f, 100.0f, 40.0f};
  tree.node(at(kScroll)).scroll->content_known = false;
  settle();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.back(), (ScrollInfo{0.0f, 0.0f, 100.0f, 40.0f, 100.0f, 40.0f, 1.0f}));

  struct Case {
    const char* name;
    void (*report)(TreeEngine&);
    ScrollInfo seen;
  };
  const Case cases[] = {
      {"a scroll report", [](TreeEngine& e) { e.set_scroll_offset(kScroll, 0.0f, 30.0f, 7); },
       {0.0f, 30.0f, 100.0f, 40.0f, 100.0f, 40.0f, 1.0f}},
      {"a view offset from focus navigation",
       [](TreeEngine& e) { e.set_view_offset(kScroll, 5.0f, 12.0f, {}); },
       {5.0f, 12.0f, 100.0f, 40.0f, 100.0f, 40.0f, 1.0f}},
      {"a zoom", [](TreeEngine& e) { e.set_zoom_scale(kScroll, true, 2.0f); },
       {5.0f, 12.0f, 200.0f, 80.0f, 100.0f, 40.0f, 2.0f}},
      {"a zoom that is no longer set", [](TreeEngine& e) { e.set_zoom_scale(kScroll, false, 2.0f); },
       {5.0f, 12.0f, 100.0f, 40.0f, 100.0f, 40.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = calls.size();
    c.report(engine);
    settle();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), c.seen);
  }

  // Reports that name no scroll view change nothing.
  const std::size_t before = calls.size();
  engine.set_scroll_offset(kOuter, 1.0f, 1.0f, 0);
  engine.set_scroll_offset(99, 1.0f, 1.0f, 0);
  engine.set_view_offset(99, 1.0f, 1.0f, {});
  engine.set_zoom_scale(kOuter, true, 3.0f);
  engine.set_zoom_scale(kScroll, true, std::numeric_limits<float>::infinity());
  settle();
  EXPECT_EQ(calls.size(), before) << "an infinite zoom is no zoom, as before";
}

TEST_F(EngineReports, the_windows_appearance_applies_dark_rules) {
  // An element rule pair and a class rule that test the scheme.
  element_rules(kOuter, {background_rule(kRed), background_rule(kBlue, 1)});
  ClassRule dark = testing::rule_with({testing::set(P::BackgroundColor, testing::color_value(kBlue))});
  dark.dark = 1;
  parser->table["dark:bg-blue"] = {dark};
  parser->table["bg-red"] = {testing::rule_with({testing::set(P::BackgroundColor, testing::color_value(kRed))})};
  {
    TreeEngine::RuntimeScope scope(engine);
    set_classes(tree, at(kInner), "bg-red dark:bg-blue", std::nullopt);
  }
  ASSERT_EQ(background(kOuter), kRed);
  ASSERT_EQ(background(kInner), kRed);

  const struct {
    const char* name;
    uint32_t flags;
    bool dark;
  } cases[] = {
      {"the system is dark", flags_of(0, true), true},
      {"the system is light", flags_of(0, false), false},
      {"the window is dark on a light system", flags_of(2, false), true},
      {"the window is light on a dark system", flags_of(1, true), false},
      {"dark with reduced motion", flags_of(0, true, true), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.set_environment_flags(c.flags);
    const uint32_t expected = c.dark ? kBlue : kRed;
    EXPECT_EQ(background(kOuter), expected) << "element rules";
    EXPECT_EQ(background(kInner), expected) << "class rules";
    EXPECT_EQ(find_tree_classes(tree)->environment.dark, c.dark ? 1 : 0);
    EXPECT_EQ(ambient_dark(), c.dark) << "components see the same appearance";
  }
  EXPECT_EQ(find_tree_classes(tree)->environment.reduced_motion, 1);
}

TEST_F(EngineReports, an_appearance_the_app_set_outranks_the_windows) {
  engine.set_environment_flags(flags_of(0, true));
  {
    TreeEngine::RuntimeScope scope(engine);
    set_appearance(tree, 1);  // light
  }
  EXPECT_EQ(find_tree_classes(tree)->environment.dark, 0);
  // The system turns light and dark again: the app's light appearance holds;
  // following the system again takes the system's last report.
  engine.set_environment_flags(flags_of(0, false));
  engine.set_environment_flags(flags_of(0, true));
  EXPECT_EQ(find_tree_classes(tree)->environment.dark, 0);
  EXPECT_FALSE(ambient_dark());
  EXPECT_EQ(find_tree_classes(tree)->system_dark, 1);
  {
    TreeEngine::RuntimeScope scope(engine);
    set_appearance(tree, 0);
  }
  EXPECT_EQ(find_tree_classes(tree)->environment.dark, 1) << "following the system again";
}

TEST_F(EngineReports, a_focus_watch_on_a_plain_node_sees_the_platforms_focus) {
  std::vector<bool> calls;
  registry().add_focus(
      make_shared_fn<std::optional<uint32_t>()>([] { return std::optional<uint32_t>(kOuter); }),
      make_shared_fn<void(bool)>([&calls](bool v) { calls.push_back(v); }));
  settle();  // the first evaluation records "not focused"
  EXPECT_TRUE(calls.empty());

  // The platform reports the focus of the inner node (bit 4).
  engine.set_interaction_state(kInner, 4);
  settle();
  EXPECT_EQ(calls, (std::vector<bool>{true}));
  EXPECT_TRUE(focus_within(tree, at(kOuter)));
  // A hover report keeps the focus; a blur ends it.
  engine.set_interaction_state(kInner, 4 | 2);
  settle();
  EXPECT_EQ(calls.size(), 1u);
  engine.set_interaction_state(kInner, 0);
  settle();
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  // Focusing the watched node itself.
  engine.set_interaction_state(kOuter, 4);
  settle();
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
  for (uint32_t id : {kOuter, kInner, ComponentTree::kRootId}) {
    EXPECT_EQ(node_classes(tree, at(id)), nullptr) << "no class records made for node " << id;
  }
}

TEST_F(EngineReports, a_node_that_gets_focus_rules_while_focused_shows_them) {
  ClassRule focus = testing::rule_with({testing::set(P::BackgroundColor, testing::color_value(kBlue))});
  focus.states = states::kFocus;
  parser->table["focus:bg-blue"] = {focus};
  ClassRule within = testing::rule_with({testing::set(P::BackgroundColor, testing::color_value(kRed))});
  within.states = states::kFocusWithin;
  parser->table["focus-within:bg-red"] = {within};
  engine.set_interaction_state(kInner, 4);
  settle();
  {
    TreeEngine::RuntimeScope scope(engine);
    set_classes(tree, at(kInner), "focus:bg-blue", std::nullopt);
    set_classes(tree, at(kOuter), "focus-within:bg-red", std::nullopt);
  }
  EXPECT_EQ(background(kInner), kBlue);
  EXPECT_EQ(background(kOuter), kRed);
  engine.set_interaction_state(kInner, 0);
  settle();
  EXPECT_EQ(background(kInner), 0u);
  EXPECT_EQ(background(kOuter), 0u);
}

}  // namespace
}  // namespace kiz_core::core::classes
