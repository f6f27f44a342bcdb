#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::clear_marks;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;
using testing::text_field;

TreeError error_of(const TreeResult& result) {
  EXPECT_FALSE(result.has_value());
  return result.has_value() ? TreeError{tree_error::UnknownNode{0xDEAD}} : result.error();
}

TEST(TreeNodeMake, new_nodes_start_unlaid_out_and_carry_their_kind_record) {
  const struct {
    TreeNodeKind kind;
    bool image, scroll, list, input, overlay, embed, shader;
  } cases[] = {
      {TreeNodeKind::ComponentHost, 0, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::Text, 0, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::TextRun, 0, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::Image, 1, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::ScrollView, 0, 1, 0, 0, 0, 0, 0},
      {TreeNodeKind::List, 0, 1, 1, 0, 0, 0, 0},
      {TreeNodeKind::Kind6, 0, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::TextInput, 0, 0, 0, 1, 0, 0, 0},
      {TreeNodeKind::Kind8, 0, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::Page, 0, 0, 0, 0, 1, 0, 0},
      {TreeNodeKind::Root12, 0, 0, 0, 0, 1, 0, 0},
      {TreeNodeKind::Canvas, 0, 0, 0, 0, 0, 0, 0},
      {TreeNodeKind::WebView, 0, 0, 0, 0, 0, 1, 0},
      {TreeNodeKind::Video, 0, 0, 0, 0, 0, 1, 0},
      {TreeNodeKind::Overlay, 0, 0, 0, 0, 1, 0, 0},
      {TreeNodeKind::Shader, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const TreeNode n = TreeNode::make(9, c.kind);
    EXPECT_EQ(n.id, 9u);
    EXPECT_TRUE(std::isnan(n.frame.x) && std::isnan(n.frame.y) && std::isnan(n.frame.width) &&
                std::isnan(n.frame.height));
    EXPECT_EQ(n.parent, kNoIndex);
    EXPECT_TRUE(n.children.empty());
    EXPECT_EQ(n.z_index, 0);
    EXPECT_FALSE(n.mounted);
    EXPECT_EQ(n.direction, 2);
    EXPECT_EQ(n.rtl, 0);
    EXPECT_EQ(n.object_fit, 255);
    EXPECT_EQ(n.view_flags, c.kind == TreeNodeKind::TextInput ? 4 : 0);
    EXPECT_EQ(n.image != nullptr, c.image);
    EXPECT_EQ(n.scroll != nullptr, c.scroll);
    EXPECT_EQ(n.list != nullptr, c.list);
    EXPECT_EQ(n.text_input != nullptr, c.input);
    EXPECT_EQ(n.overlay != nullptr, c.overlay);
    EXPECT_EQ(n.embed != nullptr, c.embed);
    EXPECT_EQ(n.shader != nullptr, c.shader);
  }
  const TreeNode input = TreeNode::make(3, TreeNodeKind::TextInput);
  EXPECT_EQ(input.text_input->font_size, 14.0f);
  EXPECT_EQ(input.text_input->font_weight, 400);
  const TreeNode list = TreeNode::make(3, TreeNodeKind::List);
  EXPECT_FALSE(list.list->horizontal);
  EXPECT_FALSE(list.list->parent_viewport);
  EXPECT_FALSE(list.list->viewport_link.has_value());
}

TEST(TreeError, debug_form_is_the_variant_name_and_payload) {
  const struct {
    TreeError error;
    const char* text;
  } cases[] = {
      {tree_error::UnknownNode{7}, "UnknownNode(7)"},
      {tree_error::DuplicateNode{5}, "DuplicateNode(5)"},
      {tree_error::NotAChild{3}, "NotAChild(3)"},
      {tree_error::BadAnchor{9}, "BadAnchor(9)"},
      {tree_error::Cycle{1}, "Cycle(1)"},
      {tree_error::TooManyNodes{18446744073709551615ull}, "TooManyNodes(18446744073709551615)"},
      {tree_error::IdOutOfRange{4096}, "IdOutOfRange(4096)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.debug(), c.text);
  }
  EXPECT_TRUE(TreeError{tree_error::TooManyNodes{1}}.stops_batch());
  EXPECT_TRUE(TreeError{tree_error::IdOutOfRange{1}}.stops_batch());
  EXPECT_FALSE(TreeError{tree_error::UnknownNode{1}}.stops_batch());
  EXPECT_EQ(TreeError{tree_error::IdOutOfRange{4096}}.op_error().kind, OpErrorKind::IdOutOfRange);
}

TEST(TreeSlab, duplicate_ids_are_refused_and_the_first_node_is_kept) {
  ComponentTree tree;
  create(tree, 5, 1);
  EXPECT_EQ(error_of(tree.apply(op::Create{5, 3})).debug(), "DuplicateNode(5)");
  EXPECT_EQ(error_of(tree.apply(op::CreateText{"x", 5})).debug(), "DuplicateNode(5)");
  EXPECT_EQ(node_of(tree, 5).kind, TreeNodeKind::Text);
  EXPECT_EQ(tree.node_count(), 1u);
}

TEST(TreeSlab, an_id_of_1024_lives_in_the_second_chunk) {
  ComponentTree tree;
  create(tree, 1024, 0);
  EXPECT_EQ(node_of(tree, 1024).id, 1024u);
  EXPECT_EQ(error_of(tree.apply(op::Remove{1023})).debug(), "UnknownNode(1023)");
}

TEST(TreeSlab, a_removed_node_frees_its_id_and_its_slab_entry_is_reused) {
  ComponentTree tree;
  create(tree, 3, 0);
  create(tree, 5, 0);
  const uint32_t slab = slab_of(tree, 3);
  ASSERT_TRUE(tree.apply(op::Remove{3}).has_value());
  EXPECT_EQ(error_of(tree.apply(op::SetText{"x", 3})).debug(), "UnknownNode(3)");
  EXPECT_EQ(error_of(tree.apply_prop(3, StyleValue{})).debug(), "UnknownNode(3)");
  create(tree, 7, 1);
  EXPECT_EQ(slab_of(tree, 7), slab);
  EXPECT_EQ(tree.node_count(), 2u);
}

TEST(TreeSlab, node_and_id_limits_fail_before_anything_changes) {
  ComponentTree tree;
  tree.node_limit = 2;
  EXPECT_EQ(error_of(tree.apply(op::Create{3, 0})).debug(), "IdOutOfRange(3)");
  create(tree, 1, 0);
  create(tree, 2, 0);
  EXPECT_EQ(error_of(tree.apply(op::Create{0, 0})).debug(), "TooManyNodes(2)");
  EXPECT_EQ(tree.node_count(), 2u);
}

TEST(TreeCreate, element_kind_codes_map_onto_node_kinds) {
  const struct {
    uint8_t code;
    TreeNodeKind kind;
  } cases[] = {{0, TreeNodeKind::ComponentHost}, {1, TreeNodeKind::Text},
               {2, TreeNodeKind::Image},         {3, TreeNodeKind::ScrollView},
               {4, TreeNodeKind::List},          {6, TreeNodeKind::TextInput},
               {8, TreeNodeKind::Page},          {11, TreeNodeKind::Root12},
               {12, TreeNodeKind::Canvas},       {13, TreeNodeKind::WebView},
               {14, TreeNodeKind::Video},        {15, TreeNodeKind::Kind16},
               {16, TreeNodeKind::Overlay},      {17, TreeNodeKind::Shader},
               {21, TreeNodeKind::Shader}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    ComponentTree tree;
    create(tree, 2, c.code);
    const TreeNode& n = node_of(tree, 2);
    EXPECT_EQ(n.kind, c.kind);
    ASSERT_TRUE(n.layout_node.has_value());
    EXPECT_TRUE(tree.layout.contains(*n.layout_node));
  }
}

TEST(TreeCreate, screen_effect_and_transition_shaders_are_absolute_and_zero_sized) {
  for (uint8_t code : {20, 21}) {
    SCOPED_TRACE(static_cast<int>(code));
    ComponentTree tree;
    create(tree, 2, code);
    const TreeNode& n = node_of(tree, 2);
    EXPECT_EQ(n.shader->shader_kind, code - 17);
    const style::LayoutStyle& s = tree.layout.style(*n.layout_node);
    EXPECT_EQ(s.size.width, style::Dimension::length(0));
    EXPECT_EQ(s.size.height, style::Dimension::length(0));
    EXPECT_EQ(s.position, 2);
  }
  ComponentTree tree;
  create(tree, 2, 18);
  EXPECT_EQ(node_of(tree, 2).shader->shader_kind, 1);
  EXPECT_EQ(tree.layout.style(*node_of(tree, 2).layout_node).position, 1);
}

TEST(TreeCreate, measure_contexts_and_per_kind_lists_follow_the_kind) {
  ComponentTree tree;
  create(tree, 2, 1);   // text container
  create(tree, 4, 2);   // image
  create(tree, 6, 4);   // list
  create(tree, 8, 16);  // overlay
  create(tree, 10, 15);
  EXPECT_TRUE(std::holds_alternative<measure::Text>(
      tree.layout.context(*node_of(tree, 2).layout_node)));
  EXPECT_TRUE(std::holds_alternative<measure::Image>(
      tree.layout.context(*node_of(tree, 4).layout_node)));
  EXPECT_TRUE(std::holds_alternative<measure::Measured>(
      tree.layout.context(*node_of(tree, 10).layout_node)));
  // A new text container has its text layout pending but is not queued.
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kTextLayout);
  EXPECT_FALSE(node_of(tree, 2).queued);
  EXPECT_EQ(tree.list_nodes, std::vector<uint32_t>{slab_of(tree, 6)});
  EXPECT_EQ(tree.overlay_nodes, std::vector<uint32_t>{slab_of(tree, 8)});
  EXPECT_NE(node_of(tree, 6).own_layout_style, nullptr);
  EXPECT_EQ(node_of(tree, 4).own_layout_style, nullptr);
  EXPECT_TRUE(tree.scroll_bar_list.empty());
}

TEST(TreeCreate, a_web_view_without_platform_support_is_made_and_hears_an_error) {
  ComponentTree tree(/*offers_web_views=*/false);
  create(tree, 2, 13);
  EXPECT_EQ(node_of(tree, 2).kind, TreeNodeKind::WebView);
  ASSERT_EQ(tree.node_events.size(), 1u);
  const TreeRequest& event = tree.node_events[0];
  EXPECT_EQ(event.kind, EventKind::Error);
  EXPECT_EQ(event.node, 2u);
  EXPECT_EQ(text_field(event, "message"), "web views are not available on this platform");
  EXPECT_EQ(text_field(event, "code"), "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM");

  ComponentTree offered;
  create(offered, 2, 13);
  EXPECT_TRUE(offered.node_events.empty());
}

TEST(TreeText, setting_the_current_text_marks_nothing_and_a_span_marks_its_container) {
  ComponentTree tree;
  create(tree, 2, 1);  // container
  create(tree, 4, 1);  // span
  ASSERT_TRUE(tree.apply(op::CreateText{"hello", 6}).has_value());
  EXPECT_EQ(node_of(tree, 6).text, "hello");
  insert(tree, 2, 4);
  insert(tree, 4, 6);
  EXPECT_TRUE(node_of(tree, 4).inline_text);
  clear_marks(tree);

  ASSERT_TRUE(tree.apply(op::SetText{"hello", 6}).has_value());
  EXPECT_TRUE(tree.dirty_queue.empty());

  ASSERT_TRUE(tree.apply(op::SetText{"world", 6}).has_value());
  EXPECT_EQ(node_of(tree, 6).text, "world");
  EXPECT_EQ(tree.dirty_queue, std::vector<uint32_t>{slab_of(tree, 2)});
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kTextLayout);
  EXPECT_EQ(node_of(tree, 4).dirty, 0u);
}

