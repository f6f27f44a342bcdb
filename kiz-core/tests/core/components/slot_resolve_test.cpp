// The slot machinery: choosing a slot's target, moving the slot's
// attributes, kinds and handler records when it changes, slot nodes built
// from elements, the node-operation filter on foreign targets, and the
// named nodes that views hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/release.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace slots = components::slots;
namespace joins = components::joins;
using components::EventMask;
using components::SlotRecord;
using element::Element;
using element::ElementAttrs;
using element::StyleValue;

constexpr uint8_t kPress = 0;
constexpr uint8_t kScroll = 33;
constexpr uint8_t kListCode = 4;
constexpr uint8_t kTextProp = 44;  // a text property that attributes hold

ElementAttrs labelled(const char* label) {
  ElementAttrs attrs;
  attrs.accessibility_label = base::SharedStr::copy(label);
  return attrs;
}

class SlotResolveTest : public EventTreeTest {
 protected:
  void SetUp() override {
    EventTreeTest::SetUp();
    create(1);
    mount(1);
  }

  ComponentTree::SlotState& state() { return tree.slot_state(); }
  SlotRecord& record(uint32_t slot) { return state().slots.at(slot); }

  // slot: a slot record for `slot` of view 1 that shows on its own node,
  // as a build leaves it.
  void slot(uint32_t slot, ElementAttrs attrs, EventMask kinds = {}) {
    SlotRecord r;
    r.slot_attrs = std::move(attrs);
    r.slot_events = kinds;
    r.owner_view = 1;
    r.target = slot;
    tree.apply_attributes(slot, r.slot_attrs, ElementAttrs{});
    for (uint8_t kind = 0; kind < kEventKindCount; ++kind) {
      if (kinds.has(kind)) {
        ASSERT_TRUE(tree.apply(op::Listen{slot, kind, true}).has_value());
      }
    }
    state().slots.insert_or_assign(slot, std::move(r));
  }

  // apply_queued: applies the subscriptions that handler installs queued.
  void apply_queued() {
    std::vector<TreeOp> ops = std::exchange(tree.op_queue, {});
    for (TreeOp& op : ops) ASSERT_TRUE(tree.apply(std::move(op)).has_value());
  }

  std::string label(uint32_t id) {
    auto it = tree.labels.find(id);
    return it == tree.labels.end() ? "<unset>" : std::string(it->second.view());
  }
  std::string second(uint32_t id) {
    auto it = tree.second_labels.find(id);
    return it == tree.second_labels.end() ? "<unset>" : std::string(it->second.view());
  }
  bool listening(uint32_t id, uint8_t kind) { return node_of(id).listeners.has(static_cast<EventKind>(kind)); }
  bool press(uint32_t id) {
    return tree.dispatch_node_event(id, EventKind::Press, element::payload::Other<0>{});
  }
};

// --- Choosing the target -----------------------------------------------------------

TEST_F(SlotResolveTest, releasing_a_node_drops_its_records_and_its_slot_parent_chooses_again) {
  create(3, 1);
  create(5, 3);
  create(7, 3);
  slot(3, labelled("slot"));
  slots::resolve_target(tree, 3);
  ASSERT_EQ(record(3).target, 3u);  // two children: on its own node
  for (const uint32_t id : {5u, 7u}) {
    tree.event_state().node_readers.insert_or_assign(id, 0);
    tree.event_state().node_set.insert(id);
    tree.applied_styles.insert_or_assign(id, std::make_shared<const int>(1));
  }

  components::release_node(tree, 7);
  EXPECT_FALSE(exists(7));
  EXPECT_FALSE(tree.event_state().node_readers.contains(7));
  EXPECT_FALSE(tree.event_state().node_set.contains(7));
  EXPECT_FALSE(tree.applied_styles.contains(7));
  // The other child keeps its records, and the slot shows on it now.
  EXPECT_TRUE(tree.event_state().node_readers.contains(5));
  EXPECT_TRUE(tree.event_state().node_set.contains(5));
  EXPECT_TRUE(tree.applied_styles.contains(5));
  EXPECT_EQ(record(3).target, 5u);
  EXPECT_EQ(label(5), "slot");
  EXPECT_TRUE(tree.event_state().pending_releases.empty());

  // Releasing the target moves the slot back onto its own node.
  components::release_node(tree, 5);
  EXPECT_FALSE(exists(5));
  EXPECT_FALSE(tree.applied_styles.contains(5));
  EXPECT_EQ(record(3).target, 3u);
}

