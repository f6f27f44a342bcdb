// Props handed on to the class system and the overlay layer, and bound
// props, which register their shared source and then apply their current
// value as their plain kind.
#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

namespace sv = element::style_value;
using testing::clear_marks;
using testing::flag;
using testing::number;
using testing::byte;
using testing::word;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;

constexpr uint8_t kViewCode = 0;
constexpr uint8_t kScrollCode = 3;
constexpr uint8_t kListCode = 4;
constexpr uint8_t kRoot12Code = 11;


// bound: kind `kind` following `source`, whose current value is `current`.
StyleValue bound(uint8_t kind, const base::AnyRc& source, std::optional<StyleValue> current) {
  sv::Bound b{source, nullptr};
  if (current) b.current = std::make_shared<const StyleValue>(std::move(*current));
  return StyleValue{kind, std::move(b)};
}

// Recorder: the hand-offs to the class system and the overlay layer.
class Recorder : public TreeServices {
 public:
  bool class_prop_hand_off(ComponentTree& tree, uint32_t slab, const StyleValue& value) override {
    class_kinds.push_back(value.kind);
    if (const auto* b = std::get_if<sv::Bound>(&value.payload)) sources.push_back(b->source);
    if (remove_on_hand_off) (void)tree.remove_node(tree.node(slab).id);
    return class_changes;
  }
  void overlay_apply_prop(ComponentTree&, uint32_t slab, const StyleValue& value) override {
    overlay_props.emplace_back(slab, value.kind);
  }
  bool class_changes = true;
  bool remove_on_hand_off = false;
  std::vector<uint8_t> class_kinds;
  std::vector<base::AnyRc> sources;
  std::vector<std::pair<uint32_t, uint8_t>> overlay_props;
};

TEST(TreeClassProps, class_kinds_are_handed_on_and_raise_flags_when_they_change) {
  const struct {
    const char* what;
    uint8_t kind;
    bool changes;
    uint32_t flags;
  } cases[] = {
      {"36 changed", 36, true, dirty::kViewProps},
      {"36 unchanged", 36, false, 0},
      {"92 changed", 92, true, dirty::kViewProps},
      {"95 changed", 95, true, dirty::kViewStyle},
      {"95 unchanged", 95, false, 0},
      {"91", 91, true, 0},
      {"97", 97, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    auto recorder = std::make_shared<Recorder>();
    recorder->class_changes = c.changes;
    tree.services = recorder;
    create(tree, 3, kViewCode);
    clear_marks(tree);
    ASSERT_TRUE(tree.apply_prop(3, byte(c.kind, 1)).has_value());
    EXPECT_EQ(recorder->class_kinds, std::vector<uint8_t>{c.kind});
    EXPECT_EQ(node_of(tree, 3).dirty, c.flags);
  }
}

TEST(TreeClassProps, a_node_removed_by_the_class_system_stops_the_update) {
  ComponentTree tree;
  auto recorder = std::make_shared<Recorder>();
  recorder->remove_on_hand_off = true;
  tree.services = recorder;
  create(tree, 1, kViewCode);
  create(tree, 3, kViewCode);
  insert(tree, 1, 3);
  try {
    (void)tree.apply_prop(3, byte(36, 1));
    FAIL() << "expected a panic";
  } catch (const base::Panic& p) {
    EXPECT_NE(std::string(p.what()).find("invalid key"), std::string::npos) << p.what();
  }
}

TEST(TreeOverlayProps, placement_kinds_go_to_the_overlay_layer_without_flags) {
  ComponentTree tree;
  auto recorder = std::make_shared<Recorder>();
  tree.services = recorder;
  create(tree, 3, kViewCode);
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_prop(3, word(111, 7)).has_value());
  ASSERT_TRUE(tree.apply_prop(3, StyleValue{123, sv::Tagged{2, 0}}).has_value());
  const uint32_t slab = slab_of(tree, 3);
  EXPECT_EQ(recorder->overlay_props,
            (std::vector<std::pair<uint32_t, uint8_t>>{{slab, 111}, {slab, 123}}));
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
}

