// Building element lists into nodes, rebuilding them with reuse, and
// removing what a build no longer returns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/native_props.hpp>
#include <kiz_core/core/components/reconcile.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core::testing {
namespace {

using components::ComponentChildEntry;
using components::NativeProps;
using components::ViewRecord;
using element::Element;
using element::KeyedElement;
namespace child_tag = components::child_tag;
namespace sv = element::style_value;

class BuildTest : public ::testing::Test {
 protected:
  reactive::ReactiveRuntime runtime;
  reactive::ReactiveRuntime* previous = nullptr;
  ComponentTree tree;
  ViewRecord view;
  std::vector<ComponentChildEntry> entries;

  void SetUp() override {
    runtime.executor = std::make_shared<element::task::ComponentExecutor>();
    previous = reactive::ReactiveRuntime::swap_current(&runtime);
    tree.runtime = &runtime;
    ASSERT_TRUE(tree.apply(op::Create{1, 0}).has_value());
  }
  void TearDown() override {
    entries.clear();
    reactive::ReactiveRuntime::set_current(previous);
  }

  // build: builds `elements` as the children of node 1, against the
  // entries of the previous build.
  void build(std::vector<Element> elements) {
    entries = tree.build_node_children(1, std::move(entries), std::move(elements), 1, view);
  }

  std::vector<uint32_t> children(uint32_t id) const {
    std::vector<uint32_t> out;
    const auto slab = tree.lookup(id);
    if (!slab) return out;
    for (const uint32_t child : tree.node(*slab).children) out.push_back(tree.node(child).id);
    return out;
  }
  std::string text_of(uint32_t id) const {
    const auto slab = tree.lookup(id);
    return slab ? tree.node(*slab).text : std::string("<none>");
  }
  bool exists(uint32_t id) const { return tree.lookup(id).has_value(); }

  // apply_queued: applies the operations that other layers queued.
  void apply_queued() {
    std::vector<TreeOp> ops = std::exchange(tree.op_queue, {});
    for (TreeOp& op : ops) (void)tree.apply(std::move(op));
  }

  void clear_marks() {
    for (uint32_t slab = 0; slab < tree.slab_size(); ++slab) {
      if (tree.is_live(slab)) {
        tree.node(slab).dirty = 0;
        tree.node(slab).queued = false;
      }
    }
    tree.dirty_queue.clear();
    tree.layout_dirty = false;
  }
};

Element box(std::vector<Element> children = {}) {
  Element e;
  for (Element& child : children) e.children.push_back(std::move(child));
  return e;
}
Element keyed(std::string_view key, Element e) {
  e.key = base::SharedStr::copy(key);
  return e;
}
Element text_element(std::string_view text) {
  Element e;
  e.kind = element::kind::Text{};
  e.text = base::SharedStr::copy(text);
  return e;
}
Element keep(std::string_view key) {
  Element e;
  e.kind = element::kind::Keep{};
  e.key = base::SharedStr::copy(key);
  return e;
}

template <class... E>
std::vector<Element> list(E&&... elements) {
  std::vector<Element> out;
  (out.push_back(std::forward<E>(elements)), ...);
  return out;
}

std::vector<KeyedElement> items(std::vector<Element> elements) {
  return KeyedElement::from_elements(std::move(elements), std::nullopt);
}

// --- Building ---------------------------------------------------------------

TEST_F(BuildTest, elements_become_nodes_in_order_with_ids_growing_by_two) {
  build(list(box(), Element::text_node("hello"), text_element("plain"), box()));
  ASSERT_EQ(entries.size(), 4u);
  // The text node's text is a text run below it, which takes an id too.
  EXPECT_EQ(entries[0].node_id, 3u);
  EXPECT_EQ(entries[1].node_id, 5u);
  EXPECT_EQ(entries[1].text_node, 7u);
  EXPECT_EQ(entries[2].node_id, 9u);
  EXPECT_EQ(entries[3].node_id, 11u);
  EXPECT_EQ(children(1), (std::vector<uint32_t>{3, 5, 9, 11}));
  EXPECT_EQ(children(5), (std::vector<uint32_t>{7}));
  EXPECT_EQ(text_of(7), "hello");
  EXPECT_EQ(text_of(9), "plain");
  EXPECT_EQ(tree.node(*tree.lookup(5)).kind, TreeNodeKind::Text);
  EXPECT_EQ(tree.node(*tree.lookup(9)).kind, TreeNodeKind::TextRun);
  EXPECT_EQ(entries[2].tag(), child_tag::kTextNode);
  EXPECT_EQ(entries[0].tag(), child_tag::kNode);
  for (const uint32_t id : {3u, 5u, 7u, 9u, 11u}) EXPECT_EQ(tree.owner_map.at(id), 1u) << id;
}

TEST_F(BuildTest, text_next_to_children_becomes_the_first_child) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t children;
  };
  for (const Case& c : {Case{"non-empty", "title", 3}, Case{"empty", "", 2}}) {
    SCOPED_TRACE(c.name);
    entries.clear();
    Element parent = box(list(box(), box()));
    parent.text = base::SharedStr::copy(c.text);
    build(list(std::move(parent)));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].text.has_value());
    ASSERT_EQ(entries[0].children.size(), c.children);
    const uint32_t id = entries[0].node_id;
    EXPECT_EQ(children(id).size(), c.children);
    if (c.children == 3) {
      EXPECT_EQ(entries[0].children[0].tag(), child_tag::kTextNode);
      EXPECT_EQ(text_of(children(id)[0]), "title");
    }
  }
}

