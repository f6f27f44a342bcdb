#include <kiz_core/core/classes/current_color.hpp>

#include <string>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/css/current_color.hpp>
#include <kiz_core/style/paint_layers.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core::classes {

namespace {

using P = style::StyleProperty;

void store_follower(style::ComputedStyle& s, uint16_t bit, uint32_t color) {
  switch (bit) {
    case style::kCurrentColorBorderTop: s.border_colors.top = color; break;
    case style::kCurrentColorBorderRight: s.border_colors.right = color; break;
    case style::kCurrentColorBorderBottom: s.border_colors.bottom = color; break;
    case style::kCurrentColorBorderLeft: s.border_colors.left = color; break;
    case style::kCurrentColorBorderStart: s.logical.border_start_color = color; break;
    case style::kCurrentColorBorderEnd: s.logical.border_end_color = color; break;
    case style::kCurrentColorOutline: s.outline_color = color; break;
    case style::kCurrentColorBackground: s.background_color = color; break;
    case style::kCurrentColorTextDecoration: s.text_decoration_color = color; break;
    case style::kCurrentColorCaret: s.caret_color = color; break;
    default: break;
  }
}

}  // namespace

void resolve_current_color(style::ComputedStyle& s, uint32_t color) {
  // 1. Pending texts are evaluated again and kept for the next resolution.
  if (!s.source_texts.empty()) {
    std::vector<std::pair<uint8_t, std::string>> pending = std::exchange(s.source_texts, {});
    for (const auto& [code, text] : pending) {
      const std::string replaced = css::replace_currentcolor(text, color);
      const style::StyleParseResult value =
          css::keyword_value(code, style::StyleInput::text(replaced));
      if (value) (void)s.apply(code, *value);
    }
    s.source_texts = std::move(pending);
  }
  // 2. Drop-shadow filters.
  if (s.filter_current_color_mask != 0) {
    style::PaintLayers copy = s.paint_layers ? *s.paint_layers : style::PaintLayers{};
    for (std::size_t j = 0; j < copy.filters.size() && j < 64; ++j) {
      if (((s.filter_current_color_mask >> j) & 1u) != 0 &&
          copy.filters[j].kind == css::FilterKind::DropShadow) {
        copy.filters[j].color = color;
      }
    }
    s.paint_layers = std::make_shared<const style::PaintLayers>(std::move(copy));
  }
  // 3. Box shadows.
  if (s.box_shadow_current_color_mask != 0) {
    style::PaintLayers copy = s.paint_layers ? *s.paint_layers : style::PaintLayers{};
    for (std::size_t j = 0; j < copy.box_shadows.size() && j < 64; ++j) {
      if (((s.box_shadow_current_color_mask >> j) & 1u) != 0) copy.box_shadows[j].color = color;
    }
    s.paint_layers = std::make_shared<const style::PaintLayers>(std::move(copy));
  }
  // 4. Text shadow.
  if (s.text_shadow_follows_current_color) s.text_shadow_color = color;
  // 5. Followers, in bit order.
  for (uint16_t bit = 1; bit != 0 && bit <= style::kCurrentColorCaret; bit <<= 1) {
    if ((s.current_color_flags & bit) != 0) store_follower(s, bit, color);
  }
}

void set_color(style::ComputedStyle& s, uint8_t code, uint32_t color) {
  const uint16_t bits = style::current_color_bits(code);
  for (uint16_t rest = bits; rest != 0; rest &= static_cast<uint16_t>(rest - 1)) {
    store_follower(s, static_cast<uint16_t>(rest & -rest), color);
  }
  s.current_color_flags &= static_cast<uint16_t>(~bits);
}

void apply_early_inline(const std::vector<style::StyleDecl>& list, style::ComputedStyle& s) {
  for (const style::StyleDecl& entry : list) {
    if (const auto* d = std::get_if<style::decl::DefaultValue>(&entry)) {
      (void)s.apply(d->property, d->value);
    }
  }
}

void apply_late_inline(const std::vector<style::StyleDecl>& list, style::ComputedStyle& s) {
  for (const style::StyleDecl& entry : list) {
    if (std::holds_alternative<style::decl::DefaultValue>(entry)) continue;
    (void)entry.apply(s);
  }
}

std::pair<bool, uint32_t> inline_color(const std::vector<style::StyleDecl>& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const auto* v = std::get_if<style::decl::Value>(&*it);
    if (v == nullptr || v->property != P::Color) continue;
    if (const std::optional<uint32_t> c = rgba_color(v->value)) return {true, *c};
    return {false, 0};
  }
  return {false, 0};
}

void clear_background_images(style::ComputedStyle& s) {
  if (!s.paint_layers || s.paint_layers->background_images.empty()) return;
  style::PaintLayers::set_background_images(s, {});
}

}  // namespace kiz_core::core::classes
