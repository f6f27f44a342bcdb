// View animations on the user-interface thread: the timing curves and their
// sampling, and the per-view animator that moves a view's frame, mixes its
// decor from the old one to a new one group by group, fades or zooms it in
// and out, runs its text colour towards a new one and plays its keyframe
// animation (spin, ping, pulse, bounce), frame by frame, without the
// engine.
//
// The animator only computes: the mount side starts its slots, the render
// side steps it once per animation frame and reads its outputs
// (`opacity_factor` into the view's opacity; `rotation`, `scale_factor` and
// `lift` into its transform, the lift as a fraction of the view's height).
// Times are milliseconds of the frame clock (f64); durations and delays are
// f32 milliseconds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::anim {

// --- Curves -----------------------------------------------------------------

struct Linear {};
struct EaseIn {};
struct EaseOut {};
struct EaseInEaseOut {};
struct Spring {
  float stiffness = 100.0f;
  float damping = 10.0f;
  float mass = 1.0f;
  std::optional<float> velocity;  // carried, not used
};
struct FittedSpring {
  float damping_ratio = 1.0f;
};
struct Keyboard {};
using Curve = std::variant<Linear, EaseIn, EaseOut, EaseInEaseOut, Spring, FittedSpring, Keyboard>;

enum class PresenceProperty : std::uint8_t { Opacity = 0, Scale = 1 };

// LayoutTransition: a transition as the component side describes it.
struct LayoutTransition {
  Curve curve = Linear{};
  float duration_ms = 0.0f;
  float delay_ms = 0.0f;
  PresenceProperty property = PresenceProperty::Opacity;
};

// The normalised curves a timing state samples.
struct Bezier {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  friend bool operator==(const Bezier&, const Bezier&) = default;
};
struct Fitted {
  float damping_ratio = 1.0f;
};
struct SpringCurve {
  float stiffness = 0, damping = 0, mass = 0;
};
using TimingCurve = std::variant<Linear, Bezier, Fitted, SpringCurve>;

// cubic_bezier: y at x = t of the curve (0, 0), (x1, y1), (x2, y2), (1, 1).
float cubic_bezier(float x1, float y1, float x2, float y2, float t) noexcept;
// spring_progress: a damped spring's progress from 0 towards 1 after t ms;
// 1 for invalid parameters.
float spring_progress(float stiffness, float damping, float mass, double t_ms) noexcept;
// spring_settle_ms: the time a spring needs to settle to 1/1000; 0 for
// invalid parameters.
float spring_settle_ms(float stiffness, float damping, float mass) noexcept;

enum class SampleStatus : std::uint8_t { Running = 0, Finished = 1, Waiting = 2 };
struct Sample {
  SampleStatus status = SampleStatus::Running;
  float progress = 0.0f;
};

// TimingState: one running animation's clock and curve.
struct TimingState {
  bool started = false;
  double start = 0.0;
  TimingCurve curve = Linear{};
  float delay = 0.0f;
  float duration = 0.0f;

  // of: the state of a transition (a spring lasts its settle time).
  static TimingState of(const LayoutTransition& transition);
  static TimingState bezier(const Bezier& curve, float delay_ms, float duration_ms);
  // sample: the first sample starts the clock.
  Sample sample(double now);
  // end: when it finishes (now when not started yet).
  double end(double now) const noexcept;
};

// --- Keyframes --------------------------------------------------------------

enum class KeyframeKind : std::uint8_t { Spin = 0, Ping = 1, Pulse = 2, Bounce = 3 };

struct KeyframeAnimation {
  KeyframeKind kind = KeyframeKind::Spin;
  Bezier easing;
  float period = 1000.0f;
  float delay = 0.0f;
  std::optional<std::uint32_t> repeat;  // none: endless
  std::optional<float> extra;           // carried and compared only
  std::optional<double> start;          // set at the first step

  // same_setting: equal period, delay, easing, kind, repeat and extra.
  bool same_setting(const KeyframeAnimation& other) const noexcept;
};

// --- The animator -----------------------------------------------------------

