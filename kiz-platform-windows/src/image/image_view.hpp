// Image views (view kind 2): the state an image view keeps inside its
// `View`, and the steps that drive it: props from the engine's `SetImage`,
// loads of the source and the placeholder at the size the box needs, the
// node events that tell the component how the load went, the fade-in, the
// playback clock of an animated picture, and a larger decode when the box
// outgrows the picture held.
//
// Everything here runs on the user-interface thread; decode results come
// back as posted tasks (view_load.hpp). A generation number guards every
// late arrival: a result, a deferred start or a fade tick of an older
// source is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <kiz_core/image/source.hpp>
#include <kiz_platform_windows/image/animation.hpp>
#include <kiz_platform_windows/image/decode.hpp>
#include <kiz_platform_windows/image/fit.hpp>
#include <kiz_platform_windows/image/view_load.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_core::core {
struct ImageOutput;
}

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::image {

inline constexpr std::string_view kImageTarget = "kiz_platform_windows::image";

// ImageProps: what one `SetImage` sets, whole.
struct ImageProps {
  bool fade = false;
  float fade_duration_ms = 0.0f;
  ObjectPosition object_position;
  std::optional<ImageSource> placeholder;
  float blur_radius = 0.0f;
  std::optional<ImageSource> source;
  uint32_t node_id = 0;
  uint8_t object_fit = object_fit::kCover;
  // The current colour, for a picture that follows it (drawn as its tint).
  std::optional<uint32_t> follow_color;
};

// Picture: a decoded picture held by the view, with its frames when it is
// animated and the view's use of its cache entry.
struct Picture {
  std::shared_ptr<const PixelImage> image;
  NaturalSize natural;
  std::shared_ptr<const ImageAnimation> animation;
  UseToken use;
};

enum class FadePhase : uint8_t { None = 0, Starting = 1, Running = 2 };

struct ImageViewState {
  std::optional<LoadRegistration> pending_main;
  std::optional<LoadRegistration> pending_placeholder;
  FadePhase fade = FadePhase::None;
  double fade_start = 0.0;     // frame-clock seconds, while running
  double fade_duration = 0.0;  // seconds
  // clock: the playback of an animated main picture, or none.
  std::optional<AnimationClock> clock;
  ImageProps props;
  std::optional<Picture> main;
  std::optional<Picture> placeholder;
  uint64_t generation = 0;
  uint64_t surface_id = 0;
  uint32_t node_id = 0;
  float opacity = 0.0f;  // the fade progress; read only while a fade runs
  bool start_scheduled = false;
};

// same_source: both absent, or equal sources (uri, size, variants and the
// same bytes object).
bool same_source(const std::optional<ImageSource>& a, const std::optional<ImageSource>& b) noexcept;

// props_of: the props that an engine image record sets on a view.
ImageProps props_of(const kiz_core::core::ImageOutput& output, bool follows_color,
                    const ObjectPosition& position);

struct ImageView {
  // attach: a new image view's default state (any earlier state dropped).
  static void attach(const view::ViewRef& view);
  // set_source: applies `SetImage`: the record (or none: no picture), its
  // flag byte; `objectPosition` comes from the view's style.
  static void set_source(surface::Surface& surface, const view::ViewRef& view,
                         const kiz_core::core::ImageOutput* output, uint8_t flags);
  // set_props: stores the props; a changed source or placeholder drops
  // what it held and starts new loads (now, or after layout when the box is
  // still empty).
  static void set_props(surface::Surface& surface, const view::ViewRef& view, ImageProps props);
  // resize: after a frame change: starts loads that waited for a box, or
  // asks for a larger decode.
  static void resize(surface::Surface& surface, const view::ViewRef& view);
  // start_loads: starts the loads that are missing.
  static void start_loads(surface::Surface& surface, const view::ViewRef& view);
  // check_decode_size: asks again when the box needs more pixels than held.
  static void check_decode_size(surface::Surface& surface, const view::ViewRef& view);
  // load_context: what the surface lends to the view's loads.
  static ViewLoadContext load_context(const surface::Surface& surface);
  // fade_tick: one step of the fade at frame time `now`; whether it goes on.
  static bool fade_tick(uint64_t surface_id, uint32_t node_id, uint64_t generation, double now);
};

}  // namespace kiz_platform_windows::image
