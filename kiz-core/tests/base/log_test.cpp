#include <kiz_core/base/log.hpp>

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <kiz_testing/log_capture.hpp>

namespace {

// Counts how often it is formatted.
struct Counted {
  int* formats;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<fmt::string_view> {
  template <class FormatContext>
  auto format(const Counted& c, FormatContext& ctx) const {
    ++*c.formats;
    return fmt::formatter<fmt::string_view>::format("counted", ctx);
  }
};

namespace kiz_core::base {
namespace {

using kiz_testing::LogCapture;
using kiz_testing::ScopedMaxLevel;

TEST(Log, level_names) {
  const std::pair<Level, std::string_view> cases[] = {
      {Level::Error, "ERROR"}, {Level::Warn, "WARN"},   {Level::Info, "INFO"},
      {Level::Debug, "DEBUG"}, {Level::Trace, "TRACE"},
  };
  for (auto [level, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(level_name(level), name);
  }
}

TEST(Log, only_the_first_logger_is_installed) {
  ASSERT_EQ(logger(), &kiz_testing::test_logger());  // installed by the test main
  LogCapture other;
  EXPECT_FALSE(set_logger(&kiz_testing::test_logger()));
  EXPECT_FALSE(set_logger(nullptr));
  EXPECT_EQ(logger(), &kiz_testing::test_logger());
}

TEST(Log, record_carries_level_target_module_position_and_message) {
  LogCapture capture;
  const uint32_t line = __LINE__ + 1;
  KIZ_WARN("kiz_core::reactive", "effect: {} of {}", 3, "x");
  KIZ_LOG_MODULE(Level::Error, "js", "kiz_core::core::components", "refused");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "kiz_core::reactive");
  EXPECT_EQ(records[0].module_path, "kiz_core::reactive");
  EXPECT_EQ(records[0].line, line);
  EXPECT_NE(records[0].file.find("log_test.cpp"), std::string::npos);
  EXPECT_EQ(records[0].message, "effect: 3 of x");
  EXPECT_EQ(records[1].level, Level::Error);
  EXPECT_EQ(records[1].target, "js");
  EXPECT_EQ(records[1].module_path, "kiz_core::core::components");
  EXPECT_EQ(records[1].message, "refused");
}

TEST(Log, max_level_filters_by_severity) {
  struct Case {
    LevelFilter max;
    std::vector<Level> passed;
  };
  const Case cases[] = {
      {LevelFilter::Off, {}},
      {LevelFilter::Error, {Level::Error}},
      {LevelFilter::Info, {Level::Error, Level::Warn, Level::Info}},
      {LevelFilter::Trace, {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.max));
    LogCapture capture;
    ScopedMaxLevel max(c.max);
    EXPECT_EQ(max_level(), c.max);
    KIZ_ERROR("t", "e");
    KIZ_WARN("t", "w");
    KIZ_INFO("t", "i");
    KIZ_DEBUG("t", "d");
    KIZ_TRACE("t", "t");
    std::vector<Level> passed;
    for (const auto& r : capture.records()) passed.push_back(r.level);
    EXPECT_EQ(passed, c.passed);
  }
}

TEST(Log, arguments_are_formatted_only_when_enabled) {
  int formats = 0;
  {
    ScopedMaxLevel max(LevelFilter::Warn);
    LogCapture capture;
    KIZ_INFO("t", "{}", Counted{&formats});
    EXPECT_EQ(formats, 0);
    EXPECT_FALSE(log_enabled(Level::Info, "t"));
  }
  {
    LogCapture capture([](Level, std::string_view target) { return target == "shown"; });
    KIZ_ERROR("hidden", "{}", Counted{&formats});
    EXPECT_EQ(formats, 0);
    EXPECT_FALSE(log_enabled(Level::Error, "hidden"));
    KIZ_ERROR("shown", "{}", Counted{&formats});
    EXPECT_EQ(formats, 1);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message, "counted");
  }
}

TEST(Log, records_from_many_threads_all_arrive) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) KIZ_INFO("kiz_core::threads", "{}:{}", t, i);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(capture.records().size(), 400u);
}

}  // namespace
}  // namespace kiz_core::base
