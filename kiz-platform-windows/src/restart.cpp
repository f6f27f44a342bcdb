#include <kiz_platform_windows/restart.hpp>

#include <limits>

#include <kiz_core/css/basics.hpp>

namespace kiz_platform_windows::restart {
namespace {

char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<uint32_t> parse_pid(std::string_view text) {
  std::string_view digits = kiz_core::css::trim(text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

void append_argument(std::u16string& command_line, std::u16string_view argument) {
  // Backslashes are literal except before a double quote, where 2n of them
  // stand for n and 2n + 1 for n and a literal quote (the rules of
  // CommandLineToArgvW and of the Microsoft C runtime).
  const bool quote =
      argument.empty() || argument.find_first_of(u" \t") != std::u16string_view::npos;
  if (quote) command_line.push_back(u'"');
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      if (c == u'"') command_line.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    command_line.push_back(c);
  }
  if (quote) {
    command_line.append(backslashes, u'\\');
    command_line.push_back(u'"');
  }
}

std::u16string with_variable(std::u16string_view block, std::u16string_view name,
                             std::u16string_view value) {
  std::u16string out;
  out.reserve(block.size() + name.size() + value.size() + 3);
  std::size_t at = 0;
  while (at < block.size() && block[at] != u'\0') {
    std::size_t end = block.find(u'\0', at);
    if (end == std::u16string_view::npos) end = block.size();
    const std::u16string_view entry = block.substr(at, end - at);
    // Entries such as "=C:=C:\dir" start with "=": their name runs to the
    // second one.
    const std::size_t equals = entry.find(u'=', 1);
    const std::u16string_view entry_name = entry.substr(0, equals);
    if (!same_name(entry_name, name)) {
      out.append(entry);
      out.push_back(u'\0');
    }
    at = end + 1;
  }
  out.append(name);
  out.push_back(u'=');
  out.append(value);
  out.push_back(u'\0');
  out.push_back(u'\0');
  return out;
}

}  // namespace kiz_platform_windows::restart
