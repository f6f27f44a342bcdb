// Slot targets: the split and merge of forwarded attributes, the attributes
// and subscriptions a target shows, and what a target keeps when its slot
// lets go of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/slot_targets.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace sv = element::style_value;
using components::EventMask;
using components::SlotRecord;
using element::ElementAttrs;
using element::StyleValue;

constexpr uint8_t kPress = 0;
constexpr uint8_t kScroll = 33;
constexpr uint8_t kWidth = 40;   // any two plain number kinds
constexpr uint8_t kHeight = 41;

StyleValue number(uint8_t kind, float value) { return StyleValue{kind, sv::Number{value}}; }
StyleValue custom(const char* name) {
  return StyleValue{element::style_value_kind::kCustomProperty,
                    sv::Named{base::SharedStr::copy(name), std::nullopt}};
}

ElementAttrs labelled(std::optional<const char*> label, std::vector<StyleValue> values = {}) {
  ElementAttrs attrs;
  if (label) attrs.accessibility_label = base::SharedStr::copy(*label);
  attrs.style_values = std::move(values);
  return attrs;
}

// --- Split and merge -------------------------------------------------------------

TEST(SlotAttrsTest, split_keeps_class_and_rules_and_forwards_every_other_field) {
  ElementAttrs attrs = labelled("label", {number(kWidth, 1)});
  attrs.class_text = base::SharedStr::copy("card");
  attrs.style_rules = std::make_shared<const std::vector<element::StyleDecl>>();
  attrs.classes = {"a", "b"};
  attrs.disabled = {1, 0};
  attrs.state_bytes = {1, 0, 1, 0, 0, 3, 255, 7};
  attrs.role = element::AccessibilityRole::Button;

  const auto [kept, forwarded] = components::split_forwarded(attrs);
  ElementAttrs expected_kept;
  expected_kept.class_text = attrs.class_text;
  expected_kept.style_rules = attrs.style_rules;
  EXPECT_EQ(kept, expected_kept);

  ElementAttrs expected_forwarded = attrs;
  expected_forwarded.class_text.reset();
  expected_forwarded.style_rules.reset();
  EXPECT_EQ(forwarded, expected_forwarded);
}