TEST_F(BuildTest, a_reactive_text_next_to_children_becomes_a_first_child_following_the_closure) {
  Element parent = box(list(box()));
  parent.text_source = element::make_shared_fn<base::SharedStr()>(
      [] { return base::SharedStr::from_static("now"); });
  build(list(std::move(parent)));
  ASSERT_EQ(entries[0].children.size(), 2u);
  const ComponentChildEntry& first = entries[0].children[0];
  EXPECT_EQ(first.tag(), child_tag::kNode);
  ASSERT_TRUE(first.text.has_value());
  EXPECT_EQ(*first.text, "now");
  EXPECT_EQ(text_of(first.text_node), "now");
}

TEST_F(BuildTest, a_text_element_never_keeps_its_key) {
  build(list(keyed("k", text_element("x"))));
  EXPECT_FALSE(entries[0].key.has_value());
  EXPECT_EQ(entries[0].node_type, element::builtin::kText);
}

// --- Rebuilding -------------------------------------------------------------

TEST_F(BuildTest, an_unchanged_rebuild_keeps_ids_and_touches_nothing) {
  auto make = [] {
    return list(box(list(Element::text_node("a"), box())), text_element("b"),
                keyed("k", box()));
  };
  build(make());
  const std::vector<uint32_t> before = children(1);
  const uint64_t nodes = tree.node_count();
  const uint32_t counter = tree.next_node_id;
  clear_marks();
  build(make());
  EXPECT_EQ(children(1), before);
  EXPECT_EQ(tree.node_count(), nodes);
  EXPECT_EQ(tree.next_node_id, counter);
  EXPECT_TRUE(tree.dirty_queue.empty());
  EXPECT_FALSE(tree.layout_dirty);
}

TEST_F(BuildTest, changed_texts_are_set_on_the_same_nodes) {
  build(list(text_element("one"), Element::text_node("two")));
  const uint32_t text = entries[0].node_id;
  const uint32_t run = entries[1].text_node;
  const uint32_t counter = tree.next_node_id;
  build(list(text_element("uno"), Element::text_node("dos")));
  EXPECT_EQ(entries[0].node_id, text);
  EXPECT_EQ(entries[1].text_node, run);
  EXPECT_EQ(text_of(text), "uno");
  EXPECT_EQ(text_of(run), "dos");
  EXPECT_EQ(tree.next_node_id, counter);
}