TEST_F(SlotResolveTest, a_slot_shows_on_its_only_child_that_can_carry_it) {
  struct Case {
    const char* name;
    uint8_t slot_code;
    std::vector<uint32_t> children;
    bool text_child;
    bool slot_removed;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no children", 0, {}, false, false, 3},
      {"one child", 0, {5}, false, false, 5},
      {"two children", 0, {5, 7}, false, false, 3},
      {"a raw text child", 0, {}, true, false, 3},
      {"a list slot", kListCode, {5}, false, false, 3},
      {"a removed slot node", 0, {5}, false, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.apply(op::Create{3, c.slot_code}).has_value());
    for (const uint32_t child : c.children) create(child, 3);
    if (c.text_child) {
      ASSERT_TRUE(tree.apply(op::CreateText{"text", 9}).has_value());
      ASSERT_TRUE(tree.apply(op::Insert{false, 0, 3, 9}).has_value());
    }
    if (c.slot_removed) {
      ASSERT_TRUE(tree.apply(op::Remove{3}).has_value());
    }
    EXPECT_EQ(slots::choose_target(tree, 3), c.expected);
    if (!c.slot_removed) {
      ASSERT_TRUE(tree.apply(op::Remove{3}).has_value());
    }
    for (const uint32_t child : c.children) EXPECT_FALSE(exists(child));
  }
}

TEST_F(SlotResolveTest, the_slot_follows_its_child_and_comes_back_without_one) {
  auto log = std::make_shared<std::vector<std::string>>();
  create(3, 1);
  create(5, 3);
  create(7);
  slot(3, labelled("slot"), mask_of({kPress}));
  install(1, 3, element_with({kPress}, log, "slot"));
  listens();

  // Onto the only child.
  slots::resolve_target(tree, 3);
  EXPECT_EQ(record(3).target, 5u);
  EXPECT_EQ(state().targets, (std::unordered_map<uint32_t, uint32_t>{{5, 3}}));
  EXPECT_EQ(label(5), "slot");
  EXPECT_EQ(label(3), "");
  EXPECT_TRUE(listening(5, kPress));
  EXPECT_FALSE(listening(3, kPress));
  EXPECT_EQ(handler_nodes(*tree.find_view(1)), (std::vector<uint32_t>{5}));

  // An unchanged choice applies and sends nothing.
  tree.apply_attributes(5, labelled("changed by hand"), labelled("slot"));
  ASSERT_TRUE(tree.apply(op::Listen{5, kPress, false}).has_value());
  slots::resolve_target(tree, 3);
  EXPECT_EQ(label(5), "changed by hand");
  EXPECT_FALSE(listening(5, kPress));
  tree.apply_attributes(5, labelled("slot"), labelled("changed by hand"));
  ASSERT_TRUE(tree.apply(op::Listen{5, kPress, true}).has_value());

  // Onto another child: the first keeps only its own attributes and kinds.
  ASSERT_TRUE(tree.apply(op::RemoveChild{3, 5}).has_value());
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 3, 7}).has_value());
  slots::resolve_target(tree, 3);
  EXPECT_EQ(record(3).target, 7u);
  EXPECT_EQ(state().targets, (std::unordered_map<uint32_t, uint32_t>{{7, 3}}));
  EXPECT_EQ(label(5), "");
  EXPECT_FALSE(listening(5, kPress));
  EXPECT_EQ(label(7), "slot");
  EXPECT_TRUE(listening(7, kPress));
  EXPECT_EQ(handler_nodes(*tree.find_view(1)), (std::vector<uint32_t>{7}));
  EXPECT_TRUE(press(7));
  EXPECT_EQ(*log, (std::vector<std::string>{"slot"}));

  // Two children: back on its own node.
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 3, 5}).has_value());
  slots::resolve_target(tree, 3);
  EXPECT_EQ(record(3).target, 3u);
  EXPECT_TRUE(state().targets.empty());
  EXPECT_EQ(label(7), "");
  EXPECT_EQ(label(3), "slot");
  EXPECT_TRUE(listening(3, kPress));
  EXPECT_EQ(handler_nodes(*tree.find_view(1)), (std::vector<uint32_t>{3}));

  // A slot without a record is left alone.
  slots::resolve_target(tree, 5);
  EXPECT_FALSE(state().slots.contains(5));
}

