#include <kiz_core/css/basics.hpp>

#include <charconv>
#include <cmath>
#include <system_error>

#include <kiz_core/css/utf8.hpp>

namespace kiz_core::css {

bool is_white_space(char32_t c) noexcept {
  // Unicode White_Space (PropList.txt).
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char ch = decode_utf8(text, begin);
    if (!is_white_space(ch.code_point)) break;
    begin += ch.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = utf8_char_start_before(text, end, begin);
    const Utf8Char ch = decode_utf8(text, start);
    if (start + ch.length != end || !is_white_space(ch.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading significant digit, for telling an
// underflow from an overflow when even a double cannot hold the number.
std::int64_t magnitude(std::string_view digits_and_point, std::int64_t exponent) noexcept {
  std::int64_t integer_digits = 0;
  std::int64_t leading_fraction_zeros = 0;
  bool seen_point = false;
  bool seen_significant = false;
  for (char c : digits_and_point) {
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) {
      if (c != '0' || seen_significant) {
        seen_significant = true;
        ++integer_digits;
      }
    } else if (!seen_significant) {
      if (c == '0') {
        ++leading_fraction_zeros;
      } else {
        seen_significant = true;
      }
    }
  }
  if (integer_digits > 0) return integer_digits + exponent;
  return exponent - leading_fraction_zeros;
}

}  // namespace

std::optional<float> parse_float(std::string_view text) noexcept {
  text = trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view body = text.substr(i);
  if (equals_ignore_ascii_case(body, "inf") || equals_ignore_ascii_case(body, "infinity")) {
    return negative ? -INFINITY : INFINITY;
  }
  if (equals_ignore_ascii_case(body, "nan")) return std::nanf("");

  const std::size_t mantissa_start = i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    const std::size_t exponent_digits_start = j;
    while (j < text.size() && is_digit(text[j])) {
      // Capped: the value is an overflow or underflow long before this.
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[j] - '0');
      ++j;
    }
    if (j == exponent_digits_start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
    i = j;
  }
  if (i != text.size()) return std::nullopt;

  const char* first = text.data() + mantissa_start;
  const char* last = text.data() + text.size();
  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    const std::int64_t mag =
        magnitude(text.substr(mantissa_start, mantissa_end - mantissa_start), exponent);
    value = mag > 0 ? INFINITY : 0.0f;
  } else if (ec != std::errc() || ptr != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<float> parse_number(std::string_view text) noexcept {
  const std::optional<float> value = parse_float(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<float> parse_number_or_percent(std::string_view text) noexcept {
  text = trim(text);
  if (const auto number = strip_suffix(text, "%")) {
    const std::optional<float> value = parse_number(*number);
    if (!value) return std::nullopt;
    return *value / 100.0f;
  }
  return parse_number(text);
}

namespace {

std::optional<float> finite(float value) noexcept {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parse_length_px(std::string_view text) noexcept {
  text = trim(text);
  if (const auto number = strip_suffix(text, "px")) return parse_number(*number);
  if (const auto number = strip_suffix(text, "pt")) {
    const std::optional<float> value = parse_number(*number);
    if (!value) return std::nullopt;
    return finite(*value * 4.0f / 3.0f);
  }
  if (text.size() >= 3) {
    if (const auto number = strip_suffix(text, "rem")) {
      const std::optional<float> value = parse_number(*number);
      if (!value) return std::nullopt;
      return finite(*value * 16.0f);
    }
  }
  return parse_number(text);
}

std::optional<float> parse_angle_deg(std::string_view text) noexcept {
  text = trim(text);
  const auto scaled = [](std::string_view number, float factor) -> std::optional<float> {
    const std::optional<float> value = parse_number(number);
    if (!value) return std::nullopt;
    return finite(*value * factor);
  };
  if (const auto number = strip_suffix(text, "deg")) return parse_number(*number);
  if (const auto number = strip_suffix(text, "grad")) return scaled(*number, 0.9f);
  if (const auto number = strip_suffix(text, "rad")) return scaled(*number, 57.29578f);
  if (const auto number = strip_suffix(text, "turn")) return scaled(*number, 360.0f);
  const std::optional<float> bare = parse_number(text);
  if (bare && *bare == 0.0f) return bare;
  return std::nullopt;
}

PositionValue parse_position_keyword(std::string_view text) noexcept {
  if (text == "left") return {PositionKind::Left, 0.0f};
  if (text == "right") return {PositionKind::Right, 0.0f};
  if (text == "top") return {PositionKind::Top, 0.0f};
  if (text == "bottom") return {PositionKind::Bottom, 0.0f};
  if (text == "center") return {PositionKind::Center, 0.0f};
  const std::string_view trimmed = trim(text);
  if (trimmed.ends_with('%')) {
    if (const std::optional<float> fraction = parse_number_or_percent(trimmed)) {
      return {PositionKind::Percent, *fraction};
    }
    return {};
  }
  if (const std::optional<float> px = parse_length_px(trimmed)) {
    return {PositionKind::Length, *px};
  }
  return {};
}

std::vector<std::string_view> split_top_level_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  // The depth may go negative on unbalanced text; it is not checked.
  std::int64_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '(': case '[': ++depth; break;
      case ')': case ']': --depth; break;
      case ',':
        if (depth == 0) {
          pieces.push_back(trim(text.substr(start, i - start)));
          start = i + 1;
        }
        break;
      default: break;
    }
  }
  pieces.push_back(trim(text.substr(start)));
  return pieces;
}

std::vector<std::string_view> split_top_level_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  constexpr std::size_t kNoWord = std::string_view::npos;
  std::int64_t depth = 0;
  std::size_t start = kNoWord;
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Char ch = decode_utf8(text, i);
    switch (ch.code_point) {
      case '(': case '[':
        ++depth;
        if (start == kNoWord) start = i;
        break;
      case ')': case ']':
        --depth;
        break;
      default:
        if (depth == 0 && is_white_space(ch.code_point)) {
          if (start != kNoWord) words.push_back(text.substr(start, i - start));
          start = kNoWord;
        } else if (start == kNoWord) {
          start = i;
        }
        break;
    }
    i += ch.length;
  }
  if (start != kNoWord) words.push_back(text.substr(start));
  return words;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  constexpr std::size_t kNoWord = std::string_view::npos;
  std::size_t start = kNoWord;
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Char ch = decode_utf8(text, i);
    if (is_white_space(ch.code_point)) {
      if (start != kNoWord) words.push_back(text.substr(start, i - start));
      start = kNoWord;
    } else if (start == kNoWord) {
      start = i;
    }
    i += ch.length;
  }
  if (start != kNoWord) words.push_back(text.substr(start));
  return words;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace kiz_core::css
