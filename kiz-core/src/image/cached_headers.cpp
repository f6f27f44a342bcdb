#include <kiz_core/access/path.hpp>
#include <kiz_core/image/cached_headers.hpp>

namespace kiz_core::image {

bool visible_ascii(std::string_view text) noexcept {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

std::optional<CachedHeaders::Slot> CachedHeaders::slot(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kCount; ++i) {
    if (access::ascii_iequal(name, kNames[i])) return static_cast<Slot>(i);
  }
  return std::nullopt;
}

CachedHeaders CachedHeaders::from_response(const HeaderList& headers) {
  CachedHeaders out;
  for (std::size_t i = 0; i < kCount; ++i) {
    std::string joined;
    bool any = false;
    for (const auto& [name, value] : headers) {
      if (!access::ascii_iequal(name, kNames[i]) || !visible_ascii(value)) continue;
      if (any) joined += ", ";
      joined += value;
      any = true;
    }
    if (!any) continue;
    const std::size_t begin = joined.find_first_not_of(" \t");
    const std::size_t end = joined.find_last_not_of(" \t");
    out.values[i] = begin == std::string::npos ? std::string() : joined.substr(begin, end - begin + 1);
  }
  return out;
}

}  // namespace kiz_core::image
