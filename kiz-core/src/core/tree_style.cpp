// Props of built-in nodes and the application of a node's computed style.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/canvas/drawing.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace sv = element::style_value;

// --- Props ------------------------------------------------------------------

namespace {

// parent_viewport_bit: the scroll-prop bit that a prop of a list scrolling
// with its parent's viewport records instead of changing the list; none
// for other kinds.
std::optional<uint16_t> parent_viewport_bit(const StyleValue& value) {
  const auto flag = [&]() {
    const auto* f = std::get_if<sv::Flag>(&value.payload);
    return f != nullptr && f->on;
  };
  switch (value.kind) {
    case 20: {
      const auto* t = std::get_if<sv::Tagged>(&value.payload);
      if (t != nullptr && t->tag != 0) return uint16_t{0x40};
      return t != nullptr && (t->value & 1u) != 0 ? uint16_t{0x20} : uint16_t{0};
    }
    case 21: {
      const auto* w = std::get_if<sv::Word>(&value.payload);
      return w != nullptr && w->value != 0 ? uint16_t{0x80} : uint16_t{0};
    }
    case 22:
      return flag() ? uint16_t{0x20} : uint16_t{0};
    case 41:
      return flag() ? uint16_t{0x10} : uint16_t{0};
    case 42: {
      const auto* b = std::get_if<sv::Byte>(&value.payload);
      return b != nullptr && b->value != 0 ? uint16_t{0x20} : uint16_t{0};
    }
    case 67:
      return flag() ? uint16_t{0x40} : uint16_t{0};
    case 125: {
      // Sub-kind 8 in the inner tag, its flag in the value's low bit.
      const auto* t = std::get_if<sv::Tagged>(&value.payload);
      if (t == nullptr || t->tag != 8) return std::nullopt;
      return (t->value & 1u) != 0 ? uint16_t{0x40} : uint16_t{0};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

TreeResult ComponentTree::apply_prop(uint32_t id, StyleValue value) {
  auto found = lookup(id);
  if (!found) return std::unexpected(found.error());
  const uint32_t slab = *found;
  const uint8_t kind = value.kind;

  // Early kinds.
  switch (kind) {
    case 0:
      if (node(slab).kind == TreeNodeKind::ComponentHost) {
        // FIXME: hosting a registered component type joins with the
        // component props.
        return {};
      }
      break;
    case 1:
    case 2: {
      base::SharedStr text;
      if (auto* t = std::get_if<sv::Text>(&value.payload)) text = std::move(t->text);
      (kind == 1 ? labels : second_labels)[id] = std::move(text);
      const TreeNode& n = node(slab);
      if (n.layout_node && n.kind == TreeNodeKind::ComponentHost) {
        layout.mark_dirty(*n.layout_node);
        layout_dirty = true;
      }
      return {};
    }
    case 5:
      // FIXME: component props join with the component host.
      return {};
    case 8: {
      std::optional<base::AnyRc> target;
      if (auto* t = std::get_if<sv::FollowTarget>(&value.payload)) target = std::move(t->target);
      TreeNode& n = node(slab);
      if (!n.follow) {
        if (!target) return {};
        n.follow = std::make_unique<FollowRecord>();
        followers.push_back(slab);
      }
      FollowRecord& record = *node(slab).follow;
      const bool same = record.target.has_value() == target.has_value() &&
                        (!target || same_allocation(*record.target, *target));
      if (!same) {
        record.target = std::move(target);
        follow_changed = true;
      }
      return {};
    }
    case 9: {
      sv::FollowPlacement placement;
      if (auto* p = std::get_if<sv::FollowPlacement>(&value.payload)) placement = *p;
      TreeNode& n = node(slab);
      if (!n.follow) {
        if (placement.anchor == 0xFFFFFFFF) return {};
        n.follow = std::make_unique<FollowRecord>();
        followers.push_back(slab);
      }
      node(slab).follow->anchor = placement.anchor;
      node(slab).follow->placement = placement.placement;
      return {};
    }
    default:
      break;
  }

  // Sources of pictures and media pass the grants first (node_media.cpp).
  if (kind == 18 || kind == 99 || kind == 125) check_media_grants(slab, value);

  if (kind == 17) {
    services->hand_off_layout_value(*this, slab, value);
    return {};
  }
  if (kind == 121) {
    if (const auto* t = std::get_if<sv::Tagged>(&value.payload); t != nullptr && t->tag == 14) {
      services->hand_off_layout_value(*this, slab, value);
      return {};
    }
  }

  {
    TreeNode& n = node(slab);
    if (n.kind == TreeNodeKind::List && n.list && n.list->parent_viewport) {
      if (const std::optional<uint16_t> bit = parent_viewport_bit(value)) {
        n.list->scroll_prop_mask |= *bit;
        services->parent_viewport_check(*this, slab);
        return {};
      }
    }
  }

  if (kind == 34) {
    uint8_t byte = 0;
    if (const auto* b = std::get_if<sv::Byte>(&value.payload)) byte = b->value;
    services->parent_viewport_follow(*this, slab, byte);
    return {};
  }

  // Image props and the props of node fields and kind records
  // (node_media.cpp, node_props.cpp).
  if (kind == 18 || kind == 99) {
    apply_image_prop(slab, std::move(value));
    return {};
  }
  if (apply_record_prop(slab, value)) return {};
  // FIXME: the handlers of the shader, component and media prop families
  // are not built yet; their values are released unapplied.
  return {};
}

// --- Computed style -----------------------------------------------------------

namespace {

bool any_logical(const style::LogicalStyle& l) {
  return l.margin_start || l.margin_end || l.padding_start || l.padding_end || l.inset_start ||
         l.inset_end || l.specified_border_start_width || l.specified_border_end_width ||
         l.border_start_width || l.border_end_width || l.border_start_color ||
         l.border_end_color || l.radius_top_start || l.radius_top_end || l.radius_bottom_end ||
         l.radius_bottom_start;
}

// resolve_logical_sides: start/end values onto the physical sides of the
// writing direction (CSS Logical Properties, section 4).
void resolve_logical_sides(style::ComputedStyle& s, uint8_t rtl) {
  const style::LogicalStyle& l = s.logical;
  if (!any_logical(l)) return;
  auto start_end = [rtl](auto& rect, const auto& start, const auto& end) {
    if (start) (rtl ? rect.right : rect.left) = *start;
    if (end) (rtl ? rect.left : rect.right) = *end;
  };
  start_end(s.layout.margin, l.margin_start, l.margin_end);
  start_end(s.layout.padding, l.padding_start, l.padding_end);
  start_end(s.layout.inset, l.inset_start, l.inset_end);
  auto width = [](std::optional<float> w) {
    return w ? std::optional<style::Dimension>(style::Dimension::length(*w)) : std::nullopt;
  };
  start_end(s.layout.border, width(l.border_start_width), width(l.border_end_width));
  start_end(s.border_widths, l.border_start_width, l.border_end_width);
  start_end(s.border_colors, l.border_start_color, l.border_end_color);
  if (l.radius_top_start) (rtl ? s.radius_top_right : s.radius_top_left) = l.radius_top_start;
  if (l.radius_top_end) (rtl ? s.radius_top_left : s.radius_top_right) = l.radius_top_end;
  if (l.radius_bottom_end) {
    (rtl ? s.radius_bottom_left : s.radius_bottom_right) = l.radius_bottom_end;
  }
  if (l.radius_bottom_start) {
    (rtl ? s.radius_bottom_right : s.radius_bottom_left) = l.radius_bottom_start;
  }
}

bool same_layers(const style::SharedPaintLayers& a, const style::SharedPaintLayers& b) {
  if (a == b) return true;
  const bool a_empty = a == nullptr || a->empty();
  const bool b_empty = b == nullptr || b->empty();
  if (a_empty || b_empty) return a_empty == b_empty;
  return a->box_shadows == b->box_shadows && a->background_images == b->background_images &&
         a->filters == b->filters && a->backdrop_filters == b->backdrop_filters &&
         a->mask_images == b->mask_images;
}

template <class T>
bool same_opt(const std::optional<T>& a, const std::optional<T>& b, auto eq) {
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

// same_view: the view-style group apart from `objectPosition`.
bool same_view(const style::ComputedStyle& a, const style::ComputedStyle& b) {
  return a.specified_border_widths == b.specified_border_widths &&
         a.border_widths == b.border_widths && a.border_colors == b.border_colors &&
         a.border_style == b.border_style && a.border_hidden == b.border_hidden &&
         a.border_radius == b.border_radius && a.radius_top_left == b.radius_top_left &&
         a.radius_top_right == b.radius_top_right &&
         a.radius_bottom_right == b.radius_bottom_right &&
         a.radius_bottom_left == b.radius_bottom_left && a.border_curve == b.border_curve &&
         a.background_color == b.background_color &&
         a.specified_outline_width == b.specified_outline_width &&
         a.outline_width == b.outline_width && a.outline_offset == b.outline_offset &&
         a.outline_color == b.outline_color && a.outline_style == b.outline_style &&
         a.outline_hidden == b.outline_hidden && same_layers(a.paint_layers, b.paint_layers) &&
         a.box_shadow_current_color_mask == b.box_shadow_current_color_mask &&
         a.filter_current_color_mask == b.filter_current_color_mask &&
         a.opacity == b.opacity && a.visibility_hidden == b.visibility_hidden &&
         a.overflow_hidden == b.overflow_hidden && a.backface_hidden == b.backface_hidden &&
         a.mix_blend_mode == b.mix_blend_mode && a.glass_effect == b.glass_effect &&
         a.cursor == b.cursor && a.pointer_events == b.pointer_events &&
         a.user_select == b.user_select && a.glass_tint_color == b.glass_tint_color &&
         a.tint_color == b.tint_color && a.components == b.components &&
         a.component_count == b.component_count && a.section_counts == b.section_counts &&
         a.appended_count == b.appended_count && a.transform_origin == b.transform_origin &&
         a.transition == b.transition && a.animation == b.animation &&
         a.animation_duration_ms == b.animation_duration_ms &&
         a.animation_delay_ms == b.animation_delay_ms &&
         same_opt(a.animation_iteration_count, b.animation_iteration_count,
                  [](const auto& x, const auto& y) { return x.count == y.count; }) &&
         same_opt(a.animation_frame_rate, b.animation_frame_rate,
                  [](const auto& x, const auto& y) { return x.value == y.value; }) &&
         a.animation_timing_function == b.animation_timing_function;
}

bool same_position(const style::ComputedStyle& a, const style::ComputedStyle& b) {
  return a.object_position.x == b.object_position.x && a.object_position.y == b.object_position.y;
}

bool same_text(const style::ComputedStyle& a, const style::ComputedStyle& b) {
  return a.color == b.color && a.font_size == b.font_size && a.font_family == b.font_family &&
         a.font_weight == b.font_weight && a.font_style == b.font_style &&
         a.writing_direction == b.writing_direction && a.direction == b.direction &&
         a.text_transform == b.text_transform &&
         a.text_decoration_style == b.text_decoration_style &&
         a.text_overflow == b.text_overflow && a.font_variant.bits == b.font_variant.bits &&
         a.text_decoration_line.underline == b.text_decoration_line.underline &&
         a.text_decoration_line.line_through == b.text_decoration_line.line_through &&
         a.text_align.physical == b.text_align.physical &&
         a.text_align.alignment == b.text_align.alignment &&
         a.text_align_vertical == b.text_align_vertical &&
         a.letter_spacing.px == b.letter_spacing.px && a.letter_spacing.em == b.letter_spacing.em &&
         a.line_height_px == b.line_height_px &&
         a.line_height_multiplier == b.line_height_multiplier &&
         a.line_height_fraction == b.line_height_fraction &&
         a.text_decoration_color == b.text_decoration_color &&
         a.text_decoration_thickness == b.text_decoration_thickness &&
         a.text_underline_offset == b.text_underline_offset &&
         a.text_shadow_color == b.text_shadow_color &&
         a.text_shadow_offset == b.text_shadow_offset && a.text_shadow_blur == b.text_shadow_blur &&
         a.text_shadow_follows_current_color == b.text_shadow_follows_current_color &&
         a.placeholder_color == b.placeholder_color && a.selection_color == b.selection_color &&
         a.caret_color == b.caret_color && a.number_of_lines == b.number_of_lines;
}

bool same_paint(const style::ComputedStyle& a, const style::ComputedStyle& b) {
  const bool dashes =
      a.stroke_dash_array.has_value() == b.stroke_dash_array.has_value() &&
      (!a.stroke_dash_array ||
       (*a.stroke_dash_array == *b.stroke_dash_array ||
        (*a.stroke_dash_array && *b.stroke_dash_array && **a.stroke_dash_array == **b.stroke_dash_array)));
  return a.stroke_width == b.stroke_width && a.fill.kind == b.fill.kind &&
         a.fill.color == b.fill.color && a.stroke.kind == b.stroke.kind &&
         a.stroke.color == b.stroke.color && dashes;
}

bool same_animations(const std::vector<AnimationEntry>& a, const std::vector<AnimationEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_animation(a[i], b[i])) return false;
  }
  return true;
}

// env_selectors: padding top, right, bottom, left, then the margins; 255
// where the side names no inset.
std::array<uint8_t, 8> env_selectors(const style::ComputedStyle& s) {
  auto byte = [](const std::optional<style::EnvInset>& inset) {
    return inset ? static_cast<uint8_t>(*inset) : uint8_t{255};
  };
  return {byte(s.padding_env_insets.top),  byte(s.padding_env_insets.right),
          byte(s.padding_env_insets.bottom), byte(s.padding_env_insets.left),
          byte(s.margin_env_insets.top),   byte(s.margin_env_insets.right),
          byte(s.margin_env_insets.bottom),  byte(s.margin_env_insets.left)};
}

}  // namespace

TreeResult ComponentTree::apply_style(uint32_t id, style::ComputedStyle style) {
  // 1.
  auto found = lookup(id);
  if (!found) return std::unexpected(found.error());
  const uint32_t slab = *found;
  const bool is_root = root_ && *root_ == slab;
  std::vector<AnimationEntry> animations = animation_entries(style);

  // 2. An animation of kind 1 needs the view's shared record to itself. The
  // record behind the view style (its paint layers) is immutable: every
  // writer makes a new one, so a record shared with other styles cannot
  // change under this node and needs no copy here.

  // 3.
  const uint8_t direction = style.direction ? (*style.direction ? 1 : 0) : 2;
  if (!is_root) node(slab).direction = direction;

  // 4.
  node(slab).logical_sides =
      any_logical(style.logical) ? std::make_unique<style::LogicalStyle>(style.logical) : nullptr;

  // 5.
  uint8_t resolved;
  {
    const TreeNode& n = node(slab);
    if (n.direction == 0 || n.direction == 1) {
      resolved = n.direction;
    } else if (n.parent != kNoIndex) {
      resolved = node(n.parent).rtl;
    } else if (is_root) {
      resolved = 0;
    } else {
      resolved = root_ ? node(*root_).rtl : 0;
    }
  }

  // 6.
  if (style.layout.display != 3 && style.layout.align_content == 0) style.layout.align_content = 3;

  // 7.
  resolve_logical_sides(style, resolved);

  // 8. Sticky insets leave the layout style.
  {
    std::unique_ptr<StickyInsets> sticky;
    if (style.sticky_position) {
      sticky = std::make_unique<StickyInsets>(StickyInsets{style.layout.inset});
      style.layout.inset = {style::Dimension::auto_(), style::Dimension::auto_(),
                            style::Dimension::auto_(), style::Dimension::auto_()};
    }
    TreeNode& n = node(slab);
    if (sticky && n.sticky_insets) {
      if (!(sticky->insets == n.sticky_insets->insets)) {
        n.sticky_insets = std::move(sticky);
        sticky_dirty = true;
      }
    } else if (sticky) {
      n.sticky_insets = std::move(sticky);
      sticky_nodes.push_back(slab);
      sticky_dirty = true;
      // A sticky view paints above its plain siblings.
      announce_child(slab);
    } else if (n.sticky_insets) {
      n.sticky_insets.reset();
      sticky_nodes.erase(std::remove(sticky_nodes.begin(), sticky_nodes.end(), slab),
                         sticky_nodes.end());
      sticky_dirty = true;
      announce_child(slab);
    }
  }

  // 9.
  {
    TreeNode& n = node(slab);
    const bool same = n.child_value.has_value() == style.child_value.has_value() &&
                      (!style.child_value || *n.child_value == *style.child_value);
    if (!same) {
      n.child_value = style.child_value;
      const std::vector<uint32_t> children = n.children;
      for (uint32_t child : children) mark_dirty(child, dirty::kViewStyle | dirty::kAnimations);
    }
  }

  // 10.
  {
    const uint8_t fit = style.object_fit.value_or(255);
    TreeNode& n = node(slab);
    if (fit != n.object_fit) {
      n.object_fit = fit;
      if (n.image) {
        mark_dirty(slab, dirty::kImageProps);
      } else if (n.embed) {
        const uint8_t stored = fit == 255 ? 1 : fit;
        std::visit([stored](auto& state) { state.object_fit = stored; }, n.embed->state);
        mark_dirty(slab, dirty::kEmbedProps);
      }
    }
  }

  // 11.
  {
    TreeNode& n = node(slab);
    if (style.fixed_position != n.position_fixed) {
      n.position_fixed = style.fixed_position;
      if (n.parent != kNoIndex) {
        fixed_changes.emplace_back(slab, n.id);
      } else if (!n.position_fixed || is_overlay_kind(n.kind)) {
        if (n.in_overlay) services->overlay_demote(*this, slab);
      } else if (n.layout_node || n.kind == TreeNodeKind::Text) {
        if (!n.in_overlay) services->overlay_promote(*this, slab);
      } else if (n.in_overlay) {
        services->overlay_demote(*this, slab);
      }
    }
  }

  // 12.
  {
    const std::array<uint8_t, 8> selectors = env_selectors(style);
    const bool absent =
        std::all_of(selectors.begin(), selectors.end(), [](uint8_t b) { return b == 255; });
    if (absent) {
      node(slab).env_insets.reset();
      env_inset_nodes.erase(id);
    } else {
      auto record = std::make_unique<EnvInsets>();
      record->selectors = selectors;
      record->padding = services->resolve_env_insets(
          *this, slab, {selectors[0], selectors[1], selectors[2], selectors[3]});
      record->margin = services->resolve_env_insets(
          *this, slab, {selectors[4], selectors[5], selectors[6], selectors[7]});
      node(slab).env_insets = std::move(record);
      env_inset_nodes.insert(id);
    }
  }

  // 13.
  {
    const TreeNode& n = node(slab);
    if (n.extra_insets || n.env_insets) {
      std::array<float, 4> p{}, m{};
      for (int i = 0; i < 4; ++i) {
        if (n.extra_insets) {
          p[i] += n.extra_insets->padding[i];
          m[i] += n.extra_insets->margin[i];
        }
        if (n.env_insets) {
          p[i] += n.env_insets->padding[i];
          m[i] += n.env_insets->margin[i];
        }
      }
      // Vector order top, right, bottom, left; the layout style's order is
      // left, right, top, bottom.
      style::Dimension* paddings[4] = {&style.layout.padding.top, &style.layout.padding.right,
                                       &style.layout.padding.bottom, &style.layout.padding.left};
      style::Dimension* margins[4] = {&style.layout.margin.top, &style.layout.margin.right,
                                      &style.layout.margin.bottom, &style.layout.margin.left};
      for (int i = 0; i < 4; ++i) {
        if (paddings[i]->tag == css::DimensionTag::Length) paddings[i]->value += p[i];
        if (margins[i]->tag == css::DimensionTag::Length) margins[i]->value += m[i];
      }
    }
  }

  // 14.
  const uint8_t old_rtl = node(slab).rtl;
  node(slab).rtl = resolved;
  const bool direction_changed = old_rtl != resolved;

  // 15 to 19.
  const TreeNode& before = node(slab);
  const style::ComputedStyle empty;
  const style::ComputedStyle& old = before.style ? *before.style : empty;
  const bool position_equal = same_position(style, old);
  const bool view_equal = same_view(style, old);
  bool inline_changed = false;
  if (before.kind == TreeNodeKind::Text && before.inline_text) {
    auto radius = [](float r) { return std::max(r, 0.0f); };
    inline_changed = style.background_color != old.background_color ||
                     radius(style.border_radius) != radius(old.border_radius) ||
                     style.visibility_hidden != old.visibility_hidden;
  }
  const bool text_equal = same_text(style, old);
  const std::optional<style::Rgba8> color_before = old.color ? old.color : before.inherited_color;
  const std::optional<style::Rgba8> color_after = style.color ? style.color : before.inherited_color;
  const bool color_same = color_before == color_after;
  const bool animations_equal = same_animations(animations, before.animations);
  const bool paint_equal = same_paint(style, old);
  const bool valign_changed = style.vertical_align != before.vertical_align;

  // 20.
  const int32_t old_z = before.z_index;
  style::LayoutStyle layout_style = style.layout;
  {
    TreeNode& n = node(slab);
    n.z_index = style.z_index;
    n.vertical_align = style.vertical_align;
    n.animations = std::move(animations);
    n.style = std::make_unique<style::ComputedStyle>(std::move(style));
  }
  refresh_node_traits(slab);

  // 21.
  if (valign_changed) {
    const TreeNode& n = node(slab);
    if (n.inline_text && n.kind != TreeNodeKind::Text) {
      dirty_text_root(slab);
    } else if (!n.inline_text && n.parent != kNoIndex) {
      const TreeNode& parent = node(n.parent);
      if (second_labels.contains(parent.id) && parent.parent != kNoIndex &&
          node(parent.parent).inline_text) {
        dirty_text_root(parent.parent);
      }
    }
  }
  // A new z-index moves the view among its siblings.
  if (node(slab).z_index != old_z) announce_child(slab);

  // 22.
  // The overflow pair follows the view's overflow: hidden (2) or visible.
  {
    const uint8_t overflow = node(slab).style->overflow_hidden ? 2 : 0;
    layout_style.overflow = {overflow, overflow};
  }

  // 23.
  {
    TreeNode& n = node(slab);
    const uint8_t k = kind_byte(n.kind);
    if (k == 4 || k == 5 || k == 6 || k == 9 || k == 10 || k == 17 || n.in_overlay) {
      n.own_layout_style = std::make_unique<style::LayoutStyle>(std::move(layout_style));
      derive_layout_style(slab);
    } else if (n.layout_node) {
      layout.set_style(*n.layout_node, std::move(layout_style));
      layout_dirty = true;
    } else if (n.kind == TreeNodeKind::Text) {
      n.own_layout_style = std::make_unique<style::LayoutStyle>(std::move(layout_style));
    }
  }

  // 24.
  {
    const TreeNode& n = node(slab);
    uint32_t bits = 0;
    if (!view_equal) {
      bits |= dirty::kViewStyle;
      if (n.canvas && n.canvas->has_binding(9)) bits |= dirty::kCanvas;
    }
    if (!position_equal && n.image) bits |= dirty::kImageProps;
    if (!animations_equal) {
      bits |= dirty::kAnimations;
      if (n.sticky_insets) sticky_dirty = true;
    } else if (!view_equal && !n.animations.empty() && n.parent != kNoIndex &&
               node(n.parent).child_value) {
      bits |= dirty::kAnimations;
    }
    if (bits != 0) mark_dirty(slab, bits);
  }

  // 25.
  const bool text_changed_now = !text_equal || inline_changed;
  if (text_changed_now || direction_changed) {
    const TreeNodeKind kind = node(slab).kind;
    if (kind == TreeNodeKind::TextInput) {
      text_changed(slab);
    } else if (kind == TreeNodeKind::Text) {
      text_changed(slab);
      if (!color_same) mark_text_roots(slab);
    } else if (text_changed_now) {
      mark_text_roots(slab);
    }
  }

  // 26.
  if (!color_same) {
    // Handed down to the subtree; nodes whose style follows the colour are
    // queued for a restyle.
    const std::vector<uint32_t>& children = node(slab).children;
    classes::propagate_inherited_color(
        *this, std::vector<uint32_t>(children.rbegin(), children.rend()),
        color_after ? std::optional<uint32_t>(*color_after) : std::nullopt);
  }

  // 27.
  if (text_changed_now || !paint_equal) {
    std::vector<uint32_t> stack{slab};
    while (!stack.empty()) {
      const uint32_t at = stack.back();
      stack.pop_back();
      const TreeNode& n = node(at);
      if (n.kind == TreeNodeKind::Text || n.kind == TreeNodeKind::TextRun ||
          n.kind == TreeNodeKind::TextInput) {
        continue;
      }
      if (n.kind == TreeNodeKind::Canvas) {
        if (n.canvas && !n.canvas->commands.empty()) mark_dirty(at, dirty::kCanvas);
        continue;
      }
      if (n.image && n.image->option_c == 1) {
        mark_dirty(at, dirty::kImageProps);
        continue;
      }
      stack.insert(stack.end(), n.children.begin(), n.children.end());
    }
  }

  // 28.
  if (direction_changed) {
    propagate_inherited(slab);
    const TreeNode& n = node(slab);
    if (n.class_state && (n.class_state->flags & kClassDependsOnDirection) != 0) {
      if (n.class_state->record) {
        classes::restyle_node(*this, slab);
      } else {
        services->reapply_classes(*this, slab);
      }
    }
  }
  return {};
}

}  // namespace kiz_core::core
