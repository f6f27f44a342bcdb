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

float mix_at_least_0(float a, float b, float p) noexcept { return std::fmax(0.0f, mix(a, b, p)); }

bool same_kinds(const Decor& a, const Decor& b) noexcept {
  if (a.component_count != b.component_count) return false;
  for (std::uint8_t i = 0; i < a.component_count && i < a.components.size(); ++i) {
    if (a.components[i].kind != b.components[i].kind) return false;
  }
  return true;
}

const std::vector<kiz_core::style::BoxShadowLayer>& shadows_of(const Decor& d) {
  static const std::vector<kiz_core::style::BoxShadowLayer> kNone;
  return d.paint_layers ? d.paint_layers->box_shadows : kNone;
}

bool same_components(const Decor& a, const Decor& b) noexcept {
  if (a.component_count != b.component_count) return false;
  for (std::uint8_t i = 0; i < a.component_count && i < a.components.size(); ++i) {
    if (!(a.components[i] == b.components[i])) return false;
  }
  return true;
}

// differs: whether a group of `mask` holds a different value in the two.
bool differs(const Decor& a, const Decor& b, std::uint8_t mask) {
  using namespace decor_group;
  if ((mask & kColours) != 0 &&
      (a.background_color != b.background_color || !(a.border_colors == b.border_colors) ||
       a.outline_color != b.outline_color || a.text_color != b.text_color)) {
    return true;
  }
  if ((mask & kOpacity) != 0 && a.opacity != b.opacity) return true;
  if ((mask & kTransform) != 0 && !same_components(a, b)) return true;
  if ((mask & kShadows) != 0 && shadows_of(a) != shadows_of(b)) return true;
  if ((mask & kGeometry) != 0 &&
      (a.border_radius != b.border_radius || a.radius_top_left != b.radius_top_left ||
       a.radius_top_right != b.radius_top_right || a.radius_bottom_right != b.radius_bottom_right ||
       a.radius_bottom_left != b.radius_bottom_left || !(a.border_widths == b.border_widths) ||
       a.outline_width != b.outline_width)) {
    return true;
  }
  return false;
}

// draws_nothing: the default decor: no background or its layers, border,
// outline, radius, shadow, transform or text colour; opacity 1 and the
// default transform origin.
bool draws_nothing(const Decor* d) {
  if (d == nullptr) return true;
  const auto zero_radius = [](const std::optional<float>& r) { return !r || *r == 0.0f; };
  const bool layers = d->paint_layers && (!d->paint_layers->box_shadows.empty() ||
                                          !d->paint_layers->background_images.empty());
  const bool border = d->border_widths.top > 0 || d->border_widths.right > 0 || d->border_widths.bottom > 0 ||
                      d->border_widths.left > 0;
  return (d->background_color & 0xFF) == 0 && !layers && !border && !(d->outline_width > 0.0f) &&
         d->border_radius == 0.0f && zero_radius(d->radius_top_left) && zero_radius(d->radius_top_right) &&
         zero_radius(d->radius_bottom_right) && zero_radius(d->radius_bottom_left) && d->component_count == 0 &&
         !d->text_color && d->opacity == 1.0f && d->transform_origin == kiz_core::style::TransformOrigin{};
}

bool same_keyframes(const std::optional<KeyframeAnimation>& a, const std::optional<KeyframeAnimation>& b) {
  if (!a || !b) return !a && !b;
  return a->same_setting(*b);
}

}  // namespace

void decor_mix(Decor& t, const Decor& from, const Decor& to, std::uint8_t mask, float p) {
  using namespace decor_group;
  if ((mask & kColours) != 0) {
    t.background_color = colour_mix(from.background_color, to.background_color, p);
    t.border_colors.top = colour_mix(from.border_colors.top, to.border_colors.top, p);
    t.border_colors.right = colour_mix(from.border_colors.right, to.border_colors.right, p);
    t.border_colors.bottom = colour_mix(from.border_colors.bottom, to.border_colors.bottom, p);
    t.border_colors.left = colour_mix(from.border_colors.left, to.border_colors.left, p);
    t.outline_color = colour_mix(from.outline_color, to.outline_color, p);
    if (from.text_color && to.text_color) t.text_color = colour_mix(*from.text_color, *to.text_color, p);
  }
  if ((mask & kOpacity) != 0) t.opacity = std::clamp(mix(from.opacity, to.opacity, p), 0.0f, 1.0f);
  if ((mask & kTransform) != 0 && same_kinds(from, to) && same_kinds(t, to)) {
    for (std::uint8_t i = 0; i < to.component_count && i < to.components.size(); ++i) {
      t.components[i].value = mix(from.components[i].value, to.components[i].value, p);
    }
  }
  if ((mask & kShadows) != 0) {
    const auto& a = shadows_of(from);
    const auto& b = shadows_of(to);
    const bool pairs = a.size() == b.size() && !b.empty() &&
                       std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.inset == y.inset; });
    if (pairs) {
      auto layers = std::make_shared<kiz_core::style::PaintLayers>(t.paint_layers ? *t.paint_layers
                                                                                  : kiz_core::style::PaintLayers{});
      layers->box_shadows = b;
      for (size_t i = 0; i < b.size(); ++i) {
        auto& s = layers->box_shadows[i];
        s.offset_x = mix(a[i].offset_x, b[i].offset_x, p);
        s.offset_y = mix(a[i].offset_y, b[i].offset_y, p);
        s.blur = mix_at_least_0(a[i].blur, b[i].blur, p);
        s.spread = mix(a[i].spread, b[i].spread, p);
        s.color = colour_mix(a[i].color, b[i].color, p);
      }
      t.paint_layers = std::move(layers);
    }
  }
  if ((mask & kGeometry) != 0) {
    t.border_radius = mix_at_least_0(from.border_radius, to.border_radius, p);
    const auto corner = [&](const std::optional<float>& a, const std::optional<float>& b) -> std::optional<float> {
      if (!a && !b) return std::nullopt;
      return mix_at_least_0(a.value_or(from.border_radius), b.value_or(to.border_radius), p);
    };
    t.radius_top_left = corner(from.radius_top_left, to.radius_top_left);
    t.radius_top_right = corner(from.radius_top_right, to.radius_top_right);
    t.radius_bottom_right = corner(from.radius_bottom_right, to.radius_bottom_right);
    t.radius_bottom_left = corner(from.radius_bottom_left, to.radius_bottom_left);
    t.border_widths.top = mix_at_least_0(from.border_widths.top, to.border_widths.top, p);
    t.border_widths.right = mix_at_least_0(from.border_widths.right, to.border_widths.right, p);
    t.border_widths.bottom = mix_at_least_0(from.border_widths.bottom, to.border_widths.bottom, p);
    t.border_widths.left = mix_at_least_0(from.border_widths.left, to.border_widths.left, p);
    t.outline_width = mix_at_least_0(from.outline_width, to.outline_width, p);
  }
}

