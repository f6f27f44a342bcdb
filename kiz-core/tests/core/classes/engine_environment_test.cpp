// What the engine's tree tells the platform and the rules about the
// window's environment: the pointer, platform and appearance bytes the
// class rules match, the components' environment after an appearance the
// app set, and the scroll metrics of tracked scroll views.
#include <gtest/gtest.h>

#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/color/model.hpp>
#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/ambient.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;

constexpr uint32_t kRed = 0xFB2C36FFu;  // red-500

struct EngineEnvironment : ::testing::Test {
  static constexpr uint32_t kScroll = 21, kNode = 3;
  TreeEngine engine{TreeEngineServices{.width = 400.0f, .height = 300.0f}};
  ComponentTree& tree = engine.tree();

  void SetUp() override {
    TreeEngine::RuntimeScope scope(engine);
    create(tree, kScroll, 3);
    insert(tree, ComponentTree::kRootId, kScroll);
    create(tree, kNode, 0);
    insert(tree, ComponentTree::kRootId, kNode);
  }
  uint32_t at(uint32_t id) { return slab_of(tree, id); }
  uint32_t background(const char* classes) {
    TreeEngine::RuntimeScope scope(engine);
    set_classes(tree, at(kNode), classes, std::nullopt);
    const TreeNode& n = tree.node(at(kNode));
    return n.style ? n.style->background_color : 0;
  }
  bool ambient_dark() {
    TreeEngine::RuntimeScope scope(engine);
    return element::ambient::dark();
  }
};

TEST_F(EngineEnvironment, pointer_and_platform_rules_match_the_desktop) {
  struct Case {
    const char* name;
    uint8_t capabilities;
    uint32_t fine;    // background of pointer-fine:bg-red-500
    uint32_t coarse;  // of pointer-coarse:bg-red-500
  };
  const Case cases[] = {
      {"no capabilities reported: the desktop's fine pointer", 0, kRed, 0},
      {"a fine pointer", 0x1 | 0x2, kRed, 0},
      {"touch only", 0x4, 0, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.set_environment_flags(uint32_t{c.capabilities} << 8);
    EXPECT_EQ(background("pointer-fine:bg-red-500"), c.fine);
    EXPECT_EQ(background("pointer-coarse:bg-red-500"), c.coarse);
  }
  // Rules for other platforms and for terminals never apply here.
  for (const char* other : {"ios:bg-red-500", "android:bg-red-500", "web:bg-red-500",
                            "terminal:bg-red-500"}) {
    EXPECT_EQ(background(other), 0u) << other;
  }
  EXPECT_EQ(tree_classes(tree).environment.platform, kDesktopPlatform);
}

TEST_F(EngineEnvironment, an_appearance_the_app_sets_reaches_the_components_at_the_turns_end) {
  EXPECT_FALSE(ambient_dark());
  {
    TreeEngine::RuntimeScope scope(engine);
    set_appearance(tree, 2);
  }
  EXPECT_EQ(tree_classes(tree).environment.dark, 1);
  EXPECT_EQ(background("dark:bg-red-500"), kRed);
  (void)engine.take_mount_items();
  EXPECT_TRUE(ambient_dark());
  {
    TreeEngine::RuntimeScope scope(engine);
    set_appearance(tree, 1);
  }
  (void)engine.take_mount_items();
  EXPECT_FALSE(ambient_dark());
}

TEST_F(EngineEnvironment, theme_tokens_are_the_variables_that_class_names_use) {
  EXPECT_EQ(background("bg-brand"), 0u) << "no such token yet";
  EXPECT_EQ(tree_classes(tree).utility.cache.size(), 1u);
  components::Tokens tokens;
  tokens.set_color("brand", {color::Hsla{0.0f, 0.0f, 1.0f, 1.0f}, color::Hsla{0.0f, 0.0f, 0.0f, 1.0f}});
  engine.set_base_tokens(tokens);
  // The node is styled again with the token's light colour.
  EXPECT_EQ(tree.node(at(kNode)).style->background_color, 0xFFFFFFFFu);
  {
    TreeEngine::RuntimeScope scope(engine);
    set_appearance(tree, 2);
  }
  EXPECT_EQ(tree.node(at(kNode)).style->background_color, 0x000000FFu);
  // The same tokens again read nothing anew.
  const std::size_t cached = tree_classes(tree).utility.cache.size();
  engine.set_base_tokens(tokens);
  EXPECT_EQ(tree_classes(tree).utility.cache.size(), cached);
}

TEST_F(EngineEnvironment, scroll_metrics_answer_for_scroll_views_with_a_scroll_handler) {
  EXPECT_FALSE(engine.scroll_metrics(kScroll).has_value()) << "no handler";
  EXPECT_FALSE(engine.scroll_metrics(kNode).has_value());
  EXPECT_FALSE(engine.scroll_metrics(99).has_value());
  tree.node(at(kScroll)).listeners.set(EventKind::Scroll, true);
  tree.node(at(kNode)).listeners.set(EventKind::Scroll, true);
  EXPECT_FALSE(engine.scroll_metrics(kNode).has_value()) << "no scroll view";
  tree.node(at(kScroll)).frame = Frame{0.0f, 0.0f, 100.0f, 40.0f};
  std::optional<ScrollMetrics> m = engine.scroll_metrics(kScroll);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->content_width, 100.0f) << "the laid-out size while no content size is known";
  EXPECT_EQ(m->height, 40.0f);
  ScrollState& scroll = *tree.node(at(kScroll)).scroll;
  scroll.content_known = true;
  scroll.content_width = 100.0f;
  scroll.content_height = 500.0f;
  engine.set_zoom_scale(kScroll, true, 2.0f);
  m = engine.scroll_metrics(kScroll);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->content_width, 200.0f);
  EXPECT_EQ(m->content_height, 1000.0f);
  EXPECT_EQ(m->width, 100.0f);
  EXPECT_EQ(m->zoom_scale, 2.0f);
}

}  // namespace
}  // namespace kiz_core::core::classes
