#include <cmath>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/classes/matching.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;

MatchContext base_context() {
  MatchContext c;
  c.viewport_width = 800.0f;
  c.viewport_height = 600.0f;
  c.fine_pointer = 1;
  return c;
}

TEST(RuleMatching, conditions_against_the_context) {
  struct Case {
    const char* name;
    void (*rule)(ClassRule&);
    void (*context)(MatchContext&);
    bool matches;
  };
  const std::vector<Case> cases = {
      {"no conditions", [](ClassRule&) {}, [](MatchContext&) {}, true},
      {"dark in light", [](ClassRule& r) { r.dark = 1; }, [](MatchContext&) {}, false},
      {"dark in dark", [](ClassRule& r) { r.dark = 1; }, [](MatchContext& c) { c.dark = 1; }, true},
      {"platform any", [](ClassRule& r) { r.platform = 255; }, [](MatchContext& c) { c.platform = 7; }, true},
      {"platform 0 on 0", [](ClassRule& r) { r.platform = 0; }, [](MatchContext&) {}, true},
      {"platform 0 on 3", [](ClassRule& r) { r.platform = 0; }, [](MatchContext& c) { c.platform = 3; }, false},
      {"coarse pointer on fine", [](ClassRule& r) { r.pointer = 0; }, [](MatchContext&) {}, false},
      {"terminal only", [](ClassRule& r) { r.terminal = 1; }, [](MatchContext&) {}, false},
      {"rtl on ltr", [](ClassRule& r) { r.direction = 1; }, [](MatchContext&) {}, false},
      {"reduced motion", [](ClassRule& r) { r.motion = 1; }, [](MatchContext& c) { c.reduced_motion = 1; }, true},
      {"min 640 at 640", [](ClassRule& r) { r.min_width = 640.0f; }, [](MatchContext& c) { c.viewport_width = 640.0f; }, true},
      {"min 640 at 639", [](ClassRule& r) { r.min_width = 640.0f; }, [](MatchContext& c) { c.viewport_width = 639.0f; }, false},
      {"max 640 at 640", [](ClassRule& r) { r.max_width = 640.0f; }, [](MatchContext& c) { c.viewport_width = 640.0f; }, false},
      {"max 640 at 639", [](ClassRule& r) { r.max_width = 640.0f; }, [](MatchContext& c) { c.viewport_width = 639.0f; }, true},
      {"NaN width passes bounds", [](ClassRule& r) { r.min_width = 1.0f; r.max_width = 2.0f; },
       [](MatchContext& c) { c.viewport_width = NAN; }, true},
      {"landscape", [](ClassRule& r) { r.orientation = 1; }, [](MatchContext&) {}, true},
      {"square is portrait", [](ClassRule& r) { r.orientation = 0; },
       [](MatchContext& c) { c.viewport_height = 800.0f; }, true},
      {"NaN is portrait", [](ClassRule& r) { r.orientation = 1; },
       [](MatchContext& c) { c.viewport_width = NAN; }, false},
      {"needs hover", [](ClassRule& r) { r.states = 0x2; }, [](MatchContext& c) { c.states = 0x3; }, true},
      {"needs hover and focus", [](ClassRule& r) { r.states = 0x6; }, [](MatchContext& c) { c.states = 0x2; }, false},
      {"excludes disabled", [](ClassRule& r) { r.excluded_states = 0x8; }, [](MatchContext& c) { c.states = 0xA; }, false},
      {"first or last, is last", [](ClassRule& r) { r.structure = 0x3; }, [](MatchContext& c) { c.structure = 0x2 | 0x8; }, true},
      {"even, is odd", [](ClassRule& r) { r.structure = 0x8; }, [](MatchContext& c) { c.structure = 0x4; }, false},
      {"group without ancestor and no group conditions", [](ClassRule& r) { r.group = "g"; },
       [](MatchContext&) {}, true},
      {"group state without ancestor", [](ClassRule& r) { r.group = "g"; r.group_states = 0x2; },
       [](MatchContext&) {}, false},
      {"group data state without ancestor", [](ClassRule& r) { r.group = "g"; r.group_data_states = {"open"}; },
       [](MatchContext&) {}, false},
      {"data state without a node", [](ClassRule& r) { r.data_states = {"open"}; }, [](MatchContext&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassRule r;
    c.rule(r);
    MatchContext context = base_context();
    c.context(context);
    EXPECT_EQ(r.matches(context, DataProbe()), c.matches);
  }
}

struct Siblings : ::testing::Test {
  ComponentTree tree;
  void SetUp() override {
    create(tree, 1, 0);
    for (uint32_t id : {3u, 5u, 7u}) {
      create(tree, id, 0);
      insert(tree, 1, id);
    }
  }
};

TEST_F(Siblings, positions_of_the_root_and_three_children) {
  EXPECT_EQ(sibling_structure(tree, slab_of(tree, 1)), 0x17);
  EXPECT_EQ(sibling_structure(tree, slab_of(tree, 3)), 0x1 | 0x4);
  EXPECT_EQ(sibling_structure(tree, slab_of(tree, 5)), 0x8);
  EXPECT_EQ(sibling_structure(tree, slab_of(tree, 7)), 0x4 | 0x2);
}

TEST_F(Siblings, raw_text_does_not_take_part) {
  ASSERT_TRUE(tree.apply(op::CreateText{"x", 9}).has_value());
  insert(tree, 1, 9);
  EXPECT_EQ(sibling_structure(tree, slab_of(tree, 7)), 0x4 | 0x2) << "still last";
  EXPECT_FALSE(takes_part(tree, slab_of(tree, 9)));
}

TEST_F(Siblings, an_only_child_is_first_last_odd_and_only) {
  create(tree, 11, 0);
  insert(tree, 3, 11);
  EXPECT_EQ(sibling_structure(tree, slab_of(tree, 11)), 0x17);
}

TEST_F(Siblings, group_and_data_probes_walk_to_the_declaring_ancestor) {
  create(tree, 11, 0);
  insert(tree, 3, 11);
  const uint32_t group = slab_of(tree, 1);
  const uint32_t middle = slab_of(tree, 3);
  const uint32_t leaf = slab_of(tree, 11);
  ensure_node_classes(tree, group).class_style =
      std::make_shared<ClassStyle>(ClassStyle::from_rules({}, {"card"}));
  ensure_node_classes(tree, group).states = states::kHover;
  ensure_node_classes(tree, group).state_names = {"open"};
  // A node without rules in between is passed over.
  ensure_node_classes(tree, middle).states = states::kActive;
  ensure_node_classes(tree, leaf).state_names = {"mine"};

  const auto [context, probe] = MatchContext::for_node(tree, leaf, 0, 0);
  ClassRule r;
  r.group = "card";
  r.group_states = states::kHover;
  r.group_data_states = {"open"};
  r.data_states = {"mine"};
  EXPECT_TRUE(r.matches(context, probe));
  r.group_states = states::kActive;
  EXPECT_FALSE(r.matches(context, probe));
  r.group_states = 0;
  r.group = "other";
  r.group_data_states.clear();
  EXPECT_TRUE(r.matches(context, probe)) << "no ancestor, no group conditions";
  r.group_states = states::kHover;
  EXPECT_FALSE(r.matches(context, probe));

  // A part context answers nothing.
  const auto [part, part_probe] = MatchContext::for_part(tree, leaf);
  ClassRule data;
  data.data_states = {"mine"};
  EXPECT_FALSE(data.matches(part, part_probe));
  ClassRule grouped;
  grouped.group = "card";
  grouped.group_states = states::kHover;
  EXPECT_FALSE(grouped.matches(part, part_probe));
  ClassRule plain;
  EXPECT_TRUE(plain.matches(part, part_probe));
}

TEST_F(Siblings, declared_focus_shows_focus_visible_while_the_record_is_present) {
  const uint32_t n = slab_of(tree, 5);
  ensure_node_classes(tree, n).declared_states = states::kFocus;
  ClassRule r;
  r.states = states::kFocusVisible;
  EXPECT_FALSE(r.matches(MatchContext::for_node(tree, n, 0, 0).first, DataProbe()));
  tree_classes(tree).focus_visible = NodeRecord{slab_of(tree, 7), 7};
  EXPECT_TRUE(r.matches(MatchContext::for_node(tree, n, 0, 0).first, DataProbe()));
}

TEST_F(Siblings, a_vacant_parent_link_stops_with_invalid_key) {
  const uint32_t n = slab_of(tree, 5);
  const uint32_t parent = tree.node(n).parent;
  tree.node(n).parent = 999;
  EXPECT_THROW((void)group_ancestor(tree, n, "g"), base::Panic);
  tree.node(n).parent = parent;
}

}  // namespace
}  // namespace kiz_core::core::classes
