#include <kiz_core/base/log.hpp>

#include <fmt/format.h>

namespace kiz_core::base {

std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

bool set_logger(Logger* logger) noexcept {
  if (logger == nullptr) return false;
  Logger* expected = nullptr;
  return detail::g_logger.compare_exchange_strong(expected, logger, std::memory_order_acq_rel,
                                                  std::memory_order_acquire);
}

Logger* logger() noexcept { return detail::g_logger.load(std::memory_order_acquire); }

void set_max_level(LevelFilter level) noexcept {
  detail::g_max_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed);
}

LevelFilter max_level() noexcept {
  return static_cast<LevelFilter>(detail::g_max_level.load(std::memory_order_relaxed));
}

void flush() {
  if (Logger* installed = logger()) installed->flush();
}

namespace detail {

void vlog(Level level, std::string_view target, std::string_view module_path,
          std::string_view file, uint32_t line, fmt::string_view format, fmt::format_args args) {
  Logger* installed = g_logger.load(std::memory_order_acquire);
  if (installed == nullptr) return;
  fmt::memory_buffer message;
  fmt::vformat_to(fmt::appender(message), format, args);
  installed->log(Record{level, target, module_path, file, line,
                        std::string_view(message.data(), message.size())});
}

Logger* replace_logger_for_tests(Logger* logger) noexcept {
  return g_logger.exchange(logger, std::memory_order_acq_rel);
}

}  // namespace detail
}  // namespace kiz_core::base