TEST_F(SlotResolveTest, a_target_keeps_the_kinds_and_attributes_it_has_by_itself) {
  auto log = std::make_shared<std::vector<std::string>>();
  create(9, 1);
  mount(9);
  create(3, 1);
  create(5, 3);
  install(9, 5, element_with({kPress}, log, "own"));  // view 9 built node 5
  apply_queued();
  slot(3, labelled("slot"), mask_of({kPress, kScroll}));

  slots::resolve_target(tree, 3);
  EXPECT_EQ(record(3).target_events, mask_of({kPress}));
  EXPECT_TRUE(listening(5, kScroll));

  // Removing the slot leaves the target's own kind subscribed.
  tree.remove_slot_target(3);
  EXPECT_TRUE(listening(5, kPress));
  EXPECT_FALSE(listening(5, kScroll));
  EXPECT_EQ(label(5), "");
}

TEST_F(SlotResolveTest, a_views_node_as_target_keeps_its_roots_own_attributes_under_the_slots) {
  create(5, 1);
  mount(5);
  std::optional<components::ViewRecord> view = tree.take_view(5);
  Element root;
  root.attrs = labelled("own");
  root.attrs.style_values = {second_label("own second")};
  const ElementAttrs own = root.attrs;
  tree.set_view_root(5, *view, std::move(root));
  tree.put_view(5, std::move(*view));
  EXPECT_EQ(slots::own_forwarded_attrs(tree, 5), own);
  EXPECT_EQ(slots::own_forwarded_attrs(tree, 1), ElementAttrs{});

  create(3, 1);
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 3, 5}).has_value());
  slot(3, labelled("slot"));
  slots::resolve_target(tree, 3);
  EXPECT_EQ(label(5), "slot");
  EXPECT_EQ(second(5), "own second");

  // Let go of: the view's own attributes come back.
  tree.remove_slot_target(3);
  EXPECT_EQ(label(5), "own");
  EXPECT_EQ(second(5), "own second");
}

// --- A component's slot on another component's node -------------------------------

