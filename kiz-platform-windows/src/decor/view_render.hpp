// The view render: draws one mounted view and, through the decor pass, its
// whole subtree into the draw context's Direct2D device context. The frame
// pass calls it for a window's root view (identity parent transform, position
// (0, 0)) between BeginDraw and EndDraw, after it made the window's
// `DrawContext` (decor/draw_context.hpp) and clipped the damaged region.
//
// The declaration is portable; the definition is Windows-only
// (view_render_win.cpp).
#pragma once

#include <memory>

#include <kiz_core/transform/transform.hpp>

namespace kiz_platform_windows::view {
class View;
}

namespace kiz_platform_windows::render {

struct DrawContext;

// draw_view: draws `view` placed at (x, y) in its parent, whose world
// transform is `parent_transform` (4x4, row vectors). (x, y) is already
// corrected for the parent's scroll offset and mirroring. On return the
// context's current transform, opacities and inherited visibility are as on
// entry, and the layer stack has the depth it had.
void draw_view(DrawContext& context, const std::shared_ptr<view::View>& view,
               const kiz_core::transform::Matrix4& parent_transform, float x, float y);

}  // namespace kiz_platform_windows::render
