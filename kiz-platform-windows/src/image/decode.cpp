#include <kiz_platform_windows/image/decode.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace kiz_platform_windows::image {

namespace {

std::atomic<uint64_t> g_next_image_id{0};

uint32_t scaled_side(uint32_t side, double s) {
  const double v = std::round(static_cast<double>(side) * s);  // halves away from zero
  const double clamped = std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max()));
  return std::max<uint32_t>(1, static_cast<uint32_t>(clamped));
}

}  // namespace

std::shared_ptr<const PixelImage> make_pixel_image(std::vector<uint8_t> pixels, uint32_t width,
                                                   uint32_t height) {
  auto image = std::make_shared<PixelImage>();
  image->pixels = std::move(pixels);
  image->width = width;
  image->height = height;
  image->image_id = g_next_image_id.fetch_add(1, std::memory_order_relaxed);
  return image;
}

void PixelImage::add_bitmap_holder(uintptr_t window) const {
  if (window == 0) return;
  std::lock_guard lock(holders_lock_);
  if (std::find(holders_.begin(), holders_.end(), window) == holders_.end()) holders_.push_back(window);
  has_holders_.store(true);
}

void PixelImage::notify_bitmap_holders() const {
  if (!has_holders_.exchange(false)) return;
  std::vector<uintptr_t> windows;
  {
    std::lock_guard lock(holders_lock_);
    windows.swap(holders_);
  }
  for (uintptr_t window : windows) post_forget_device_bitmaps(window, image_id);
}

std::pair<uint32_t, uint32_t> target_size(uint32_t width, uint32_t height, uint32_t max_side) {
  // 1. The cap.
  const uint32_t t = (max_side >= 1 && max_side <= kMaxBitmapSide - 1) ? max_side : kMaxBitmapSide;
  // 2. Never enlarged.
  const uint32_t longest = std::max(width, height);
  if (longest <= t) return {width, height};
  // 3.-4. Scaled, rounded, at least 1.
  const double s = static_cast<double>(t) / static_cast<double>(longest);
  return {scaled_side(width, s), scaled_side(height, s)};
}

uint32_t frame_delay_ms(uint32_t numerator, uint32_t denominator) noexcept {
  const uint32_t ms = numerator / (denominator == 0 ? 1 : denominator);
  return ms < kMinFrameDelayMs ? kShortFrameDelayMs : ms;
}

uint32_t gif_loop_count(std::optional<uint16_t> repeat) noexcept {
  if (!repeat || *repeat == 0) return 0;
  return uint32_t{*repeat} + 1;
}

void premultiply_bgra(std::span<uint8_t> pixels) noexcept {
  const std::size_t whole = pixels.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const uint32_t r = pixels[i], g = pixels[i + 1], b = pixels[i + 2], a = pixels[i + 3];
    pixels[i] = static_cast<uint8_t>((b * a + 127) / 255);
    pixels[i + 1] = static_cast<uint8_t>((g * a + 127) / 255);
    pixels[i + 2] = static_cast<uint8_t>((r * a + 127) / 255);
  }
}

std::expected<DecodedImage, std::string> decode_rgba(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> pixels) {
  // 1. The size check, overflow included.
  uint64_t needed = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(width), static_cast<uint64_t>(height), &needed) ||
      __builtin_mul_overflow(needed, uint64_t{4}, &needed) || pixels.size() < needed) {
    return std::unexpected(std::string("RGBA of the wrong size"));
  }
  // 2. Copied and converted, the whole buffer.
  std::vector<uint8_t> copy(pixels.begin(), pixels.end());
  premultiply_bgra(copy);
  // 3.
  DecodedImage out;
  out.decoded_bytes = copy.size();
  out.image = make_pixel_image(std::move(copy), width, height);
  out.natural = natural_size::Pixels{width, height};
  return out;
}

std::expected<DecodedImage, std::string> decode_image(const LoadedImage& image,
                                                      const DecodeHints& hints) {
  if (const auto* raw = std::get_if<loaded_image::Rgba>(&image)) {
    return decode_rgba(raw->width, raw->height, raw->pixels);
  }
  return decode_bytes(std::get<loaded_image::Encoded>(image).bytes, hints);
}

#ifndef _WIN32
std::expected<DecodedImage, std::string> decode_bytes(std::span<const uint8_t>, const DecodeHints&) {
  return std::unexpected(std::string("no WIC factory"));
}

void post_forget_device_bitmaps(uintptr_t, uint64_t) {}
#endif

}  // namespace kiz_platform_windows::image
