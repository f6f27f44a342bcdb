#include <kiz_platform_windows/decor/child_walk.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/view_render.hpp>

namespace kiz_platform_windows::decor {

void draw_children(const view::View& v, DrawContext& c, const Matrix4& parent_transform) {
  // The child list is copied: a child drawn here holds its own reference, so
  // a list changed while drawing (it should not be) cannot free a child in
  // the middle of its pass.
  const auto children = view::View::children(v);
  for (const view::ViewRef& child : children) {
    Point at;
    {
      const auto parent = v.state();
      const auto s = child->state();
      at = child_position(*parent, *s);
    }
    render::draw_view(c, child, parent_transform, at.x, at.y);
  }
}

}  // namespace kiz_platform_windows::decor
