// The test logger that every test executable installs, and captures of the
// records it receives.
//
// Outside a capture the test logger writes errors and warnings to standard
// error. While a `LogCapture` is alive, records of every thread go to it
// instead. The test main sets the facade's maximum level to Trace so that
// every logging path (formatting included) runs under the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>

namespace kiz_testing {

struct CapturedRecord {
  kiz_core::base::Level level;
  std::string target;
  std::string module_path;
  std::string file;
  uint32_t line;
  std::string message;
};

class LogCapture;

class TestLogger final : public kiz_core::base::Logger {
 public:
  bool enabled(kiz_core::base::Level level, std::string_view target) const override;
  void log(const kiz_core::base::Record& record) override;
  void flush() override { std::fflush(stderr); }

 private:
  friend class LogCapture;
  mutable std::mutex mutex_;
  LogCapture* capture_ = nullptr;
};

inline TestLogger& test_logger() {
  static TestLogger logger;
  return logger;
}

// LogCapture: collects the records logged while it is alive. An optional
// filter answers the logger's `enabled` meanwhile. Captures nest.
class LogCapture {
 public:
  using Filter = std::function<bool(kiz_core::base::Level, std::string_view)>;

  explicit LogCapture(Filter filter = {}) : filter_(std::move(filter)) {
    std::lock_guard lock(test_logger().mutex_);
    previous_ = std::exchange(test_logger().capture_, this);
  }
  ~LogCapture() {
    std::lock_guard lock(test_logger().mutex_);
    test_logger().capture_ = previous_;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedRecord> records() const {
    std::lock_guard lock(test_logger().mutex_);
    return records_;
  }

 private:
  friend class TestLogger;
  Filter filter_;
  LogCapture* previous_ = nullptr;
  std::vector<CapturedRecord> records_;
};

// ScopedMaxLevel: sets the facade's maximum level and restores it.
class ScopedMaxLevel {
 public:
  explicit ScopedMaxLevel(kiz_core::base::LevelFilter level)
      : previous_(kiz_core::base::max_level()) {
    kiz_core::base::set_max_level(level);
  }
  ~ScopedMaxLevel() { kiz_core::base::set_max_level(previous_); }
  ScopedMaxLevel(const ScopedMaxLevel&) = delete;
  ScopedMaxLevel& operator=(const ScopedMaxLevel&) = delete;

 private:
  kiz_core::base::LevelFilter previous_;
};

inline bool TestLogger::enabled(kiz_core::base::Level level, std::string_view target) const {
  std::lock_guard lock(mutex_);
  if (capture_ != nullptr && capture_->filter_) return capture_->filter_(level, target);
  return true;
}

inline void TestLogger::log(const kiz_core::base::Record& record) {
  std::lock_guard lock(mutex_);
  if (capture_ != nullptr) {
    capture_->records_.push_back(CapturedRecord{record.level, std::string(record.target),
                                                std::string(record.module_path),
                                                std::string(record.file), record.line,
                                                std::string(record.message)});
  } else if (record.level <= kiz_core::base::Level::Warn) {
    fmt::print(stderr, "{} {}: {}\n", kiz_core::base::level_name(record.level), record.target,
               record.message);
  }
}

}  // namespace kiz_testing
