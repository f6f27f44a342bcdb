#include <kiz_platform_windows/hit_test.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/decor/child_walk.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::input {

using kiz_core::core::EventKind;
using view::View;
using view::ViewState;

namespace {

constexpr uint8_t bit(EventKind k) noexcept { return static_cast<uint8_t>(k); }

bool has_transform(const ViewState& s) noexcept {
  if (s.paint && s.paint->style && s.paint->style->component_count != 0) return true;
  for (size_t i = 0; i < kiz_core::transform::kMaxComponents; ++i) {
    if (s.overrides[view::override_slot::kTransformFirst + i]) return true;
  }
  return false;
}

// Element k of the column-major form of a row-vector matrix (p' = p * M).
float el(const Matrix4& m, int k) noexcept { return m.m[k / 4][k % 4]; }

PointerEvents mode_of(const ViewState& s) noexcept {
  const uint8_t v = s.paint ? s.paint->pointer_events : 0;
  return v <= 3 ? static_cast<PointerEvents>(v) : PointerEvents::Normal;
}

// The point mapped into a child: plain subtraction without a transform, the
// inverse of the local matrix with one.
std::optional<Point> into_child(const ViewState& parent, const ViewState& child, float x,
                                float y, bool matrix_always) {
  if (!matrix_always && !has_transform(child)) {
    const Point o = child_origin(parent, child);
    return Point{x - o.x, y - o.y};
  }
  return mat4_unmap_point(child_local_matrix(parent, child), x, y);
}

}  // namespace

HitSlop hit_slop_of(const ViewState& s) noexcept {
  if (!s.hit_rect) return {};
  const view::Frame& r = *s.hit_rect;
  return HitSlop{-r.y, r.x + r.width - s.frame.width, r.y + r.height - s.frame.height, -r.x};
}

Point child_origin(const ViewState& parent, const ViewState& child) noexcept {
  float x = child.frame.x + child.translation.x;
  float y = child.frame.y + child.translation.y;
  if (parent.scroll) {
    const view::ScrollState& sc = *parent.scroll;
    x += sc.props.insets[3] - sc.offset.x;
    y += sc.props.insets[0] - sc.offset.y;
    if (sc.mirrored) x = parent.frame.width - x - child.frame.width;
  }
  return {x, y};
}

Matrix4 child_local_matrix(const ViewState& parent, const ViewState& child) {
  const Point o = child_origin(parent, child);
  const Matrix4 t = Matrix4::translation(o.x, o.y, 0);
  if (std::optional<Matrix4> own = view::view_transform(child)) return *own * t;
  return t;
}

std::optional<Point> mat4_unmap_point(const Matrix4& m, float x, float y) noexcept {
  // The 3x3 matrix of the plane: rows (m0, m4, m12), (m1, m5, m13),
  // (m3, m7, m15), in double precision.
  const double a = el(m, 0), b = el(m, 4), c = el(m, 12);
  const double d = el(m, 1), e = el(m, 5), f = el(m, 13);
  const double g = el(m, 3), h = el(m, 7), i = el(m, 15);
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!(std::fabs(det) >= 1e-12)) return std::nullopt;
  // Adjugate rows times (x, y, 1), divided by the determinant.
  const double u = ((e * i - f * h) * x + (c * h - b * i) * y + (b * f - c * e)) / det;
  const double v = ((f * g - d * i) * x + (a * i - c * g) * y + (c * d - a * f)) / det;
  const double w = ((d * h - e * g) * x + (b * g - a * h) * y + (a * e - b * d)) / det;
  if (!(std::fabs(w) > 1e-9)) return std::nullopt;
  const double px = u / w, py = v / w;
  // A point behind the viewer has no image.
  if (!(g * px + h * py + i > 1e-6)) return std::nullopt;
  return Point{static_cast<float>(px), static_cast<float>(py)};
}

ViewRef hit_test_plain(const ViewRef& view, float x, float y) {
  bool inside = false;
  {
    const auto s = view->state();
    if (s->hidden) return nullptr;
    inside = x >= 0 && y >= 0 && x < s->frame.width && y < s->frame.height;
    // Outside: a clipping view hides its children there, and the plain test
    // has no overflow rectangle to search.
    if (!inside) return nullptr;
  }
  const auto children = view->children_read();
  for (size_t n = children->size(); n-- > 0;) {
    const ViewRef& child = (*children)[n];
    std::optional<Point> p;
    {
      const auto ps = view->state();
      const auto cs = child->state();
      p = into_child(*ps, *cs, x, y, true);
    }
    if (!p) continue;
    if (ViewRef hit = hit_test_plain(child, p->x, p->y)) return hit;
  }
  return view;
}

