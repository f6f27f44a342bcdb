// Decoders and encoders of host values that the script API shares, beside
// those of element/host_value: sources, optional values, lists and the font
// result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/system/host_error.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace kiz_core::element::system {

// Source: a URL text or bytes (`to_source`).
using Source = std::variant<std::string, std::vector<uint8_t>>;

// to_source: a string is a URL; a value the host reads as bytes is bytes;
// anything else fails with "a URL or a Uint8Array".
Decoded<Source> to_source(const HostValue& value);

// to_optional_value: null for undefined, else the host's JSON form.
nlohmann::json to_optional_value(const HostValue& value);

// read_list: an array decoded element by element; an element's error is
// "[{index}]: {error}". Room for at most 1024 elements is reserved up front.
template <class T, class Reader>
Decoded<std::vector<T>> read_list(const HostValue& value, Reader&& read_element) {
  HostResult<std::optional<uint64_t>> length = value.array_len();
  if (!length) return std::unexpected(std::move(length.error()));
  if (!*length) return std::unexpected(value.type_error("an array"));
  std::vector<T> out;
  out.reserve(static_cast<std::size_t>(std::min<uint64_t>(**length, 1024)));
  for (uint64_t i = 0; i < **length; ++i) {
    HostResult<HostValue> item = value.get_index(i);
    if (!item) return std::unexpected(std::move(item.error()));
    Decoded<T> decoded = read_element(*item);
    if (!decoded) return std::unexpected(fmt::format("[{}]: {}", i, decoded.error()));
    out.push_back(std::move(*decoded));
  }
  return out;
}

// font_family_value: the object {family} with which `Fonts.registerFont`
// settles.
std::expected<HostValue, HostError> font_family_value(ScriptHost& host, std::string_view family);

}  // namespace kiz_core::element::system