TEST(SlotAttrsTest, merge_takes_the_slot_values_where_they_are_set) {
  struct Case {
    const char* name;
    ElementAttrs base;  // the target's
    ElementAttrs over;  // the slot's
    ElementAttrs expected;
  };
  auto with_classes = [](std::vector<std::string_view> classes) {
    ElementAttrs attrs;
    attrs.classes = std::move(classes);
    return attrs;
  };
  auto with_bytes = [](std::array<uint8_t, 2> disabled, std::array<uint8_t, 8> state,
                       element::AccessibilityRole role) {
    ElementAttrs attrs;
    attrs.disabled = disabled;
    attrs.state_bytes = state;
    attrs.role = role;
    return attrs;
  };
  using element::AccessibilityRole;
  const Case cases[] = {
      {"label of both", labelled("target"), labelled("slot"), labelled("slot")},
      {"label of the target only", labelled("target"), labelled(std::nullopt), labelled("target")},
      {"label of the slot only", labelled(std::nullopt), labelled("slot"), labelled("slot")},
      {"slot width over target width and height",
       labelled(std::nullopt, {number(kWidth, 1), number(kHeight, 2)}),
       labelled(std::nullopt, {number(kWidth, 9)}),
       labelled(std::nullopt, {number(kWidth, 9), number(kHeight, 2)})},
      {"named properties are told apart by name",
       labelled(std::nullopt, {custom("--b"), custom("--a")}), labelled(std::nullopt, {custom("--a")}),
       labelled(std::nullopt, {custom("--a"), custom("--b")})},
      {"names united in byte order", with_classes({"a", "c"}), with_classes({"a", "b"}),
       with_classes({"a", "b", "c"})},
      {"a prefix orders first", with_classes({"ab", "b"}), with_classes({"a", "B"}),
       with_classes({"B", "a", "ab", "b"})},
      {"set option bytes of the slot win",
       with_bytes({0, 1}, {0, 1, 0, 0, 1, 4, 5, 6}, AccessibilityRole::Link),
       with_bytes({1, 0}, {1, 0, 0, 0, 0, 7, 255, 255}, AccessibilityRole::Button),
       with_bytes({1, 1}, {1, 1, 0, 0, 0, 7, 5, 6}, AccessibilityRole::Button)},
      {"unset option bytes of the slot leave the target's",
       with_bytes({0, 0}, {0, 0, 0, 1, 1, 4, 5, 6}, AccessibilityRole::Link),
       with_bytes({0, 0}, {0, 0, 0, 0, 2, 255, 255, 255}, AccessibilityRole::None),
       with_bytes({0, 0}, {0, 0, 0, 1, 1, 4, 5, 6}, AccessibilityRole::Link)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(components::merge_over(c.base, c.over), c.expected);
  }
}

TEST(SlotAttrsTest, merge_leaves_the_kept_fields_empty) {
  ElementAttrs base;
  base.class_text = base::SharedStr::copy("target");
  base.style_rules = std::make_shared<const std::vector<element::StyleDecl>>();
  ElementAttrs over = base;
  over.class_text = base::SharedStr::copy("slot");
  const ElementAttrs merged = components::merge_over(base, over);
  EXPECT_FALSE(merged.class_text.has_value());
  EXPECT_EQ(merged.style_rules, nullptr);
}

// --- On the tree ------------------------------------------------------------------

// View 1 declares slot node 3; node 5 is the slot's foreign target; node 7
// is unrelated.
class SlotTargetsTest : public EventTreeTest {
 protected:
  void SetUp() override {
    EventTreeTest::SetUp();
    create(1);
    mount(1);
    create(3, 1);
    create(5, 1);
    create(7, 1);
    tree.owner_map[3] = 1;  // view 1 built the slot node
  }

  ComponentTree::SlotState& state() { return tree.slot_state(); }
  SlotRecord& record(uint32_t slot) { return state().slots.at(slot); }

  // target: what the slot machinery does when it gives slot 3 the target
  // `target`: the record, the map entry, the merged attributes and the
  // slot's kinds on the target.
  void target(uint32_t target, ElementAttrs slot_attrs, EventMask slot_events = {},
              ElementAttrs target_attrs = {}) {
    SlotRecord r;
    r.slot_attrs = std::move(slot_attrs);
    r.target_attrs = std::move(target_attrs);
    r.slot_events = slot_events;
    r.owner_view = 1;
    r.target = target;
    tree.apply_attributes(target, components::merge_over(r.target_attrs, r.slot_attrs), ElementAttrs{});
    for (uint8_t kind = 0; kind < kEventKindCount; ++kind) {
      if (!slot_events.has(kind)) continue;
      ASSERT_TRUE(tree.apply(op::Listen{target, kind, true}).has_value());
    }
    state().slots.insert_or_assign(3, std::move(r));
    if (target != 3) state().targets.insert_or_assign(target, 3);
  }

  std::string label(uint32_t id) {
    auto it = tree.labels.find(id);
    return it == tree.labels.end() ? "<unset>" : std::string(it->second.view());
  }
  std::string second(uint32_t id) {
    auto it = tree.second_labels.find(id);
    return it == tree.second_labels.end() ? "<unset>" : std::string(it->second.view());
  }
  bool listening(uint32_t id, uint8_t kind) {
    return node_of(id).listeners.has(static_cast<EventKind>(kind));
  }
};

TEST_F(SlotTargetsTest, a_target_element_shows_its_attributes_under_the_slots) {
  target(5, labelled("from slot", {second_label("slot second")}));
  struct Step {
    const char* name;
    ElementAttrs element;
    const char* label;
  };
  const Step steps[] = {
      {"the element sets the label too", labelled("own", {number(kWidth, 1)}), "from slot"},
      {"the element leaves the label absent", labelled(std::nullopt), "from slot"},
  };
  ElementAttrs old;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(tree.apply_slot_target_attrs(5, s.element, old));
    EXPECT_EQ(label(5), s.label);
    EXPECT_EQ(second(5), "slot second");
    // The target's own forwarded part is kept unmerged for later merges.
    EXPECT_EQ(record(3).target_attrs, components::split_forwarded(s.element).second);
    old = s.element;
  }
}