TEST(TreeBoundProps, each_bound_kind_registers_its_source_and_applies_as_its_plain_kind) {
  const struct {
    const char* what;
    uint8_t code;
    uint8_t kind;
    StyleValue current;
    uint32_t flags;
    std::vector<uint8_t> class_kinds;
  } cases[] = {
      {"74 as 73", kViewCode, 74, byte(73, 1), dirty::kViewProps, {74}},
      {"77 as 36", kViewCode, 77, byte(36, 1), dirty::kViewProps, {77, 36}},
      {"78 as 110", kViewCode, 78, byte(110, 3), dirty::kViewProps, {78}},
      {"81 as 72", kViewCode, 81, flag(72, true), dirty::kPanBoxes | dirty::kListeners, {81}},
      {"82 as 102", kViewCode, 82, number(102, 4), dirty::kViewStyle, {82}},
      {"84 as 67", kScrollCode, 84, flag(67, true), dirty::kScroll, {84}},
      {"86 as 103", kViewCode, 86, flag(103, true), dirty::kViewStyle, {86}},
      {"87 as 100", kViewCode, 87, byte(100, 2), dirty::kViewProps, {87}},
      {"88 as 67", kScrollCode, 88, flag(67, true), dirty::kScroll, {88}},
      {"89 as 62", kRoot12Code, 89, word(62, 5), dirty::kViewProps, {89}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    auto recorder = std::make_shared<Recorder>();
    tree.services = recorder;
    create(tree, 3, c.code);
    clear_marks(tree);
    const base::AnyRc source(std::string("source"));
    ASSERT_TRUE(tree.apply_prop(3, bound(c.kind, source, c.current)).has_value());
    EXPECT_EQ(recorder->class_kinds, c.class_kinds);
    ASSERT_EQ(recorder->sources.size(), 1u);
    EXPECT_TRUE(same_allocation(recorder->sources[0], source));
    EXPECT_EQ(node_of(tree, 3).dirty, c.flags);
    // The plain kind now holds the value: applying it plainly changes nothing.
    clear_marks(tree);
    recorder->class_changes = false;
    ASSERT_TRUE(tree.apply_prop(3, c.current).has_value());
    EXPECT_EQ(node_of(tree, 3).dirty, 0u);
    // So does the bound value again, though it registers its source again.
    ASSERT_TRUE(tree.apply_prop(3, bound(c.kind, source, c.current)).has_value());
    EXPECT_EQ(node_of(tree, 3).dirty, 0u);
    EXPECT_EQ(recorder->sources.size(), 2u);
  }
}

TEST(TreeBoundProps, kind_85_only_registers_its_source) {
  ComponentTree tree;
  auto recorder = std::make_shared<Recorder>();
  tree.services = recorder;
  create(tree, 3, kViewCode);
  clear_marks(tree);
  const base::AnyRc source(7);
  ASSERT_TRUE(tree.apply_prop(3, bound(85, source, byte(73, 1))).has_value());
  EXPECT_EQ(recorder->class_kinds, std::vector<uint8_t>{85});
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
  EXPECT_EQ(node_of(tree, 3).view_props, nullptr);
  EXPECT_TRUE(node_of(tree, 3).prop_values.empty());
}

TEST(TreeBoundProps, a_bound_scroll_prop_of_a_parent_viewport_list_sets_its_mask_bit) {
  ComponentTree tree;
  create(tree, 3, kListCode);
  node_of(tree, 3).list->parent_viewport = true;
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_prop(3, bound(84, base::AnyRc(1), flag(67, true))).has_value());
  EXPECT_EQ(node_of(tree, 3).list->scroll_prop_mask, 0x40);
  EXPECT_TRUE(node_of(tree, 3).scroll->values.empty());
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
}

TEST(TreeBoundProps, a_bound_row_value_reaches_the_parent_list) {
  ComponentTree tree;
  create(tree, 3, kListCode);
  create(tree, 5, kViewCode);
  insert(tree, 3, 5);
  ASSERT_TRUE(tree.apply_prop(5, word(25, 0)).has_value());
  ASSERT_TRUE(tree.apply_prop(5, bound(83, base::AnyRc(1), word(40, 6))).has_value());
  const ListState& list = *node_of(tree, 3).list;
  ASSERT_FALSE(list.slots.empty());
  EXPECT_EQ(list.slots[0].has_node, 1);
  EXPECT_EQ(list.slots[0].laid_out_index, 6u);
}

TEST(TreeBoundProps, a_bound_value_without_a_current_value_only_registers) {
  ComponentTree tree;
  auto recorder = std::make_shared<Recorder>();
  tree.services = recorder;
  create(tree, 3, kViewCode);
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_prop(3, bound(74, base::AnyRc(1), std::nullopt)).has_value());
  EXPECT_EQ(recorder->class_kinds, std::vector<uint8_t>{74});
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
}

}  // namespace
}  // namespace kiz_core::core