TEST_F(BuildTest, keyed_elements_follow_their_keys_and_unkeyed_ones_their_positions) {
  build(list(keyed("a", box()), keyed("b", box()), box(), box()));
  const uint32_t a = entries[0].node_id;
  const uint32_t b = entries[1].node_id;
  const uint32_t u1 = entries[2].node_id;
  const uint32_t u2 = entries[3].node_id;
  // Keyed matches do not move the unkeyed cursor.
  build(list(box(), keyed("b", box()), keyed("a", box()), box()));
  EXPECT_EQ(children(1), (std::vector<uint32_t>{u1, b, a, u2}));
  for (const uint32_t id : {a, b, u1, u2}) EXPECT_TRUE(exists(id));
}

TEST_F(BuildTest, a_key_with_another_node_type_gets_a_new_node_and_the_old_one_goes) {
  build(list(keyed("a", box())));
  const uint32_t old = entries[0].node_id;
  Element scroll = keyed("a", box());
  scroll.builtin = element::builtin::kScroll;
  build(list(std::move(scroll)));
  EXPECT_NE(entries[0].node_id, old);
  EXPECT_FALSE(exists(old));
  EXPECT_EQ(children(1), (std::vector<uint32_t>{entries[0].node_id}));
}

TEST_F(BuildTest, kept_rows_keep_their_entries_in_the_new_order) {
  build(list(keyed("a", box()), keyed("b", box()), keyed("c", box())));
  const uint32_t a = entries[0].node_id;
  const uint32_t b = entries[1].node_id;
  const uint32_t c = entries[2].node_id;
  build(list(keep("a"), keep("b"), keep("c")));
  EXPECT_EQ(children(1), (std::vector<uint32_t>{a, b, c}));
  build(list(keep("c"), keep("a")));
  EXPECT_EQ(children(1), (std::vector<uint32_t>{c, a}));
  EXPECT_FALSE(exists(b));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries[0].key, "c");
}

TEST_F(BuildTest, a_kept_row_without_its_entry_appends_nothing) {
  build(list(keyed("a", box())));
  const uint32_t a = entries[0].node_id;
  Element unkeyed;
  unkeyed.kind = element::kind::Keep{};
  build(list(keep("a"), keep("gone"), std::move(unkeyed)));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].node_id, a);
}

TEST_F(BuildTest, the_fast_path_returns_the_old_list_for_the_same_kept_rows) {
  build(list(keyed("a", box()), keyed("b", box())));
  const uint32_t counter = tree.next_node_id;
  components::Reconciled result = tree.reconcile_children(1, std::move(entries), items(list(keep("a"), keep("b"))), 1, view);
  ASSERT_EQ(result.entries.size(), 2u);
  EXPECT_EQ(*result.entries[1].key, "b");
  EXPECT_FALSE(result.placed);
  EXPECT_EQ(tree.next_node_id, counter);
  entries = std::move(result.entries);
}

TEST_F(BuildTest, a_view_places_its_children_once) {
  Element first;
  first.kind = element::kind::ChildrenSlot{};
  Element second;
  second.kind = element::kind::ChildrenSlot{};
  components::Reconciled result = tree.reconcile_children(
      1, {}, items(list(box(), std::move(first), std::move(second))), 1, view);
  ASSERT_EQ(result.entries.size(), 2u);
  EXPECT_TRUE(result.placed);
  EXPECT_EQ(result.position, 1u);
  EXPECT_EQ(result.entries[1].tag(), child_tag::kViewChildren);
  entries = std::move(result.entries);
}

TEST_F(BuildTest, placed_child_ids_are_placed_only_while_the_view_holds_them) {
  ASSERT_TRUE(tree.apply(op::Create{41, 0}).has_value());
  view.child_ids = {41};
  Element placed;
  placed.kind = element::kind::Placed{41};
  Element stranger;
  stranger.kind = element::kind::Placed{43};
  build(list(std::move(placed), std::move(stranger)));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tag(), child_tag::kPlacedNode);
  EXPECT_EQ(children(1), (std::vector<uint32_t>{41}));
  // Dropping it settles the node; it stays in the tree.
  view.child_ids.clear();
  Element again;
  again.kind = element::kind::Placed{41};
  build(list(std::move(again)));
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(exists(41));
}