TEST_F(SlotTargetsTest, the_slot_value_comes_first_and_the_target_keeps_the_rest) {
  target(5, labelled(std::nullopt, {second_label("slot")}));
  const ElementAttrs element = labelled("own", {second_label("own"), number(kHeight, 2)});
  ASSERT_TRUE(tree.apply_slot_target_attrs(5, element, ElementAttrs{}));
  EXPECT_EQ(label(5), "own");
  EXPECT_EQ(second(5), "slot");
  EXPECT_EQ(components::merge_over(record(3).target_attrs, record(3).slot_attrs).style_values,
            (std::vector<StyleValue>{second_label("slot"), number(kHeight, 2)}));
}

TEST_F(SlotTargetsTest, nodes_that_are_no_slot_target_are_left_to_the_attribute_step) {
  // No slot state at all, then a target map that does not hold the node,
  // then a map entry whose slot has no record.
  EXPECT_FALSE(tree.apply_slot_target_attrs(7, labelled("own"), ElementAttrs{}));
  target(5, labelled("slot"));
  EXPECT_FALSE(tree.apply_slot_target_attrs(7, labelled("own"), ElementAttrs{}));
  state().targets[7] = 9;
  EXPECT_FALSE(tree.apply_slot_target_attrs(7, labelled("own"), ElementAttrs{}));
  EXPECT_EQ(label(7), "<unset>");
  EXPECT_FALSE(tree.set_target_event(7, kPress, true));
}

TEST_F(SlotTargetsTest, a_target_records_its_own_kinds_and_learns_which_the_slot_needs) {
  EXPECT_FALSE(tree.set_target_event(5, kPress, true));
  target(5, ElementAttrs{}, mask_of({kPress}));
  EXPECT_TRUE(tree.set_target_event(5, kPress, true));
  EXPECT_FALSE(tree.set_target_event(5, kScroll, true));
  EXPECT_EQ(record(3).target_events, mask_of({kPress, kScroll}));
  EXPECT_TRUE(tree.set_target_event(5, kPress, false));
  EXPECT_EQ(record(3).target_events, mask_of({kScroll}));
  EXPECT_FALSE(tree.set_target_event(3, kPress, true)) << "the slot's own node is no foreign target";
}

TEST_F(SlotTargetsTest, handlers_of_a_target_leave_the_slots_kinds_to_the_slot) {
  target(5, ElementAttrs{}, mask_of({kPress}));
  listens();
  auto log = std::make_shared<std::vector<std::string>>();
  const EventMask mask = install(1, 5, element_with({kPress, kScroll}, log));
  EXPECT_EQ(listens(), (std::vector<std::pair<uint8_t, bool>>{{kScroll, true}}));
  EXPECT_EQ(record(3).target_events, mask);
  install(1, 5, element::Element{}, mask);
  EXPECT_EQ(listens(), (std::vector<std::pair<uint8_t, bool>>{{kScroll, false}}));
  EXPECT_TRUE(record(3).target_events.empty());
}

