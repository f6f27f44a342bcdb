// View updates of native property records, of a view's own attributes and
// of a view's root node, which is styled in the view's inherited rules.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/updates.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using components::NativeProps;
using element::ElementAttrs;
using element::ElementStyle;
using kiz_core::reactive::ReactiveRuntime;
namespace vu = components::view_update;
namespace sv = element::style_value;

constexpr uint32_t kView = ComponentTree::kRootId;
constexpr uint32_t kChild = 3;
constexpr uint32_t kScroll = 5;

ElementStyle opacity_style(float value) {
  ElementStyle style;
  style::StyleParseResult parsed = style::parse_property_value(style::StyleProperty::Opacity,
                                                               style::StyleInput::number(value));
  if (parsed) style.push_rule(element::decl::Set{style::StyleProperty::Opacity, std::move(*parsed)});
  return style;
}

class UpdateKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ReactiveRuntime::swap_current(&rt_);
    tree.runtime = &rt_;
    testing::create(tree, kView, 0);
    testing::create(tree, kChild, 0);
    testing::create(tree, kScroll, 4);
    testing::insert(tree, kView, kChild);
    testing::insert(tree, kView, kScroll);
    tree.view_state().views[kView];
  }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  components::ViewRecord& view() { return tree.view_state().views.at(kView); }
  float opacity_of(uint32_t node) {
    const TreeNode& n = testing::node_of(tree, node);
    return n.style ? n.style->opacity : 1.0f;
  }
  const std::vector<StyleValue>& scroll_values() {
    return testing::node_of(tree, kScroll).scroll->values;
  }

  ReactiveRuntime rt_;  // outlives the tree
  ComponentTree tree;

 private:
  ReactiveRuntime* previous_ = nullptr;
};

TEST_F(UpdateKinds, a_native_update_replaces_the_record_and_sends_only_what_changed) {
  ASSERT_NE(testing::node_of(tree, kScroll).scroll, nullptr);
  tree.native_props[kScroll] = NativeProps{};
  NativeProps next;
  next.prop21 = 0;
  tree.view_updates->push(vu::Native{kScroll, next});
  tree.update_components();
  EXPECT_EQ(tree.native_props.at(kScroll), next);
  EXPECT_EQ(scroll_values(), (std::vector<StyleValue>{StyleValue{21, sv::Word{1}}}));

  // The same record again sends nothing; a reset sends the reset value.
  tree.view_updates->push(vu::Native{kScroll, next});
  tree.update_components();
  EXPECT_EQ(scroll_values(), (std::vector<StyleValue>{StyleValue{21, sv::Word{1}}}));
  tree.view_updates->push(vu::Native{kScroll, NativeProps{}});
  tree.update_components();
  EXPECT_EQ(tree.native_props.at(kScroll), NativeProps{});
  EXPECT_EQ(scroll_values(), (std::vector<StyleValue>{StyleValue{21, sv::Word{0}}}));
}

TEST_F(UpdateKinds, a_native_update_for_a_node_without_a_record_is_dropped) {
  NativeProps next;
  next.prop21 = 0;
  tree.view_updates->push(vu::Native{kScroll, next});
  tree.update_components();
  EXPECT_FALSE(tree.native_props.contains(kScroll));
  EXPECT_TRUE(scroll_values().empty());
}

TEST_F(UpdateKinds, a_views_new_attributes_are_kept_and_a_change_queues_its_refresh) {
  ElementAttrs card;
  card.class_text = base::SharedStr::copy("card");
  struct Case {
    const char* name;
    uint32_t view;
    ElementAttrs attrs;
    bool queued;
  };
  const std::vector<Case> cases = {
      {"first attributes", kView, card, true},
      {"equal attributes", kView, card, false},
      {"changed attributes", kView, ElementAttrs{}, true},
      {"no such view", 99, card, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.refresh_queue.clear();
    view().refresh_queued = 0;
    tree.view_updates->push(vu::ViewAttrs{c.view, std::make_unique<ElementAttrs>(c.attrs)});
    EXPECT_TRUE(tree.flush_view_updates());
    EXPECT_EQ(!tree.refresh_queue.empty(), c.queued);
    if (c.view == kView) {
      ASSERT_TRUE(view().attrs.has_value());
      EXPECT_EQ(*view().attrs, c.attrs);
    }
  }
  EXPECT_FALSE(tree.has_view(99));
}

TEST_F(UpdateKinds, a_style_update_styles_only_the_views_root_node_in_the_views_rules) {
  view().rules = components::style_rules_for(opacity_style(0.5f));
  struct Case {
    const char* name;
    uint32_t node;
    bool in_view_rules;
    float opacity;
  };
  const std::vector<Case> cases = {
      {"the root node", kView, true, 0.5f},
      {"another node", kChild, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.save_node_base(view(), c.node, ElementAttrs{}, ElementStyle{}, {}, {});
    tree.view_updates->push(vu::Style{kView, c.node, ElementStyle{}});
    tree.update_components();
    const components::SavedNodeBase& base = view().saved_bases.at(c.node);
    EXPECT_EQ(base.style_records.second == view().rules, c.in_view_rules);
    EXPECT_EQ(base.style_records.second != nullptr, c.in_view_rules);
    EXPECT_FLOAT_EQ(opacity_of(c.node), c.opacity);
  }
}

}  // namespace
}  // namespace kiz_core::core