TEST(TreeListen, listeners_are_kept_and_the_first_layout_event_is_sent_once) {
  ComponentTree tree;
  create(tree, 2, 0);
  clear_marks(tree);
  const auto layout = static_cast<uint8_t>(EventKind::Layout);
  ASSERT_TRUE(tree.apply(op::Listen{2, layout, true}).has_value());
  ASSERT_TRUE(tree.apply(op::Listen{2, layout, true}).has_value());
  EXPECT_TRUE(node_of(tree, 2).listeners.has(EventKind::Layout));
  ASSERT_EQ(tree.node_events.size(), 1u);
  EXPECT_EQ(tree.node_events[0].kind, EventKind::Layout);
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kListeners);

  ASSERT_TRUE(tree.apply(op::Listen{2, 80, true}).has_value());
  EXPECT_EQ(node_of(tree, 2).listeners.words[1], uint64_t{1} << 16);
  ASSERT_TRUE(tree.apply(op::Listen{2, layout, false}).has_value());
  EXPECT_FALSE(node_of(tree, 2).listeners.has(EventKind::Layout));
  EXPECT_EQ(tree.node_events.size(), 1u);
  EXPECT_EQ(error_of(tree.apply(op::Listen{9, 0, true})).debug(), "UnknownNode(9)");
}

