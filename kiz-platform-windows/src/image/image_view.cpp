#include <kiz_platform_windows/image/image_view.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>

namespace kiz_platform_windows::image {

namespace {

using kiz_core::core::EventKind;
using kiz_core::element::NodeEventPayload;
using surface::Surface;
using view::View;
using view::ViewRef;
namespace payload = kiz_core::element::payload;

inline constexpr uint8_t kViewPriority = 2;

struct Found {
  std::shared_ptr<Surface> surface;
  ViewRef view;
};

// find: the view of (surface id, node id), when both are still there.
std::optional<Found> find(uint64_t surface_id, uint32_t node_id) {
  std::shared_ptr<Surface> s = Surface::lookup(surface_id);
  if (!s) return std::nullopt;
  ViewRef v = s->mount_table->get(node_id);
  if (!v) return std::nullopt;
  return Found{std::move(s), std::move(v)};
}

bool listens(const ViewRef& view, EventKind kind) {
  return view->state()->events.has(static_cast<uint8_t>(kind));
}

// send: a node event, only when the node handles its kind.
void send(const Surface& surface, const ViewRef& view, EventKind kind, NodeEventPayload body) {
  if (listens(view, kind)) input::dispatch_node_event(surface, view->node_id(), kind, std::move(body));
}

ViewBox box_of(const Surface& surface, const view::ViewState& s) {
  return ViewBox{s.frame.width, s.frame.height, surface.scale, s.image->props.object_fit};
}

// event_side: a natural side as a Load event gives it: the nearest integer,
// 1 to 2147483647.
double event_side(float side) {
  const double r = std::isnan(side) ? 1.0 : std::round(static_cast<double>(side));
  return std::clamp(r, 1.0, 2147483647.0);
}

NodeEventPayload load_payload(const NaturalSize& natural) {
  double w = 0, h = 0;
  if (const auto* p = std::get_if<natural_size::Pixels>(&natural)) {
    w = event_side(static_cast<float>(p->width));
    h = event_side(static_cast<float>(p->height));
  } else {
    const auto& v = std::get<natural_size::Vector>(natural);
    w = event_side(v.width);
    h = event_side(v.height);
  }
  payload::Fields f;
  f.fields.push_back({"width", payload::field::Number{w}});
  f.fields.push_back({"height", payload::field::Number{h}});
  return f;
}

// register_fade_ticks: the fade advances on every frame until it ends.
void register_fade_ticks(Surface& surface, uint64_t generation, uint32_t node_id) {
  const uint64_t surface_id = surface.id();
  surface.defer(surface::DeferredTask{
      [surface_id, node_id, generation](Surface& s, double now) {
        if (!ImageView::fade_tick(surface_id, node_id, generation, now)) {
          return surface::TaskResult::done();
        }
        input::request_frame(s);
        return surface::TaskResult::again();
      },
      std::nullopt});
  input::request_frame(surface);
}

void run_deferred_image_start(uint64_t surface_id, uint32_t node_id, uint64_t generation) {
  std::optional<Found> f = find(surface_id, node_id);
  if (!f) return;
  {
    auto s = f->view->state_mut();
    if (!s->image) return;
    s->image->start_scheduled = false;
    if (s->image->generation != generation) return;
  }
  ImageView::start_loads(*f->surface, f->view);
}

// post_deferred_image_start: the loads start once layout has given the view
// its box; a task that cannot be posted is dropped.
bool post_deferred_image_start(uint64_t surface_id, uint32_t node_id, uint64_t generation) {
  return system::ops().post_task(system::ops().task_window(), [=] {
    run_deferred_image_start(surface_id, node_id, generation);
  });
}

void on_loaded(uint64_t surface_id, uint32_t node_id, uint64_t generation, bool returned,
               LoadOutcome outcome) {
  // 1.
  std::optional<Found> f = find(surface_id, node_id);
  if (!f) return;
  std::optional<LoadRegistration> done_load, dropped_placeholder;
  bool fade_starting = false;
  {
    auto s = f->view->state_mut();
    if (!s->image || s->image->generation != generation) return;
    ImageViewState& st = *s->image;
    // 2.
    done_load = std::exchange(st.pending_main, std::nullopt);
    // 4.
    if (outcome) {
      st.main = Picture{outcome->image, outcome->natural, outcome->animation, outcome->use};
      // The clock of the new picture: anchored now, its first timer armed.
      if (st.clock) stop_animation_clock(*st.clock);
      st.clock.reset();
      if (outcome->animation) st.clock = start_animation_clock(outcome->animation, surface_id, node_id);
      // 5.
      if (st.props.fade && returned && st.props.fade_duration_ms > 0.0f) {
        st.opacity = 0.0f;
        st.fade = FadePhase::Starting;
        st.fade_duration = static_cast<double>(st.props.fade_duration_ms) / 1000.0;
        fade_starting = true;
      } else {
        st.opacity = 1.0f;
        st.fade = FadePhase::None;
        dropped_placeholder = std::exchange(st.pending_placeholder, std::nullopt);
      }
    }
  }
  done_load.reset();
  dropped_placeholder.reset();
  // 3.
  if (!outcome) KIZ_WARN(kImageTarget, "image failed: {}", outcome.error());
  // 6.
  if (fade_starting) register_fade_ticks(*f->surface, generation, node_id);
  // 7.
  View::mark_ancestors(f->view);
  if (!outcome) {
    send(*f->surface, f->view, EventKind::Error, payload::Text{outcome.error(), 0});
  } else {
    send(*f->surface, f->view, EventKind::Load, load_payload(outcome->natural));
  }
  send(*f->surface, f->view, EventKind::LoadEnd, payload::Other<0>{});
  // 8.
  if (outcome) ImageView::check_decode_size(*f->surface, f->view);
}

// on_progress: how far the main picture's body has been read, as a
// Progress event of the load's own generation.
void on_progress(uint64_t surface_id, uint32_t node_id, uint64_t generation, uint64_t loaded,
                 uint64_t total) {
  std::optional<Found> f = find(surface_id, node_id);
  if (!f) return;
  {
    auto s = f->view->state();
    if (!s->image || s->image->generation != generation) return;
  }
  payload::Fields fields;
  fields.fields.push_back({"loaded", payload::field::Number{static_cast<double>(loaded)}});
  fields.fields.push_back({"total", payload::field::Number{static_cast<double>(total)}});
  send(*f->surface, f->view, EventKind::Progress, std::move(fields));
}

void on_placeholder_loaded(uint64_t surface_id, uint32_t node_id, uint64_t generation,
                           LoadOutcome outcome) {
  std::optional<Found> f = find(surface_id, node_id);
  if (!f) return;
  std::optional<LoadRegistration> done_load;
  {
    auto s = f->view->state_mut();
    if (!s->image || s->image->generation != generation) return;
    ImageViewState& st = *s->image;
    done_load = std::exchange(st.pending_placeholder, std::nullopt);
    if (outcome) st.placeholder = Picture{outcome->image, outcome->natural, outcome->animation, outcome->use};
  }
  done_load.reset();
  if (!outcome) {
    KIZ_WARN(kImageTarget, "image placeholder failed: {}", outcome.error());
    return;
  }
  View::mark_ancestors(f->view);
}

void on_reloaded(uint64_t surface_id, uint32_t node_id, uint64_t generation, LoadOutcome outcome) {
  std::optional<Found> f = find(surface_id, node_id);
  if (!f) return;
  std::optional<LoadRegistration> done_load;
  {
    auto s = f->view->state_mut();
    if (!s->image || s->image->generation != generation) return;
    ImageViewState& st = *s->image;
    done_load = std::exchange(st.pending_main, std::nullopt);
    // A failure keeps the old picture, silently.
    if (outcome) {
      // A running clock takes the new frames when they are as many; else
      // it plays on with the old ones.
      if (st.clock && outcome->animation &&
          outcome->animation->frames.size() == st.clock->animation->frames.size()) {
        st.clock->animation = outcome->animation;
      }
      st.main = Picture{outcome->image, outcome->natural, outcome->animation, outcome->use};
    }
  }
  done_load.reset();
  if (outcome) View::mark_ancestors(f->view);
}

// store_pending: keeps a registration when the view still shows the same
// generation; otherwise it is dropped, which cancels it.
void store_pending(const ViewRef& view, uint64_t generation, std::optional<LoadRegistration> reg,
                   bool main) {
  std::optional<LoadRegistration> old;
  {
    auto s = view->state_mut();
    if (s->image && s->image->generation == generation) {
      auto& slot = main ? s->image->pending_main : s->image->pending_placeholder;
      old = std::exchange(slot, std::move(reg));
    } else {
      old = std::move(reg);
    }
  }
}

}  // namespace

bool same_source(const std::optional<ImageSource>& a, const std::optional<ImageSource>& b) noexcept {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

ImageProps props_of(const kiz_core::core::ImageOutput& output, bool follows_color,
                    const ObjectPosition& position) {
  ImageProps p;
  p.blur_radius = std::fmax(output.option_a, 0.0f);
  p.fade = output.option_b_word != 0;
  p.fade_duration_ms = output.option_b_number;
  p.source = output.source;
  p.placeholder = output.placeholder;
  p.object_fit = output.object_fit <= object_fit::kScaleDown ? output.object_fit : object_fit::kCover;
  p.object_position = position;
  if (follows_color && output.follows_color) p.follow_color = output.current_color;
  return p;
}

void ImageView::attach(const ViewRef& view) {
  std::shared_ptr<ImageViewState> old;
  {
    auto s = view->state_mut();
    old = std::exchange(s->image, std::make_shared<ImageViewState>());
  }
}

void ImageView::set_source(Surface& surface, const ViewRef& view,
                           const kiz_core::core::ImageOutput* output, uint8_t flags) {
  ObjectPosition position;
  {
    auto s = view->state();
    if (s->paint && s->paint->style) position = object_position_of(s->paint->style->object_position);
  }
  ImageProps props;
  if (output != nullptr) {
    props = props_of(*output, (flags & kiz_core::core::kImageFollowsColor) != 0, position);
  } else {
    props.object_position = position;
  }
  set_props(surface, view, std::move(props));
}

void ImageView::set_props(Surface& surface, const ViewRef& view, ImageProps props) {
  std::optional<LoadRegistration> old_main, old_placeholder;
  std::optional<Picture> old_pictures[2];
  bool boxed = false, schedule = false, same = false;
  uint64_t generation = 0;
  {
    // 1.
    auto s = view->state_mut();
    if (!s->image) s->image = std::make_shared<ImageViewState>();
    ImageViewState& st = *s->image;
    st.surface_id = surface.id();
    st.node_id = view->node_id();
    // 2.
    const bool same_main = same_source(st.props.source, props.source);
    const bool same_placeholder = same_source(st.props.placeholder, props.placeholder);
    // 3.
    st.props.fade = props.fade;
    st.props.fade_duration_ms = props.fade_duration_ms;
    st.props.object_position = props.object_position;
    st.props.blur_radius = props.blur_radius;
    st.props.object_fit = props.object_fit;
    st.props.follow_color = props.follow_color;
    st.props.node_id = view->node_id();
    same = same_main && same_placeholder;
    if (!same) {
      // 5.
      ++st.generation;
      if (!same_main) {
        st.props.source = std::move(props.source);
        old_pictures[0] = std::exchange(st.main, std::nullopt);
        old_main = std::exchange(st.pending_main, std::nullopt);
        st.fade = FadePhase::None;
        if (st.clock) stop_animation_clock(*st.clock);
        st.clock.reset();
      }
      if (!same_placeholder) {
        st.props.placeholder = std::move(props.placeholder);
        old_pictures[1] = std::exchange(st.placeholder, std::nullopt);
        old_placeholder = std::exchange(st.pending_placeholder, std::nullopt);
      }
      // 7.
      boxed = s->frame.width > 0.0f || s->frame.height > 0.0f;
      if (!boxed && !st.start_scheduled) {
        st.start_scheduled = true;
        schedule = true;
      }
      generation = st.generation;
    }
  }
  old_main.reset();
  old_placeholder.reset();
  // 4. and 6.
  View::mark_ancestors(view);
  if (same) {
    check_decode_size(surface, view);
    return;
  }
  if (boxed) {
    start_loads(surface, view);
  } else if (schedule) {
    (void)post_deferred_image_start(surface.id(), view->node_id(), generation);
  }
}

void ImageView::resize(Surface& surface, const ViewRef& view) {
  bool waiting = false;
  {
    auto s = view->state();
    if (!s->image) return;
    // Loads that wait for the deferred start begin as soon as the box is
    // there; the start then finds nothing missing.
    waiting = s->image->start_scheduled && (s->frame.width > 0.0f || s->frame.height > 0.0f);
  }
  if (waiting) start_loads(surface, view);
  check_decode_size(surface, view);
}

void ImageView::start_loads(Surface& surface, const ViewRef& view) {
  ViewBox box;
  std::optional<ImageSource> source, placeholder;
  uint64_t generation = 0;
  const uint64_t surface_id = surface.id();
  const uint32_t node_id = view->node_id();
  {
    auto s = view->state();
    if (!s->image) return;
    const ImageViewState& st = *s->image;
    // 1.
    box = box_of(surface, *s);
    generation = st.generation;
    if (st.props.source && !st.main && !st.pending_main) source = st.props.source;
    // 5.
    if (st.props.placeholder && !st.main && !st.placeholder && !st.pending_placeholder) {
      placeholder = st.props.placeholder;
    }
  }
  if (source) {
    // 2.-3. The flag tells a completion inside the call from a later one.
    auto returned = std::make_shared<bool>(false);
    ProgressListener progress;
    if (listens(view, EventKind::Progress)) {
      progress = [surface_id, node_id, generation](uint64_t loaded, uint64_t total) {
        on_progress(surface_id, node_id, generation, loaded, total);
      };
    }
    std::optional<LoadRegistration> reg = load_view_image(
        load_context(surface), *source, box, false, kViewPriority,
        [surface_id, node_id, generation, returned](LoadOutcome outcome) {
          on_loaded(surface_id, node_id, generation, *returned, std::move(outcome));
        },
        std::move(progress));
    *returned = true;
    // 4.
    if (reg) {
      store_pending(view, generation, std::move(reg), true);
      send(surface, view, EventKind::LoadStart, payload::Other<0>{});
    }
  }
  if (placeholder) {
    std::optional<LoadRegistration> reg =
        load_view_image(load_context(surface), *placeholder, box, false, kViewPriority,
                        [surface_id, node_id, generation](LoadOutcome outcome) {
                          on_placeholder_loaded(surface_id, node_id, generation, std::move(outcome));
                        });
    if (reg) store_pending(view, generation, std::move(reg), false);
  }
}

void ImageView::check_decode_size(Surface& surface, const ViewRef& view) {
  ViewBox box;
  std::optional<ImageSource> source;
  uint64_t generation = 0;
  {
    auto s = view->state();
    if (!s->image) return;
    const ImageViewState& st = *s->image;
    if (!st.main || st.pending_main || !st.props.source || !st.main->image) return;
    box = box_of(surface, *s);
    const float uri_scale = st.props.source->bytes ? 1.0f : uri_scale_factor(st.props.source->uri.view());
    const uint32_t need = decode_target_size(box, st.props.source->options, uri_scale, st.main->natural);
    if (std::max(st.main->image->width, st.main->image->height) >= need) return;
    source = st.props.source;
    generation = st.generation;
  }
  const uint64_t surface_id = surface.id();
  const uint32_t node_id = view->node_id();
  std::optional<LoadRegistration> reg =
      load_view_image(load_context(surface), *source, box, false, kViewPriority,
                      [surface_id, node_id, generation](LoadOutcome outcome) {
        on_reloaded(surface_id, node_id, generation, std::move(outcome));
      });
  if (reg) store_pending(view, generation, std::move(reg), true);
}

ViewLoadContext ImageView::load_context(const Surface& surface) {
  return ViewLoadContext{surface.image_assets, surface.image_grants};
}

bool ImageView::fade_tick(uint64_t surface_id, uint32_t node_id, uint64_t generation, double now) {
  std::optional<Found> f = find(surface_id, node_id);
  if (!f) return false;
  bool running = false;
  {
    auto s = f->view->state_mut();
    if (!s->image || s->image->generation != generation || s->image->fade == FadePhase::None) {
      return false;
    }
    ImageViewState& st = *s->image;
    if (st.fade == FadePhase::Starting) {
      st.fade_start = now;
      st.fade = FadePhase::Running;
    }
    const double progress = std::min((now - st.fade_start) / std::max(st.fade_duration, 0.000001), 1.0);
    st.opacity = static_cast<float>(progress);
    if (progress >= 1.0 - 0x1p-25) st.fade = FadePhase::None;
    running = st.fade != FadePhase::None;
  }
  View::mark_ancestors(f->view);
  return running;
}

}  // namespace kiz_platform_windows::image
