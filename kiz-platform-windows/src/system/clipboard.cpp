#include <kiz_platform_windows/system/clipboard.hpp>

#include <array>
#include <cstdlib>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::clipboard {
namespace {

namespace field = kiz_core::element::payload::field;

ClipboardOps initial_ops() noexcept {
#if defined(_WIN32)
  return win32_ops();
#else
  // The host has no clipboard: nothing is on it and nothing is written.
  return ClipboardOps{
      [] { return false; },
      []() -> std::optional<std::string> { return std::nullopt; },
      [](const std::string&) { return false; },
      [] { return false; },
      []() -> std::optional<std::vector<uint8_t>> { return std::nullopt; },
      [](std::span<const uint8_t>) { return false; },
      []() { return std::vector<std::string>{}; },
  };
#endif
}

ClipboardOps g_ops = initial_ops();

void answer(const surface::Surface& surface, Fields fields) {
  input::dispatch_node_event(surface, view::kRootNodeId,
                             static_cast<kiz_core::core::EventKind>(kEventClipboard),
                             std::move(fields));
}

// base64_value: the six bits of one Base64 byte (both alphabets), -1 for a
// byte to skip, -2 for a byte that is in neither.
int base64_value(unsigned char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') return -1;
  return -2;
}

uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         uint32_t{b[at + 3]};
}
uint32_t le16(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8);
}
uint32_t le24(std::span<const uint8_t> b, std::size_t at) {
  return le16(b, at) | (uint32_t{b[at + 2]} << 16);
}
uint32_t le32(std::span<const uint8_t> b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}

bool starts_with(std::span<const uint8_t> b, std::string_view magic, std::size_t at = 0) {
  if (b.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (b[at + i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

// jpeg_size: the size of the first start-of-frame segment.
std::optional<std::pair<uint32_t, uint32_t>> jpeg_size(std::span<const uint8_t> b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      const uint32_t height = (uint32_t{b[at + 5]} << 8) | b[at + 6];
      const uint32_t width = (uint32_t{b[at + 7]} << 8) | b[at + 8];
      return std::pair{width, height};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// image_type_and_size: the media type recognised from the first bytes and
// the size from the header.
std::optional<std::pair<std::string, std::pair<uint32_t, uint32_t>>> image_type_and_size(
    std::span<const uint8_t> b) {
  using Size = std::pair<uint32_t, uint32_t>;
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) {
    if (b.size() < 24 || !starts_with(b, "IHDR", 12)) return std::nullopt;
    return std::pair{std::string("image/png"), Size{be32(b, 16), be32(b, 20)}};
  }
  if (starts_with(b, "\xFF\xD8\xFF")) {
    std::optional<Size> size = jpeg_size(b);
    if (!size) return std::nullopt;
    return std::pair{std::string("image/jpeg"), *size};
  }
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) {
    if (b.size() < 10) return std::nullopt;
    return std::pair{std::string("image/gif"), Size{le16(b, 6), le16(b, 8)}};
  }
  if (starts_with(b, "BM")) {
    if (b.size() < 26) return std::nullopt;
    const uint32_t header = le32(b, 14);
    if (header == 12) return std::pair{std::string("image/bmp"), Size{le16(b, 18), le16(b, 20)}};
    const auto height = static_cast<int32_t>(le32(b, 22));
    return std::pair{std::string("image/bmp"),
                     Size{le32(b, 18), static_cast<uint32_t>(std::abs(int64_t{height}))}};
  }
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) {
    if (b.size() < 30) return std::nullopt;
    if (starts_with(b, "VP8X", 12)) {
      return std::pair{std::string("image/webp"), Size{le24(b, 24) + 1, le24(b, 27) + 1}};
    }
    if (starts_with(b, "VP8L", 12)) {
      const uint32_t bits = le32(b, 21);
      return std::pair{std::string("image/webp"),
                       Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1}};
    }
    if (starts_with(b, "VP8 ", 12)) {
      return std::pair{std::string("image/webp"), Size{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF}};
    }
  }
  return std::nullopt;
}

}  // namespace

const ClipboardOps& ops() noexcept { return g_ops; }
ClipboardOps set_ops(ClipboardOps ops) noexcept { return std::exchange(g_ops, ops); }