TEST(TreeListen, a_pressable_span_marks_its_text_container) {
  ComponentTree tree;
  create(tree, 2, 1);
  create(tree, 4, 1);
  insert(tree, 2, 4);
  clear_marks(tree);
  ASSERT_TRUE(tree.apply(op::Listen{4, 0, true}).has_value());
  EXPECT_EQ(node_of(tree, 4).dirty, dirty::kListeners);
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kTextLayout);
  clear_marks(tree);
  // Pressable before: turning press off marks the container again.
  ASSERT_TRUE(tree.apply(op::Listen{4, 0, false}).has_value());
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kTextLayout);
  clear_marks(tree);
  // Not pressable before nor after: the container is left alone.
  ASSERT_TRUE(tree.apply(op::Listen{4, static_cast<uint8_t>(EventKind::Layout), true}).has_value());
  EXPECT_EQ(node_of(tree, 4).dirty, dirty::kListeners);
  EXPECT_EQ(node_of(tree, 2).dirty, 0u);
}

TEST(TreeReserve, a_component_host_is_reserved_once_with_a_row_height) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 1);
  ASSERT_TRUE(tree.apply(op::Reserve{2}).has_value());
  ASSERT_TRUE(tree.apply(op::Reserve{2}).has_value());
  ASSERT_TRUE(tree.apply(op::Reserve{4}).has_value());
  ASSERT_EQ(tree.rows.size(), 1u);
  EXPECT_EQ(tree.rows[0], std::make_pair(slab_of(tree, 2), 2u));
  EXPECT_EQ(tree.layout.style(*node_of(tree, 2).layout_node).size.height,
            style::Dimension::length(44.0f));
  EXPECT_FALSE(node_of(tree, 4).reserved);
}

