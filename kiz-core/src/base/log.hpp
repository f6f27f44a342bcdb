// The logging facade: five levels, a process-wide maximum level and one
// installed logger.
//
// Code logs with the macros at the bottom. They test `log_enabled` (the
// maximum level first, then the logger's own `enabled`) before the message is
// formatted, so a disabled record costs two atomic loads and a virtual call.
// The target of a record is the module path of the code that logs (or "js"
// for script-facing diagnostics); its module path is where it was written.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace kiz_core::base {

// Level: the severity of a record; lower is more severe.
enum class Level : uint8_t { Error = 1, Warn, Info, Debug, Trace };

// LevelFilter: the maximum level let through; Off lets nothing through.
enum class LevelFilter : uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

constexpr LevelFilter to_filter(Level level) noexcept {
  return static_cast<LevelFilter>(static_cast<uint8_t>(level));
}

// level_name: "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(Level level) noexcept;

// Record: one log record. Its views are valid only during `Logger::log`.
struct Record {
  Level level;
  std::string_view target;
  std::string_view module_path;
  std::string_view file;
  uint32_t line;
  std::string_view message;
};

// Logger: what the facade hands records to. Any thread may call it.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// set_logger: installs the process logger. Only the first installation of a
// non-null logger succeeds; the logger must outlive every later log call.
bool set_logger(Logger* logger) noexcept;

// logger: the installed logger, or nullptr.
Logger* logger() noexcept;

// set_max_level / max_level: the facade's maximum level. It starts at Off.
void set_max_level(LevelFilter level) noexcept;
LevelFilter max_level() noexcept;

namespace detail {
inline std::atomic<uint8_t> g_max_level{0};
inline std::atomic<Logger*> g_logger{nullptr};
}  // namespace detail

// log_enabled: whether a record of this level and target would be logged.
inline bool log_enabled(Level level, std::string_view target) {
  if (static_cast<uint8_t>(level) > detail::g_max_level.load(std::memory_order_relaxed)) {
    return false;
  }
  Logger* installed = detail::g_logger.load(std::memory_order_acquire);
  return installed != nullptr && installed->enabled(level, target);
}

// flush: flushes the installed logger, if any.
void flush();

namespace detail {

// Formats the message and hands the record to the installed logger. The
// macros call it only after `log_enabled` said yes.
void vlog(Level level, std::string_view target, std::string_view module_path,
          std::string_view file, uint32_t line, fmt::string_view format, fmt::format_args args);

template <class... Args>
void log(Level level, std::string_view target, std::string_view module_path,
         std::string_view file, uint32_t line, fmt::format_string<Args...> format,
         Args&&... args) {
  vlog(level, target, module_path, file, line, format, fmt::make_format_args(args...));
}

// replace_logger_for_tests: swaps the installed logger regardless of the
// once-only rule and returns the previous one. Test support only.
Logger* replace_logger_for_tests(Logger* logger) noexcept;

}  // namespace detail
}  // namespace kiz_core::base

// KIZ_LOG_MODULE(level, target, module_path, format, args...): logs one record
// whose module path differs from its target (e.g. target "js").
#define KIZ_LOG_MODULE(level, target, module_path, ...)                                    \
  do {                                                                                     \
    const ::kiz_core::base::Level kiz_log_level_ = (level);                                \
    const ::std::string_view kiz_log_target_ = (target);                                   \
    if (::kiz_core::base::log_enabled(kiz_log_level_, kiz_log_target_)) {                  \
      ::kiz_core::base::detail::log(kiz_log_level_, kiz_log_target_, (module_path),         \
                                    __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__); \
    }                                                                                      \
  } while (false)

// KIZ_LOG(level, target, format, args...): the module path is the target.
#define KIZ_LOG(level, target, ...)                                                        \
  do {                                                                                     \
    const ::kiz_core::base::Level kiz_log_level_ = (level);                                \
    const ::std::string_view kiz_log_target_ = (target);                                   \
    if (::kiz_core::base::log_enabled(kiz_log_level_, kiz_log_target_)) {                  \
      ::kiz_core::base::detail::log(kiz_log_level_, kiz_log_target_, kiz_log_target_,       \
                                    __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__); \
    }                                                                                      \
  } while (false)

#define KIZ_ERROR(target, ...) KIZ_LOG(::kiz_core::base::Level::Error, target, __VA_ARGS__)
#define KIZ_WARN(target, ...) KIZ_LOG(::kiz_core::base::Level::Warn, target, __VA_ARGS__)
#define KIZ_INFO(target, ...) KIZ_LOG(::kiz_core::base::Level::Info, target, __VA_ARGS__)
#define KIZ_DEBUG(target, ...) KIZ_LOG(::kiz_core::base::Level::Debug, target, __VA_ARGS__)
#define KIZ_TRACE(target, ...) KIZ_LOG(::kiz_core::base::Level::Trace, target, __VA_ARGS__)
