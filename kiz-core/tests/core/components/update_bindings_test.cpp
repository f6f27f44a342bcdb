// Reactive bindings of built nodes and the view update flush: first values
// in the build, later values queued and applied by the update pass.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <kiz_core/core/components/bindings.hpp>
#include <kiz_core/core/components/updates.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using components::ComponentChildEntry;
using components::SavedNodeBase;
using element::Element;
using element::ElementAttrs;
using element::ElementStyle;
using element::make_shared_fn;
using element::reactive::Signal;
using kiz_core::reactive::NodeKind;
using kiz_core::reactive::ReactiveRuntime;
using style::StyleProperty;

constexpr uint32_t kView = ComponentTree::kRootId;

// opacity_binding: a style binding that sets the opacity `value()` gives.
element::StyleBinding opacity_binding(std::function<float()> value) {
  return std::make_shared<std::move_only_function<void(ElementStyle&)>>(
      [value = std::move(value)](ElementStyle& style) {
        style::StyleParseResult parsed = style::parse_property_value(
            StyleProperty::Opacity, style::StyleInput::number(value()));
        if (parsed) style.push_rule(element::decl::Set{StyleProperty::Opacity, std::move(*parsed)});
      });
}

// UpdateBindings: a tree with its own runtime, a root node carrying view 1
// and a scope that owns what the view's build makes.
class UpdateBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ReactiveRuntime::swap_current(&rt_);
    tree.runtime = &rt_;
    testing::create(tree, kView, 0);
    tree.view_state().views[kView];
    scope_ = rt_.create_scope();
    rt_.owner = scope_;
  }
  void TearDown() override {
    rt_.owner = kiz_core::reactive::kNoneIndex;
    ReactiveRuntime::set_current(previous_);
  }

  // build: builds `element` into a node under the root, for view 1.
  ComponentChildEntry build(Element element) {
    components::ViewRecord& view = tree.view_state().views[kView];
    ComponentChildEntry entry = tree.build_node(std::nullopt, std::move(element),
                                                components::child_kind::Node{}, kView, view);
    testing::insert(tree, kView, entry.node_id);
    return entry;
  }
  const SavedNodeBase* saved(uint32_t node) {
    components::ViewRecord* view = tree.find_view(kView);
    if (view == nullptr) return nullptr;
    auto found = view->saved_bases.find(node);
    return found == view->saved_bases.end() ? nullptr : &found->second;
  }
  std::string text_of(uint32_t node) { return testing::node_of(tree, node).text; }
  float opacity_of(uint32_t node) {
    const TreeNode& n = testing::node_of(tree, node);
    return n.style ? n.style->opacity : 1.0f;
  }

  ReactiveRuntime rt_;  // outlives the tree
  ComponentTree tree;
  uint32_t scope_ = 0;

 private:
  ReactiveRuntime* previous_ = nullptr;
};

TEST_F(UpdateBindings, bound_text_starts_with_its_value_and_follows_the_signal_through_the_pass) {
  const Signal<int> count = Signal<int>::new_(1);
  Element label = Element::text_node("");
  label.text_source = make_shared_fn<base::SharedStr()>(
      [count] { return base::SharedStr::from_string(fmt::format("{} posts", count.get())); });

  const ComponentChildEntry entry = build(std::move(label));
  ASSERT_TRUE(entry.text.has_value());
  EXPECT_EQ(*entry.text, "1 posts");
  ASSERT_NE(entry.text_node, 0u);
  EXPECT_EQ(text_of(entry.text_node), "1 posts");
  ASSERT_NE(saved(entry.node_id), nullptr);
  EXPECT_EQ(saved(entry.node_id)->text.text_node, entry.text_node);

  // A write queues one text update; the node is not touched (nor rebuilt).
  count.set(2);
  ASSERT_EQ(tree.view_updates->size(), 1u);
  EXPECT_EQ(text_of(entry.text_node), "1 posts");

  tree.update_components();
  EXPECT_TRUE(tree.view_updates->empty());
  EXPECT_EQ(text_of(entry.text_node), "2 posts");
  EXPECT_EQ(*saved(entry.node_id)->text.text, "2 posts");
}

