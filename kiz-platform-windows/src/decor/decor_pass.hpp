// The decor pass: draws one mounted view's box decoration (background,
// border, outline), its own content (text, image), its attachments, its
// children through the child walk, and its scroll indicators, in the view's
// local coordinates. The view render calls it once per drawn view with the
// draw context's current transform already set to the view's world
// transform.
//
// The declarations are portable; the definitions are Windows-only.
#pragma once

#include <kiz_core/transform/transform.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::render {
struct DrawContext;
}

namespace kiz_platform_windows::decor {

using render::DrawContext;

// draw_view: the pass for `view` with world transform `transform` (equal to
// the context's current transform on entry and again on return). When
// `full` is false the view's own decor, content and attachments are not
// painted; its clip is still pushed and its children are still drawn. The
// layer stack has the same depth on return.
void draw_view(DrawContext& context, const view::ViewRef& view,
               const kiz_core::transform::Matrix4& transform, bool full);

// draw_scroll_indicators: the pull-to-refresh petals and the scroll-bar
// thumb of a view with a scroll state; nothing for other views.
void draw_scroll_indicators(DrawContext& context, const view::View& view);
// scroll_indicators_draw: the view's scroll bar is shown or its content is
// pulled down past its top.
bool scroll_indicators_draw(const view::View& view);

}  // namespace kiz_platform_windows::decor