struct Bounds {
  view::Point origin;
  view::Point size;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct FrameSlot {
  TimingState timing;
  Bounds from, to;
};

using Decor = kiz_core::core::PaintStyle;
using SharedDecor = std::shared_ptr<const Decor>;

// The groups of a decor that a transition mixes (the decor's transition
// property bits).
namespace decor_group {
inline constexpr std::uint8_t kColours = 0x1;   // background, border, outline, text colours
inline constexpr std::uint8_t kOpacity = 0x2;
inline constexpr std::uint8_t kTransform = 0x4;  // the transform components
inline constexpr std::uint8_t kShadows = 0x8;    // the box shadows
inline constexpr std::uint8_t kGeometry = 0x10;  // radii, border widths, outline width
}  // namespace decor_group

// decor_mix: `target` with the groups of `mask` mixed from `from` to `to` at
// progress `p`: colours with `colour_mix` (the text colour only when both
// have one); opacity linearly, clamped to 0..1; transform components
// pairwise when both lists have the same kinds in the same order; shadows
// pairwise when both lists have the same length and inset flags; radii,
// border widths and outline width linearly, at least 0 (a corner radius
// missing on one side takes that side's uniform radius). Other groups keep
// the target's values.
void decor_mix(Decor& target, const Decor& from, const Decor& to, std::uint8_t mask, float p);

struct DecorSlot {
  TimingState timing;
  SharedDecor from, to;  // from: what was shown when the transition began
  std::uint8_t mask = 0;
};

// DecorChange: what a new decor does to the animator: a decor slot (empty:
// no transition) and the keyframe setting (unchanged, stopped or a new
// one), with the decor the view shows at once (the mix at progress 0).
struct DecorChange {
  enum class Keyframes : std::uint8_t { Unchanged = 0, Stop = 1, Start = 2 };
  std::optional<DecorSlot> slot;
  Keyframes keyframes = Keyframes::Unchanged;
  std::optional<KeyframeAnimation> setting;
  SharedDecor shown;
};

// keyframes_of: the decor's keyframe animation (spin, ping, pulse, bounce),
// none without one.
std::optional<KeyframeAnimation> keyframes_of(const Decor* decor);
struct TextColourSlot {
  TimingState timing;
  std::uint32_t from = 0, to = 0, current = 0;
};
struct PresenceSlot {
  TimingState timing;
  PresenceProperty property = PresenceProperty::Opacity;
  float from = 0, to = 1, current = 0;
};

// Step flags.
inline constexpr std::uint32_t kStepRemoveView = 0x1;
inline constexpr std::uint32_t kStepIdle = 0x100;
inline constexpr std::uint32_t kStepSizeChanged = 0x10000;
inline constexpr std::uint32_t kStepDecorChanged = 0x1000000;

// colour_mix: straight per-channel interpolation of 0xRRGGBBAA colours.
std::uint32_t colour_mix(std::uint32_t from, std::uint32_t to, float p) noexcept;

struct ViewAnimator {
  std::optional<FrameSlot> frame;
  std::optional<DecorSlot> decor;
  std::optional<TextColourSlot> text_colour;
  std::optional<PresenceSlot> presence;
  std::optional<KeyframeAnimation> keyframes;
  float opacity_factor = 1.0f;
  float rotation = 0.0f;
  float scale_factor = 1.0f;
  float lift = 0.0f;
  bool exiting = false;
  bool scheduled = false;

  static FrameSlot start_frame_transition(const LayoutTransition& transition, const Bounds& from,
                                          const Bounds& to);
  // start_appear: the presence runs from 0 to 1; until the first step the
  // view shows nothing.
  static void start_appear(ViewAnimator& animator, const LayoutTransition& transition);
  // start_disappear: the presence runs from its current value to 0; the view
  // goes when it ends.
  static void start_disappear(ViewAnimator& animator, const LayoutTransition& transition);
  // start_text_colour: from the colour shown (a running transition's
  // current colour) to `to`.
  static void start_text_colour(ViewAnimator& animator, std::uint32_t from, std::uint32_t to,
                                const TimingState& timing);
  // set_keyframes: a new setting starts on the next step; none stops the
  // keyframes and resets their outputs.
  static void set_keyframes(ViewAnimator& animator, std::optional<KeyframeAnimation> setting);

  // plan_decor_change: what replacing `old_decor` by `new_decor` (either
  // none: the default decor) does; none when nothing changes (a running
  // decor transition is then to be cancelled). A change from the default
  // decor is not animated unless the old decor had keyframes; `suppress`
  // animates nothing and stops the keyframes.
  static std::optional<DecorChange> plan_decor_change(const SharedDecor& old_decor,
                                                      const SharedDecor& new_decor, bool suppress);
  static void apply_decor_change(ViewAnimator& animator, DecorChange change);
  static void cancel_decor_transition(ViewAnimator& animator) { animator.decor.reset(); }

  // step: one frame; writes the frame into `frame` and, while a decor
  // transition runs, the decor to show into `decor`, and returns the flags.
  static std::uint32_t step(ViewAnimator& animator, double now, view::Frame& frame, SharedDecor& decor);
  static std::uint32_t step(ViewAnimator& animator, double now, view::Frame& frame);
  static std::optional<double> next_deadline(const ViewAnimator& animator, double now);
  // idle: no slot is running.
  bool idle() const noexcept { return !frame && !decor && !text_colour && !presence && !keyframes; }
};

// animator_of: the view's animator, made on first use.
std::shared_ptr<ViewAnimator> animator_of(const view::ViewRef& view);

// schedule: steps the view's animator on every frame of the surface from now
// on (once, however often it is called) until no animation is left; then the
// animator is dropped from the view. A finished disappear animation takes
// the view out of its parent.
void schedule(surface::Surface& surface, const view::ViewRef& view);

}  // namespace kiz_platform_windows::anim
