// The update pass, the node change flush and its outputs, and node frames.
#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/canvas/drawing.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_core/transform/transform.hpp>

namespace kiz_core::core {
namespace {

// view_style_of: the node's resolved paint record for the platform.
std::shared_ptr<const PaintStyle> view_style_of(const TreeNode& n) {
  transform::NodeGeometry geometry;
  geometry.width = n.frame.width;
  geometry.height = n.frame.height;
  const style::ComputedStyle initial;
  return std::make_shared<const PaintStyle>(
      PaintStyle::from_computed(n.style ? *n.style : initial, geometry));
}

element::NodeEventPayload frame_payload(const Frame& frame) {
  element::payload::Fields fields;
  fields.fields.push_back(
      {"layout", element::payload::field::Rect{frame.x, frame.y, frame.width, frame.height}});
  return fields;
}

// event_interest: the events the view reports, from the node's listeners.
EventMask event_interest(const TreeNode& n) {
  ListenerSet set = n.listeners;
  if (!n.pan) {
    set.set(EventKind::PanStart, false);
    set.set(EventKind::PanEnd, false);
  }
  if (n.pointer_tracking != 0) set.set(EventKind::Touch, true);
  if (n.input_off) {
    for (EventKind kind : {EventKind::Press, EventKind::LongPress, EventKind::PressDown,
                           EventKind::PressUp, EventKind::FileDragEnter, EventKind::FileDragLeave,
                           EventKind::FileDrop, EventKind::ContextMenu}) {
      set.set(kind, false);
    }
  }
  if ((n.pointer_tracking & 2u) != 0) {
    set.set(EventKind::MouseEnter, true);
    set.set(EventKind::MouseLeave, true);
  }
  return EventMask{set.words[0], set.words[1]};
}

// image_output: the picture of an image node, its sources resolved for the
// display scale.
ImageOutput image_output(const TreeNode& n, float scale) {
  const ImageState& image = *n.image;
  ImageOutput out;
  out.option_a = image.option_a;
  out.option_b_number = image.option_b_number;
  out.option_b_word = image.option_b_word;
  if (image.source.has_source()) {
    out.source = image::ImageSource::resolved_for_scale(image.source.source, scale);
  }
  if (image.placeholder.has_source()) {
    out.placeholder = image::ImageSource::resolved_for_scale(image.placeholder.source, scale);
  }
  if (image.option_c == 1) {
    out.follows_color = true;
    out.current_color = n.inherited_color.value_or(0);
  }
  out.object_fit = n.object_fit == 255 ? 0 : n.object_fit;
  return out;
}

// refresh_byte: the refresh indicator of a scroll view (prop kind 22).
uint8_t refresh_byte(const ScrollState& scroll) {
  for (const element::StyleValue& v : scroll.values) {
    if (v.kind != 22) continue;
    if (const auto* flag = std::get_if<element::style_value::Flag>(&v.payload)) return flag->on;
    if (const auto* b = std::get_if<element::style_value::Byte>(&v.payload)) return b->value;
  }
  return 0;
}

// pointer_options: the four pan options of a node (prop kind 43) as the
// bits of their f32 values; all absent while the node takes no pans.
struct PanOptions {
  mount_op::SetPointerOptions op;
  bool empty() const noexcept {
    return std::none_of(std::begin(op.options), std::end(op.options),
                        [](const auto& o) { return o.has_value(); });
  }
};
PanOptions pointer_options(const TreeNode& n) {
  PanOptions pan;
  mount_op::SetPointerOptions& out = pan.op;
  out.node = n.id;
  if (!n.pan) return pan;
  for (const element::StyleValue& v : n.prop_values) {
    if (v.kind != 43) continue;
    if (const auto* numbers = std::get_if<element::style_value::Numbers>(&v.payload)) {
      for (std::size_t i = 0; i < 4 && i < numbers->values.size(); ++i) {
        if (!std::isnan(numbers->values[i])) {
          out.options[i] = std::bit_cast<uint32_t>(numbers->values[i]);
        }
      }
    }
  }
  return pan;
}

}  // namespace

// [lists:begin]
std::shared_ptr<const PaintStyle> ComponentTree::view_style(uint32_t slab) const {
  return view_style_of(node(slab));
}
// [lists:end]

// --- Frames -------------------------------------------------------------------

void ComponentTree::set_frame(uint32_t slab, Frame frame) {
  TreeNode& n = node(slab);
  // 1. Four float comparisons; NaN never equals.
  if (same_frame(frame, n.frame)) return;
  // 2.
  const bool resized = !(frame.width == n.frame.width && frame.height == n.frame.height);
  n.frame = frame;
  if (resized && !pending_layout_animations.empty()) resized_nodes.push_back(slab);
  // 3.
  if (!followers.empty()) follow_dirty = true;
  // 4.
  if (n.listeners.has(EventKind::Layout)) {
    node_events.push_back(TreeRequest{EventKind::Layout, n.id, frame_payload(frame)});
  }
  // 5.
  platform_messages.emplace_back(
      mount_op::SetFrame{RectF{frame.x, frame.y, frame.width, frame.height}, n.id});
  // 6.
  if (track_list_rows && n.parent != kNoIndex && node(n.parent).list) list_rows_moved = true;
  // 7.
  bool resend = false;
  if (n.style) {
    const std::span<const transform::TransformComponent> components(n.style->components.data(),
                                                                    n.style->component_count);
    if (n.parent != kNoIndex && !n.inline_text && node(n.parent).child_value) {
      resend = std::any_of(components.begin(), components.end(), [](const auto& c) {
        return (static_cast<uint8_t>(c.kind) & ~uint8_t{1}) == 6;
      });
    }
    if (!resend) resend = transform::has_percent(components);
  }
  if (resend) platform_messages.emplace_back(mount_op::SetStyle{view_style_of(n), n.id});
  // 8.
  if (n.child_value) {
    const std::vector<uint32_t> children = n.children;
    for (uint32_t child : children) mark_dirty(child, dirty::kViewStyle);
  }
  // 9.
  TreeNode& again = node(slab);
  if (again.kind == TreeNodeKind::Text && !again.measure_queued) {
    again.measure_queued = true;
    text_measure_queue.push_back(slab);
  }
  // 10.
  if (again.kind == TreeNodeKind::Canvas && again.canvas &&
      (again.canvas->has_binding(0) || again.canvas->has_binding(1))) {
    canvas_resize_queue.push_back(slab);
  }
}

void ComponentTree::set_row_hidden(uint32_t slab, bool hidden) {
  TreeNode& n = node(slab);
  if (n.hide_flags[2] == hidden) return;
  n.hide_flags[2] = hidden;
  if (n.mounted) {
    platform_messages.emplace_back(mount_op::SetStyle{view_style_of(n), n.id});
    queue_view_props(slab);
  }
}

void ComponentTree::queue_view_props(uint32_t slab) {
  const TreeNode& n = node(slab);
  if (!n.mounted) return;
  platform_messages.emplace_back(mount_op::SetAccessibility{
      base::AnyRc(std::shared_ptr<ViewProps>(n.view_props_snapshot())), n.id});
}

uint32_t ComponentTree::window_of(uint32_t slab) const {
  for (uint32_t at = node(slab).parent; at != kNoIndex; at = node(at).parent) {
    const TreeNode& a = node(at);
    if (a.kind == TreeNodeKind::DesktopWindow && window_labels.contains(a.id)) return a.id;
  }
  return 1;
}

void ComponentTree::queue_window_association(uint32_t slab) {
  const NodeId id = node(slab).id;
  PlatformMessage message = mount_op::SetNavigationGroup{
      id, base::AnyRc(WindowAssociation{id, window_of(slab)})};
  // Directly before the first queued insertion of this node, if any.
  const auto insertion = std::find_if(
      platform_messages.begin(), platform_messages.end(), [id](const PlatformMessage& m) {
        const auto* insert = std::get_if<mount_op::InsertChild>(&m);
        return insert != nullptr && insert->child == id;
      });
  platform_messages.insert(insertion, std::move(message));
}

// --- Change words ---------------------------------------------------------------

uint32_t ComponentTree::full_change_word(uint32_t slab) {
  TreeNode& n = node(slab);
  n.frame = Frame{};
  n.place_cached = false;
  if (n.layout_node) layout.invalidate(*n.layout_node);
  // A list lays its window out again; an input sends its text box again.
  if (n.list) n.list->dirty = true;
  if (n.text_input) n.text_input->content_box.reset();
  uint32_t word = 0;
  if (n.style) {
    const std::span<const transform::TransformComponent> components(n.style->components.data(),
                                                                    n.style->component_count);
    if (!transform::is_identity(components)) word |= dirty::kViewStyle;
  }
  if (n.culled) word |= dirty::kViewStyle;
  if (!n.listeners.empty()) word |= dirty::kListeners;
  if (n.kind == TreeNodeKind::Text) word |= dirty::kMeasure;
  // A list that scrolls with a parent's viewport is a plain view.
  const bool skips_pass = n.list && n.list->parent_viewport;
  if (n.image) word |= dirty::kImageProps;
  if (n.scroll && !skips_pass) {
    word |= dirty::kScroll;
    if (refresh_byte(*n.scroll) != 0) word |= dirty::kScrollFlag;
  }
  if (!n.animations.empty() || n.canvas) word |= dirty::kAnimations;
  if (!pointer_options(n).empty()) word |= dirty::kPanBoxes;
  const bool hidden = n.hide_flags[0] || n.hide_flags[1] || n.hide_flags[2];
  if (n.style || n.culled || skips_pass || n.view_props || hidden) word |= dirty::kViewProps;
  if (n.kind == TreeNodeKind::Page) word |= dirty::kPageRoot;
  if (n.kind == TreeNodeKind::DesktopWindow) word |= dirty::kRootState;
  if (n.embed) word |= dirty::kEmbedProps;
  if (n.text_input) word |= dirty::kTextInput | (n.text.empty() ? 0 : dirty::kInputValue);
  if (n.canvas) word |= dirty::kCanvas;
  return word;
}

void ComponentTree::queue_measure(uint32_t slab) {
  TreeNode& n = node(slab);
  if (n.measure_queued) return;
  n.measure_queued = true;
  measure_nodes.push_back(slab);
}

// --- The update pass ----------------------------------------------------------

// [settle:begin] The update pass settles the tree: the update runs again
// while watches and the tree ask for more (settle.cpp).
void ComponentTree::run_pass() { settle_updates(); }

void ComponentTree::run_update() {
// [settle:end]
  // The root view is the surface's own and always attached.
  if (root_ && !node(*root_).mounted) attach_view(*root_);

  // 1. Built-in scroll bars.
  // FIXME: built-in scroll bars are not built yet.
  // 2. Bindings and reveal targets: the component update pass, for a tree
  // that runs components.
  // FIXME: reveal targets join with the scroll views' reveal requests.
  if (runtime != nullptr) update_components();
  // [classes:begin] The class steps of the update: re-measured zero widths,
  // changed inherited colours, the focus-visible state.
  if (class_core) classes::run_class_updates(*this);
  // [classes:end]
  // 3. Hover path. 4. Class refresh. 5. Text-style refresh.
  // FIXME: the tree's own hover path and class refresh queue are not built;
  // hover reaches the rules through the platform's state reports.
  // 6. Out-of-flow refresh. 7. Overlay layers. 8. Kept list items.
  // FIXME: overlays and kept rows are not built yet.
  // 9. Root settings, environment-dependent styles and layout animation.
  // FIXME: the environment record is not built yet.
  // 10. Class-context refresh.
  // FIXME: class contexts join with the class machinery.

  // 11. Node changes until stable.
  do {
    flush_node_changes();
  } while (!dirty_queue.empty());

  // 12. Layout, when `layout_dirty` is set.
  const bool laid_out = layout_dirty;  // [lists] step 15 is forced after a layout
  run_layout_step();
  // [lists:begin] 15. Lists that scroll themselves.
  layout_lists(laid_out);
  // [lists:end]
  // 13. Culling. 14. Not-measured list items. 15. Lists. 16-17. Sticky
  // ranges. 18. Size changes and paced mounting. 19. Followers. 20. Bar
  // geometry. 21. Overlay placement.
  // FIXME: not built yet.

  // 22. Waiting canvases, sorted without duplicates.
  // FIXME: canvas preparation is not built yet; the list is kept for it.
  std::sort(waiting_canvases.begin(), waiting_canvases.end());
  waiting_canvases.erase(std::unique(waiting_canvases.begin(), waiting_canvases.end()),
                         waiting_canvases.end());

  // 23. Text measurement.
  measure_text();

  // 24. Status bar: FIXME, not built yet.
  // 25. Desktop windows.
  queue_window_changes(*this);
  // 26. Measure waiters. 27. Reveals. 28. Point queries. 29. Queued
  // requests. FIXME: not built yet; queued platform requests go out as
  // they are.
  for (auto& [id, request] : platform_requests) {
    platform_messages.emplace_back(mount_op::NodeRequest{std::move(request), id});
  }
  platform_requests.clear();
}

void ComponentTree::collect_inline_attachments(uint32_t slab, std::vector<uint32_t>& out) const {
  for (uint32_t child : node(slab).children) {
    const TreeNode& c = node(child);
    if (c.kind == TreeNodeKind::Overlay || c.in_overlay) continue;
    if (c.kind == TreeNodeKind::Text) {
      collect_inline_attachments(child, out);
    } else if (c.kind != TreeNodeKind::TextRun && c.layout_node) {
      out.push_back(child);
    }
  }
}

void ComponentTree::flush_node_changes() {
  // 1. Nodes queued while flushing go to a new list.
  std::vector<uint32_t> taken = std::exchange(dirty_queue, {});
  for (uint32_t slab : taken) {
    // 2.
    if (!is_live(slab)) continue;
    uint32_t word = std::exchange(node(slab).dirty, 0);
    node(slab).queued = false;

    // 3 to 5. Text block refresh.
    if (node(slab).layout_node && (word & dirty::kTextLayout) != 0) {
      refresh_text_block(slab, word);
    }

    // 6. Outputs, for attached nodes only.
    if (!is_live(slab)) continue;
    if (node(slab).mounted) emit_outputs(slab, word);

    // 7.
    if ((word & dirty::kMeasure) != 0) queue_measure(slab);
  }
  // 8. Reuse the storage when nothing was queued meanwhile.
  if (dirty_queue.empty()) {
    taken.clear();
    dirty_queue = std::move(taken);
  }
}

void ComponentTree::emit_outputs(uint32_t slab, uint32_t word) {
  const uint32_t id = node(slab).id;
  // 1 and 11. The view style (the paint record carries the transform), sent
  // once for either bit.
  const bool view_style = (word & (dirty::kViewStyle | dirty::kViewProps)) != 0;
  if ((word & dirty::kViewStyle) != 0) {
    platform_messages.emplace_back(mount_op::SetStyle{view_style_of(node(slab)), id});
  }
  // 2. Event interest.
  if ((word & dirty::kListeners) != 0) {
    platform_messages.emplace_back(mount_op::SetEventMask{event_interest(node(slab)), id});
  }
  // 3. The picture of an image node.
  if ((word & dirty::kImageProps) != 0 && node(slab).image) {
    platform_messages.emplace_back(mount_op::SetImage{
        base::AnyRc(image_output(node(slab), display_scale)), id,
        static_cast<uint8_t>(node(slab).image->option_c == 1 ? kImageFollowsColor : 0)});
  }
  // 4 to 6. Scroll configuration, unless the list skips this pass.
  const bool scrolls = node(slab).scroll && !(node(slab).list && node(slab).list->parent_viewport);
  if ((word & dirty::kScroll) != 0 && scrolls) {
    const TreeNode& n = node(slab);
    mount_op::ConfigureScroll scroll;
    scroll.node = id;
    scroll.horizontal = n.scroll->horizontal ? 1 : 0;
    scroll.right_to_left = n.kind == TreeNodeKind::List && scroll.horizontal ? n.rtl : 0;
    platform_messages.emplace_back(scroll);
  }
  if ((word & dirty::kScrollProps) != 0 && scrolls) {
    platform_messages.emplace_back(
        mount_op::SetScrollProps{base::AnyRc(ScrollState(*node(slab).scroll)), id});
  }
  // 6. The refresh indicator.
  if ((word & dirty::kScrollFlag) != 0 && scrolls) {
    platform_messages.emplace_back(mount_op::SetRefreshing{id, refresh_byte(*node(slab).scroll)});
  }
  // 7. Animated properties.
  if ((word & dirty::kAnimations) != 0) {
    const TreeNode& n = node(slab);
    std::vector<AnimationEntry> entries = n.animations;
    const bool moves_inset = std::any_of(entries.begin(), entries.end(), [](const auto& e) {
      return e.kind == 6 || e.kind == 7;
    });
    if (moves_inset && !n.sticky_insets) {
      if (!animated_inset_warned) {
        animated_inset_warned = true;
        KIZ_LOG_MODULE(base::Level::Warn, "js", "kiz_core::core",
                       "an animated `top` / `left` only moves a `position: sticky` view's "
                       "sticking point; it is ignored on view {}",
                       id);
      }
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [](const auto& e) { return e.kind == 6 || e.kind == 7; }),
                    entries.end());
    }
    platform_messages.emplace_back(mount_op::SetAnimationEntries{base::AnyRc(std::move(entries)), id});
  }
  // 8. Canvas: FIXME, the canvas readiness test and preparation are not
  // built yet; the node waits for them.
  if ((word & dirty::kCanvas) != 0 && node(slab).canvas) waiting_canvases.push_back(slab);
  // 9. Effects: FIXME, nodes carry no effect record yet.
  // 10. The pan options; none while the node takes no pans.
  if ((word & dirty::kPanBoxes) != 0) {
    platform_messages.emplace_back(pointer_options(node(slab)).op);
  }
  // 11. The full view style when only bit 11 asked for it, then the view
  // properties.
  if (view_style && (word & dirty::kViewStyle) == 0) {
    platform_messages.emplace_back(mount_op::SetStyle{view_style_of(node(slab)), id});
  }
  if ((word & dirty::kViewProps) != 0) queue_view_props(slab);
  // 12. The view resource: FIXME, view styles hold no shared resource yet.
  // 13. Page roots.
  if ((word & dirty::kPageRoot) != 0 && node(slab).kind == TreeNodeKind::Page &&
      node(slab).overlay) {
    platform_messages.emplace_back(mount_op::SetNavigationState{
        base::AnyRc(PageBarOutput{node(slab).overlay->values}), id});
  }
  // 14. Native elements: FIXME, nodes carry no native element record yet.
  // 15. Media.
  if ((word & dirty::kEmbedProps) != 0 && node(slab).embed) {
    const EmbedState& embed = *node(slab).embed;
    MediaOutput media;
    media.video = std::holds_alternative<VideoState>(embed.state);
    media.object_fit = std::visit([](const auto& state) { return state.object_fit; }, embed.state);
    platform_messages.emplace_back(mount_op::SetNativeProps{base::AnyRc(std::move(media)), id});
  }
  // 16. The window of a layout root, before the root is mounted.
  if ((word & dirty::kRootState) != 0 && node(slab).overlay) queue_window_association(slab);
  // 17. Transitions: FIXME, layout roots hold no transition yet.
  // 18, 19. Text input.
  if (node(slab).text_input) {
    if ((word & dirty::kTextInput) != 0) {
      platform_messages.emplace_back(
          mount_op::SetTextInputProps{base::AnyRc(TextInputState(*node(slab).text_input)), id});
    }
    if ((word & dirty::kInputValue) != 0) {
      platform_messages.emplace_back(mount_op::SetTextInputValue{node(slab).text, id, 0});
    }
  }
}

}  // namespace kiz_core::core
