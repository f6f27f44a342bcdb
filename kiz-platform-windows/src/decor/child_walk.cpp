#include <kiz_platform_windows/decor/child_walk.hpp>

#include <cmath>

#include <kiz_platform_windows/decor/decor_rules.hpp>

namespace kiz_platform_windows::decor {

namespace {

// paints_itself: the child paints something of its own size or reach.
bool paints_itself(const view::ViewState& s) {
  return (s.frame.width > 0.0f && s.frame.height > 0.0f) || has_attachments(s) ||
         ink_overflow(decor_of(s)) > 0.0f;
}

}  // namespace

bool view_clips(const view::ViewState& s) noexcept {
  return decor_of(s).overflow_hidden || (s.kind >= 2 && s.kind <= 5);
}

bool view_shown(const view::ViewState& s) noexcept {
  return !s.hidden && !decor_of(s).visibility_hidden && view_alpha(s) > 0.0f;
}

bool has_attachments(const view::ViewState& s) noexcept { return !s.contents.empty(); }

Point child_position(const view::ViewState& parent, const view::ViewState& child) noexcept {
  float x = child.frame.x + child.translation.x;
  float y = child.frame.y + child.translation.y;
  if (parent.scroll) {
    const view::ScrollState& sc = *parent.scroll;
    x -= sc.offset.x - sc.props.insets[3];
    y -= sc.offset.y - sc.props.insets[0];
    if (sc.mirrored) x = parent.frame.width - x - child.frame.width;
  }
  return {x, y};
}

std::optional<Bounds> paint_bounds(const view::View& v) {
  Bounds rect;
  {
    const auto s = v.state();
    const float e = ink_overflow(decor_of(*s)) + 1.0f;
    rect = {-e, -e, s->frame.width + e, s->frame.height + e};
    if (view_clips(*s)) return rect;
    if (has_attachments(*s)) return std::nullopt;
  }
  return children_paint_bounds(v, rect);
}

std::optional<Bounds> children_paint_bounds(const view::View& v, Bounds running) {
  const auto children = view::View::children(v);
  for (const view::ViewRef& child : children) {
    Matrix4 m;
    bool needs_subtree = false;
    {
      const auto parent = v.state();
      const auto s = child->state();
      if (!view_shown(*s)) continue;
      if (!paints_itself(*s)) {
        // A child without paint of its own counts only when it does not
        // clip and its subtree paints.
        if (view_clips(*s)) continue;
        needs_subtree = true;
      }
      const Point at = child_position(*parent, *s);
      const Matrix4 t = Matrix4::translation(at.x, at.y, 0.0f);
      const auto own = view::view_transform(*s);
      m = own ? *own * t : t;
    }
    if (needs_subtree && subtree_is_empty(*child)) continue;
    if (!is_affine(m)) return std::nullopt;
    const auto b = paint_bounds(*child);
    if (!b) return std::nullopt;
    const Bounds mapped = transformed_bounds(two_d(m), *b);
    running = {std::fmin(running.left, mapped.left), std::fmin(running.top, mapped.top),
               std::fmax(running.right, mapped.right), std::fmax(running.bottom, mapped.bottom)};
  }
  return running;
}

bool subtree_is_empty(const view::View& v) {
  const auto children = view::View::children(v);
  for (const view::ViewRef& child : children) {
    bool clips = false;
    {
      const auto s = child->state();
      if (!view_shown(*s)) continue;
      if (paints_itself(*s)) return false;
      clips = view_clips(*s);
    }
    if (!clips && !subtree_is_empty(*child)) return false;
  }
  return true;
}

}  // namespace kiz_platform_windows::decor
