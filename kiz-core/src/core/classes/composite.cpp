#include <kiz_core/core/classes/composite.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <kiz_core/css/current_color.hpp>
#include <kiz_core/style/decl.hpp>
#include <kiz_core/style/paint_layers.hpp>

namespace kiz_core::core::classes {

uint32_t scale_alpha(uint32_t color, float opacity) noexcept {
  const float o = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  const auto a = static_cast<uint32_t>(std::round(o * static_cast<float>(color & 0xFFu)));
  return (color & 0xFFFFFF00u) | (a & 0xFFu);
}

void CompositeState::add(const CompositeRecord& r) {
  namespace k = record;
  const uint32_t color = r.color.value_or(current_color);
  auto transform = [&](uint8_t part) {
    transform_touched = 1;
    transform_parts |= part;
    touched |= group::kTransform;
  };
  auto shadow = [&] {
    shadow_touched = 1;
    touched |= group::kShadow;
  };
  auto filter = [&] {
    filter_touched = 1;
    touched |= group::kFilter;
  };
  auto first_filter = [&]() -> std::optional<style::FilterLayer> {
    if (!r.filters || r.filters->empty()) return std::nullopt;
    return r.filters->front();
  };
  switch (r.kind) {
    case k::kTranslateX: translate_x = {r.byte, r.number}; transform(0x1); break;
    case k::kTranslateY: translate_y = {r.byte, r.number}; transform(0x1); break;
    case k::kRotate: rotate = r.number; transform(0x2); break;
    case k::kScaleX: scale_x = r.number; transform(0x4); break;
    case k::kScaleY: scale_y = r.number; transform(0x4); break;
    case k::kScale: scale_x = r.number; scale_y = r.number; transform(0x4); break;
    case k::kTransformFunction: functions[r.byte % functions.size()] = r.number; transform(0x8); break;
    case k::kShadows: shadows = r.shadows; shadow(); break;
    case k::kShadowOpacity: shadow_opacity = r.number; shadow(); break;
    case k::kShadowColor: shadow_color = color; shadow(); break;
    case k::kInsetShadows: inset_shadows = r.shadows; shadow(); break;
    case k::kInsetShadowOpacity: inset_shadow_opacity = r.number; shadow(); break;
    case k::kInsetShadowColor: inset_shadow_color = color; shadow(); break;
    case k::kInsetRingWidth: inset_ring_width = r.number; shadow(); break;
    case k::kRingInset: ring_inset = r.byte; shadow(); break;
    case k::kRingWidth: ring_width = r.number; shadow(); break;
    case k::kRingColor: ring_color = color; shadow(); break;
    case k::kRingOffsetWidth: ring_offset_width = r.number; shadow(); break;
    case k::kRingOffsetColor: ring_offset_color = color; shadow(); break;
    case k::kInsetRingColor: inset_ring_color = color; shadow(); break;
    case k::kGradient:
      gradient_kind = r.byte;
      if (r.gradient) gradient_direction = r.gradient;
      touched |= group::kGradient;
      break;
    case k::kGradientStartPosition: gradient_start_position = r.number; touched |= group::kGradient; break;
    case k::kGradientMiddlePosition: gradient_middle_position = r.number; touched |= group::kGradient; break;
    case k::kGradientEndPosition: gradient_end_position = r.number; touched |= group::kGradient; break;
    case k::kGradientStartColor:
      gradient_start = color;
      gradient_explicit[0] = r.byte;
      touched |= group::kGradient;
      break;
    case k::kGradientMiddleColor:
      gradient_middle = color;
      gradient_explicit[1] = r.byte;
      touched |= group::kGradient;
      break;
    case k::kGradientEndColor:
      gradient_end = color;
      gradient_explicit[2] = r.byte;
      touched |= group::kGradient;
      break;
    case k::kFilterSlot: filter_slots[r.byte % filter_slots.size()] = first_filter(); filter(); break;
    case k::kFurtherFilters: further_filters = r.filters; filter(); break;
    case k::kDropShadowColor: drop_shadow_color = color; filter(); break;
    case k::kDropShadowOpacity: drop_shadow_opacity = r.number; filter(); break;
    case k::kBackdropSlot:
      backdrop_slots[r.byte % backdrop_slots.size()] = first_filter();
      backdrop_touched = 1;
      touched |= group::kBackdrop;
      break;
    case k::kFontVariant: font_variant = r.byte; touched |= group::kFontVariant; break;
    case k::kTransitionProperty:
      transition_kind = 1;
      transition_properties = r.byte;
      touched |= group::kTransition;
      break;
    case k::kTransitionNone: transition_none = 1; touched |= group::kTransition; break;
    case k::kTransitionDuration: transition_duration = r.number; touched |= group::kTransition; break;
    case k::kTransitionDelay: transition_delay = r.number; touched |= group::kTransition; break;
    case k::kTransitionTiming: transition_timing = r.curve; touched |= group::kTransition; break;
    case k::kAnimation: animation = r.byte; touched |= group::kAnimation; break;
    case k::kTextShadows: text_shadows = r.text_shadows; touched |= group::kTextShadow; break;
    case k::kTextShadowColor: text_shadow_color = color; touched |= group::kTextShadow; break;
    case k::kTextShadowOpacity: text_shadow_opacity = r.number; touched |= group::kTextShadow; break;
    default: break;
  }
}

namespace {

using transform::TransformKind;

transform::TransformEntry item(float value, TransformKind kind) {
  return transform::TransformEntry{{value, kind}, std::nullopt};
}

void set_section(style::ComputedStyle& style, uint8_t section,
                 std::vector<transform::TransformEntry> entries) {
  (void)style::StyleDecl(style::decl::TransformSection{section, std::move(entries)}).apply(style);
}

// Total order of floats (IEEE 754 totalOrder) as a signed key.
int64_t total_key(float f) noexcept {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  if ((bits & 0x80000000u) != 0) return -static_cast<int64_t>(bits & 0x7FFFFFFFu) - 1;
  return static_cast<int64_t>(bits);
}

std::vector<style::BoxShadowLayer> recolor(const ShadowLayers& layers, std::optional<uint32_t> color,
                                           std::optional<float> opacity) {
  std::vector<style::BoxShadowLayer> out;
  if (layers) out.assign(layers->begin(), layers->end());
  if (color) {
    const uint32_t c = scale_alpha(*color, opacity.value_or(1.0f));
    for (style::BoxShadowLayer& s : out) s.color = c;
  }
  return out;
}

}  // namespace

void CompositeState::finish(style::ComputedStyle& style, ContainerStyle& container,
                            const UtilityClassContext& utility, float viewport_width,
                            float viewport_height, uint16_t groups) const {
  if ((groups & group::kViewport) != 0) {
    for (const auto& [wf, code, hf] : viewport_lengths) {
      const float n = wf * viewport_width + hf * viewport_height;
      const style::StyleParseResult value = css::keyword_value(code, style::StyleInput::number(n));
      if (value) (void)style.apply(code, *value);
    }
  }

  if ((groups & group::kTransform) != 0 && transform_touched != 0) {
    if ((transform_parts & 0x1) != 0) {
      std::vector<transform::TransformEntry> list;
      if (translate_x) {
        list.push_back(item(translate_x->second, translate_x->first == 1
                                                     ? TransformKind::TranslateXPercent
                                                     : TransformKind::TranslateX));
      }
      if (translate_y) {
        list.push_back(item(translate_y->second, translate_y->first == 1
                                                     ? TransformKind::TranslateYPercent
                                                     : TransformKind::TranslateY));
      }
      set_section(style, 0, std::move(list));
    }
    if ((transform_parts & 0x2) != 0) {
      std::vector<transform::TransformEntry> list;
      if (rotate) list.push_back(item(*rotate, TransformKind::Rotate));
      set_section(style, 1, std::move(list));
    }
    if ((transform_parts & 0x4) != 0) {
      std::vector<transform::TransformEntry> list;
      if (scale_x && scale_y && *scale_x == *scale_y) {
        list.push_back(item(*scale_x, TransformKind::Scale));
      } else {
        if (scale_x) list.push_back(item(*scale_x, TransformKind::ScaleX));
        if (scale_y) list.push_back(item(*scale_y, TransformKind::ScaleY));
      }
      set_section(style, 2, std::move(list));
    }
    if ((transform_parts & 0x8) != 0) {
      static constexpr std::array<TransformKind, 5> kKinds{
          TransformKind::RotateX, TransformKind::RotateY, TransformKind::Rotate,
          TransformKind::SkewX, TransformKind::SkewY};
      std::vector<transform::TransformEntry> list;
      for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i]) list.push_back(item(*functions[i], kKinds[i]));
      }
      set_section(style, 3, std::move(list));
    }
  }

  if ((groups & group::kShadow) != 0 && shadow_touched != 0) {
    std::vector<style::BoxShadowLayer> list =
        recolor(inset_shadows, inset_shadow_color, inset_shadow_opacity);
    if (inset_ring_width) {
      list.push_back({0, 0, 0, *inset_ring_width, inset_ring_color.value_or(current_color), true});
    }
    const float offset = ring_offset_width.value_or(0.0f);
    if (ring_width) {
      if (offset > 0.0f) {
        list.push_back({0, 0, 0, offset, ring_offset_color.value_or(0xFFFFFFFFu), ring_inset != 0});
      }
      list.push_back(
          {0, 0, 0, offset + *ring_width, ring_color.value_or(current_color), ring_inset != 0});
    }
    std::vector<style::BoxShadowLayer> outer = recolor(shadows, shadow_color, shadow_opacity);
    list.insert(list.end(), outer.begin(), outer.end());
    style::PaintLayers::set_box_shadows(style, std::move(list));
    style.box_shadow_current_color_mask = 0;
  }

  if ((groups & group::kGradient) != 0 && gradient_kind != 255) {
    if (gradient_kind == 2) {
      style::PaintLayers::set_background_images(style, {});
    } else {
      css::Gradient g;
      if (gradient_direction) {
        g = *gradient_direction;
      } else {
        g.a = std::numbers::pi_v<float>;
      }
      auto stop = [](float position, uint32_t color) {
        return css::GradientStop{css::StopPositionKind::Fraction, position, color};
      };
      g.stops.clear();
      g.stops.push_back(stop(gradient_start_position.value_or(0.0f), gradient_start.value_or(0)));
      if (gradient_middle) {
        g.stops.push_back(stop(gradient_middle_position.value_or(0.5f), *gradient_middle));
      }
      g.stops.push_back(stop(gradient_end_position.value_or(1.0f), gradient_end.value_or(0)));
      style::PaintLayers::set_background_images(style, {std::move(g)});
    }
  }

  if ((groups & group::kFilter) != 0 && filter_touched != 0) {
    std::vector<style::FilterLayer> list;
    for (const auto& slot : filter_slots) {
      if (slot) list.push_back(*slot);
    }
    if (further_filters) {
      for (style::FilterLayer f : *further_filters) {
        if (f.kind == css::FilterKind::DropShadow && drop_shadow_color) {
          f.color = scale_alpha(*drop_shadow_color, drop_shadow_opacity.value_or(1.0f));
        }
        list.push_back(f);
      }
    }
    style::PaintLayers::set_filters(style, std::move(list));
    style.filter_current_color_mask = 0;
  }

  if ((groups & group::kBackdrop) != 0 && backdrop_touched != 0) {
    std::vector<style::FilterLayer> list;
    for (const auto& slot : backdrop_slots) {
      if (slot) list.push_back(*slot);
    }
    style::PaintLayers::set_backdrop_filters(style, std::move(list));
  }

  if ((groups & group::kFontVariant) != 0 && font_variant) style.font_variant.bits = *font_variant;

  if ((groups & group::kTransition) != 0) {
    if (transition_none != 0) {
      style.transition.reset();
    } else if (transition_kind == 1 || transition_duration || transition_timing) {
      style::TransitionSpec spec;
      spec.timing_function = transition_timing.value_or(utility.default_timing);
      spec.duration_ms = transition_duration.value_or(
          transition_kind != 0 ? utility.default_transition_ms : 0.0f);
      spec.delay_ms = transition_delay.value_or(0.0f);
      spec.properties = transition_kind != 0 ? transition_properties : style::kTransitionAll;
      style.transition = spec;
    }
  }

  if ((groups & group::kAnimation) != 0 && animation != -1) {
    style::AnimationSpec spec = style.animation.value_or(style::AnimationSpec{});
    spec.name = static_cast<uint8_t>(animation);
    style.animation = spec;
  }

  if ((groups & group::kTextShadow) != 0 && text_shadows) {
    std::vector<TextShadowLayer> layers(text_shadows->begin(), text_shadows->end());
    if (layers.empty()) {
      style.text_shadow_color.reset();
      style.text_shadow_offset.reset();
      style.text_shadow_blur.reset();
      style.text_shadow_follows_current_color = false;
      container.text_shadows = std::vector<TextShadowLayer>{};
    } else {
      std::size_t chosen = 0;
      for (std::size_t i = 1; i < layers.size(); ++i) {
        if (total_key(layers[i].blur) >= total_key(layers[chosen].blur)) chosen = i;
      }
      if (text_shadow_color) {
        const uint32_t c = scale_alpha(*text_shadow_color, text_shadow_opacity.value_or(1.0f));
        for (TextShadowLayer& l : layers) l.color = c;
      }
      style.text_shadow_color = layers[chosen].color;
      style.text_shadow_offset = std::pair{layers[chosen].x, layers[chosen].y};
      style.text_shadow_blur = layers[chosen].blur;
      style.text_shadow_follows_current_color = false;
      container.text_shadows = std::move(layers);
    }
  }
}

}  // namespace kiz_core::core::classes
