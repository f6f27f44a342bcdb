#include <kiz_platform_windows/text/font_names.hpp>
#include <kiz_core/base/utf8.hpp>

#include <optional>
#include <vector>

namespace kiz_platform_windows::text {

namespace {

// Big-endian reads that fail instead of reading past the end.
struct Reader {
  std::span<const std::uint8_t> bytes;

  std::optional<std::uint16_t> u16(std::size_t at) const noexcept {
    if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const noexcept {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  }
};

constexpr std::uint32_t tag(char a, char b, char c, char d) noexcept {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

using kiz_core::base::append_utf8;

// decode_name: a name record's text; UTF-16BE for the Unicode and Windows
// platforms, one byte per character (Mac Roman's ASCII part) for Macintosh
// Roman. Absent for other encodings and ill-formed UTF-16.
std::optional<std::string> decode_name(std::uint16_t platform, std::uint16_t encoding,
                                       std::span<const std::uint8_t> raw) {
  std::string out;
  if (platform == 0 || platform == 3) {
    if (raw.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < raw.size(); i += 2) {
      char32_t c = static_cast<char32_t>((raw[i] << 8) | raw[i + 1]);
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 3 >= raw.size()) return std::nullopt;
        const char32_t low = static_cast<char32_t>((raw[i + 2] << 8) | raw[i + 3]);
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return std::nullopt;
      }
      append_utf8(out, c);
    }
    return out;
  }
  if (platform == 1 && encoding == 0) {
    for (const std::uint8_t b : raw) {
      if (b >= 0x80) return std::nullopt;
      out.push_back(static_cast<char>(b));
    }
    return out;
  }
  return std::nullopt;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

}  // namespace

std::expected<std::string, std::string> font_family_name(std::span<const std::uint8_t> bytes) {
  const Reader r{bytes};
  std::size_t font = 0;
  const std::optional<std::uint32_t> version = r.u32(0);
  if (!version) return std::unexpected(std::string("the font file is truncated"));
  if (*version == tag('t', 't', 'c', 'f')) {
    const std::optional<std::uint32_t> count = r.u32(8);
    const std::optional<std::uint32_t> first = r.u32(12);
    if (!count || *count == 0 || !first) {
      return std::unexpected(std::string("the font collection is truncated"));
    }
    font = *first;
  }
  const std::optional<std::uint32_t> sfnt = r.u32(font);
  if (!sfnt || !(*sfnt == 0x00010000u || *sfnt == tag('O', 'T', 'T', 'O') ||
                 *sfnt == tag('t', 'r', 'u', 'e'))) {
    return std::unexpected(std::string("not an OpenType or TrueType font"));
  }
  const std::optional<std::uint16_t> tables = r.u16(font + 4);
  if (!tables) return std::unexpected(std::string("the font file is truncated"));
  std::optional<std::uint32_t> name_offset;
  std::uint32_t name_length = 0;
  for (std::size_t i = 0; i < *tables; ++i) {
    const std::size_t record = font + 12 + i * 16;
    const std::optional<std::uint32_t> t = r.u32(record);
    const std::optional<std::uint32_t> offset = r.u32(record + 8);
    const std::optional<std::uint32_t> length = r.u32(record + 12);
    if (!t || !offset || !length) return std::unexpected(std::string("the table directory is truncated"));
    if (*t == tag('n', 'a', 'm', 'e')) {
      name_offset = *offset;
      name_length = *length;
      break;
    }
  }
  if (!name_offset) return std::unexpected(std::string("the font has no family name"));
  if (*name_offset > bytes.size() || bytes.size() - *name_offset < name_length) {
    return std::unexpected(std::string("the naming table is truncated"));
  }
  const Reader name{bytes.subspan(*name_offset, name_length)};
  const std::optional<std::uint16_t> count = name.u16(2);
  const std::optional<std::uint16_t> storage = name.u16(4);
  if (!count || !storage) return std::unexpected(std::string("the naming table is truncated"));
  std::optional<std::string> family;
  std::optional<std::string> typographic;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t rec = 6 + i * 12;
    const auto platform = name.u16(rec);
    const auto encoding = name.u16(rec + 2);
    const auto id = name.u16(rec + 6);
    const auto length = name.u16(rec + 8);
    const auto offset = name.u16(rec + 10);
    if (!platform || !encoding || !id || !length || !offset) {
      return std::unexpected(std::string("the naming table is truncated"));
    }
    if (*id != 16 && *id != 1) continue;
    const std::size_t start = std::size_t{*storage} + *offset;
    if (start > name.bytes.size() || name.bytes.size() - start < *length) continue;
    std::optional<std::string> text = decode_name(*platform, *encoding, name.bytes.subspan(start, *length));
    if (!text || text->empty()) continue;
    std::optional<std::string>& slot = *id == 16 ? typographic : family;
    if (!slot) slot = std::move(text);
  }
  if (typographic) return *typographic;
  if (family) return *family;
  return std::unexpected(std::string("the font has no family name"));
}

template <int C, int D>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) noexcept {
  SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
             k1 ^ 0x7465646279746573ull};
  const std::size_t whole = data.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (int k = 7; k >= 0; --k) m = (m << 8) | data[i + static_cast<std::size_t>(k)];
    s.v3 ^= m;
    for (int c = 0; c < C; ++c) s.round();
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xFF) << 56;
  for (std::size_t k = 0; k < data.size() - whole; ++k) {
    last |= static_cast<std::uint64_t>(data[whole + k]) << (8 * k);
  }
  s.v3 ^= last;
  for (int c = 0; c < C; ++c) s.round();
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  for (int d = 0; d < D; ++d) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template std::uint64_t siphash<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::uint8_t>) noexcept;
template std::uint64_t siphash<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::uint8_t>) noexcept;

std::uint64_t font_content_hash(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> message;
  message.reserve(bytes.size() + 8);
  const std::uint64_t n = bytes.size();
  for (int k = 0; k < 8; ++k) message.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
  message.insert(message.end(), bytes.begin(), bytes.end());
  return siphash<1, 3>(0, 0, message);
}

}  // namespace kiz_platform_windows::text