TEST(TreeChildren, insert_and_remove_child_check_their_nodes) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  create(tree, 4, 0);
  create(tree, 6, 0);
  insert(tree, 1, 2);
  insert(tree, 2, 4);
  // The root, or an ancestor of the parent, cannot be inserted.
  EXPECT_EQ(error_of(tree.apply(op::Insert{false, 0, 2, 1})).debug(), "Cycle(1)");
  EXPECT_EQ(error_of(tree.apply(op::Insert{false, 0, 4, 2})).debug(), "Cycle(2)");
  EXPECT_EQ(error_of(tree.apply(op::Insert{true, 6, 2, 6})).debug(), "BadAnchor(6)");
  ASSERT_TRUE(tree.apply(op::Insert{true, 4, 2, 6}).has_value());
  EXPECT_EQ(node_of(tree, 2).children,
            (std::vector<uint32_t>{slab_of(tree, 6), slab_of(tree, 4)}));
  EXPECT_EQ(tree.layout.children(*node_of(tree, 2).layout_node),
            (std::vector<uint32_t>{*node_of(tree, 6).layout_node, *node_of(tree, 4).layout_node}));

  EXPECT_EQ(error_of(tree.apply(op::RemoveChild{1, 4})).debug(), "NotAChild(4)");
  EXPECT_EQ(error_of(tree.apply(op::RemoveChild{9, 4})).debug(), "UnknownNode(9)");
  EXPECT_EQ(error_of(tree.apply(op::RemoveChild{2, 9})).debug(), "UnknownNode(9)");
  ASSERT_TRUE(tree.apply(op::RemoveChild{2, 4}).has_value());
  EXPECT_EQ(node_of(tree, 4).parent, kNoIndex);
  EXPECT_EQ(node_of(tree, 2).children, std::vector<uint32_t>{slab_of(tree, 6)});
}

TEST(TreeChildren, removing_a_node_removes_its_subtree) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 0);
  create(tree, 6, 4);
  insert(tree, 2, 4);
  insert(tree, 4, 6);
  ASSERT_TRUE(tree.apply(op::Remove{4}).has_value());
  EXPECT_TRUE(node_of(tree, 2).children.empty());
  EXPECT_FALSE(tree.lookup(6).has_value());
  EXPECT_TRUE(tree.list_nodes.empty());
  EXPECT_EQ(tree.layout.live_count(), 1u);
}

