#include <kiz_platform_windows/view.hpp>

#include <kiz_platform_windows/anim.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace kiz_platform_windows::view {

namespace {

// The user-interface thread's invalidation counter.
thread_local uint64_t t_invalidation_counter = 0;

uint64_t next_stamp() noexcept { return ++t_invalidation_counter; }

}  // namespace

uint64_t invalidation_counter() noexcept { return t_invalidation_counter; }

Override Override::from_float(float v) noexcept { return Override{std::bit_cast<uint32_t>(v)}; }

float Override::as_float() const noexcept { return std::bit_cast<float>(bits); }

float ViewState::effective_opacity() const noexcept {
  const auto& o = overrides[override_slot::kOpacity];
  const float base = o ? o->as_float() : paint->opacity;
  return base * presence * (animation ? animation->opacity_factor : 1.0f);
}

View::View(Private, uint32_t node_id, uint8_t kind)
    : children_("view children"),
      parent_("view parent"),
      state_("view state"),
      hook_("view invalidation hook"),
      node_id_(node_id),
      kind_(kind) {
  auto s = state_.write();
  s->node_id = node_id;
  s->kind = kind;
  if (kind == kind::kScroll) s->scroll.emplace();
}

View::~View() = default;

ViewRef View::make(uint32_t node_id, uint8_t kind) {
  return std::make_shared<View>(Private{}, node_id, kind);
}

ViewRef View::parent(const View& view) { return view.parent_.read()->lock(); }

std::vector<ViewRef> View::children(const View& view) { return *view.children_.read(); }

size_t View::child_count(const View& view) { return view.children_.read()->size(); }

void View::insert_child(const ViewRef& parent, const ViewRef& child, const View* before) {
  // 1. A child is never in two lists.
  remove_from_parent(child);
  // 2. Link it to its new parent.
  *child->parent_.write() = parent;
  // 3. Before `before` when it is listed, else last.
  {
    auto list = parent->children_.write();
    auto at = list->end();
    if (before != nullptr) {
      at = std::find_if(list->begin(), list->end(),
                        [&](const ViewRef& v) { return v.get() == before; });
    }
    list->insert(at, child);
  }
  // 4. Its painted area is now part of the parent's.
  if (child->subtree_painted) flag_painted_up(parent);
  // 5.
  mark_ancestors(child, InvalidateWhole{});
}

void View::remove_from_parent(const ViewRef& view) {
  ViewRef old_parent = parent(*view);
  // 1. Damage what the subtree covered while it is still reachable.
  if (old_parent) {
    view->painted_bounds = collect_painted_bounds(*view);
    if (view->painted_bounds) flag_painted_up(view);
    mark_ancestors(view, InvalidateWhole{});
  }
  // 2. Detach.
  view->parent_.write()->reset();
  // 3. Drop every entry of this view from the old parent's list.
  if (old_parent) {
    std::vector<ViewRef> removed;  // released after the access ends
    {
      auto list = old_parent->children_.write();
      auto keep = std::stable_partition(list->begin(), list->end(),
                                        [&](const ViewRef& v) { return v.get() != view.get(); });
      std::move(keep, list->end(), std::back_inserter(removed));
      list->erase(keep, list->end());
    }
  }
}

void View::mark_ancestors(const ViewRef& view, const Invalidation& what) {
  const uint64_t n = next_stamp();
  // Stamp the view and each ancestor; the walk holds no strong references
  // beyond the current step, and no allocation happens.
  View* root = view.get();
  root->stamp = n;
  for (;;) {
    ViewRef up = root->parent_.read()->lock();
    if (!up) break;
    up->stamp = n;
    root = up.get();  // kept alive by its own parent or by `view`'s chain
  }
  if (view->repaint_queued) return;
  std::shared_ptr<InvalidationHook> hook = *root->hook_.read();
  if (hook) (*hook)(view, what);
}

void View::invalidate_ancestors(const ViewRef& view) {
  const uint64_t n = next_stamp();
  View* root = view.get();
  for (;;) {
    ViewRef up = root->parent_.read()->lock();
    if (!up) break;
    up->stamp = n;
    root = up.get();
  }
  if (view->repaint_queued) return;
  std::shared_ptr<InvalidationHook> hook = *root->hook_.read();
  if (hook) (*hook)(view, InvalidateWhole{});
}

