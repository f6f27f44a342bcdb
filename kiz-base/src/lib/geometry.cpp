#include <kiz_base/lib/geometry.hpp>

#include <array>
#include <cmath>
#include <string>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostValueKind;
namespace variant = kiz_core::image::image_variant;

// A finite number narrowed to a float.
std::optional<float> finite_f32(const HostValue& value) {
  const std::optional<double> number = value.as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return static_cast<float>(*number);
}

std::optional<double> json_number(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<int64_t>());
  if (value.is_number_float()) return value.get<double>();
  return std::nullopt;
}

// A host object of two numbers, built key by key; a failure releases what
// was made (the handles do).
HostResult<HostValue> pair_object(ScriptHost& host, std::string_view first_key, float first,
                                  std::string_view second_key, float second) {
  HostResult<kiz_core::element::HostValueId> made = host.make_object();
  if (!made) return std::unexpected(std::move(made.error()));
  HostValue object(host, *made);
  for (auto [key, number] : {std::pair(first_key, first), std::pair(second_key, second)}) {
    HostValue value = HostValue::from_number(host, static_cast<double>(number));
    HostResult<void> set = host.set_property(object.id(), key, value.id());
    if (!set) return std::unexpected(std::move(set.error()));
  }
  return object;
}

}  // namespace

Decoded<Insets> to_insets(const HostValue& value) {
  if (value.as_number()) {
    const std::optional<float> all = finite_f32(value);
    if (!all) return std::unexpected(value.type_error(kExpectInsets));
    return Insets{*all, *all, *all, *all};
  }
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectInsets));
  std::array<float, 4> sides{};
  constexpr std::array<std::string_view, 4> kKeys{"top", "right", "bottom", "left"};
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    HostResult<HostValue> side = value.get_property(kKeys[i]);
    if (!side) return std::unexpected(std::move(side.error()));
    if (side->is_nullish()) continue;
    const std::optional<float> number = finite_f32(*side);
    // The description names the whole insets value, not the side.
    if (!number) return std::unexpected(value.type_error(kExpectInsets));
    sides[i] = *number;
  }
  return Insets{sides[0], sides[1], sides[2], sides[3]};
}

HostResult<HostValue> rect_to_host_value(const RectF& rect, ScriptHost& host) {
  HostResult<kiz_core::element::HostValueId> made = host.make_object();
  if (!made) return std::unexpected(std::move(made.error()));
  HostValue outer(host, *made);
  HostResult<HostValue> origin = pair_object(host, "x", rect.x, "y", rect.y);
  if (!origin) return std::unexpected(std::move(origin.error()));
  if (HostResult<void> set = host.set_property(outer.id(), "origin", origin->id()); !set) {
    return std::unexpected(std::move(set.error()));
  }
  HostResult<HostValue> size = pair_object(host, "width", rect.width, "height", rect.height);
  if (!size) return std::unexpected(std::move(size.error()));
  if (HostResult<void> set = host.set_property(outer.id(), "size", size->id()); !set) {
    return std::unexpected(std::move(set.error()));
  }
  return outer;
}

std::optional<ImageSource> image_source_from_json(const nlohmann::json& value) {
  ImageSource source;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    source.uri = kiz_core::base::SharedStr::copy(text);
    return source;
  }
  if (!value.is_object()) return std::nullopt;
  const auto url = value.find("url");
  if (url == value.end() || !url->is_string()) return std::nullopt;
  source.uri = kiz_core::base::SharedStr::copy(url->get_ref<const std::string&>());
  if (const auto size = value.find("size"); size != value.end() && size->is_object()) {
    const auto width = size->find("width");
    const auto height = size->find("height");
    if (width != size->end() && height != size->end()) {
      const std::optional<double> w = json_number(*width);
      const std::optional<double> h = json_number(*height);
      if (w && h) source.options = std::pair(static_cast<float>(*w), static_cast<float>(*h));
    }
  }
  if (const auto scales = value.find("scales"); scales != value.end() && scales->is_array()) {
    constexpr std::array<std::pair<float, uint8_t>, 5> kScales{{{1.0f, variant::k1x},
                                                               {1.5f, variant::k1_5x},
                                                               {2.0f, variant::k2x},
                                                               {3.0f, variant::k3x},
                                                               {4.0f, variant::k4x}}};
    const std::size_t examined = std::min<std::size_t>(scales->size(), 8);
    for (std::size_t i = 0; i < examined; ++i) {
      const std::optional<double> number = json_number((*scales)[i]);
      if (!number) continue;
      const float scale = static_cast<float>(*number);
      for (const auto& [known, flag] : kScales) {
        if (scale == known) source.variants |= flag;
      }
    }
  }
  return source;
}

Decoded<ImageSourceValue> to_image_source(const HostValue& value) {
  const nlohmann::json json = value.to_json();
  std::optional<ImageSource> source = image_source_from_json(json);
  if (!source) {
    if (json.is_string() && json.get_ref<const std::string&>().empty()) return NoImage{};
    return std::unexpected(value.type_error(kExpectImageSource));
  }
  if (source->uri.view().starts_with("blob:")) {
    // The host is asked with the address itself, whatever shape carried it.
    HostResult<HostValue> address = HostValue::from_str(value.host(), source->uri);
    if (!address) return std::unexpected(std::move(address.error()));
    if (std::optional<kiz_core::base::SharedStr> imported =
            value.host().as_imported_asset(address->id())) {
      source->uri = std::move(*imported);
    }
  }
  return std::move(*source);
}

}  // namespace kiz_base::lib