TEST(TreeRequest, layout_animations_of_the_root_replace_the_default) {
  ComponentTree tree;
  LayoutAnimation animation;
  animation.delete_ = LayoutTransition{layout_curve::EaseOut{}, LayoutProperty::Opacity, 250, {}};
  // Before any node with id 1 exists.
  ASSERT_TRUE(tree.apply(op::Request{request::LayoutAnimation{animation}, 1}).has_value());
  ASSERT_TRUE(tree.default_layout_animation.has_value());
  EXPECT_EQ(*tree.default_layout_animation, animation);

  create(tree, 2, 0);
  LayoutAnimation create_only;
  create_only.create = LayoutTransition{layout_curve::Linear{}, LayoutProperty::Opacity, 100, {}};
  ASSERT_TRUE(tree.apply(op::Request{request::LayoutAnimation{create_only}, 2}).has_value());
  EXPECT_TRUE(tree.pending_layout_animations.empty());

  LayoutAnimation update;
  update.update = LayoutTransition{layout_curve::EaseIn{}, LayoutProperty::Opacity, 120, {}};
  ASSERT_TRUE(tree.apply(op::Request{request::LayoutAnimation{update}, 2}).has_value());
  ASSERT_EQ(tree.pending_layout_animations.size(), 1u);
  EXPECT_EQ(tree.pending_layout_animations[0].node, 2u);
  EXPECT_EQ(tree.pending_layout_animations[0].value, 0u);
  EXPECT_EQ(tree.pending_layout_animations[0].transition, *update.update);
  EXPECT_EQ(error_of(tree.apply(op::Request{request::LayoutAnimation{update}, 9})).debug(),
            "UnknownNode(9)");
}

TEST(TreeRequest, a_status_bar_setting_for_the_root_keeps_the_absent_fields) {
  ComponentTree tree;
  tree.status_bar = {false, true, 2};
  ASSERT_TRUE(
      tree.apply(op::Request{request::SetStatusBar{StatusBarSetting{{}, true, {}}}, 1})
          .has_value());
  EXPECT_TRUE(tree.status_bar.hidden);
  EXPECT_TRUE(tree.status_bar.animated);
  EXPECT_EQ(tree.status_bar.style, 2);
  EXPECT_TRUE(tree.status_bar_changed);
  EXPECT_TRUE(tree.platform_requests.empty());
}

TEST(TreeRequest, measure_calls_for_unknown_nodes_are_answered_at_once) {
  struct Answers : TreeServices {
    std::vector<std::string> answered;
    void answer_measure(ComponentTree&, uint32_t node, uint32_t call) override {
      answered.push_back(fmt::format("measure {} {}", node, call));
    }
    void answer_scroll_measure(ComponentTree&, uint32_t node, uint32_t call) override {
      answered.push_back(fmt::format("scroll {} {}", node, call));
    }
  };
  ComponentTree tree;
  auto answers = std::make_shared<Answers>();
  tree.services = answers;
  EXPECT_TRUE(tree.apply(op::Request{request::Measure{5}, 9}).has_value());
  EXPECT_TRUE(tree.apply(op::Request{request::MeasureScrollPosition{6}, 9}).has_value());
  EXPECT_EQ(answers->answered, (std::vector<std::string>{"measure 9 5", "scroll 9 6"}));
  EXPECT_TRUE(tree.platform_requests.empty());

  create(tree, 2, 0);
  EXPECT_TRUE(tree.apply(op::Request{request::Measure{7}, 2}).has_value());
  EXPECT_EQ(answers->answered.size(), 2u);
  ASSERT_EQ(tree.platform_requests.size(), 1u);
  EXPECT_EQ(tree.platform_requests[0].second, PlatformRequest(request::Measure{7}));
}

TEST(TreeRequest, other_requests_are_forwarded_to_known_nodes_only) {
  ComponentTree tree;
  create(tree, 2, 3);
  ASSERT_TRUE(tree.apply(op::Request{request::ScrollTo{0, 40, false}, 2}).has_value());
  ASSERT_EQ(tree.platform_requests.size(), 1u);
  EXPECT_EQ(tree.platform_requests[0].first, 2u);
  EXPECT_EQ(request_name(tree.platform_requests[0].second), "ScrollTo");
  EXPECT_EQ(error_of(tree.apply(op::Request{request::Focus{}, 9})).debug(), "UnknownNode(9)");
  EXPECT_EQ(error_of(tree.apply(op::Request{request::CancelPress{}, 9})).debug(),
            "UnknownNode(9)");
  // A status bar setting for another node is forwarded like any request.
  ASSERT_TRUE(
      tree.apply(op::Request{request::SetStatusBar{}, 2}).has_value());
  EXPECT_EQ(tree.platform_requests.size(), 2u);
  EXPECT_FALSE(tree.status_bar_changed);
}