std::optional<DataUri> parse_data_uri(std::string_view text) {
  if (text.size() < 5 || !text.starts_with("data:")) return std::nullopt;
  const std::size_t comma = text.find(',', 5);
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = text.substr(5, comma - 5);
  constexpr std::string_view kBase64 = ";base64";
  if (header.size() < kBase64.size() || !header.ends_with(kBase64)) return std::nullopt;
  DataUri uri;
  uri.media_type = std::string(header.substr(0, header.size() - kBase64.size()));
  const std::string_view body = text.substr(comma + 1);
  uri.bytes.reserve(body.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (const char c : body) {
    const int value = base64_value(static_cast<unsigned char>(c));
    if (value == -1) continue;
    if (value == -2) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      uri.bytes.push_back(static_cast<uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return uri;
}

std::string encode_data_uri(std::string_view media_type, std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "data:";
  out.append(media_type);
  out.append(";base64,");
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<ClipboardImage> image_from_bytes(std::vector<uint8_t> bytes) {
  auto found = image_type_and_size(bytes);
  if (!found) return std::nullopt;
  ClipboardImage image;
  image.media_type = std::move(found->first);
  image.width = found->second.first;
  image.height = found->second.second;
  image.bytes = std::move(bytes);
  return image;
}

Fields text_answer(uint32_t id, bool has, std::optional<std::string> text) {
  Fields fields;
  fields.fields.push_back({"id", field::Number{static_cast<double>(id)}});
  fields.fields.push_back({"has", field::Bool{has}});
  if (text) fields.fields.push_back({"text", field::Text{std::move(*text)}});
  return fields;
}

Fields image_answer(uint32_t id, bool has, std::optional<ClipboardImage> image) {
  Fields fields;
  fields.fields.push_back({"id", field::Number{static_cast<double>(id)}});
  fields.fields.push_back({"has", field::Bool{has || image.has_value()}});
  if (image) {
    if (image->bytes.size() > kMaxImageBytes) {
      fields.fields.push_back({"tooLarge", field::Number{static_cast<double>(image->bytes.size())}});
    } else {
      fields.fields.push_back({"uri", field::Text{encode_data_uri(image->media_type, image->bytes)}});
      fields.fields.push_back({"width", field::Number{static_cast<double>(image->width)}});
      fields.fields.push_back({"height", field::Number{static_cast<double>(image->height)}});
    }
  }
  return fields;
}

Fields files_answer(uint32_t id, const std::vector<std::string>& paths) {
  std::string joined;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(paths[i]);
  }
  Fields fields;
  fields.fields.push_back({"id", field::Number{static_cast<double>(id)}});
  fields.fields.push_back({"has", field::Bool{!paths.empty()}});
  fields.fields.push_back({"files", field::Text{std::move(joined)}});
  return fields;
}

void set_text(const std::string& text) {
  if (!g_ops.write_text(text)) KIZ_DEBUG(system::kTarget, "{}", kCannotSet);
}

void set_image(std::string_view uri) {
  std::optional<DataUri> decoded = parse_data_uri(uri);
  if (!decoded || decoded->media_type != "image/png") {
    KIZ_WARN(system::kTarget, "{}", kNotPngUri);
    return;
  }
  if (!g_ops.write_png(decoded->bytes)) KIZ_DEBUG(system::kTarget, "{}", kCannotSet);
}

void read_text(const surface::Surface& surface, uint32_t id, bool has_only) {
  const bool has = g_ops.has_text();
  std::optional<std::string> text;
  if (has && !has_only) text = g_ops.read_text();
  answer(surface, text_answer(id, has, std::move(text)));
}

void read_image(const surface::Surface& surface, uint32_t id, bool has_only) {
  const bool has = g_ops.has_image();
  std::optional<ClipboardImage> image;
  if (has && !has_only) {
    if (std::optional<std::vector<uint8_t>> bytes = g_ops.read_image()) {
      image = image_from_bytes(std::move(*bytes));
    }
  }
  answer(surface, image_answer(id, has, std::move(image)));
}

void read_files(const surface::Surface& surface, uint32_t id) {
  answer(surface, files_answer(id, g_ops.read_files()));
}

}  // namespace kiz_platform_windows::clipboard
