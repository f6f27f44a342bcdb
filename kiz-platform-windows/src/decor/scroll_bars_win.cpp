#include <cmath>

#include <kiz_platform_windows/decor/decor_pass.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>

namespace kiz_platform_windows::decor {

namespace {

std::uint32_t grey_with_alpha(std::uint8_t level, float alpha) {
  const std::uint32_t l = level;
  const auto a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  return (l << 24) | (l << 16) | (l << 8) | a;
}

}  // namespace

bool scroll_indicators_draw(const view::View& v) {
  const auto s = v.state();
  if (!s->scroll) return false;
  return s->scroll->indicator_opacity > 0.0f || !(s->scroll->offset.y >= 0.0f);
}

void draw_scroll_indicators(DrawContext& c, const view::View& v) {
  std::optional<view::ScrollState> scroll;
  float width = 0.0f, height = 0.0f;
  {
    const auto s = v.state();
    if (!s->scroll) return;
    scroll = *s->scroll;
    width = s->frame.width;
    height = s->frame.height;
  }
  ID2D1DeviceContext* dc = c.device_context.Get();

  // Refresh indicator: eight petals round a centre above the content's top.
  const bool enabled = scroll->props.refresh_offset.has_value();
  if (const auto petals = refresh_petals(scroll->offset.y, 0.0f, scroll->refreshing, enabled, width, c.dark)) {
    const Matrix4 saved = c.transform;
    const Matrix4 at = Matrix4::translation(petals->centre.x, petals->centre.y, 0.0f) * saved;
    // The spinner angle is advanced by the scroll view while refreshing.
    const float spinner = 0.0f;
    for (std::uint32_t i = 0; i < petals->count; ++i) {
      const float theta = static_cast<float>(i) * kPetalStep;
      Matrix4 r;
      r.m[0][0] = std::cos(theta), r.m[0][1] = std::sin(theta);
      r.m[1][0] = -std::sin(theta), r.m[1][1] = std::cos(theta);
      c.set_transform(r * at);
      // The grey level is exact; the alpha is scaled by the paint opacity.
      const float alpha = petal_alpha(*petals, i, spinner);
      const std::uint32_t colour = grey_with_alpha(petals->grey, alpha);
      dc->FillRoundedRectangle(
          D2D1_ROUNDED_RECT{to_d2d(kPetalRect), kPetalRadius, kPetalRadius}, c.solid_brush(colour));
    }
    c.set_transform(saved);
  }

  // Scroll-bar thumb with its halo.
  const float visibility = scroll->indicator_opacity;
  if (!(visibility > 0.0f)) return;
  const auto thumb = scroll_thumb_rect(*scroll, width, height);
  if (!thumb) return;
  const ThumbColors colours = thumb_colors(c.dark, visibility);
  const RectF& t = thumb->rect;
  dc->FillRoundedRectangle(
      D2D1_ROUNDED_RECT{D2D1::RectF(t.x - 0.75f, t.y - 0.75f, t.x + t.width + 0.75f, t.y + t.height + 0.75f),
                        2.25f, 2.25f},
      c.solid_brush(colours.halo));
  dc->FillRoundedRectangle(D2D1_ROUNDED_RECT{to_d2d(t), 1.5f, 1.5f}, c.solid_brush(colours.thumb));
}

}  // namespace kiz_platform_windows::decor