TEST(TreeRequest, relays_and_component_calls_pass_on) {
  struct Calls : TreeServices {
    uint32_t nested_seen = 0;
    std::array<uint64_t, 4> words{};
    void component_call(ComponentTree& tree, const op::ComponentCall& call) override {
      nested_seen = tree.nested_component_calls;
      words = call.words;
    }
  };
  ComponentTree tree;
  auto calls = std::make_shared<Calls>();
  tree.services = calls;
  ASSERT_TRUE(tree.apply(op::ComponentCall{{1, 2, 3, 4}}).has_value());
  EXPECT_EQ(calls->nested_seen, 1u);
  EXPECT_EQ(calls->words[3], 4u);
  EXPECT_EQ(tree.nested_component_calls, 0u);

  op::Relay relay;
  relay.payload[10] = 77;
  ASSERT_TRUE(tree.apply(relay).has_value());
  ASSERT_EQ(tree.relays.size(), 1u);
  EXPECT_EQ(tree.relays[0][10], 77u);
}

TEST(TreeEngine, the_component_host_sees_operations_when_it_has_entries_or_for_three_cases) {
  struct Host : TreeServices {
    bool entries = false;
    int offered = 0;
    bool has_entries(const ComponentTree&) const { return entries; }
    bool host_has_entries(const ComponentTree& tree) const override { return has_entries(tree); }
    HostAnswer host_intercept(ComponentTree&, TreeOp op) override {
      ++offered;
      if (std::holds_alternative<op::Remove>(op)) {
        return host_answer::Failed{TreeError{tree_error::NotAChild{42}}};
      }
      if (std::holds_alternative<op::Reserve>(op)) return host_answer::Handled{};
      return host_answer::Apply{std::move(op)};
    }
  };
  ComponentTree tree;
  auto host = std::make_shared<Host>();
  tree.services = host;
  create(tree, 1, 0);

  const struct {
    TreeOp (*make)();
    bool offered_without_entries;
  } cases[] = {
      {[] { return TreeOp{op::Listen{1, 32, true}}; }, true},
      {[] { return TreeOp{op::Listen{1, 49, true}}; }, true},
      {[] { return TreeOp{op::Listen{1, 0, true}}; }, false},
      {[] { return TreeOp{op::Request{request::Native{"scroll", {}}, 1}}; }, true},
      {[] { return TreeOp{op::SetProp{StyleValue{92, {}}, 1}}; }, true},
      {[] { return TreeOp{op::SetProp{StyleValue{92, {}}, 3}}; }, false},
  };
  for (const auto& c : cases) {
    host->offered = 0;
    (void)tree.apply_from_engine(c.make());
    EXPECT_EQ(host->offered, c.offered_without_entries ? 1 : 0);
  }

  host->entries = true;
  EXPECT_EQ(error_of(tree.apply_from_engine(op::Remove{1})).debug(), "NotAChild(42)");
  EXPECT_TRUE(tree.apply_from_engine(op::Reserve{77}).has_value());  // handled: no lookup
  EXPECT_EQ(error_of(tree.apply_from_engine(op::Remove{77})).debug(), "NotAChild(42)");
  EXPECT_EQ(error_of(tree.apply_from_engine(op::SetText{"x", 77})).debug(), "UnknownNode(77)");
}

TEST(TreeMarks, a_node_is_queued_once_with_all_its_flags) {
  ComponentTree tree;
  create(tree, 2, 0);
  clear_marks(tree);
  const uint32_t slab = slab_of(tree, 2);
  tree.mark_dirty(slab, 0x2);
  tree.mark_dirty(slab, 0x800);
  EXPECT_EQ(tree.dirty_queue, std::vector<uint32_t>{slab});
  EXPECT_EQ(tree.node(slab).dirty, 0x802u);
  EXPECT_FALSE(tree.cull_again);
  tree.node(slab).culled = true;
  tree.mark_dirty(slab, dirty::kAnimations);
  EXPECT_TRUE(tree.cull_again);
}

