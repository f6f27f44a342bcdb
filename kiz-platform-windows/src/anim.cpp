#include <kiz_platform_windows/anim.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiz_platform_windows::anim {

namespace {

constexpr double kLn1000 = 6.907755;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

bool valid_spring(float k, float c, float m) noexcept {
  return std::isfinite(k) && std::isfinite(c) && std::isfinite(m) && k > 0 && c > 0 && m > 0;
}

float fitted_progress(float ratio, float t) noexcept {
  const double d = std::clamp(double(ratio), 0.05, 1.0);
  const double w = kLn1000 / d;
  if (d > 0.999) return static_cast<float>(1.0 - std::exp(-9.233 * t) * (1.0 + 9.233 * t));
  const double wd = w * std::sqrt(1.0 - d * d);
  return static_cast<float>(1.0 - std::exp(-d * w * t) * (std::cos(wd * t) + (d * w / wd) * std::sin(wd * t)));
}

float mix(float a, float b, float p) noexcept { return a + (b - a) * p; }

}  // namespace

float cubic_bezier(float x1, float y1, float x2, float y2, float t) noexcept {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  const auto poly = [](float p1, float p2) {
    const float c = 3.0f * p1, b = 3.0f * (p2 - p1) - c, a = 1.0f - c - b;
    return std::array<float, 3>{a, b, c};
  };
  const auto [ax, bx, cx] = poly(x1, x2);
  const auto [ay, by, cy] = poly(y1, y2);
  const auto x = [&](float s) { return ((ax * s + bx) * s + cx) * s; };
  const auto dx = [&](float s) { return (3.0f * ax * s + 2.0f * bx) * s + cx; };
  float s = t;
  bool found = false;
  for (int i = 0; i < 8; ++i) {
    const float err = x(s) - t;
    if (std::fabs(err) < 1e-6f) {
      found = true;
      break;
    }
    const float d = dx(s);
    if (std::fabs(d) < 1e-6f) break;
    s -= err / d;
  }
  if (!found || s < 0.0f || s > 1.0f) {
    float lo = 0.0f, hi = 1.0f;
    s = t;
    for (int i = 0; i < 32; ++i) {
      const float v = x(s);
      if (std::fabs(v - t) < 1e-6f) break;
      if (v < t) {
        lo = s;
      } else {
        hi = s;
      }
      s = (lo + hi) / 2.0f;
    }
  }
  return ((ay * s + by) * s + cy) * s;
}

float spring_progress(float k, float c, float m, double t_ms) noexcept {
  if (!valid_spring(k, c, m)) return 1.0f;
  if (t_ms <= 0.0) return 0.0f;
  const double tau = t_ms / 1000.0;
  const double zeta = c / (2.0 * std::sqrt(double(k) * m));
  const double w0 = std::sqrt(double(k) / m);
  if (std::fabs(zeta - 1.0) < 0.001) return static_cast<float>(1.0 - std::exp(-w0 * tau) * (1.0 + w0 * tau));
  if (zeta > 1.0) {
    const double root = std::sqrt(zeta * zeta - 1.0);
    const double r1 = w0 * (zeta - root), r2 = w0 * (zeta + root);
    return static_cast<float>(1.0 - (r2 * std::exp(-r1 * tau) - r1 * std::exp(-r2 * tau)) / (r2 - r1));
  }
  const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
  return static_cast<float>(1.0 - std::exp(-zeta * w0 * tau) *
                                      (std::cos(wd * tau) + (zeta * w0 / wd) * std::sin(wd * tau)));
}

float spring_settle_ms(float k, float c, float m) noexcept {
  if (!valid_spring(k, c, m)) return 0.0f;
  const double zeta = c / (2.0 * std::sqrt(double(k) * m));
  const double w0 = std::sqrt(double(k) / m);
  double t = 0;
  if (std::fabs(zeta - 1.0) < 0.001) {
    t = 9.233 / w0;
  } else if (zeta < 1.0) {
    t = kLn1000 / (w0 * zeta);
  } else {
    const double s = std::sqrt(zeta * zeta - 1.0);
    t = (std::log((zeta + s) / (2.0 * s)) + kLn1000) / (w0 * (zeta - s));
  }
  return static_cast<float>(t * 1000.0);
}

