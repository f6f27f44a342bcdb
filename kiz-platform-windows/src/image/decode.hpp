// Image decoding for the drawing side: loaded bytes or raw RGBA become a
// premultiplied BGRA bitmap of bounded size (no side above 8192 pixels),
// ready for Direct2D, with the image's natural size; an animated GIF becomes
// one whole-canvas bitmap per frame with the frames' delays. Both are decoded
// with the Windows Imaging Component (decode_win.cpp); the size rule and the
// pixel conversions here are portable.
//
// Decoding runs on the image loader's decode threads; every call owns its
// buffers, and the WIC factory is per thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kiz_platform_windows::image {

inline constexpr uint32_t kMaxBitmapSide = 8192;

struct CacheKey;

// PixelImage: one decoded bitmap, premultiplied BGRA, stride width × 4. The
// pixels never change; the cache key is stamped once, before the picture is
// shared, and `charged` is set once its device bitmap's bytes were added to
// that cache entry. The windows whose threads made a device bitmap of it
// are told to forget that bitmap when the picture goes and when the cache
// lets it go.
struct PixelImage {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t image_id = 0;
  mutable std::shared_ptr<const CacheKey> cache_key;
  mutable std::atomic<bool> charged{false};

  ~PixelImage() { notify_bitmap_holders(); }

  // add_bitmap_holder: a device bitmap of this picture was made on the
  // thread of `window` (each window listed once).
  void add_bitmap_holder(uintptr_t window) const;
  // notify_bitmap_holders: posts each listed window a task that forgets its
  // bitmap of this picture, and empties the list. Any thread.
  void notify_bitmap_holders() const;

 private:
  mutable std::mutex holders_lock_;
  mutable std::vector<uintptr_t> holders_;
  mutable std::atomic<bool> has_holders_{false};
};

// post_forget_device_bitmaps: a task for `window` that drops its thread's
// device bitmap of the picture (draw_win.cpp; nothing on other systems); a
// failed post drops it.
void post_forget_device_bitmaps(uintptr_t window, uint64_t image_id);

// make_pixel_image: wraps a finished buffer with a fresh process-unique id.
std::shared_ptr<const PixelImage> make_pixel_image(std::vector<uint8_t> pixels, uint32_t width,
                                                   uint32_t height);

// NaturalSize: the size layout uses: the source's pixels, or an SVG's own
// size in CSS pixels.
namespace natural_size {
struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Pixels&, const Pixels&) = default;
};
struct Vector {
  float width = 0;
  float height = 0;
  friend bool operator==(const Vector&, const Vector&) = default;
};
}  // namespace natural_size
using NaturalSize = std::variant<natural_size::Pixels, natural_size::Vector>;

// ImageAnimation: the frames of an animated picture (two or more, each the
// whole canvas), their display times in milliseconds, and how many times
// the sequence plays (0: forever).
struct ImageAnimation {
  std::vector<std::shared_ptr<const PixelImage>> frames;
  std::vector<uint32_t> delays;
  uint32_t loop_count = 0;
};

// Animation limits: frames read, bytes of frame pixels kept, and the delay
// that replaces one under 20 ms.
inline constexpr uint32_t kMaxAnimationFrames = 600;
inline constexpr uint64_t kAnimationByteBudget = 50331648;
inline constexpr uint32_t kMinFrameDelayMs = 20;
inline constexpr uint32_t kShortFrameDelayMs = 100;

// frame_delay_ms: a frame's delay ratio in milliseconds (a denominator of 0
// counts as 1); under 20 ms becomes 100 ms.
uint32_t frame_delay_ms(uint32_t numerator, uint32_t denominator) noexcept;

// gif_loop_count: the play count of a GIF's NETSCAPE2.0 repeat value: 0
// (or no value) plays forever, n plays n + 1 times.
uint32_t gif_loop_count(std::optional<uint16_t> repeat) noexcept;

// DecodedImage: a successful decode. For an animation `image` is its first
// frame.
struct DecodedImage {
  std::shared_ptr<const PixelImage> image;
  std::shared_ptr<const ImageAnimation> animation;
  NaturalSize natural;
  uint64_t decoded_bytes = 0;
};

// DecodeHints: the requester's longest side (0: the 8192 cap) and whether
// only a still picture is wanted. `max_side_for`, when set, chooses the
// longest side once the picture's own size (width, height) is read.
struct DecodeHints {
  uint32_t max_side = 0;
  bool still_only = false;
  std::function<uint32_t(uint32_t, uint32_t)> max_side_for;
};

// LoadedImage: encoded bytes, or straight RGBA pixels with their size.
namespace loaded_image {
struct Encoded {
  std::span<const uint8_t> bytes;
};
struct Rgba {
  std::span<const uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};
}  // namespace loaded_image
using LoadedImage = std::variant<loaded_image::Encoded, loaded_image::Rgba>;

// target_size: the size to decode a bitmap at: never enlarged, the longest
// side at most min(max_side, 8192) (0 and values of 8192 or more count as
// 8192), rounded half away from zero, each side at least 1.
std::pair<uint32_t, uint32_t> target_size(uint32_t width, uint32_t height, uint32_t max_side);

// premultiply_bgra: straight RGBA to premultiplied BGRA in place, every whole
// 4-byte group: c' = (c × a + 127) / 255.
void premultiply_bgra(std::span<uint8_t> pixels) noexcept;

// decode_rgba: raw pixels as a still image, no scaling; "RGBA of the wrong
// size" when the buffer is shorter than width × height × 4.
std::expected<DecodedImage, std::string> decode_rgba(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> pixels);

// decode_bytes: encoded bytes through WIC (Windows only): a GIF of two or
// more frames as an animation unless `still_only`, everything else (and a
// GIF the animation path gives up on) as the first frame.
std::expected<DecodedImage, std::string> decode_bytes(std::span<const uint8_t> bytes,
                                                      const DecodeHints& hints);

// decode_image: raw pixels to `decode_rgba`, encoded bytes to `decode_bytes`.
std::expected<DecodedImage, std::string> decode_image(const LoadedImage& image,
                                                      const DecodeHints& hints);

}  // namespace kiz_platform_windows::image
