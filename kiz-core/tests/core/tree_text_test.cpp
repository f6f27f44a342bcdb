// Text blocks in the node flush: resolved styles, content building, change
// classification and inline attachments; and node traits.
#include <gtest/gtest.h>

#include "core/layout_styles.hpp"
#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::count_of;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;

void set_style(ComponentTree& tree, uint32_t id, style::ComputedStyle style) {
  ASSERT_TRUE(tree.apply(op::SetStyle{{}, std::make_unique<style::ComputedStyle>(std::move(style)), id})
                  .has_value());
}

void create_text(ComponentTree& tree, uint32_t id, std::string text) {
  ASSERT_TRUE(tree.apply(op::CreateText{std::move(text), id}).has_value());
}

std::shared_ptr<TextMeasureContext> context_of(ComponentTree& tree, uint32_t id) {
  const TreeNode& n = node_of(tree, id);
  EXPECT_TRUE(n.layout_node.has_value());
  auto* text = std::get_if<measure::Text>(&tree.layout.context(*n.layout_node));
  EXPECT_NE(text, nullptr);
  return text ? text->context : nullptr;
}

// Block 3 under the root, raw text 4 in it, span 5 with raw text 6.
struct TextTree {
  ComponentTree tree;
  TextTree() {
    create(tree, 1, 0);
    create(tree, 3, 1);
    create_text(tree, 4, "Hello ");
    create(tree, 5, 1);
    create_text(tree, 6, "world");
    insert(tree, 3, 4);
    insert(tree, 5, 6);
    insert(tree, 3, 5);
    insert(tree, 1, 3);
  }
};

TEST(TreeText, spans_and_raw_texts_build_one_content_with_styled_ranges) {
  TextTree t;
  style::ComputedStyle block;
  block.font_size = 20.0f;
  block.line_height_multiplier = 1.5f;
  block.color = 0x000000FF;
  block.number_of_lines = 2;
  set_style(t.tree, 3, block);
  style::ComputedStyle span;
  span.font_size = 10.0f;
  span.letter_spacing.em = 0.5f;
  span.font_weight = 700;
  set_style(t.tree, 5, span);
  t.tree.run_pass();

  const auto context = context_of(t.tree, 3);
  ASSERT_TRUE(context && context->content);
  const TextRecord& r = *context->content;
  EXPECT_EQ(r.text, "Hello world");
  EXPECT_EQ(r.max_lines, 2u);
  ASSERT_EQ(r.spans.size(), 2u);
  EXPECT_EQ(r.spans[0].start, 0u);
  EXPECT_EQ(r.spans[0].end, 6u);
  EXPECT_EQ(r.spans[0].font_size, 20.0f);
  EXPECT_EQ(r.spans[0].line_height, 30.0f);
  // The span carries the block's line-height factor onto its own size, and
  // its em letter spacing is of its own size.
  EXPECT_EQ(r.spans[1].start, 6u);
  EXPECT_EQ(r.spans[1].end, 11u);
  EXPECT_EQ(r.spans[1].font_size, 10.0f);
  EXPECT_EQ(r.spans[1].line_height, 15.0f);
  EXPECT_EQ(r.spans[1].letter_spacing, 5.0f);
  EXPECT_EQ(r.spans[1].weight, 700);
  EXPECT_EQ(r.spans[1].color, 0x000000FFu);  // inherited
}

