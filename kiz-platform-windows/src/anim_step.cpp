// The frame step of view animators: a deferred task of the surface per
// animating view; it writes the frame and the decor the animator gives into
// the view.
#include <kiz_platform_windows/anim.hpp>

#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::anim {

using view::View;
using view::ViewRef;

std::shared_ptr<ViewAnimator> animator_of(const ViewRef& view) {
  auto s = view->state_mut();
  if (!s->animation) s->animation = std::make_shared<ViewAnimator>();
  return s->animation;
}

void schedule(surface::Surface& surface, const ViewRef& view) {
  {
    const std::shared_ptr<ViewAnimator> a = animator_of(view);
    if (a->scheduled) return;
    a->scheduled = true;
  }
  std::weak_ptr<View> weak = view;
  surface.defer(surface::DeferredTask{
      [weak](surface::Surface& s, double now_s) -> surface::TaskResult {
        const ViewRef v = weak.lock();
        if (!v) return surface::TaskResult::done();
        std::shared_ptr<ViewAnimator> a;
        view::Frame frame;
        {
          auto st = v->state();
          a = st->animation;
          frame = st->frame;
        }
        if (!a) return surface::TaskResult::done();
        const bool moves = a->frame.has_value();
        SharedDecor decor;
        const std::uint32_t flags = ViewAnimator::step(*a, now_s * 1000.0, frame, decor);
        if (moves) v->state_mut()->frame = frame;
        // The decor shown while a transition runs, and its target at the end.
        if (decor) {
          auto st = v->state_mut();
          st->paint->style = decor;
          st->paint->opacity = decor->opacity;
        }
        View::mark_ancestors(v);
        if ((flags & kStepRemoveView) != 0) View::remove_from_parent(v);
        if ((flags & kStepIdle) != 0) {
          auto st = v->state_mut();
          if (st->animation == a) st->animation.reset();
          return surface::TaskResult::done();
        }
        input::request_frame(s);
        return surface::TaskResult::again();
      },
      std::nullopt});
  input::request_frame(surface);
}

}  // namespace kiz_platform_windows::anim
