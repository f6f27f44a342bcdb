#include <kiz_core/core/diagnostic_logger.hpp>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kiz_testing/log_capture.hpp>

namespace kiz_core::core {
namespace {

using base::Level;
using base::LevelFilter;

class RecordingOutput final : public detail::DiagnosticOutput {
 public:
  void debugger(std::string_view line) override { debugger_lines.emplace_back(line); }
  void standard_error(std::string_view line) override { stderr_lines.emplace_back(line); }
  std::vector<std::string> debugger_lines;
  std::vector<std::string> stderr_lines;
};

class DiagnosticLoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    detail::reset_development_flag_for_tests();
    previous_ = detail::set_output_for_tests(&output_);
  }
  void TearDown() override {
    detail::set_output_for_tests(previous_);
    detail::reset_development_flag_for_tests();
  }

  // Sets the development flag, or leaves it unset for nothing.
  static void set_flag(std::optional<bool> development) {
    if (development) {
      ASSERT_TRUE(DiagnosticLogger::set_development_flag(*development));
    }
  }

  static base::Record record(Level level, std::string_view target, std::string_view message) {
    return base::Record{level, target, "kiz_core::module", "file.cpp", 7, message};
  }

  RecordingOutput output_;
  detail::DiagnosticOutput* previous_ = nullptr;
};

TEST_F(DiagnosticLoggerTest, shows_errors_warnings_and_js_always_the_rest_in_development) {
  struct Case {
    Level level;
    std::string_view target;
    std::optional<bool> development;  // nothing: never set
    bool shown;
  };
  const Case cases[] = {
      {Level::Error, "kiz_core::x", std::nullopt, true},
      {Level::Warn, "kiz_core::x", false, true},
      {Level::Info, "js", std::nullopt, true},
      {Level::Info, "js", false, true},
      {Level::Debug, "js", false, true},
      {Level::Info, "kiz_core::x", std::nullopt, false},
      {Level::Info, "kiz_core::x", false, false},
      {Level::Info, "kiz_core::x", true, true},
      {Level::Trace, "kiz_core::x", true, true},
      {Level::Info, "jsx", false, false},
      {Level::Info, "js::console", false, false},
      {Level::Info, "j", false, false},
      {Level::Info, "JS", false, false},
      {Level::Info, "", false, false},
      {Level::Info, "jsx", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} '{}' development={}", base::level_name(c.level), c.target,
                             c.development ? (*c.development ? "true" : "false") : "unset"));
    detail::reset_development_flag_for_tests();
    set_flag(c.development);
    output_ = RecordingOutput();
    DiagnosticLogger logger;
    EXPECT_EQ(logger.enabled(c.level, c.target), c.shown);
    logger.log(record(c.level, c.target, "message"));
    EXPECT_EQ(output_.debugger_lines.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(output_.stderr_lines.size(), c.shown && c.development == true ? 1u : 0u);
  }
}

TEST_F(DiagnosticLoggerTest, writes_one_line_without_the_source_position) {
  struct Case {
    Level level;
    std::string_view target, message, line;
  };
  const Case cases[] = {
      {Level::Info, "js", "hello {}", "INFO js: hello {}\n"},
      {Level::Error, "kiz_core::core::components", "a b", "ERROR kiz_core::core::components: a b\n"},
      {Level::Warn, "kiz_core::x", "", "WARN kiz_core::x: \n"},
      {Level::Debug, "kiz_core::x", "d", "DEBUG kiz_core::x: d\n"},
      {Level::Trace, "js", "\xE4\xB8\xAD", "TRACE js: \xE4\xB8\xAD\n"},
  };
  set_flag(true);
  DiagnosticLogger logger;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    output_ = RecordingOutput();
    logger.log(record(c.level, c.target, c.message));
    EXPECT_EQ(output_.debugger_lines, std::vector<std::string>{std::string(c.line)});
    EXPECT_EQ(output_.stderr_lines, std::vector<std::string>{std::string(c.line)});
  }
}

TEST_F(DiagnosticLoggerTest, development_flag_is_set_once) {
  EXPECT_FALSE(DiagnosticLogger::development_flag());
  EXPECT_TRUE(DiagnosticLogger::set_development_flag(true));
  EXPECT_FALSE(DiagnosticLogger::set_development_flag(false));
  EXPECT_TRUE(DiagnosticLogger::development_flag());
}

TEST_F(DiagnosticLoggerTest, installation_sets_info_so_debug_never_reaches_the_logger) {
  // Uninstall the test logger for the duration, as if at start-up.
  struct Uninstalled {
    base::Logger* previous = base::detail::replace_logger_for_tests(nullptr);
    ~Uninstalled() { base::detail::replace_logger_for_tests(previous); }
  } uninstalled;
  {
    kiz_testing::ScopedMaxLevel restore(LevelFilter::Off);
    ASSERT_TRUE(install_diagnostic_logger(true));
    EXPECT_EQ(base::max_level(), LevelFilter::Info);
    EXPECT_TRUE(DiagnosticLogger::development_flag());

    KIZ_DEBUG("js", "debug");
    KIZ_TRACE("kiz_core::x", "trace");
    KIZ_INFO("js", "shown {}", 1);
    EXPECT_EQ(output_.debugger_lines, std::vector<std::string>{"INFO js: shown 1\n"});

    // A second installation fails and leaves the maximum level alone.
    base::set_max_level(LevelFilter::Warn);
    EXPECT_FALSE(install_diagnostic_logger(false));
    EXPECT_EQ(base::max_level(), LevelFilter::Warn);
  }
}

TEST(DiagnosticLoggerUtf16, converts_utf8_and_replaces_ill_formed_bytes) {
  struct Case {
    std::string_view name, utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"ascii", "INFO js: a\n", u"INFO js: a\n"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE4\xB8\xAD", u"\u4E2D"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"stray byte", "a\xFF" "b", u"a\uFFFD" "b"},
      {"truncated", "a\xE4\xB8" "b", u"a\uFFFD" "b"},
      {"truncated at end", "\xF0\x9F\x98", u"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string wide = detail::utf16_for_debugger(c.utf8);
    EXPECT_EQ(wide, c.utf16);
    EXPECT_EQ(wide.c_str()[wide.size()], u'\0');
  }
}

}  // namespace
}  // namespace kiz_core::core