// View 11 renders a slot for its named content "header" with a label and a
// press handler; the content is node 5, the node of a component of its own
// (`content_is_view`), or a node that view 9 built.
class SlotOnComponentTest : public SlotResolveTest {
 protected:
  void run(bool content_is_view) {
    auto log = std::make_shared<std::vector<std::string>>();

    // The content node with its own label and press handler.
    uint32_t content = 0;
    components::ComponentChildEntry content_entry;
    Element own = element_with({kPress}, log, "own");
    own.attrs = labelled("own");
    if (content_is_view) {
      content = 5;
      create(content);
      mount(content);
      std::optional<components::ViewRecord> view = tree.take_view(content);
      tree.set_view_root(content, *view, std::move(own));
      tree.put_view(content, std::move(*view));
      content_entry = components::ComponentChildEntry::new_(content, components::child_kind::ViewNode{});
    } else {
      create(9, 1);
      mount(9);
      std::optional<components::ViewRecord> view = tree.take_view(9);
      std::vector<Element> elements;
      elements.push_back(std::move(own));
      std::vector<components::ComponentChildEntry> entries =
          tree.build_node_children(9, {}, std::move(elements), 9, *view);
      tree.put_view(9, std::move(*view));
      ASSERT_EQ(entries.size(), 1u);
      content = entries[0].node_id;
      content_entry = std::move(entries[0]);
    }
    apply_queued();
    EXPECT_EQ(label(content), "own");

    // View 11 builds the slot for "header".
    create(11, 1);
    mount(11);
    components::NamedContent header;
    header.name = "header";
    header.items = {{0, content, {}}};
    header.owner = 11;
    tree.find_view(11)->named_contents.push_back(header);
    std::optional<components::ViewRecord> owner = tree.take_view(11);
    Element slot_element = Element::from_trait_object("header");
    slot_element.handlers = std::move(element_with({kPress}, log, "slot").handlers);
    slot_element.attrs = labelled("from slot");
    std::vector<Element> elements;
    elements.push_back(std::move(slot_element));
    std::vector<components::ComponentChildEntry> built =
        tree.build_node_children(11, {}, std::move(elements), 11, *owner);
    tree.put_view(11, std::move(*owner));
    ASSERT_EQ(built.size(), 1u);
    const uint32_t slot = built[0].node_id;
    ASSERT_TRUE(tree.slot_nodes.contains(slot));

    // The content is placed into the slot node, which then shows on it.
    tree.find_view(11)->named_contents[0].placement =
        components::Placement{components::placement::kNode, slot, components::Anchor{}};
    tree.place_named_content(11, "header", 0, nullptr);
    apply_queued();
    EXPECT_EQ(children(slot), (std::vector<uint32_t>{content}));
    ASSERT_TRUE(state().slots.contains(slot));
    EXPECT_EQ(record(slot).target, content);
    EXPECT_EQ(label(content), "from slot");
    EXPECT_NE(label(slot), "from slot");
    EXPECT_TRUE(listening(content, kPress));
    EXPECT_EQ(handler_nodes(*tree.find_view(11)), (std::vector<uint32_t>{content}));

    // A press on the content reaches the slot owner's handler first.
    EXPECT_TRUE(press(content));
    EXPECT_EQ(*log, (std::vector<std::string>{"slot", "own"}));

    // Removing the content moves the slot back onto its own node.
    log->clear();
    tree.dispose_entry(std::move(content_entry));
    EXPECT_FALSE(exists(content));
    EXPECT_EQ(record(slot).target, slot);
    EXPECT_TRUE(state().targets.empty());
    EXPECT_EQ(label(slot), "from slot");
    EXPECT_TRUE(listening(slot, kPress));
    EXPECT_EQ(handler_nodes(*tree.find_view(11)), (std::vector<uint32_t>{slot}));
    EXPECT_TRUE(press(slot));
    EXPECT_EQ(*log, (std::vector<std::string>{"slot"}));
  }
};

TEST_F(SlotOnComponentTest, a_slot_on_a_components_node_forwards_and_falls_back) { run(true); }

TEST_F(SlotOnComponentTest, a_slot_on_a_node_another_view_built_forwards_and_falls_back) { run(false); }

// --- Slot nodes built from elements ----------------------------------------------

class SlotNodeTest : public SlotResolveTest {
 protected:
  void SetUp() override {
    SlotResolveTest::SetUp();
    create(3, 1);
    tree.owner_map[3] = 1;
  }

  // build: applies `element` to slot node 3 as view 1's build does.
  components::ComponentChildEntry build(Element element,
                                        std::optional<components::ComponentChildEntry> old = {}) {
    std::optional<components::ViewRecord> view = tree.take_view(1);
    EXPECT_TRUE(view.has_value());
    components::ComponentChildEntry entry =
        tree.update_known_node(std::move(old), 3, std::move(element), 1, *view);
    tree.put_view(1, std::move(*view));
    return entry;
  }
};

TEST_F(SlotNodeTest, an_element_without_handlers_or_forwarded_attributes_makes_no_record) {
  Element element;
  element.attrs.class_text = base::SharedStr::copy("card");
  const components::ComponentChildEntry entry = build(std::move(element));
  EXPECT_TRUE(state().slots.empty());
  EXPECT_TRUE(entry.event_mask.empty());
  EXPECT_EQ(entry.node_id, 3u);
  EXPECT_EQ(entry.tag(), components::child_tag::kNamedNode);
}