TimingState TimingState::of(const LayoutTransition& tr) {
  TimingState s;
  s.delay = std::fmax(tr.delay_ms, 0.0f);
  s.duration = std::fmax(tr.duration_ms, 0.0f);
  std::visit(Overloaded{
                 [&](const Linear&) { s.curve = Linear{}; },
                 [&](const EaseIn&) { s.curve = Bezier{0.42f, 0, 1, 1}; },
                 [&](const EaseOut&) { s.curve = Bezier{0, 0, 0.58f, 1}; },
                 [&](const EaseInEaseOut&) { s.curve = Bezier{0.42f, 0, 0.58f, 1}; },
                 [&](const Keyboard&) { s.curve = Bezier{0.42f, 0, 0.58f, 1}; },
                 [&](const FittedSpring& f) { s.curve = Fitted{f.damping_ratio}; },
                 [&](const Spring& sp) {
                   s.curve = SpringCurve{sp.stiffness, sp.damping, sp.mass};
                   s.duration = spring_settle_ms(sp.stiffness, sp.damping, sp.mass);
                 },
             },
             tr.curve);
  return s;
}

TimingState TimingState::bezier(const Bezier& curve, float delay_ms, float duration_ms) {
  TimingState s;
  s.curve = curve;
  s.delay = std::fmax(delay_ms, 0.0f);
  s.duration = std::fmax(duration_ms, 0.0f);
  return s;
}

Sample TimingState::sample(double now) {
  // 1.
  if (!started) {
    started = true;
    start = now;
  }
  // 2.
  const double e = (now - start) - delay;
  if (e < 0.0) return {SampleStatus::Waiting, 0.0f};
  // 3.
  if (!(duration > 0.0f) || e >= duration) return {SampleStatus::Finished, 1.0f};
  // 4.
  const float t = static_cast<float>(e / duration);
  const float p = std::visit(Overloaded{
                                 [&](const Linear&) { return t; },
                                 [&](const Bezier& b) { return cubic_bezier(b.x1, b.y1, b.x2, b.y2, t); },
                                 [&](const Fitted& f) { return fitted_progress(f.damping_ratio, t); },
                                 [&](const SpringCurve& sp) {
                                   return spring_progress(sp.stiffness, sp.damping, sp.mass, double(t) * duration);
                                 },
                             },
                             curve);
  return {SampleStatus::Running, p};
}

double TimingState::end(double now) const noexcept {
  return started ? start + delay + duration : now;
}

bool KeyframeAnimation::same_setting(const KeyframeAnimation& o) const noexcept {
  return period == o.period && delay == o.delay && easing == o.easing && kind == o.kind && repeat == o.repeat &&
         extra == o.extra;
}

std::uint32_t colour_mix(std::uint32_t from, std::uint32_t to, float p) noexcept {
  std::uint32_t out = 0;
  for (int shift : {24, 16, 8, 0}) {
    const float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(std::clamp(std::lround(mix(a, b, p)), 0l, 255l)) << shift;
  }
  return out;
}

FrameSlot ViewAnimator::start_frame_transition(const LayoutTransition& transition, const Bounds& from,
                                               const Bounds& to) {
  return FrameSlot{TimingState::of(transition), from, to};
}

void ViewAnimator::start_appear(ViewAnimator& a, const LayoutTransition& tr) {
  a.presence = PresenceSlot{TimingState::of(tr), tr.property, 0.0f, 1.0f, 0.0f};
  a.exiting = false;
  a.opacity_factor = 0.0f;
  a.rotation = 0.0f;
  a.lift = 0.0f;
  a.scale_factor = tr.property == PresenceProperty::Scale ? 0.01f : 1.0f;
}

void ViewAnimator::start_disappear(ViewAnimator& a, const LayoutTransition& tr) {
  const float current = a.presence ? a.presence->current : 1.0f;
  a.presence = PresenceSlot{TimingState::of(tr), tr.property, current, 0.0f, current};
  a.exiting = true;
}

void ViewAnimator::start_text_colour(ViewAnimator& a, std::uint32_t from, std::uint32_t to,
                                     const TimingState& timing) {
  const std::uint32_t shown = a.text_colour ? a.text_colour->current : from;
  a.text_colour = TextColourSlot{timing, shown, to, shown};
}

void ViewAnimator::set_keyframes(ViewAnimator& a, std::optional<KeyframeAnimation> setting) {
  a.keyframes = std::move(setting);
  if (a.keyframes) {
    a.keyframes->start.reset();
    return;
  }
  const bool scaled = a.presence && a.presence->property == PresenceProperty::Scale;
  a.opacity_factor = a.presence && !scaled ? std::clamp(a.presence->current, 0.0f, 1.0f) : 1.0f;
  a.scale_factor = scaled ? std::fmax(a.presence->current, 0.01f) : 1.0f;
  a.rotation = 0.0f;
  a.lift = 0.0f;
}

