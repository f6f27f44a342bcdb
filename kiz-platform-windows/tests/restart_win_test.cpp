// The relaunch of a restart: a new copy of this test program is started with
// the arguments and KIZ_RESTART_AFTER, and reports what it got back through a
// file named in the environment.
#include <kiz_platform_windows/launcher.hpp>
#include <kiz_platform_windows/process_env.hpp>
#include <kiz_platform_windows/restart.hpp>
#include <kiz_platform_windows/wide.hpp>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace kpw = kiz_platform_windows;
namespace restart = kpw::restart;
namespace process_env = kpw::process_env;

constexpr wchar_t kReportVariable[] = L"KIZ_TEST_RESTART_REPORT";

std::filesystem::path report_path() {
  return std::filesystem::temp_directory_path() /
         ("kiz-restart-" + std::to_string(GetCurrentProcessId()) + ".txt");
}

// The relaunched copy runs only this test; it is disabled in ordinary runs.
TEST(RestartChild, DISABLED_ReportsItsHandOver) {
  const std::optional<std::wstring> report = process_env::variable(kReportVariable);
  ASSERT_TRUE(report.has_value());
  const std::optional<std::wstring> restart_after = process_env::variable(L"KIZ_RESTART_AFTER");
  const std::optional<uint32_t> taken = kpw::launcher::detail::take_replaced_instance();
  std::ostringstream out;
  out << "restart_after=" << (restart_after ? kpw::wide::narrow(*restart_after) : "-") << "\n";
  out << "taken=" << (taken ? std::to_string(*taken) : "-") << "\n";
  out << "left=" << process_env::variable(L"KIZ_RESTART_AFTER").has_value() << "\n";
  for (const std::u16string& argument : restart::detail::current_arguments()) {
    out << "arg=" << kpw::wide::narrow(std::wstring(argument.begin(), argument.end())) << "\n";
  }
  const std::filesystem::path path(*report);
  const std::filesystem::path partial = path.wstring() + L".part";
  std::ofstream(partial, std::ios::binary) << out.str();
  std::filesystem::rename(partial, path);
}

TEST(RestartWin, RelaunchedCopyGetsTheArgumentsAndTheVariable) {
  const std::filesystem::path report = report_path();
  std::filesystem::remove(report);
  ASSERT_TRUE(process_env::set_variable(kReportVariable, report.native()));
  const std::vector<std::u16string> arguments = {
      u"--gtest_also_run_disabled_tests", u"--gtest_filter=RestartChild.DISABLED_ReportsItsHandOver",
      u"dovra://open?id=1 2", u"quote\"d\\", u""};
  const std::expected<std::filesystem::path, std::string> self = process_env::executable_path();
  ASSERT_TRUE(self.has_value()) << self.error();
  const std::expected<void, std::string> started = restart::detail::start(*self, arguments);
  process_env::remove_variable(kReportVariable);
  ASSERT_TRUE(started.has_value()) << started.error();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(report)) << "the relaunched copy did not report";
  std::ifstream in(report, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::filesystem::remove(report);

  const std::string pid = std::to_string(GetCurrentProcessId());
  std::string expected = "restart_after=" + pid + "\ntaken=" + pid + "\nleft=0\n";
  for (const std::u16string& argument : arguments) {
    expected += "arg=" + kpw::wide::narrow(std::wstring(argument.begin(), argument.end())) + "\n";
  }
  EXPECT_EQ(text.str(), expected);
  // The variable was set for the child only.
  EXPECT_FALSE(process_env::variable(L"KIZ_RESTART_AFTER").has_value());
}

TEST(RestartWin, StartingAMissingProgramGivesTheError) {
  const std::expected<void, std::string> started =
      restart::detail::start(std::filesystem::path(L"C:\\no\\such\\program.exe"), {});
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().starts_with("CreateProcessW failed: 0x")) << started.error();
}

TEST(RestartWin, RememberedExecutableIsTheRunningOne) {
  ASSERT_TRUE(restart::remember_executable().has_value());
  EXPECT_EQ(restart::detail::remembered_executable(), process_env::executable_path().value());
}

}  // namespace