TEST_F(UpdateBindings, an_equal_text_in_a_new_allocation_sends_nothing) {
  const Signal<int> count = Signal<int>::new_(1);
  Element label = Element::text_node("");
  label.text_source = make_shared_fn<base::SharedStr()>(
      [count] { return base::SharedStr::from_string(count.get() > 0 ? "some" : "none"); });
  const ComponentChildEntry entry = build(std::move(label));
  const char* before = saved(entry.node_id)->text.text->data();

  count.set(2);
  ASSERT_EQ(tree.view_updates->size(), 1u);
  testing::clear_marks(tree);
  EXPECT_TRUE(tree.flush_view_updates());
  // The saved text keeps its allocation and the text node is not dirtied.
  EXPECT_EQ(saved(entry.node_id)->text.text->data(), before);
  EXPECT_EQ(testing::node_of(tree, entry.text_node).dirty, 0u);
  EXPECT_FALSE(tree.flush_view_updates());
}

TEST_F(UpdateBindings, bound_style_starts_resolved_and_restyles_the_node_through_the_pass) {
  const Signal<float> level = Signal<float>::new_(0.5f);
  Element box;
  box.style.bindings.push_back(opacity_binding([level] { return level.get(); }));

  const ComponentChildEntry entry = build(std::move(box));
  EXPECT_TRUE(entry.style.bindings.empty());
  EXPECT_FLOAT_EQ(opacity_of(entry.node_id), 0.5f);

  level.set(0.25f);
  ASSERT_EQ(tree.view_updates->size(), 1u);
  EXPECT_FLOAT_EQ(opacity_of(entry.node_id), 0.5f);

  tree.update_components();
  EXPECT_FLOAT_EQ(opacity_of(entry.node_id), 0.25f);
  // The saved base holds the resolved style: static rules, no bindings.
  ASSERT_NE(saved(entry.node_id), nullptr);
  EXPECT_TRUE(saved(entry.node_id)->style.bindings.empty());
  ASSERT_NE(saved(entry.node_id)->style.rules, nullptr);
  EXPECT_EQ(saved(entry.node_id)->style.rules->size(), 1u);
}

TEST_F(UpdateBindings, bound_attributes_are_applied_over_the_saved_base_by_the_pass) {
  const Signal<int> unread = Signal<int>::new_(0);
  Element row;
  row.attrs.accessibility_label = base::SharedStr("row");
  row.bindings.push_back(make_shared_fn<void(ElementAttrs&)>([unread](ElementAttrs& attrs) {
    attrs.accessibility_label = base::SharedStr::from_string(fmt::format("{} unread", unread.get()));
  }));
  const ComponentChildEntry entry = build(std::move(row));
  EXPECT_EQ(tree.labels.at(entry.node_id), "0 unread");

  unread.set(4);
  EXPECT_EQ(tree.labels.at(entry.node_id), "0 unread");
  tree.update_components();
  EXPECT_EQ(tree.labels.at(entry.node_id), "4 unread");
  EXPECT_EQ(*saved(entry.node_id)->attrs.accessibility_label, "4 unread");
  // Every run starts again from the static base, not from the last value.
  unread.set(5);
  tree.update_components();
  EXPECT_EQ(tree.labels.at(entry.node_id), "5 unread");
}

TEST_F(UpdateBindings, bindings_are_disposed_with_their_owner) {
  // The signal outlives the scope that owns the bindings.
  rt_.owner = kiz_core::reactive::kNoneIndex;
  const Signal<int> count = Signal<int>::new_(1);
  rt_.owner = scope_;
  Element label = Element::text_node("");
  label.text_source = make_shared_fn<base::SharedStr()>(
      [count] { return base::SharedStr::from_string(fmt::format("{}", count.get())); });
  label.style.bindings.push_back(opacity_binding([count] { return count.get() > 1 ? 0.5f : 1.0f; }));
  const ComponentChildEntry entry = build(std::move(label));

  rt_.owner = kiz_core::reactive::kNoneIndex;
  rt_.dispose_node(scope_);
  count.set(2);
  EXPECT_TRUE(tree.view_updates->empty());
  tree.update_components();
  EXPECT_EQ(text_of(entry.text_node), "1");
}

