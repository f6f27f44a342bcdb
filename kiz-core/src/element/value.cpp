#include <kiz_core/element/value.hpp>

#include <cstddef>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kiz_core::element::value {

namespace {

constexpr std::size_t kShownBytes = 40;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string type_mismatch(std::string_view expected, const nlohmann::json& value) {
  // Ill-formed UTF-8 inside strings is written as U+FFFD, so the text is
  // well-formed and cutting at a non-continuation byte is a character boundary.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > kShownBytes) {
    std::size_t cut = kShownBytes;
    while (cut > 0 && is_continuation_byte(text[cut])) --cut;
    text.resize(cut);
    text += "\u2026";
  }
  return fmt::format("expected {}, got {}", expected, text);
}

}  // namespace kiz_core::element::value
