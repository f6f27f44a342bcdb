// HTTP dates (RFC 9110 §5.6.7): IMF-fixdate, the obsolete RFC 850 form and
// the asctime form, read as seconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiz_core::image {

// parse_http_date: the date in seconds since 1970 (negative before it), or
// none when the text is in none of the three forms.
std::optional<int64_t> parse_http_date(std::string_view text);

}  // namespace kiz_core::image
