#include <kiz_core/image/source.hpp>

#include <fmt/format.h>

#include <kiz_core/runtime/media.hpp>

namespace kiz_core::image {

namespace {

class OwnedBytes final : public BytesProvider {
 public:
  explicit OwnedBytes(std::vector<uint8_t> bytes) noexcept : bytes_(std::move(bytes)) {}
  std::span<const uint8_t> bytes() const override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

bool options_equal(const std::optional<std::pair<float, float>>& a,
                   const std::optional<std::pair<float, float>>& b) noexcept {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->first == b->first && a->second == b->second);
}

}  // namespace

std::shared_ptr<const BytesProvider> bytes_provider(std::vector<uint8_t> bytes) {
  return std::make_shared<const OwnedBytes>(std::move(bytes));
}

bool operator==(const ImageSource& a, const ImageSource& b) noexcept {
  return a.uri.view() == b.uri.view() && options_equal(a.options, b.options) &&
         a.variants == b.variants && a.bytes == b.bytes;
}

ImageSource ImageSource::from_data_uri(const ImageSource& source) {
  if (source.bytes || !source.uri.view().starts_with("data:")) return source;
  auto decoded = runtime::media::decode_data_uri(source.uri.view());
  if (!decoded) {
    ImageSource failed = source;
    failed.uri = "data:,";
    return failed;
  }
  // The media type borrows the uri, which `source` keeps alive.
  const std::string_view media_type = decoded->media_type;
  return with_bytes(source, media_type, bytes_provider(std::move(decoded->bytes)));
}

ImageSource ImageSource::with_bytes(const ImageSource& source, std::string_view media_type,
                                    std::shared_ptr<const BytesProvider> provider) {
  ImageSource out = source;
  out.uri = base::SharedStr::from_string(runtime::media::bytes_source_key(media_type, provider->bytes()));
  out.bytes = std::move(provider);
  return out;
}

ImageSource::VariantScale ImageSource::variant_scale(const ImageSource& source, float scale) {
  namespace v = image_variant;
  const std::string_view uri = source.uri.view();
  const uint8_t set = source.variants;
  if (set == 0 || uri.size() <= 6 || !uri.starts_with("asset:/") ||
      uri.find_first_of("#?") != std::string_view::npos) {
    return {};
  }
  if (scale <= 1.0f && (set & v::k1x) != 0) return {false, 1.0f};
  float chosen = 1.0f;
  if (scale <= 1.5f && (set & v::k1_5x) != 0) {
    chosen = 1.5f;
  } else if (scale <= 2.0f && (set & v::k2x) != 0) {
    chosen = 2.0f;
  } else if (scale <= 3.0f && (set & v::k3x) != 0) {
    chosen = 3.0f;
  } else if (scale <= 4.0f && (set & v::k4x) != 0) {
    chosen = 4.0f;
  } else if ((set & v::k4x) != 0) {
    chosen = 4.0f;
  } else if ((set & v::k3x) != 0) {
    chosen = 3.0f;
  } else if ((set & v::k2x) != 0) {
    chosen = 2.0f;
  } else if ((set & v::k1_5x) != 0) {
    chosen = 1.5f;
  }
  return {chosen != 1.0f, chosen};
}

base::SharedStr ImageSource::variant_uri(const ImageSource& source, float scale) {
  const VariantScale variant = variant_scale(source, scale);
  if (!variant.applies) return source.uri;
  const std::string_view uri = source.uri.view();
  const std::size_t slash = uri.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = uri.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) dot = uri.size();
  return base::SharedStr::from_string(
      fmt::format("{}@{}x{}", uri.substr(0, dot), variant.scale, uri.substr(dot)));
}

ImageSource ImageSource::for_scale(const ImageSource& source, float scale) {
  ImageSource out = source;
  out.uri = variant_uri(source, scale);
  return out;
}

ImageSource ImageSource::resolved_for_scale(const ImageSource& source, float scale) {
  ImageSource out = for_scale(source, scale);
  out.variants = 0;
  return out;
}

}  // namespace kiz_core::image
