#include <kiz_platform_windows/redraw_region.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <kiz_core/base/numeric.hpp>

namespace kiz_platform_windows::render {

namespace {

using kiz_core::base::saturating_cast;

constexpr size_t kCollapseAbove = 256;
constexpr size_t kMergeAbove = 24;

PixelRect bounding_box(const PixelRect& a, const PixelRect& b) noexcept {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool contains(const PixelRect& outer, const PixelRect& inner) noexcept {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// An edge equal to the other's opposite edge counts as touching.
bool intersect_or_touch(const PixelRect& a, const PixelRect& b) noexcept {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The merge of pair (i, j): the bounding box in slot i, the last rectangle
// moved into slot j.
void merge(std::vector<PixelRect>& rects, size_t i, size_t j) {
  rects[i] = bounding_box(rects[i], rects[j]);
  rects[j] = rects.back();
  rects.pop_back();
}

}  // namespace

int64_t PixelRect::area() const noexcept {
  if (empty()) return 0;
  return (int64_t{right} - left) * (int64_t{bottom} - top);
}

bool strictly_intersect(const PixelRect& a, const PixelRect& b) noexcept {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

PixelRect to_pixels(const view::Bounds& d, float scale, uint32_t width, uint32_t height) noexcept {
  const int32_t w = saturating_cast<int32_t>(width);
  const int32_t h = saturating_cast<int32_t>(height);
  PixelRect r{saturating_cast<int32_t>(std::floor(d.left * scale)),
              saturating_cast<int32_t>(std::floor(d.top * scale)),
              saturating_cast<int32_t>(std::ceil(d.right * scale)),
              saturating_cast<int32_t>(std::ceil(d.bottom * scale))};
  r.left = std::clamp(r.left, 0, w);
  r.right = std::clamp(r.right, 0, w);
  r.top = std::clamp(r.top, 0, h);
  r.bottom = std::clamp(r.bottom, 0, h);
  return r;
}

std::vector<PixelRect> pixel_rects(float scale, uint32_t width, uint32_t height,
                                   std::vector<view::Bounds> dips) {
  std::vector<PixelRect> out;
  out.reserve(dips.size());
  for (const view::Bounds& d : dips) {
    const PixelRect r = to_pixels(d, scale, width, height);
    if (!r.empty()) out.push_back(r);
  }
  return simplify_rects(std::move(out));
}

std::vector<PixelRect> simplify_rects(std::vector<PixelRect> rects) {
  // 1. Largest first; equal areas keep their order.
  std::stable_sort(rects.begin(), rects.end(),
                   [](const PixelRect& a, const PixelRect& b) { return a.area() > b.area(); });
  // 2. Rectangles inside one kept before them go.
  std::vector<PixelRect> kept;
  kept.reserve(rects.size());
  for (const PixelRect& r : rects) {
    const bool inside =
        std::any_of(kept.begin(), kept.end(), [&](const PixelRect& k) { return contains(k, r); });
    if (!inside) kept.push_back(r);
  }
  // 3. Too many: their bounding box.
  if (kept.size() > kCollapseAbove) {
    PixelRect box = kept.front();
    for (const PixelRect& r : kept) box = bounding_box(box, r);
    return {box};
  }
  // 4. Merge the cheapest pair while it pays or must be done.
  while (kept.size() >= 2) {
    size_t best_i = 0, best_j = 1;
    int64_t best_waste = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < kept.size(); ++i) {
      for (size_t j = i + 1; j < kept.size(); ++j) {
        const int64_t waste =
            bounding_box(kept[i], kept[j]).area() - kept[i].area() - kept[j].area();
        if (waste < best_waste) {
          best_waste = waste;
          best_i = i;
          best_j = j;
        }
      }
    }
    if (best_waste < 1 || kept.size() > kMergeAbove ||
        intersect_or_touch(kept[best_i], kept[best_j])) {
      merge(kept, best_i, best_j);
      continue;
    }
    bool merged = false;
    for (size_t i = 0; i < kept.size() && !merged; ++i) {
      for (size_t j = i + 1; j < kept.size(); ++j) {
        if (intersect_or_touch(kept[i], kept[j])) {
          merge(kept, i, j);
          merged = true;
          break;
        }
      }
    }
    if (!merged) break;
  }
  return kept;
}

}  // namespace kiz_platform_windows::render