TEST_F(SlotNodeTest, handlers_subscribe_the_node_that_shows_the_slot) {
  auto log = std::make_shared<std::vector<std::string>>();
  create(5, 3);

  // The first build gives the slot its record, its target and its kinds.
  components::ComponentChildEntry entry = build(element_with({kPress, kScroll}, log, "first"));
  EXPECT_EQ(record(3).target, 5u);
  EXPECT_EQ(record(3).slot_events, mask_of({kPress, kScroll}));
  EXPECT_EQ(entry.event_mask, mask_of({kPress, kScroll}));
  EXPECT_TRUE(listening(5, kPress));
  EXPECT_TRUE(listening(5, kScroll));
  EXPECT_FALSE(listening(3, kPress));
  EXPECT_EQ(handler_nodes(*tree.find_view(1)), (std::vector<uint32_t>{5, 5}));
  EXPECT_TRUE(tree.op_queue.empty());

  // A kind the slot had already is not sent again; only the new callback stays.
  ASSERT_TRUE(tree.apply(op::Listen{5, kPress, false}).has_value());
  entry = build(element_with({kPress}, log, "second"), std::move(entry));
  EXPECT_FALSE(listening(5, kPress)) << "no second subscription for Press";
  EXPECT_FALSE(listening(5, kScroll));
  ASSERT_EQ(tree.find_view(1)->handlers.size(), 1u);
  ASSERT_TRUE(tree.apply(op::Listen{5, kPress, true}).has_value());
  EXPECT_TRUE(press(5));
  EXPECT_EQ(*log, (std::vector<std::string>{"second"}));

  // Dropping every handler unsubscribes the target, not the slot node.
  ASSERT_TRUE(tree.apply(op::Listen{3, kPress, true}).has_value());
  entry = build(Element{}, std::move(entry));
  EXPECT_FALSE(listening(5, kPress));
  EXPECT_TRUE(listening(3, kPress));
  EXPECT_TRUE(record(3).slot_events.empty());
  EXPECT_TRUE(tree.find_view(1)->handlers.empty());
}

TEST_F(SlotNodeTest, a_kind_the_target_subscribes_by_itself_is_never_sent_from_the_slot) {
  auto log = std::make_shared<std::vector<std::string>>();
  create(9, 1);
  mount(9);
  create(5, 3);
  install(9, 5, element_with({kPress}, log, "own"));
  apply_queued();

  components::ComponentChildEntry entry = build(element_with({kPress}, log, "slot"));
  EXPECT_EQ(record(3).target_events, mask_of({kPress}));
  ASSERT_TRUE(tree.apply(op::Listen{5, kPress, false}).has_value());
  entry = build(Element{}, std::move(entry));
  entry = build(element_with({kPress}, log, "slot"), std::move(entry));
  EXPECT_FALSE(listening(5, kPress));
}

TEST_F(SlotNodeTest, forwarded_attributes_reach_the_target) {
  create(5, 3);
  Element element;
  element.attrs = labelled("slot");
  element.attrs.class_text = base::SharedStr::copy("kept on the slot");
  components::ComponentChildEntry entry = build(std::move(element));
  EXPECT_EQ(record(3).target, 5u);
  EXPECT_EQ(label(5), "slot");
  EXPECT_EQ(label(3), "<unset>");
  EXPECT_EQ(entry.attrs.accessibility_label, base::SharedStr::copy("slot"));
  // The slot's label goes away again with the next build.
  entry = build(Element{}, std::move(entry));
  EXPECT_EQ(label(5), "");
}

// --- The node-operation filter ---------------------------------------------------