// Spans whose nodes take presses or track hover carry their node and events
// to the platform. Block 3: "Hello " then span 5 ("world", span 7 ("!!")).
TEST(TreeText, interactive_spans_name_the_nodes_that_take_pointer_input) {
  struct Setup {
    std::initializer_list<EventKind> outer, inner;
    bool outer_inert = false;
    uint8_t outer_tracking = 0;
  };
  using Spans = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;  // node, start, end
  const struct {
    const char* name;
    Setup setup;
    Spans expected;
  } cases[] = {
      {"no listeners", {{}, {}}, {}},
      {"a pressable span covers its children", {{EventKind::Press}, {}}, {{5, 6, 13}}},
      {"an inner pressable span", {{}, {EventKind::LongPress}}, {{7, 11, 13}}},
      {"nested pressable spans, the inner one first",
       {{EventKind::PressUp}, {EventKind::Press}},
       {{7, 11, 13}, {5, 6, 13}}},
      {"hover inside a pressable span records nothing",
       {{EventKind::Press}, {EventKind::MouseEnter}},
       {{5, 6, 13}}},
      {"hover outside pressable spans", {{}, {EventKind::MouseLeave}}, {{7, 11, 13}}},
      {"hover tracking flag", {{}, {}, false, 2}, {{5, 6, 13}}},
      {"an inert span hides the spans inside it", {{EventKind::Press}, {EventKind::Press}, true},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextTree t;
    create(t.tree, 7, 1);
    create_text(t.tree, 8, "!!");
    insert(t.tree, 7, 8);
    insert(t.tree, 5, 7);
    for (EventKind k : c.setup.outer) node_of(t.tree, 5).listeners.set(k, true);
    for (EventKind k : c.setup.inner) node_of(t.tree, 7).listeners.set(k, true);
    node_of(t.tree, 5).input_off = c.setup.outer_inert;
    node_of(t.tree, 5).pointer_tracking = c.setup.outer_tracking;
    t.tree.run_pass();
    const auto context = context_of(t.tree, 3);
    ASSERT_TRUE(context && context->content);
    EXPECT_EQ(context->content->text, "Hello world!!");
    Spans got;
    for (const InteractiveSpan& s : context->content->interactive_spans) {
      got.emplace_back(s.node, s.start, s.end);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(TreeText, an_interactive_span_reports_its_listeners_and_hover_tracking) {
  TextTree t;
  node_of(t.tree, 5).listeners.set(EventKind::Press, true);
  node_of(t.tree, 5).pointer_tracking = 2;
  t.tree.run_pass();
  const auto context = context_of(t.tree, 3);
  ASSERT_TRUE(context && context->content);
  ASSERT_EQ(context->content->interactive_spans.size(), 1u);
  const EventMask events = context->content->interactive_spans[0].events;
  for (EventKind k : {EventKind::Press, EventKind::MouseEnter, EventKind::MouseLeave}) {
    EXPECT_TRUE(events.has(static_cast<uint8_t>(k))) << event_kind_name(k);
  }
  EXPECT_FALSE(events.has(static_cast<uint8_t>(EventKind::PressDown)));
}

// Listening or no longer listening on a span rebuilds its block's record
// when the span takes pointer input before or after the change.
TEST(TreeText, a_listener_change_on_a_span_rebuilds_the_interactive_spans) {
  TextTree t;
  t.tree.run_pass();
  const auto context = context_of(t.tree, 3);
  ASSERT_TRUE(context && context->content);
  ASSERT_TRUE(context->content->interactive_spans.empty());
  const struct {
    const char* name;
    EventKind kind;
    bool on;
    std::vector<EventKind> expected;  // the span's events; empty: not listed
  } steps[] = {
      {"a hover listener lists the span", EventKind::MouseEnter, true, {EventKind::MouseEnter}},
      {"another listener of a listed span", EventKind::Scroll, true,
       {EventKind::MouseEnter, EventKind::Scroll}},
      {"a press listener", EventKind::Press, true,
       {EventKind::MouseEnter, EventKind::Scroll, EventKind::Press}},
      {"the hover listener goes", EventKind::MouseEnter, false,
       {EventKind::Scroll, EventKind::Press}},
      {"the press listener goes: no longer listed", EventKind::Press, false, {}},
      {"a leave listener lists it again", EventKind::MouseLeave, true,
       {EventKind::Scroll, EventKind::MouseLeave}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(t.tree.apply(op::Listen{5, static_cast<uint8_t>(step.kind), step.on}).has_value());
    t.tree.run_pass();
    const auto& spans = context->content->interactive_spans;
    if (step.expected.empty()) {
      EXPECT_TRUE(spans.empty());
      continue;
    }
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].node, 5u);
    EXPECT_EQ(spans[0].start, 6u);
    EXPECT_EQ(spans[0].end, 11u);
    EventMask expected;
    for (EventKind k : step.expected) expected.set(static_cast<uint8_t>(k));
    EXPECT_EQ(spans[0].events, expected);
  }
}

TEST(TreeText, line_height_takes_the_first_rule_that_applies) {
  const struct {
    const char* name;
    std::optional<float> fraction, multiplier, px;
    float inherited_factor, inherited_height;
    float expected_height, expected_factor;
  } cases[] = {
      {"relative to own size", 2.0f, 3.0f, 40.0f, 0, 0, 20.0f, 0.0f},
      {"a carried factor", std::nullopt, 3.0f, 40.0f, 0, 0, 30.0f, 3.0f},
      {"an absolute height", std::nullopt, std::nullopt, 40.0f, 2.0f, 0, 40.0f, 0.0f},
      {"the inherited factor", std::nullopt, std::nullopt, std::nullopt, 2.0f, 7.0f, 20.0f, 2.0f},
      {"the inherited height", std::nullopt, std::nullopt, std::nullopt, 0.0f, 7.0f, 7.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedTextStyle inherited;
    inherited.line_height_factor = c.inherited_factor;
    inherited.line_height = c.inherited_height;
    style::ComputedStyle own;
    own.font_size = 10.0f;
    own.line_height_fraction = c.fraction;
    own.line_height_multiplier = c.multiplier;
    own.line_height_px = c.px;
    const ResolvedTextStyle out = resolve_span_style(&own, inherited);
    EXPECT_EQ(out.line_height, c.expected_height);
    EXPECT_EQ(out.line_height_factor, c.expected_factor);
  }
}

TEST(TreeText, a_colour_change_keeps_the_measurements_and_a_text_change_does_not) {
  TextTree t;
  t.tree.run_pass();
  const auto context = context_of(t.tree, 3);
  ASSERT_TRUE(context && context->content);

  // A span's colour: paint only.
  t.tree.layout_dirty = false;
  const SharedTextRecord before = context->content;
  style::ComputedStyle red;
  red.color = 0xFF0000FF;
  set_style(t.tree, 5, red);
  t.tree.flush_node_changes();
  EXPECT_NE(context->content, before);
  EXPECT_EQ(context->content->spans.back().color, 0xFF0000FFu);
  EXPECT_TRUE(context->paint_only);
  EXPECT_FALSE(t.tree.layout_dirty);

  // The text itself: the block is laid out again.
  ASSERT_TRUE(t.tree.apply(op::SetText{"Goodbye ", 4}).has_value());
  t.tree.flush_node_changes();
  EXPECT_EQ(context->content->text, "Goodbye world");
  EXPECT_FALSE(context->paint_only);
  EXPECT_TRUE(t.tree.layout_dirty);

  // Nothing changed: the content is kept as it is.
  const SharedTextRecord kept = context->content;
  t.tree.refresh_enclosing_text(slab_of(t.tree, 4));
  t.tree.run_pass();
  EXPECT_EQ(context->content, kept);
}

TEST(TreeText, a_block_of_fixed_size_is_not_laid_out_again_for_new_text) {
  TextTree t;
  style::ComputedStyle fixed;
  fixed.layout.size = {style::Dimension::length(100), style::Dimension::length(20)};
  set_style(t.tree, 3, fixed);
  t.tree.run_pass();
  t.tree.layout_dirty = false;
  ASSERT_TRUE(t.tree.apply(op::SetText{"Other ", 4}).has_value());
  t.tree.flush_node_changes();
  EXPECT_EQ(context_of(t.tree, 3)->content->text, "Other world");
  EXPECT_FALSE(t.tree.layout_dirty);
}

TEST(TreeText, classify_text_change) {
  TextRecord base;
  base.text = "ab";
  base.spans.push_back(span_of(ResolvedTextStyle{}, 0, 2));
  auto with = [&](auto change) {
    TextRecord r = base;
    change(r);
    return r;
  };
  const struct {
    const char* name;
    TextRecord next;
    TextChange expected;
  } cases[] = {
      {"same", base, TextChange::Unchanged},
      {"colour", with([](TextRecord& r) { r.spans[0].color = 0xFF0000FF; }), TextChange::PaintOnly},
      {"underline", with([](TextRecord& r) { r.spans[0].underline = true; }), TextChange::PaintOnly},
      {"font size", with([](TextRecord& r) { r.spans[0].font_size = 30; }), TextChange::Full},
      {"text", with([](TextRecord& r) { r.text = "ac"; }), TextChange::Full},
      {"line limit", with([](TextRecord& r) { r.max_lines = 1; }), TextChange::Full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_text_change(&base, c.next), c.expected);
  }
  EXPECT_EQ(classify_text_change(nullptr, base), TextChange::Full);
}

TEST(TreeText, inline_attachments_are_mounted_by_their_block_and_tracked) {
  TextTree t;
  t.tree.run_pass();
  t.tree.platform_messages.clear();
  const uint32_t block = slab_of(t.tree, 3);

  create(t.tree, 7, 0);
  insert(t.tree, 3, 7);
  EXPECT_TRUE(node_of(t.tree, 7).inline_text);
  t.tree.run_pass();
  const MountBatch& batch = t.tree.platform_messages;
  // The attachment's view is made and mounted under the block before the
  // block's own outputs.
  std::ptrdiff_t create_at = -1, insert_at = -1;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (const auto* o = std::get_if<mount_op::CreateView>(&batch[i]); o && o->node == 7) {
      create_at = static_cast<std::ptrdiff_t>(i);
    }
    if (const auto* o = std::get_if<mount_op::InsertChild>(&batch[i]); o && o->child == 7) {
      insert_at = static_cast<std::ptrdiff_t>(i);
      EXPECT_EQ(o->parent, 3u);
      EXPECT_FALSE(o->anchor.has_value());
    }
  }
  ASSERT_GE(create_at, 0);
  EXPECT_GT(insert_at, create_at);
  EXPECT_EQ(node_of(t.tree, 3).attachments, std::vector<uint32_t>{7});
  EXPECT_EQ(t.tree.attachment_owners, std::vector<uint32_t>{block});
  const auto context = context_of(t.tree, 3);
  EXPECT_EQ(context->content->text, "Hello world\xEF\xBF\xBC");
  ASSERT_EQ(context->content->inline_items.size(), 1u);
  EXPECT_EQ(context->content->inline_items[0].position, 11u);
  EXPECT_TRUE(context->content->spans.back().placeholder);

  // Taking the last one out drops the block from the owners.
  t.tree.platform_messages.clear();
  ASSERT_TRUE(t.tree.apply(op::RemoveChild{3, 7}).has_value());
  t.tree.run_pass();
  EXPECT_TRUE(node_of(t.tree, 3).attachments.empty());
  EXPECT_TRUE(t.tree.attachment_owners.empty());
  EXPECT_EQ(context->content->text, "Hello world");
}

TEST(TreeText, a_new_attachment_is_laid_out_at_its_content_size_and_its_children_placed) {
  TextTree t;
  t.tree.run_pass();
  create(t.tree, 7, 0);
  create(t.tree, 8, 0);
  insert(t.tree, 7, 8);
  testing::set_layout(t.tree, 7, [](auto& l) {
    l.padding = {style::Dimension::length(3), style::Dimension::length(3),
                 style::Dimension::length(3), style::Dimension::length(3)};
  });
  testing::set_layout(t.tree, 8, [](auto& l) {
    l.size = {style::Dimension::length(10), style::Dimension::length(12)};
  });
  insert(t.tree, 3, 7);
  t.tree.run_pass();
  const kiz_layout::Layout& box = t.tree.layout.layout(*node_of(t.tree, 7).layout_node);
  EXPECT_FLOAT_EQ(box.size.width, 16);
  EXPECT_FLOAT_EQ(box.size.height, 18);
  const Frame f = node_of(t.tree, 8).frame;
  EXPECT_FLOAT_EQ(f.x, 3);
  EXPECT_FLOAT_EQ(f.y, 3);
  EXPECT_FLOAT_EQ(f.width, 10);
  EXPECT_FLOAT_EQ(f.height, 12);
}

TEST(TreeText, a_block_that_is_not_attached_is_refreshed_without_outputs) {
  ComponentTree tree;
  create(tree, 3, 1);
  create_text(tree, 4, "x");
  insert(tree, 3, 4);
  tree.run_pass();
  EXPECT_EQ(context_of(tree, 3)->content->text, "x");
  EXPECT_TRUE(tree.platform_messages.empty());
}

// LineMeasurer: one 20-DIP line per word; `prepare` keeps the width it was
// asked for, `lines` gives each word's range.
class LineMeasurer final : public TextMeasurer {
 public:
  struct Prepared {
    float width = 0.0f;
  };
  std::vector<float> prepared_widths;

  TextMeasurement measure(const TextRecord&, std::optional<float>) override { return {40, 40, 16, 2}; }
  std::optional<base::AnyRc> prepare(const SharedTextRecord&, float width) override {
    prepared_widths.push_back(width);
    return base::AnyRc(Prepared{width});
  }
  std::vector<TextLayoutLine> lines(const base::AnyRc& prepared) override {
    if (prepared.try_get<Prepared>() == nullptr) return {};
    return {TextLayoutLine{"", 0, 6, {0, 0, 40, 20, 16, 4, 0, 0}},
            TextLayoutLine{"", 6, 11, {0, 20, 40, 20, 16, 4, 0, 0}}};
  }
};

TEST(TreeText, a_block_shaped_at_its_box_reports_the_lines_to_its_listener) {
  for (const bool listens : {false, true}) {
    SCOPED_TRACE(listens ? "listening" : "not listening");
    ComponentTree tree;
    auto measurer = std::make_shared<LineMeasurer>();
    tree.set_text_measurer(measurer);
    create(tree, 1, 0);
    create(tree, 3, 1);
    style::ComputedStyle box;
    box.layout.size = {style::Dimension::length(180), style::Dimension::length(30)};
    box.layout.padding = {style::Dimension::length(5), style::Dimension::length(15),
                          style::Dimension::length(0), style::Dimension::length(0)};
    set_style(tree, 3, box);
    create_text(tree, 4, "Hello world");
    insert(tree, 3, 4);
    insert(tree, 1, 3);
    if (listens) {
      ASSERT_TRUE(
          tree.apply(op::Listen{3, static_cast<uint8_t>(EventKind::TextLayout), true}).has_value());
    }
    tree.set_window_size(400, 300);
    tree.run_pass();

    // Shaped at the content box's width, and the layout sent with the text.
    ASSERT_FALSE(measurer->prepared_widths.empty());
    EXPECT_EQ(measurer->prepared_widths.back(), 160.0f);
    const mount_op::SetText* sent = nullptr;
    for (const PlatformMessage& m : tree.platform_messages) {
      if (const auto* t = std::get_if<mount_op::SetText>(&m); t != nullptr && t->node == 3) sent = t;
    }
    ASSERT_NE(sent, nullptr);
    ASSERT_NE(sent->style, nullptr);
    EXPECT_TRUE(sent->style->layout.has_value());

    const TreeRequest* event = nullptr;
    for (const TreeRequest& r : tree.node_events) {
      if (r.kind == EventKind::TextLayout) event = &r;
    }
    if (!listens) {
      EXPECT_EQ(event, nullptr);
      continue;
    }
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->node, 3u);
    const nlohmann::json& lines =
        std::get<element::payload::NativeEvent>(event->payload).value.at("lines");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].at("text"), "Hello ");
    EXPECT_EQ(lines[1].at("text"), "world");
    EXPECT_EQ(lines[1].at("y"), 20.0);
  }
}