// --- Fragments and removal --------------------------------------------------

TEST_F(BuildTest, fragments_reconcile_their_elements_under_the_same_parent) {
  Element fragment = box(list(box(), box()));
  fragment.kind = element::kind::Named{"part"};
  build(list(std::move(fragment), box()));
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(entries[0].tag(), child_tag::kFragment);
  const std::vector<uint32_t> ids = entries[0].node_ids(tree);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(children(1), (std::vector<uint32_t>{ids[0], ids[1], entries[1].node_id}));
  EXPECT_FALSE(tree.current_fragment.has_value());

  // Removing the fragment removes both nodes.
  build(list(box()));
  EXPECT_FALSE(exists(ids[0]));
  EXPECT_FALSE(exists(ids[1]));
  EXPECT_EQ(children(1).size(), 1u);
}

TEST_F(BuildTest, removal_takes_nodes_their_text_and_their_children_out_of_the_tree) {
  build(list(box(list(Element::text_node("deep"))), text_element("t")));
  const uint32_t outer = entries[0].node_id;
  const uint32_t inner = entries[0].children[0].node_id;
  const uint32_t run = entries[0].children[0].text_node;
  const uint32_t text = entries[1].node_id;
  build({});
  EXPECT_TRUE(entries.empty());
  for (const uint32_t id : {outer, inner, run, text}) EXPECT_FALSE(exists(id)) << id;
  EXPECT_TRUE(children(1).empty());
}

TEST_F(BuildTest, node_ids_concatenate_fragments_and_skip_content_references) {
  ComponentChildEntry fragment = ComponentChildEntry::new_(0, components::child_kind::Fragment{"f"});
  fragment.children.push_back(ComponentChildEntry::new_(8, components::child_kind::Node{}));
  fragment.children.push_back(ComponentChildEntry::new_(0, components::child_kind::ContentRef{"c"}));
  fragment.children.push_back(ComponentChildEntry::new_(12, components::child_kind::Node{}));
  EXPECT_EQ(fragment.node_ids(tree), (std::vector<uint32_t>{8, 12}));
  // An instance the instance table does not hold places nothing.
  EXPECT_TRUE(ComponentChildEntry::new_instance(77).node_ids(tree).empty());
}

// --- Handlers ---------------------------------------------------------------

TEST_F(BuildTest, handlers_subscribe_the_node_and_a_rebuild_with_the_same_kinds_keeps_them) {
  auto pressable = [] {
    return box().on_press([](const element::payload::PressEvent&) {});
  };
  build(list(pressable()));
  apply_queued();
  const uint32_t id = entries[0].node_id;
  EXPECT_TRUE(entries[0].event_mask.has(0));
  EXPECT_TRUE(tree.node(*tree.lookup(id)).listeners.has(EventKind::Press));
  clear_marks();
  build(list(pressable()));
  EXPECT_TRUE(tree.op_queue.empty());
  apply_queued();
  EXPECT_TRUE(tree.dirty_queue.empty());
  build(list(box()));
  apply_queued();
  EXPECT_FALSE(tree.node(*tree.lookup(id)).listeners.has(EventKind::Press));
}

// --- Native properties ------------------------------------------------------