TEST(TreeMarks, text_roots_are_marked_below_a_node) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 1);  // container
  create(tree, 6, 1);  // span
  create(tree, 8, 6);  // text input
  insert(tree, 2, 4);
  insert(tree, 4, 6);
  insert(tree, 2, 8);
  clear_marks(tree);
  tree.mark_text_roots(slab_of(tree, 2));
  EXPECT_EQ(node_of(tree, 4).dirty, dirty::kTextLayout);
  EXPECT_EQ(node_of(tree, 6).dirty, 0u);
  EXPECT_EQ(node_of(tree, 8).dirty, dirty::kTextInput);
  EXPECT_EQ(tree.dirty_queue.size(), 2u);
}

TEST(TreeMarks, inherited_direction_follows_the_parent_until_a_node_sets_its_own) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  create(tree, 4, 0);
  create(tree, 6, 0);
  create(tree, 8, 0);
  insert(tree, 1, 2);
  insert(tree, 2, 4);
  insert(tree, 4, 6);
  insert(tree, 2, 8);
  node_of(tree, 8).direction = 0;
  node_of(tree, 2).rtl = 1;
  tree.propagate_inherited(slab_of(tree, 2));
  EXPECT_EQ(node_of(tree, 4).rtl, 1);
  EXPECT_EQ(node_of(tree, 6).rtl, 1);
  EXPECT_EQ(node_of(tree, 8).rtl, 0);
  EXPECT_EQ(tree.layout.style(*node_of(tree, 6).layout_node).direction, 1);
  EXPECT_NE(node_of(tree, 6).dirty & dirty::kViewStyle, 0u);
}

TEST(TreeWarnings, each_text_is_logged_once_and_at_most_256_texts) {
  kiz_testing::LogCapture capture;
  ComponentTree tree;
  tree.warn_once("same");
  tree.warn_once("same");
  for (int i = 0; i < 300; ++i) tree.warn_once(fmt::format("warning {}", i));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 256u);
  EXPECT_EQ(records[0].message, "same");
  EXPECT_EQ(records[0].target, "js");
  EXPECT_EQ(records[0].module_path, "kiz_core::core");
  EXPECT_EQ(records[0].level, base::Level::Warn);
  EXPECT_EQ(records.back().message, "warning 254");
}

TEST(TreeCanvas, canvas_drawings_are_compared_before_they_are_stored) {
  ComponentTree tree;
  create(tree, 2, 12);
  create(tree, 4, 0);
  clear_marks(tree);
  auto drawing = [](std::vector<uint32_t> images, bool fit, bool background) {
    auto d = std::make_unique<canvas::CanvasDrawing>();
    d->commands.push_back(canvas::CanvasCommand{9, {}, {}});
    d->images = std::move(images);
    if (fit) d->bindings.push_back(canvas::CanvasBinding{0, 1, {0.5f, 0.5f, 0, 0, 100, 50}, 0});
    if (background) d->bindings.push_back(canvas::CanvasBinding{0, 9, {}, 0});
    return d;
  };

  // A drawing on a node of another kind is dropped.
  ASSERT_TRUE(tree.apply(op::SetCanvas{drawing({}, false, false), 4}).has_value());
  EXPECT_TRUE(tree.dirty_queue.empty());
  // An empty drawing on a canvas without one changes nothing.
  ASSERT_TRUE(tree.apply(op::SetCanvas{std::make_unique<canvas::CanvasDrawing>(), 2}).has_value());
  EXPECT_TRUE(tree.dirty_queue.empty());

  const uint32_t layout_node = *node_of(tree, 2).layout_node;
  ASSERT_TRUE(tree.apply(op::SetCanvas{drawing({3}, true, true), 2}).has_value());
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kCanvas | dirty::kAnimations | dirty::kViewStyle);
  EXPECT_EQ(tree.layout.intrinsic_size(layout_node), std::make_pair(100.0f, 50.0f));
  EXPECT_TRUE(tree.layout_dirty);

  clear_marks(tree);
  ASSERT_TRUE(tree.apply(op::SetCanvas{drawing({3}, true, true), 2}).has_value());
  EXPECT_TRUE(tree.dirty_queue.empty());
  EXPECT_FALSE(tree.layout_dirty);

  // Dropping the fit binding clears the intrinsic size.
  ASSERT_TRUE(tree.apply(op::SetCanvas{drawing({3}, false, true), 2}).has_value());
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kCanvas);
  EXPECT_FALSE(tree.layout.intrinsic_size(layout_node).has_value());
  EXPECT_TRUE(tree.layout_dirty);
}

}  // namespace
}  // namespace kiz_core::core