std::uint32_t ViewAnimator::step(ViewAnimator& a, double now, view::Frame& frame) {
  std::uint32_t flags = 0;
  // 1. Frame.
  if (a.frame) {
    const Sample s = a.frame->timing.sample(now);
    Bounds b = a.frame->to;
    if (s.status != SampleStatus::Finished) {
      const float p = s.progress;
      const Bounds& f = a.frame->from;
      const Bounds& t = a.frame->to;
      b.origin = {mix(f.origin.x, t.origin.x, p), mix(f.origin.y, t.origin.y, p)};
      b.size = {std::fmax(0.0f, mix(f.size.x, t.size.x, p)), std::fmax(0.0f, mix(f.size.y, t.size.y, p))};
    } else {
      a.frame.reset();
    }
    if (b.size.x != frame.width || b.size.y != frame.height) flags |= kStepSizeChanged;
    frame = view::Frame{b.origin.x, b.origin.y, b.size.x, b.size.y};
  }
  // 2. Decor transitions are not kept here (see the header).
  // 3. Text colour.
  if (a.text_colour) {
    const Sample s = a.text_colour->timing.sample(now);
    if (s.status == SampleStatus::Finished) {
      a.text_colour->current = a.text_colour->to;
      a.text_colour.reset();
    } else {
      a.text_colour->current = colour_mix(a.text_colour->from, a.text_colour->to, s.progress);
    }
    flags |= kStepDecorChanged;
  }
  // 4. Presence.
  float opacity = 1.0f, scale = 1.0f;
  bool removed = false;
  if (a.presence) {
    PresenceSlot& p = *a.presence;
    const Sample s = p.timing.sample(now);
    if (s.status == SampleStatus::Finished) {
      p.current = p.to;
      a.presence.reset();
      removed = a.exiting;
    } else {
      p.current = mix(p.from, p.to, s.progress);
      if (p.property == PresenceProperty::Scale) {
        scale = std::fmax(p.current, 0.01f);
      } else {
        opacity = std::clamp(p.current, 0.0f, 1.0f);
      }
    }
  }
  // 5. Keyframes.
  float rotation = 0.0f, lift = 0.0f;
  if (a.keyframes) {
    KeyframeAnimation& k = *a.keyframes;
    if (!k.start) k.start = now;
    const double m = (now - *k.start) - k.delay;
    if (m >= 0.0) {
      if (!(k.period > 0.0f) || (k.repeat && m >= double(*k.repeat) * k.period)) {
        a.keyframes.reset();
      } else {
        const float t = static_cast<float>(std::fmod(m, double(k.period)) / k.period);
        const auto ease = [&](float x) { return cubic_bezier(k.easing.x1, k.easing.y1, k.easing.x2, k.easing.y2, x); };
        switch (k.kind) {
          case KeyframeKind::Spin:
            rotation = ease(t) * 2.0f * std::numbers::pi_v<float>;
            break;
          case KeyframeKind::Ping: {
            const float b = t < 0.75f ? ease(t / 0.75f) : 1.0f;
            scale *= 1.0f + b;
            opacity *= 1.0f - b;
            break;
          }
          case KeyframeKind::Pulse: {
            const float b = t < 0.5f ? ease(2 * t) : 1.0f - ease(2 * t - 1);
            opacity *= 1.0f - 0.5f * b;
            break;
          }
          case KeyframeKind::Bounce: {
            const float b = t < 0.5f ? 1.0f - cubic_bezier(0.8f, 0, 1, 1, 2 * t)
                                     : cubic_bezier(0, 0, 0.2f, 1, 2 * t - 1);
            lift = -0.25f * b;
            break;
          }
        }
      }
    }
  }
  // 6.
  a.opacity_factor = opacity;
  a.scale_factor = scale;
  a.rotation = rotation;
  a.lift = lift;
  if (removed) flags |= kStepRemoveView;
  if (removed || a.idle()) {
    flags |= kStepIdle;
    a.scheduled = false;
  }
  return flags;
}

std::optional<double> ViewAnimator::next_deadline(const ViewAnimator& a, double now) {
  std::optional<double> out;
  const auto earliest = [&](double t) { out = out ? std::min(*out, t) : t; };
  if (a.frame) earliest(a.frame->timing.end(now));
  if (a.text_colour) earliest(a.text_colour->timing.end(now));
  if (a.presence) earliest(a.presence->timing.end(now));
  if (a.keyframes && a.keyframes->repeat) {
    const KeyframeAnimation& k = *a.keyframes;
    earliest(k.start ? *k.start + std::fmax(0.0f, k.delay) + double(std::fmax(0.0f, k.period)) * *k.repeat : now);
  }
  return out;
}

}  // namespace kiz_platform_windows::anim