TEST(NativePropsTest, diff_sends_what_changed_and_resets_what_went) {
  struct Case {
    const char* name;
    NativeProps next;
    NativeProps old;
    std::vector<StyleValue> expected;
  };
  NativeProps p24;
  p24.prop24 = 50.0f;
  NativeProps p21_zero;
  p21_zero.prop21 = 0;
  NativeProps p21_one;
  p21_one.prop21 = 1;
  NativeProps p35;
  p35.prop35 = std::array<float, 6>{1, 2, 3, 4, 5, 6};
  NativeProps p35_fifth = p35;
  (*p35_fifth.prop35)[4] = 9;
  NativeProps nan;
  nan.prop29 = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"defaults", {}, {}, {}},
      {"set 24", p24, {}, {StyleValue{24, sv::Number{50.0f}}}},
      {"reset 24", {}, p24, {StyleValue{24, sv::Number{50.0f}}}},
      {"21 set to 0", p21_zero, {}, {StyleValue{21, sv::Word{1}}}},
      {"21 reset from 1", {}, p21_one, {StyleValue{21, sv::Word{0}}}},
      {"fifth of 35", p35_fifth, p35, {StyleValue{35, sv::Numbers{{1, 2, 3, 4, 9, 6}}}}},
      {"same 35", p35, p35, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StyleValue> out;
    NativeProps::diff(c.next, c.old, out);
    EXPECT_EQ(out, c.expected);
  }
  // A NaN never equals anything: it is sent again every time.
  std::vector<StyleValue> out;
  NativeProps::diff(nan, nan, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, 29);
}

TEST(AttrsTest, apply_style_value_stores_settable_values_and_refuses_the_rest) {
  element::ElementAttrs attrs;
  EXPECT_FALSE(element::ElementAttrs::apply_style_value(attrs, StyleValue{25, sv::Plain{}}));
  EXPECT_FALSE(element::ElementAttrs::apply_style_value(attrs, StyleValue{40, sv::Plain{}}));
  EXPECT_TRUE(attrs.style_values.empty());

  const auto named = [](const char* name, int value) {
    return StyleValue{3, sv::Named{base::SharedStr::copy(name), nlohmann::json(value)}};
  };
  EXPECT_TRUE(element::ElementAttrs::apply_style_value(attrs, named("a", 1)));
  EXPECT_TRUE(element::ElementAttrs::apply_style_value(attrs, named("b", 2)));
  EXPECT_TRUE(element::ElementAttrs::apply_style_value(attrs, named("a", 3)));
  ASSERT_EQ(attrs.style_values.size(), 2u);
  EXPECT_EQ(attrs.style_values[0], named("a", 3));

  EXPECT_TRUE(element::ElementAttrs::apply_style_value(attrs, StyleValue{68, sv::Byte{1}}));
  EXPECT_EQ(attrs.disabled[0], 1);
  EXPECT_EQ(attrs.style_values.size(), 2u);

  // A kind with a reset value goes into the list, one per slot.
  EXPECT_TRUE(element::ElementAttrs::apply_style_value(attrs, StyleValue{125, sv::Tagged{23, 0}}));
  EXPECT_TRUE(element::ElementAttrs::apply_style_value(attrs, StyleValue{125, sv::Tagged{23, 1}}));
  EXPECT_EQ(attrs.style_values.size(), 3u);
}