HitResult hit_test(const ViewRef& view, float x, float y, bool with_handlers) {
  bool clip = false, inside = false, inside_slop = false, search = false;
  PointerEvents mode = PointerEvents::Normal;
  {
    const auto s = view->state();
    // 1. Not shown, or not hit-testable: nothing in the subtree is hit.
    mode = mode_of(*s);
    if (s->hidden || mode == PointerEvents::None) return {};
    // 2.
    clip = decor::view_clips(*s);
    const float w = s->frame.width, h = s->frame.height;
    inside = x >= 0 && y >= 0 && x < w && y < h;
    const HitSlop slop = hit_slop_of(*s);
    inside_slop = -slop.left <= x && -slop.top <= y && x < w + slop.right && y < h + slop.bottom;
    // 3. Whether the children are searched. Views have no overflow
    // rectangle of their own yet, so the second case never searches.
    if (view->node_id() == view::kRootNodeId || s->kind >= 2 || clip || inside_slop) {
      search = clip ? inside : true;
    }
    // 4. Custom handlers, the last added first.
    if (with_handlers && (!clip || inside)) {
      for (size_t n = s->contents.size(); n-- > 0;) {
        const view::ContentEntry& e = s->contents[n];
        if (e.provider && e.provider->hit(x, y, e.params)) {
          return HitResult{view, e.provider, e.params};
        }
      }
    }
  }
  // 5.
  if (mode != PointerEvents::SelfOnly && search) {
    if (HitResult r = hit_children(view, x, y, with_handlers)) return r;
  }
  // 6.
  if (mode != PointerEvents::ChildrenOnly && inside_slop) return HitResult{view, nullptr, {}};
  return {};
}

HitResult hit_children(const ViewRef& view, float x, float y, bool with_handlers) {
  const auto children = view->children_read();
  for (size_t n = children->size(); n-- > 0;) {
    const ViewRef& child = (*children)[n];
    std::optional<Point> p;
    {
      const auto ps = view->state();
      const auto cs = child->state();
      p = into_child(*ps, *cs, x, y, false);
    }
    if (!p) continue;
    if (HitResult r = hit_test(child, p->x, p->y, with_handlers)) return r;
  }
  return {};
}

namespace {
// The root view of the opened window whose message is being handled.
thread_local ViewRef t_window_root;
}  // namespace

ViewRef hit_root(const surface::Surface& surface) {
  return t_window_root ? t_window_root : surface.root_view;
}

ViewRef swap_window_root(ViewRef root) { return std::exchange(t_window_root, std::move(root)); }

HitResult hit_at(const surface::Surface& surface, float x, float y, bool with_handlers) {
  return hit_test(hit_root(surface), x, y, with_handlers);
}

std::vector<ViewRef> ancestors(const ViewRef& view) {
  std::vector<ViewRef> path;
  for (ViewRef at = view; at; at = View::parent(*at)) path.push_back(at);
  return path;
}

Point local_point(const ViewRef& view, float x, float y) {
  if (std::optional<Matrix4> m = View::transform_to_root(view)) {
    if (std::optional<Point> p = mat4_unmap_point(*m, x, y)) return *p;
  }
  return Point{x, y};
}

std::array<float, 4> visible_rect(const ViewRef& view) {
  float w = 0, h = 0;
  {
    const auto s = view->state();
    w = s->frame.width;
    h = s->frame.height;
  }
  const std::array<float, 4> fallback{0, 0, w, h};
  float min_x = 0, min_y = 0, max_x = w, max_y = h;
  // a maps the view's coordinates to the current parent's.
  Matrix4 a = Matrix4::identity();
  ViewRef c = view;
  for (ViewRef p = View::parent(*c); p; c = p, p = View::parent(*c)) {
    bool clips = false;
    float pw = 0, ph = 0;
    {
      const auto ps = p->state();
      const auto cs = c->state();
      a = a * child_local_matrix(*ps, *cs);
      clips = decor::view_clips(*ps);
      pw = ps->frame.width;
      ph = ps->frame.height;
    }
    if (!clips) continue;
    constexpr float kBig = std::numeric_limits<float>::max();
    float bx0 = kBig, by0 = kBig, bx1 = -kBig, by1 = -kBig;
    for (const Point corner : {Point{0, 0}, Point{pw, 0}, Point{0, ph}, Point{pw, ph}}) {
      std::optional<Point> q = mat4_unmap_point(a, corner.x, corner.y);
      if (!q) return fallback;
      if (!std::isnan(q->x)) {
        bx0 = std::min(bx0, q->x);
        bx1 = std::max(bx1, q->x);
      }
      if (!std::isnan(q->y)) {
        by0 = std::min(by0, q->y);
        by1 = std::max(by1, q->y);
      }
    }
    min_x = std::max(min_x, bx0);
    min_y = std::max(min_y, by0);
    max_x = std::min(max_x, bx1);
    max_y = std::min(max_y, by1);
  }
  return {min_x, min_y, std::max(max_x - min_x, 0.0f), std::max(max_y - min_y, 0.0f)};
}