void View::set_content(const ViewRef& view, std::shared_ptr<ContentProvider> provider,
                       const std::array<float, 4>& params) {
  {
    auto s = view->state_mut();
    auto it = std::find_if(s->contents.begin(), s->contents.end(),
                           [&](const ContentEntry& e) { return e.provider == provider; });
    if (it != s->contents.end()) {
      it->params = params;
    } else {
      s->contents.push_back(ContentEntry{std::move(provider), params});
    }
  }
  mark_ancestors(view, InvalidateWhole{});
}

ViewRef View::root(const ViewRef& view) {
  ViewRef at = view;
  for (;;) {
    ViewRef up = parent(*at);
    if (!up) return at;
    at = std::move(up);
  }
}

bool View::is_attached(const View& view) {
  const View* at = &view;
  ViewRef hold;
  for (;;) {
    ViewRef up = at->parent_.read()->lock();
    if (!up) break;
    hold = std::move(up);
    at = hold.get();
  }
  return *at->hook_.read() != nullptr;
}

std::optional<Matrix4> View::transform_to_root(const ViewRef& view) {
  Matrix4 m = Matrix4::identity();
  ViewRef v = view;
  for (;;) {
    ViewRef p = parent(*v);
    if (!p) break;
    float dx = 0, dy = 0;
    std::optional<Matrix4> x;
    {
      auto vs = v->state();
      auto ps = p->state();
      dx = vs->translation.x + vs->frame.x;
      dy = vs->translation.y + vs->frame.y;
      if (ps->scroll) {
        const ScrollState& sc = *ps->scroll;
        dx -= sc.offset.x - sc.props.insets[3];
        dy -= sc.offset.y - sc.props.insets[0];
        if (sc.mirrored) dx = ps->frame.width - dx - vs->frame.width;
      }
      x = view_transform(*vs);
    }
    const Matrix4 t = Matrix4::translation(dx, dy, 0);
    m = m * (x ? *x * t : t);
    v = std::move(p);
  }
  if (*v->hook_.read() == nullptr) return std::nullopt;
  return m;
}

std::optional<Bounds> View::collect_painted_bounds(View& view) {
  if (!view.subtree_painted) return std::nullopt;
  std::optional<Bounds> out = view.painted_bounds;
  {
    auto list = view.children_.read();
    for (const ViewRef& child : *list) {
      std::optional<Bounds> b = collect_painted_bounds(*child);
      if (b) out = out ? union_bounds(*out, *b) : *b;
    }
  }
  if (!out) view.subtree_painted = false;
  return out;
}

void View::clear_painted_bounds(View& view) {
  if (!view.subtree_painted) return;
  view.subtree_painted = false;
  view.painted_bounds.reset();
  auto list = view.children_.read();
  for (const ViewRef& child : *list) clear_painted_bounds(*child);
}

void View::flag_painted_up(const ViewRef& view) {
  ViewRef at = view;
  while (at) {
    if (at->subtree_painted) return;
    at->subtree_painted = true;
    at = parent(*at);
  }
}

void View::set_invalidation_hook(std::shared_ptr<InvalidationHook> hook) {
  *hook_.write() = std::move(hook);
}

std::shared_ptr<InvalidationHook> View::invalidation_hook() const { return *hook_.read(); }

Bounds union_bounds(const Bounds& a, const Bounds& b) noexcept {
  return Bounds{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

Point transform_point(const Matrix4& m, Point p) noexcept {
  const auto& r = m.m;
  const float x = p.x * r[0][0] + p.y * r[1][0] + r[3][0];
  const float y = p.x * r[0][1] + p.y * r[1][1] + r[3][1];
  const float w = p.x * r[0][3] + p.y * r[1][3] + r[3][3];
  if (w != 0.0f && w != 1.0f) return Point{x / w, y / w};
  return Point{x, y};
}

}  // namespace kiz_platform_windows::view
