// Child walk and paint bounds: where a child is drawn inside its parent, where
// a subtree can paint, and whether anything in it paints at all. The view
// render asks these before it pushes a layer or skips a view; the walk itself
// (`draw_children`, Windows only) draws every child through the view render.
#pragma once

#include <optional>

#include <kiz_platform_windows/decor/geometry.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::render {
struct DrawContext;
}

namespace kiz_platform_windows::decor {

using render::DrawContext;

// view_clips: the view clips its content and children to its shape
// (overflow clip, or a kind that always clips: 2 to 5).
bool view_clips(const view::ViewState& state) noexcept;
// view_shown: not hidden and its opacity is positive.
bool view_shown(const view::ViewState& state) noexcept;
// has_attachments: something other than the decor draws into the view.
bool has_attachments(const view::ViewState& state) noexcept;

// child_position: the position the child is drawn at in the parent: its
// frame origin plus its translation, less the parent's scroll offset, and
// mirrored inside a right-to-left scroll state.
Point child_position(const view::ViewState& parent, const view::ViewState& child) noexcept;

// paint_bounds: where the view's subtree may paint, in its own coordinates;
// none when it may paint anywhere.
std::optional<Bounds> paint_bounds(const view::View& view);
std::optional<Bounds> children_paint_bounds(const view::View& view, Bounds running);

// subtree_is_empty: no child of the view paints anything.
bool subtree_is_empty(const view::View& view);

// draw_children: draws every child through the view render, with the
// parent's world transform (Windows only).
void draw_children(const view::View& view, DrawContext& context, const Matrix4& parent_transform);

}  // namespace kiz_platform_windows::decor
