// The eight caching headers of an HTTP response that the image cache works
// on, recorded from a response's header list.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiz_core::image {

// HeaderList: (name, value) pairs in order; a name may repeat.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// CachedHeaders: cache-control, expires, date, age, etag, last-modified,
// vary and pragma, each optional.
struct CachedHeaders {
  enum Slot : std::size_t { CacheControl, Expires, Date, Age, Etag, LastModified, Vary, Pragma };
  static constexpr std::size_t kCount = 8;
  static constexpr std::array<std::string_view, kCount> kNames = {
      "cache-control", "expires", "date", "age", "etag", "last-modified", "vary", "pragma"};

  std::array<std::optional<std::string>, kCount> values;

  // slot: the slot of a header name (ASCII case ignored), or none.
  static std::optional<Slot> slot(std::string_view name) noexcept;

  // from_response: every value of each header that is visible ASCII (and
  // TAB), joined with ", " and trimmed; absent when none is left.
  static CachedHeaders from_response(const HeaderList& headers);

  const std::optional<std::string>& get(Slot s) const { return values[s]; }
  std::optional<std::string>& get(Slot s) { return values[s]; }

  friend bool operator==(const CachedHeaders&, const CachedHeaders&) = default;
};

// visible_ascii: bytes 0x20 to 0x7E and TAB only.
bool visible_ascii(std::string_view text) noexcept;

}  // namespace kiz_core::image
