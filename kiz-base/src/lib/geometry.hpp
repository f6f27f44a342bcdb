// Geometry and image-source values that cross between scripts and widgets:
// edge insets read from a host value, rectangles written into one, and
// image sources read from one.
#pragma once

#include <variant>

#include <nlohmann/json.hpp>

#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/image/source.hpp>

namespace kiz_base::lib {

using kiz_core::element::Decoded;
using kiz_core::element::HostResult;
using kiz_core::element::HostValue;
using kiz_core::element::ScriptHost;
using kiz_core::image::ImageSource;

// Insets: top, right, bottom, left.
struct Insets {
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// RectF: origin x and y, then width and height.
using kiz_core::core::RectF;

inline constexpr std::string_view kExpectInsets = "a number or `{ top?, right?, bottom?, left? }`";
inline constexpr std::string_view kExpectImageSource = "a URL or an imported image";

// to_insets: a finite number for all four sides, or an object whose sides
// are finite numbers or nullish (0).
Decoded<Insets> to_insets(const HostValue& value);

// rect_to_host_value: { origin: { x, y }, size: { width, height } }.
HostResult<HostValue> rect_to_host_value(const RectF& rect, ScriptHost& host);

// image_source_from_json: a non-empty string, or an object with a string
// `url` and optional `size` and `scales`.
std::optional<ImageSource> image_source_from_json(const nlohmann::json& value);

// NoImage: the value was the empty string.
struct NoImage {};
using ImageSourceValue = std::variant<NoImage, ImageSource>;

// to_image_source: the value's image, with the imported image behind a
// "blob:" address looked up in the host.
Decoded<ImageSourceValue> to_image_source(const HostValue& value);

}  // namespace kiz_base::lib