TEST(NodeTraits, are_computed_from_the_node) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  insert(tree, 1, 2);
  ASSERT_TRUE(tree.apply(op::Listen{2, static_cast<uint8_t>(EventKind::Press), true}).has_value());
  ASSERT_TRUE(tree.apply(op::SetProp{StyleValue{1, element::style_value::Text{"  word  "}}, 2})
                  .has_value());
  tree.refresh_node_traits(slab_of(tree, 2));
  const NodeTraits& t = node_of(tree, 2).traits;
  EXPECT_TRUE(t.interactive);
  EXPECT_TRUE(t.gesture_handlers);
  EXPECT_EQ(t.label_length, 4);
  EXPECT_TRUE(node_of(tree, 1).traits.tree_root);

  // Recomputing unchanged traits leaves the layout alone.
  tree.layout_dirty = false;
  tree.refresh_node_traits(slab_of(tree, 2));
  EXPECT_FALSE(tree.layout_dirty);
}

TEST(NodeTraits, the_scroll_mode_is_the_views_axis_plus_one) {
  for (const uint8_t code : {uint8_t{3}, uint8_t{4}}) {  // a scroll view, a list
    for (const bool horizontal : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "code " << int{code} << " horizontal " << horizontal);
      ComponentTree tree;
      create(tree, 2, code);
      ASSERT_TRUE(tree.apply_prop(2, testing::flag(19, horizontal)).has_value());
      tree.refresh_node_traits(slab_of(tree, 2));
      EXPECT_EQ(node_of(tree, 2).traits.scroll_mode, horizontal ? 2 : 1);
    }
  }
}

TEST(NodeTraits, text_facts_come_from_the_blocks_content) {
  const struct {
    const char* text;
    bool visible, word, disclosure;
  } cases[] = {
      {"   ", false, false, false},
      {"  \xE2\x96\xB8 more", true, true, true},  // U+25B8
      {"\xC3\xA9", true, true, false},            // é
      {"\xE3\x80\x80!", true, false, false},      // U+3000 and a mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ComponentTree tree;
    create(tree, 3, 1);
    create_text(tree, 4, c.text);
    insert(tree, 3, 4);
    tree.run_pass();
    const NodeTraits& t = node_of(tree, 3).traits;
    EXPECT_EQ(t.has_visible_text, c.visible);
    EXPECT_EQ(t.has_word_characters, c.word);
    EXPECT_EQ(t.disclosure_mark, c.disclosure);
    EXPECT_TRUE(t.input_or_text);
  }
}

}  // namespace
}  // namespace kiz_core::core