bool is_pressable(const view::EventMask& e) noexcept {
  return e.has(bit(EventKind::Press)) || e.has(bit(EventKind::LongPress)) ||
         e.has(bit(EventKind::PressDown)) || e.has(bit(EventKind::PressUp));
}

bool tracks_hover(const ViewState& s) noexcept {
  return (s.watched_states & kStyleHovered) != 0 || s.events.has(bit(EventKind::MouseEnter)) ||
         s.events.has(bit(EventKind::MouseLeave)) || s.events.has(bit(EventKind::MouseMove));
}

void hover_candidates(std::vector<ViewRef>& path) {
  std::erase_if(path, [](const ViewRef& v) { return !tracks_hover(*v->state()); });
}

WheelTarget wheel_target(const std::vector<ViewRef>& path) {
  bool scroller_before = false;
  for (const ViewRef& v : path) {
    const auto s = v->state();
    const bool scroller = s->kind == view::kind::kScroll || s->kind == view::kind::kTextInput;
    if (s->events.has(bit(EventKind::Wheel))) {
      return WheelTarget{v, static_cast<uint8_t>(scroller || scroller_before ? 0 : 1)};
    }
    scroller_before = scroller_before || scroller;
  }
  return {};
}

ViewRef file_drop_target_at(const surface::Surface& surface, float x, float y) {
  HitResult hit = hit_at(surface, x, y, false);
  for (ViewRef at = hit.view; at; at = View::parent(*at)) {
    const auto s = at->state();
    if (s->events.has(bit(EventKind::FileDrop))) return at;
    if (s->kind == view::kind::kPresentedContainer || at->node_id() == view::kRootNodeId) break;
  }
  return nullptr;
}

TitleBarRegion title_bar_region_at(const surface::Surface& surface, float x, float y) {
  const HitResult hit = hit_at(surface, x, y, true);
  if (!hit || hit.handler) return {};
  for (ViewRef at = hit.view; at; at = View::parent(*at)) {
    const auto s = at->state();
    if (s->window_control_role != view::kRoleNone) {
      return {at, kRegionWindowControl, s->window_control_role};
    }
    if (s->title_bar_role != view::kRoleNone) return {at, kRegionTitleBarPart, s->title_bar_role};
    switch (s->drag_region) {
      case view::DragRegion::Drag: return {at, kRegionDrag, view::kRoleNone};
      case view::DragRegion::NoDrag: return {};
      case view::DragRegion::Unset: break;
    }
    if (is_pressable(s->events) || s->kind == view::kind::kTextInput ||
        s->events.has(bit(EventKind::Touch))) {
      return {};
    }
  }
  return {};
}

bool declares_selectable(const ViewState& s) noexcept {
  return s.paint && s.paint->style && s.paint->style->user_select.value_or(false);
}

namespace {

// has_unselectable_text: the view shows text that may not be selected.
bool has_unselectable_text(const ViewState& s) noexcept {
  return s.text_content && !s.text_content->selection;
}

}  // namespace

ViewRef selectable_root(const ViewRef& view) {
  ViewRef root;
  for (ViewRef at = view; at; at = View::parent(*at)) {
    if (declares_selectable(*at->state())) root = at;
  }
  return root;
}

ViewRef selection_root_at(const ViewRef& view) {
  if (!view) return nullptr;
  {
    const auto s = view->state();
    if (s->kind == view::kind::kTextInput || has_unselectable_text(*s)) return nullptr;
  }
  return selectable_root(view);
}

ViewRef context_menu_root(const ViewRef& view) {
  ViewRef root = selectable_root(view);
  if (!root) return nullptr;
  for (ViewRef at = view; at; at = View::parent(*at)) {
    const auto s = at->state();
    if (s->kind == view::kind::kTextInput) return nullptr;
    if (s->events.has(bit(EventKind::ContextMenu))) return root;
    if (at == root) return nullptr;
  }
  return nullptr;
}

bool native_handler_takes_focus(const surface::Surface& surface, float x, float y) {
  const HitResult hit = hit_at(surface, x, y, true);
  return hit.handler && hit.handler->wants_pointer();
}

}  // namespace kiz_platform_windows::input