TEST_F(SlotTargetsTest, detaching_gives_the_target_back_its_own_attributes_and_kinds) {
  target(5, labelled("slot"), mask_of({kPress, kScroll}), labelled("own"));
  ASSERT_TRUE(tree.apply(op::Listen{5, kPress, true}).has_value());
  tree.set_target_event(5, kPress, true);

  tree.detach_slot_target(3);
  EXPECT_EQ(label(5), "own");
  EXPECT_TRUE(listening(5, kPress)) << "the target subscribed to it by itself";
  EXPECT_FALSE(listening(5, kScroll));
  EXPECT_FALSE(state().targets.contains(5));
  // The record keeps every field for the slot machinery.
  ASSERT_TRUE(state().slots.contains(3));
  EXPECT_EQ(record(3).target, 5u);
  EXPECT_EQ(record(3).slot_attrs, labelled("slot"));
  EXPECT_EQ(record(3).target_events, mask_of({kPress}));
}

TEST_F(SlotTargetsTest, detaching_a_slot_on_its_own_node_restores_it_and_keeps_the_map) {
  target(3, labelled("slot"), mask_of({kScroll}));
  state().targets[7] = 11;  // another slot's target
  tree.detach_slot_target(3);
  EXPECT_EQ(label(3), "") << "the node's own attributes carry no label";
  EXPECT_FALSE(listening(3, kScroll));
  EXPECT_EQ(state().targets.size(), 1u);
  EXPECT_TRUE(state().targets.contains(7));
}

TEST_F(SlotTargetsTest, detaching_from_a_removed_target_only_drops_the_map_entry) {
  target(5, labelled("slot"), mask_of({kScroll}));
  ASSERT_TRUE(tree.apply(op::Remove{5}).has_value());
  tree.detach_slot_target(3);
  EXPECT_FALSE(state().targets.contains(5));
  EXPECT_TRUE(state().slots.contains(3));
  // Unknown slots are ignored.
  tree.detach_slot_target(9);
  tree.remove_slot_target(9);
}

TEST_F(SlotTargetsTest, removing_the_target_moves_the_slot_back_to_its_own_node) {
  auto log = std::make_shared<std::vector<std::string>>();
  target(5, labelled("slot", {second_label("slot second")}), mask_of({kPress, kScroll}),
         labelled("own"));
  tree.set_target_event(5, kPress, true);
  install(1, 5, element_with({kPress}, log, "slot handler"));
  install(1, 7, element_with({kPress}, log, "other"));
  tree.find_view(1)->extras.push_back(components::ViewExtrasRecord{5, nullptr});
  listens();

  tree.fall_back_slot_target(5);
  ASSERT_TRUE(tree.apply(op::Remove{5}).has_value());

  EXPECT_EQ(label(3), "slot");
  EXPECT_EQ(second(3), "slot second");
  EXPECT_TRUE(listening(3, kPress));
  EXPECT_TRUE(listening(3, kScroll));
  EXPECT_EQ(handler_nodes(*tree.find_view(1)), (std::vector<uint32_t>{3, 7}));
  EXPECT_EQ(tree.find_view(1)->extras.at(0).node, 3u);
  EXPECT_EQ(record(3).target, 3u);
  EXPECT_EQ(record(3).target_attrs, ElementAttrs{});
  EXPECT_TRUE(record(3).target_events.empty());
  EXPECT_TRUE(state().targets.empty());

  EXPECT_TRUE(tree.dispatch_node_event(3, EventKind::Press, element::payload::Other<0>{}));
  EXPECT_EQ(*log, (std::vector<std::string>{"slot handler"}));
  // A node that carries no slot falls back to nothing.
  tree.fall_back_slot_target(7);
  EXPECT_EQ(label(7), "<unset>");
}

TEST_F(SlotTargetsTest, a_slot_kind_beyond_the_event_kinds_stops_the_program) {
  EventMask broken;
  broken.set(100);
  target(5, ElementAttrs{});
  record(3).slot_events = broken;
  EXPECT_THROW(tree.fall_back_slot_target(5), base::Panic);
}