TEST_F(UpdateBindings, updates_for_missing_views_or_saved_bases_are_dropped) {
  struct Case {
    const char* name;
    uint32_t view;
    uint32_t node;
  };
  const Case cases[] = {{"no such view", 77, 5}, {"no saved base", kView, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.view_updates->push(components::view_update::Text{c.view, c.node, "x"});
    tree.view_updates->push(components::view_update::Style{c.view, c.node, ElementStyle{}});
    tree.view_updates->push(components::view_update::Attrs{
        c.view, c.node, std::make_unique<ElementAttrs>()});
    testing::clear_marks(tree);
    EXPECT_TRUE(tree.flush_view_updates());
    EXPECT_TRUE(tree.view_updates->empty());
    EXPECT_TRUE(tree.dirty_queue.empty());
  }
}

TEST_F(UpdateBindings, a_node_whose_saved_base_holds_no_text_drops_a_text_update) {
  components::ViewRecord& view = tree.view_state().views[kView];
  tree.save_node_base(view, 41, ElementAttrs{}, ElementStyle{}, {}, components::TextResult{});
  tree.view_updates->push(components::view_update::Text{kView, 41, "late"});
  EXPECT_TRUE(tree.flush_view_updates());
  EXPECT_FALSE(saved(41)->text.text.has_value());
}

TEST_F(UpdateBindings, saving_a_base_twice_keeps_the_second) {
  components::ViewRecord& view = tree.view_state().views[kView];
  tree.save_node_base(view, 9, ElementAttrs{}, ElementStyle{}, {},
                      components::TextResult{base::SharedStr("one"), 11});
  tree.save_node_base(view, 9, ElementAttrs{}, ElementStyle{}, {},
                      components::TextResult{base::SharedStr("two"), 13});
  ASSERT_NE(saved(9), nullptr);
  EXPECT_EQ(*saved(9)->text.text, "two");
  EXPECT_EQ(saved(9)->text.text_node, 13u);
}

TEST(ReactiveParts, take_moves_the_reactive_parts_and_leaves_a_static_style) {
  Element plain = Element::text_node("x");
  EXPECT_FALSE(components::take_reactive_parts(plain).has_value());

  Element styled;
  styled.style.push_rule(element::decl::Set{StyleProperty::Opacity,
                                            *style::parse_property_value(
                                                StyleProperty::Opacity, style::StyleInput::number(1))});
  styled.style.bindings.push_back(opacity_binding([] { return 0.5f; }));
  const auto rules = styled.style.rules;
  std::optional<components::NodeReactiveParts> parts = components::take_reactive_parts(styled);
  ASSERT_TRUE(parts.has_value());
  // A style binding only: no text closure, no prop bindings.
  EXPECT_EQ(parts->text, nullptr);
  EXPECT_TRUE(parts->bindings.empty());
  ASSERT_TRUE(parts->style.has_value());
  EXPECT_EQ(parts->style->bindings.size(), 1u);
  // The element keeps the same shared rules without bindings.
  EXPECT_TRUE(styled.style.bindings.empty());
  EXPECT_EQ(styled.style.rules, rules);
}

TEST(ReactiveParts, resolving_once_needs_the_engine_runtime) {
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(nullptr);
  Element label = Element::text_node("");
  label.text_source = make_shared_fn<base::SharedStr()>([] { return base::SharedStr("x"); });
  try {
    components::resolve_reactive_parts_once(label);
    ADD_FAILURE() << "no panic";
  } catch (const base::Panic& panic) {
    EXPECT_NE(std::string(panic.what()).find(kiz_core::reactive::kNoRuntime), std::string::npos);
  }
  ReactiveRuntime::set_current(previous);
}

TEST(ReactiveParts, resolving_once_evaluates_in_place_untracked) {
  ReactiveRuntime rt;
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(&rt);
  const Signal<int> count = Signal<int>::new_(3);
  Element e = Element::text_node("");
  e.text_source = make_shared_fn<base::SharedStr()>(
      [count] { return base::SharedStr::from_string(fmt::format("{}", count.get())); });
  e.bindings.push_back(make_shared_fn<void(ElementAttrs&)>(
      [](ElementAttrs& attrs) { attrs.class_text = base::SharedStr("bound"); }));
  e.style.bindings.push_back(opacity_binding([] { return 0.5f; }));
  components::resolve_reactive_parts_once(e);
  ASSERT_TRUE(e.text.has_value());
  EXPECT_EQ(*e.text, "3");
  EXPECT_EQ(e.text_source, nullptr);
  EXPECT_TRUE(e.bindings.empty());
  ASSERT_TRUE(e.attrs.class_text.has_value());
  EXPECT_EQ(*e.attrs.class_text, "bound");
  EXPECT_TRUE(e.style.bindings.empty());
  ASSERT_NE(e.style.rules, nullptr);
  EXPECT_EQ(e.style.rules->size(), 1u);
  ReactiveRuntime::set_current(previous);
}

}  // namespace
}  // namespace kiz_core::core
