#include <kiz_core/core/diagnostic_logger.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kiz_core::core {

namespace {

// The development flag: written once, read without a lock. Readers that come
// before the write has finished see it as false.
enum FlagState : uint8_t { kUnset, kSetting, kFalse, kTrue };
std::atomic<uint8_t> g_development{kUnset};

class DefaultOutput final : public detail::DiagnosticOutput {
 public:
  void debugger([[maybe_unused]] std::string_view line) override {
#ifdef _WIN32
    const std::u16string wide = detail::utf16_for_debugger(line);
    OutputDebugStringW(reinterpret_cast<const wchar_t*>(wide.c_str()));
#endif
  }
  void standard_error(std::string_view line) override {
    // One call, so the stream's own lock keeps the line whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

DefaultOutput g_default_output;
std::atomic<detail::DiagnosticOutput*> g_test_output{nullptr};

detail::DiagnosticOutput& output() {
  detail::DiagnosticOutput* redirected = g_test_output.load(std::memory_order_acquire);
  return redirected != nullptr ? *redirected : g_default_output;
}

bool shown(base::Level level, std::string_view target) {
  return level == base::Level::Error || level == base::Level::Warn || target == "js" ||
         DiagnosticLogger::development_flag();
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

bool DiagnosticLogger::set_development_flag(bool development) noexcept {
  uint8_t expected = kUnset;
  if (!g_development.compare_exchange_strong(expected, kSetting, std::memory_order_acq_rel)) {
    return false;
  }
  g_development.store(development ? kTrue : kFalse, std::memory_order_release);
  return true;
}

bool DiagnosticLogger::development_flag() noexcept {
  return g_development.load(std::memory_order_acquire) == kTrue;
}

bool DiagnosticLogger::enabled(base::Level level, std::string_view target) const {
  return shown(level, target);
}

void DiagnosticLogger::log(const base::Record& record) {
  if (!shown(record.level, record.target)) return;
  fmt::memory_buffer line;
  fmt::format_to(fmt::appender(line), "{} {}: {}\n", base::level_name(record.level),
                 record.target, record.message);
  const std::string_view text(line.data(), line.size());
  detail::DiagnosticOutput& out = output();
  out.debugger(text);
  if (development_flag()) out.standard_error(text);
}

bool install_diagnostic_logger(bool development) {
  static DiagnosticLogger logger;
  const bool installed = base::set_logger(&logger);
  if (installed) base::set_max_level(base::LevelFilter::Info);
  DiagnosticLogger::set_development_flag(development);
  return installed;
}

namespace detail {

DiagnosticOutput* set_output_for_tests(DiagnosticOutput* output) noexcept {
  return g_test_output.exchange(output, std::memory_order_acq_rel);
}

void reset_development_flag_for_tests() noexcept {
  g_development.store(kUnset, std::memory_order_release);
}

std::u16string utf16_for_debugger(std::string_view text) {
  // Ill-formed sequences become one U+FFFD per maximal subpart (Unicode 15,
  // section 3.9, "U+FFFD Substitution of Maximal Subparts").
  std::u16string out;
  out.reserve(text.size() + 1);
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length;
    char32_t cp;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    std::size_t n = 1;
    for (; n < length && i + n < text.size(); ++n) {
      const uint8_t b = byte(i + n);
      if (b < (n == 1 ? low : 0x80) || b > (n == 1 ? high : 0xBF)) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (n == length) {
      append_utf16(out, cp);
    } else {
      out.push_back(u'\uFFFD');
    }
    i += n;
  }
  return out;  // c_str() is the NUL-terminated form
}

}  // namespace detail
}  // namespace kiz_core::core
