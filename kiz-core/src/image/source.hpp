// ImageSource: what names an image: a URI text, the image's bytes when they
// are already in hand, options carried for the loader, and the pixel-density
// variants that the app ships for an asset.
//
// Sources are values: every step returns a new source and shares the handles
// it keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/base/shared_str.hpp>

namespace kiz_core::image {

// BytesProvider: a shared object that answers the bytes of an image.
class BytesProvider {
 public:
  virtual ~BytesProvider() = default;
  virtual std::span<const uint8_t> bytes() const = 0;
};

// bytes_provider: a provider that owns `bytes`.
std::shared_ptr<const BytesProvider> bytes_provider(std::vector<uint8_t> bytes);

// ImageVariants: the bit set of density variants.
namespace image_variant {
inline constexpr uint8_t k1x = 1u << 0;
inline constexpr uint8_t k1_5x = 1u << 1;
inline constexpr uint8_t k2x = 1u << 2;
inline constexpr uint8_t k3x = 1u << 3;
inline constexpr uint8_t k4x = 1u << 4;
}  // namespace image_variant

struct ImageSource {
  base::SharedStr uri;
  std::shared_ptr<const BytesProvider> bytes;
  std::shared_ptr<const void> companion;
  std::optional<std::pair<float, float>> options;
  uint8_t variants = 0;

  // Equal uris by bytes, equal options (a NaN never equal), equal variants
  // and the same provider object (or none on both sides).
  friend bool operator==(const ImageSource& a, const ImageSource& b) noexcept;

  // from_data_uri: a `data:` uri without bytes becomes the bytes and their
  // key; a malformed one becomes "data:,". Other sources are unchanged.
  static ImageSource from_data_uri(const ImageSource& source);
  // with_bytes: the source with `provider` as its bytes and their key
  // ("data:{type};kiz-key={16 digest bytes in hex}") as its uri.
  static ImageSource with_bytes(const ImageSource& source, std::string_view media_type,
                                std::shared_ptr<const BytesProvider> provider);

  struct VariantScale {
    bool applies = false;
    float scale = 1.0f;
  };
  // variant_scale: the density variant of an "asset:/" source for the
  // display scale `scale`.
  static VariantScale variant_scale(const ImageSource& source, float scale);
  // variant_uri: the variant's uri ("{stem}@{k}x{extension}") when one
  // applies, else the source's own uri.
  static base::SharedStr variant_uri(const ImageSource& source, float scale);
  // for_scale: the source with `variant_uri` as its uri; resolved_for_scale
  // also clears the variants so that it is never resolved again.
  static ImageSource for_scale(const ImageSource& source, float scale);
  static ImageSource resolved_for_scale(const ImageSource& source, float scale);
};

}  // namespace kiz_core::image