std::optional<KeyframeAnimation> keyframes_of(const Decor* d) {
  if (d == nullptr || !d->animation || d->animation->name > 3) return std::nullopt;
  const kiz_core::style::AnimationSpec& a = *d->animation;
  KeyframeAnimation k;
  k.kind = static_cast<KeyframeKind>(a.name);
  k.easing = Bezier{a.timing_function[0], a.timing_function[1], a.timing_function[2], a.timing_function[3]};
  k.period = a.duration_ms;
  k.delay = a.delay_ms;
  k.repeat = a.iteration_count;
  k.extra = a.frame_rate;
  return k;
}

std::optional<DecorChange> ViewAnimator::plan_decor_change(const SharedDecor& old_decor,
                                                           const SharedDecor& new_decor, bool suppress) {
  // 1.
  const std::optional<KeyframeAnimation> old_keys = keyframes_of(old_decor.get());
  const std::optional<KeyframeAnimation> new_keys = keyframes_of(new_decor.get());
  const bool keys_unchanged = same_keyframes(old_keys, new_keys);
  // 2.-4.
  bool transition = false;
  const std::optional<kiz_core::style::TransitionSpec>& spec =
      new_decor ? new_decor->transition : std::optional<kiz_core::style::TransitionSpec>{};
  if (spec && !suppress && spec->delay_ms + spec->duration_ms > 0.0f && old_decor && new_decor) {
    transition = differs(*old_decor, *new_decor, spec->properties) &&
                 (!draws_nothing(old_decor.get()) || old_keys.has_value());
  }
  // 5.
  if (!transition && keys_unchanged) return std::nullopt;
  DecorChange change;
  if (!keys_unchanged) {
    change.keyframes = new_keys && !suppress ? DecorChange::Keyframes::Start : DecorChange::Keyframes::Stop;
    if (!suppress) change.setting = new_keys;
  }
  if (transition) {
    const auto& f = spec->timing_function;
    change.slot = DecorSlot{TimingState::bezier(Bezier{f[0], f[1], f[2], f[3]}, std::fmax(spec->delay_ms, 0.0f),
                                                std::fmax(spec->duration_ms, 0.0f)),
                            old_decor, new_decor, spec->properties};
    auto shown = std::make_shared<Decor>(*new_decor);
    decor_mix(*shown, *old_decor, *new_decor, spec->properties, 0.0f);
    change.shown = std::move(shown);
  }
  return change;
}

void ViewAnimator::apply_decor_change(ViewAnimator& a, DecorChange change) {
  a.decor = std::move(change.slot);
  if (change.keyframes == DecorChange::Keyframes::Stop) set_keyframes(a, std::nullopt);
  if (change.keyframes == DecorChange::Keyframes::Start) set_keyframes(a, std::move(change.setting));
}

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
  SharedDecor unused;
  return step(a, now, frame, unused);
}

std::uint32_t ViewAnimator::step(ViewAnimator& a, double now, view::Frame& frame, SharedDecor& decor) {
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
  // 2. Decor.
  if (a.decor) {
    const Sample s = a.decor->timing.sample(now);
    if (s.status == SampleStatus::Finished) {
      decor = a.decor->to;
      a.decor.reset();
    } else {
      auto shown = std::make_shared<Decor>(*a.decor->to);
      decor_mix(*shown, *a.decor->from, *a.decor->to, a.decor->mask, s.progress);
      decor = std::move(shown);
    }
    flags |= kStepDecorChanged;
  }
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
  if (a.decor) earliest(a.decor->timing.end(now));
  if (a.text_colour) earliest(a.text_colour->timing.end(now));
  if (a.presence) earliest(a.presence->timing.end(now));
  if (a.keyframes && a.keyframes->repeat) {
    const KeyframeAnimation& k = *a.keyframes;
    earliest(k.start ? *k.start + std::fmax(0.0f, k.delay) + double(std::fmax(0.0f, k.period)) * *k.repeat : now);
  }
  return out;
}

}  // namespace kiz_platform_windows::anim