TEST(AttrsTest, initial_values_follow_their_kinds) {
  struct Case {
    StyleValue value;
    std::optional<StyleValue> expected;
  };
  const std::vector<Case> cases = {
      {StyleValue{19, sv::Byte{1}}, StyleValue{19, sv::Byte{0}}},
      {StyleValue{52, sv::Byte{0}}, StyleValue{52, sv::Byte{1}}},
      {StyleValue{24, sv::Number{3.0f}}, StyleValue{24, sv::Number{50.0f}}},
      {StyleValue{26, sv::Word{7}}, StyleValue{26, sv::Word{1}}},
      {StyleValue{35, sv::Plain{}}, StyleValue{35, sv::Numbers{std::vector<float>(6, 0.0f)}}},
      {StyleValue{25, sv::Plain{}}, std::nullopt},
      {StyleValue{125, sv::Tagged{99, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value.kind));
    EXPECT_EQ(StyleValue::initial(c.value), c.expected);
  }
}

// --- Classes and style ------------------------------------------------------

Element styled(std::shared_ptr<std::vector<element::StyleRule>> rules) {
  Element e;
  e.style.rules = std::move(rules);
  return e;
}

std::shared_ptr<std::vector<element::StyleRule>> rules_with_hover() {
  auto rules = std::make_shared<std::vector<element::StyleRule>>();
  const uint8_t opacity = style::StyleProperty::Opacity;
  rules->push_back(element::StyleRule{0, 0, 0, 0, element::decl::Set{opacity, style::StyleValue(style::value::Number{0.5f})}});
  rules->push_back(element::StyleRule{element::state::kHover, 0, 0, 0,
                                      element::decl::Set{opacity, style::StyleValue(style::value::Number{1.0f})}});
  return rules;
}

TEST_F(BuildTest, styles_restyle_only_when_they_change_and_follow_the_hover_state) {
  auto rules = rules_with_hover();
  build(list(styled(rules)));
  const uint32_t id = entries[0].node_id;
  const auto declarations = [&] { return tree.node(*tree.lookup(id)).declarations.size(); };
  EXPECT_EQ(declarations(), 1u);
  ASSERT_NE(entries[0].style_records.first, nullptr);
  const components::StyleRecord first = entries[0].style_records.first;

  // The same rule list: the same record, no restyle.
  tree.node(*tree.lookup(id)).declarations.clear();
  build(list(styled(rules)));
  EXPECT_EQ(entries[0].style_records.first, first);
  EXPECT_EQ(declarations(), 0u);

  // Hovered: the hover rule applies too; unhovered again: it goes.
  tree.set_interaction_states(id, 2);
  EXPECT_EQ(declarations(), 2u);
  tree.set_interaction_states(id, 0);
  EXPECT_EQ(declarations(), 1u);

  // A style that becomes empty restyles the node with nothing.
  build(list(box()));
  EXPECT_EQ(entries[0].style_records.first, nullptr);
  EXPECT_EQ(declarations(), 0u);
}

TEST_F(BuildTest, a_node_outside_the_tree_is_not_restyled_but_gets_its_records) {
  components::StyleRecords records =
      tree.style_step(999, styled(rules_with_hover()).style, element::ElementStyle{}, {}, nullptr);
  EXPECT_NE(records.first, nullptr);
  EXPECT_FALSE(tree.applied_styles.contains(999));
}

TEST_F(BuildTest, nodes_with_equal_styles_share_one_record_and_a_rebuild_restyles_nothing) {
  const auto colour_rules = [] {
    auto rules = std::make_shared<std::vector<element::StyleRule>>();
    const element::Hsla colour{120.0f, 0.5f, 0.5f, 1.0f};
    rules->push_back(element::StyleRule{
        0, 0, 0, 0,
        element::decl::Colors{style::StyleProperty::BackgroundColor, element::ColorPair{colour, colour}}});
    return rules;
  };
  build(list(styled(colour_rules()), styled(colour_rules())));
  ASSERT_EQ(entries.size(), 2u);
  const components::StyleRecord first = entries[0].style_records.first;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(entries[1].style_records.first, first);
  EXPECT_EQ(tree.view_state().style_cache.resolved(), 1u);

  // Rebuilt from new, equal rule lists: the same record, no restyle.
  const uint32_t id = entries[1].node_id;
  tree.node(*tree.lookup(id)).declarations.clear();
  build(list(styled(colour_rules()), styled(colour_rules())));
  EXPECT_EQ(entries[1].style_records.first, first);
  EXPECT_EQ(tree.node(*tree.lookup(id)).declarations.size(), 0u);
  EXPECT_EQ(tree.view_state().style_cache.resolved(), 1u);
}

TEST_F(BuildTest, the_class_cache_follows_the_class_string) {
  const auto with_class = [](const char* text) {
    Element e;
    e.attrs.class_text = base::SharedStr::copy(text);
    return e;
  };
  build(list(with_class("p-2 flex")));
  const uint32_t id = entries[0].node_id;
  ASSERT_TRUE(tree.class_cache.contains(id));
  EXPECT_EQ(tree.class_cache.at(id).class_string, "p-2 flex");
  build(list(with_class("m-1")));
  EXPECT_EQ(tree.class_cache.at(id).class_string, "m-1");
  build(list(with_class("   ")));
  EXPECT_FALSE(tree.class_cache.contains(id));
}

}  // namespace
}  // namespace kiz_core::core::testing