TEST_F(SlotResolveTest, operations_on_a_foreign_target_are_redirected_to_the_slot) {
  create(3, 1);
  create(5, 3);
  create(7, 1);
  slot(3, labelled("slot"), mask_of({kPress}));
  slots::resolve_target(tree, 3);
  ASSERT_EQ(record(3).target, 5u);

  struct Case {
    const char* name;
    uint32_t node;
    uint8_t kind;
    bool on;
    bool expected_on;
    bool recorded;  // in the target's own kinds afterwards (target only)
  };
  const Case cases[] = {
      {"the target unsubscribes a kind the slot needs", 5, kPress, false, true, false},
      {"the target subscribes a kind the slot needs", 5, kPress, true, true, true},
      {"the target subscribes a kind of its own", 5, kScroll, true, true, true},
      {"the target unsubscribes a kind of its own", 5, kScroll, false, false, false},
      {"a node that carries no slot", 7, kPress, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<TreeOp> next = joins::filter_node_op(tree, op::Listen{c.node, c.kind, c.on});
    ASSERT_TRUE(next.has_value());
    const auto* listen = std::get_if<op::Listen>(&*next);
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->node, c.node);
    EXPECT_EQ(listen->on, c.expected_on);
    if (c.node == 5) {
      EXPECT_EQ(record(3).target_events.has(c.kind), c.recorded);
    }
  }

  // A property of the target's own goes under the slot's attributes; one
  // that attributes do not hold goes through.
  const StyleValue own_text{kTextProp, element::style_value::Text{base::SharedStr::copy("own")}};
  std::optional<TreeOp> prop = joins::filter_node_op(tree, op::SetProp{own_text, 5});
  EXPECT_FALSE(prop.has_value());
  EXPECT_EQ(record(3).target_attrs.style_values, (std::vector<StyleValue>{own_text}));
  EXPECT_EQ(label(5), "slot");
  std::optional<TreeOp> unheld = joins::filter_node_op(tree, op::SetProp{second_label("x"), 5});
  EXPECT_TRUE(unheld.has_value());
  EXPECT_EQ(record(3).target_attrs.style_values.size(), 1u);
  std::optional<TreeOp> elsewhere = joins::filter_node_op(tree, op::SetProp{own_text, 7});
  EXPECT_TRUE(elsewhere.has_value());

  // A removal moves the slot back first and is let through.
  std::optional<TreeOp> removal = joins::filter_node_op(tree, op::Remove{5});
  ASSERT_TRUE(removal.has_value());
  EXPECT_TRUE(std::holds_alternative<op::Remove>(*removal));
  EXPECT_EQ(record(3).target, 3u);
  EXPECT_EQ(label(3), "slot");
  EXPECT_TRUE(listening(3, kPress));
}

TEST_F(SlotResolveTest, operations_on_a_views_node_go_through_unchanged) {
  create(3, 1);
  create(5, 3);
  mount(5);
  slot(3, labelled("slot"), mask_of({kPress}));
  slots::resolve_target(tree, 3);
  ASSERT_EQ(record(3).target, 5u);
  std::optional<TreeOp> next = joins::filter_node_op(tree, op::Listen{5, kPress, false});
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(std::get<op::Listen>(*next).on);
  EXPECT_TRUE(record(3).target_events.empty());
  // Unmounting the view on the target moves the slot back.
  joins::unmount_view(tree, 5, {});
  EXPECT_EQ(record(3).target, 3u);
}

// --- Named nodes -------------------------------------------------------------------

TEST_F(SlotResolveTest, a_released_named_node_loses_its_name_record_and_pair) {
  create(5, 1);
  create(7, 1);
  mount(9);
  slots::give_named_node(tree, 9, base::SharedStr::copy("title"), 5);
  slots::give_named_node(tree, 9, base::SharedStr::copy("body"), 7);
  tree.ensure_slot_entry(5, 9);
  ASSERT_EQ(tree.find_view(9)->slot_ids.size(), 2u);
  EXPECT_EQ(tree.find_view(9)->slot_ids[0].first, "title");
  EXPECT_EQ(slots::slot_owner(tree, 5), std::optional<uint32_t>(9));

  // Given again under another name: one pair.
  slots::give_named_node(tree, 9, base::SharedStr::copy("heading"), 5);
  ASSERT_EQ(tree.find_view(9)->slot_ids.size(), 2u);
  EXPECT_EQ(tree.find_view(9)->slot_ids[1].first, "heading");

  // Whatever view is named, the holding view lets go and is refreshed.
  tree.release_view_child(1, 5);
  EXPECT_FALSE(state().slots.contains(5));
  EXPECT_EQ(slots::slot_owner(tree, 5), std::nullopt);
  EXPECT_EQ(slots::take_slot_name(tree, 5), std::nullopt);
  ASSERT_EQ(tree.find_view(9)->slot_ids.size(), 1u);
  EXPECT_EQ(tree.find_view(9)->slot_ids[0].second, 7u);
  EXPECT_EQ(tree.refresh_queue, (std::vector<uint32_t>{9}));

  // Unmounting the holding view drops the slot records and owners of the rest.
  tree.ensure_slot_entry(7, 9);
  joins::unmount_view(tree, 9, {});
  EXPECT_FALSE(state().slots.contains(7));
  EXPECT_EQ(slots::slot_owner(tree, 7), std::nullopt);
}

}  // namespace
}  // namespace kiz_core::core::testing
