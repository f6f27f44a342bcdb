// Host arrays to typed lists (`to_vec`) and lists back to host arrays
// (`array_from_list`).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/element/host_value.hpp>

namespace kiz_base::lib {

using kiz_core::element::Decoded;
using kiz_core::element::HostResult;
using kiz_core::element::HostValue;
using kiz_core::element::HostValueId;
using kiz_core::element::ScriptHost;

inline constexpr uint64_t kListReserveCap = 1024;

// to_vec: a host array decoded element by element with `decode`. A value
// the host does not report as an array is "an array"; element errors get
// "[{i}]: " in front; host errors pass unchanged. No partial result.
template <class F>
auto to_vec(const HostValue& value, F&& decode)
    -> Decoded<std::vector<typename std::remove_cvref_t<
        std::invoke_result_t<F&, const HostValue&>>::value_type>> {
  using T = typename std::remove_cvref_t<std::invoke_result_t<F&, const HostValue&>>::value_type;
  HostResult<std::optional<uint64_t>> length = value.array_len();
  if (!length) return std::unexpected(std::move(length.error()));
  if (!*length) return std::unexpected(value.type_error("an array"));
  const uint64_t n = **length;
  std::vector<T> out;
  if (n > 0) out.reserve(static_cast<std::size_t>(std::min(n, kListReserveCap)));
  for (uint64_t i = 0; i < n; ++i) {
    HostResult<HostValue> element = value.get_index(i);
    if (!element) return std::unexpected(std::move(element.error()));
    Decoded<T> decoded = std::invoke(decode, *element);
    if (!decoded) return std::unexpected(fmt::format("[{}]: {}", i, decoded.error()));
    out.push_back(std::move(*decoded));
  }  // each element handle is released at the end of its iteration
  return out;
}

Decoded<std::vector<kiz_core::base::SharedStr>> to_shared_str_vec(const HostValue& value);
Decoded<std::vector<std::string>> to_string_vec(const HostValue& value);
Decoded<std::vector<uint32_t>> to_u32_vec(const HostValue& value);
// to_optional_f32_vec: null and undefined elements are absent entries.
Decoded<std::vector<std::optional<float>>> to_optional_f32_vec(const HostValue& value);

// to_color_vec: colour texts packed as 0xRRGGBBAA.
Decoded<std::vector<uint32_t>> to_color_vec(const HostValue& value);

// array_from_list: one host value per item (`make`), then one host array of
// them. A failure releases what was made and passes the host's text.
template <class T, class F>
HostResult<HostValue> array_from_list(std::span<const T> items, ScriptHost& host, F&& make) {
  std::vector<HostValue> made;
  made.reserve(items.size());
  for (const T& item : items) {
    HostResult<HostValue> value = std::invoke(make, host, item);
    if (!value) return std::unexpected(std::move(value.error()));
    made.push_back(std::move(*value));
  }
  std::vector<HostValueId> ids;
  ids.reserve(made.size());
  for (HostValue& v : made) ids.push_back(std::move(v).into_id());
  HostResult<HostValueId> array = host.make_array(std::move(ids));
  if (!array) return std::unexpected(std::move(array.error()));
  return HostValue(host, *array);
}

HostResult<HostValue> from_shared_str_list(std::span<const kiz_core::base::SharedStr> items,
                                           ScriptHost& host);
HostResult<HostValue> from_string_list(std::span<const std::string> items, ScriptHost& host);

// IndexedBounds: an item's index and its rectangle.
struct IndexedBounds {
  uint32_t index = 0;
  kiz_core::core::RectF bounds;
};
// from_indexed_bounds_list: one `{ index, bounds }` object per item.
HostResult<HostValue> from_indexed_bounds_list(std::span<const IndexedBounds> items,
                                               ScriptHost& host);

}  // namespace kiz_base::lib