TEST_F(SlotTargetsTest, removing_a_slot_detaches_it_and_drops_its_target_records) {
  struct Case {
    const char* name;
    bool owner_view_alive;
  };
  for (const Case c : {Case{"owner view alive", true}, Case{"owner view gone", false}}) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<std::vector<std::string>>();
    mount(1);
    const EventMask first = install(1, 7, element_with({kPress}, log));
    install(1, 5, element_with({kPress}, log));
    install(1, 7, element_with({kScroll}, log), first);
    tree.find_view(1)->extras.push_back(components::ViewExtrasRecord{5, nullptr});
    target(5, labelled("slot"), mask_of({kScroll}), labelled("own"));
    if (!c.owner_view_alive) tree.take_view(1);

    tree.remove_slot_target(3);
    EXPECT_FALSE(state().slots.contains(3));
    EXPECT_FALSE(state().targets.contains(5));
    EXPECT_EQ(label(5), "own");
    EXPECT_FALSE(listening(5, kScroll));
    if (c.owner_view_alive) {
      EXPECT_EQ(handler_nodes(*tree.find_view(1)), (std::vector<uint32_t>{7}));
      EXPECT_TRUE(tree.find_view(1)->extras.empty());
    }
  }
}

TEST_F(SlotTargetsTest, events_of_a_target_reach_the_slot_owner_first) {
  auto log = std::make_shared<std::vector<std::string>>();
  create(9, 1);
  mount(9);  // a view of its own on the target, which builds node 5 too
  target(9, ElementAttrs{}, mask_of({kPress}));
  install(1, 9, element_with({kPress}, log, "slot"));
  install(9, 9, element_with({kPress}, log, "own"));
  EXPECT_EQ(tree.slot_owner_view(9), std::optional<uint32_t>(1));
  EXPECT_TRUE(tree.dispatch_node_event(9, EventKind::Press, element::payload::Other<0>{}));
  EXPECT_EQ(*log, (std::vector<std::string>{"slot", "own"}));

  // A plain node built by view 9 that is the target instead.
  log->clear();
  tree.detach_slot_target(3);
  target(5, ElementAttrs{}, mask_of({kPress}));
  install(1, 5, element_with({kPress}, log, "slot"));
  install(9, 5, element_with({kPress}, log, "own"));
  EXPECT_TRUE(tree.dispatch_node_event(5, EventKind::Press, element::payload::Other<0>{}));
  EXPECT_EQ(*log, (std::vector<std::string>{"slot", "own"}));
  EXPECT_EQ(tree.slot_owner_view(7), std::nullopt);
}

TEST_F(SlotTargetsTest, a_slot_holder_forwards_its_attributes_to_its_target) {
  // Forwarding nothing and without a record: only the node's own part.
  ElementAttrs own;
  own.class_text = base::SharedStr::copy("card");
  tree.update_slot_holder_attrs(3, 1, own, ElementAttrs{});
  EXPECT_TRUE(state().slots.empty());

  // Starting to forward: a record on its own node, the merge applied there.
  const ElementAttrs forwarding = labelled("slot");
  tree.update_slot_holder_attrs(3, 1, forwarding, own);
  ASSERT_TRUE(state().slots.contains(3));
  EXPECT_EQ(record(3).target, 3u);
  EXPECT_EQ(record(3).owner_view, 1u);
  EXPECT_EQ(record(3).slot_attrs, forwarding);
  EXPECT_EQ(label(3), "slot");

  // With a foreign target, a new slot label is merged over the target's.
  target(5, forwarding, {}, labelled("own", {second_label("own second")}));
  tree.update_slot_holder_attrs(3, 1, labelled(std::nullopt), forwarding);
  EXPECT_EQ(label(5), "own");
  EXPECT_EQ(second(5), "own second");
  EXPECT_EQ(record(3).slot_attrs, ElementAttrs{});
}

}  // namespace
}  // namespace kiz_core::core::testing
