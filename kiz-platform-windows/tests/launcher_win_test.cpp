// The launcher's Win32 steps: the user-interface thread's name and stack,
// taking KIZ_RESTART_AFTER from the environment and waiting for the replaced
// process.
#include <kiz_platform_windows/launcher.hpp>
#include <kiz_platform_windows/process_env.hpp>
#include <kiz_platform_windows/wide.hpp>

#include <windows.h>

#include <gtest/gtest.h>
#include <kiz_testing/log_capture.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "fake_ports.hpp"

namespace {

namespace kpw = kiz_platform_windows;
namespace launcher = kpw::launcher;
namespace process_env = kpw::process_env;
using Clock = std::chrono::steady_clock;

// ScopedVariable: sets or removes an environment variable and restores it.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, std::optional<std::wstring> value)
      : name_(std::move(name)), previous_(process_env::variable(name_)) {
    set(value);
  }
  ~ScopedVariable() { set(previous_); }

 private:
  void set(const std::optional<std::wstring>& value) {
    if (value) {
      process_env::set_variable(name_, *value);
    } else {
      process_env::remove_variable(name_);
    }
  }
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

TEST(LauncherWin, UiThreadHasItsNameAndEightMebibyteStack) {
  struct Seen {
    ULONG_PTR low = 0, high = 0;
    std::wstring name;
  };
  auto [sender, receiver] = kiz_core::base::oneshot<Seen>();
  ASSERT_TRUE(launcher::detail::spawn_thread(
                  "kiz-ui", launcher::detail::kUiThreadStack,
                  [sender = std::move(sender)]() mutable {
                    Seen seen;
                    GetCurrentThreadStackLimits(&seen.low, &seen.high);
                    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
                    const auto get_description = reinterpret_cast<GetDescription>(
                        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                               "GetThreadDescription")));
                    PWSTR name = nullptr;
                    if (get_description != nullptr &&
                        SUCCEEDED(get_description(GetCurrentThread(), &name)) && name != nullptr) {
                      seen.name = name;
                      LocalFree(name);
                    }
                    sender.send(std::move(seen));
                  })
                  .has_value());
  const std::optional<Seen> seen = receiver.recv();
  ASSERT_TRUE(seen.has_value());
  EXPECT_GE(seen->high - seen->low, launcher::detail::kUiThreadStack);
  if (seen->name.empty()) {
    std::printf("note: thread descriptions cannot be read back here\n");
  } else {
    EXPECT_EQ(seen->name, L"kiz-ui");
  }
}

TEST(LauncherWin, ThreadThatStopsOnAPanicDropsItsReport) {
  kiz_testing::LogCapture capture;
  auto [sender, receiver] = kiz_core::base::oneshot<bool>();
  ASSERT_TRUE(launcher::detail::spawn_thread("kiz-ui", 1 << 20,
                                             [sender = std::move(sender)]() mutable {
                                               auto held = std::move(sender);
                                               kiz_core::base::panic("broken on purpose");
                                             })
                  .has_value());
  EXPECT_EQ(launcher::wait_for_result(receiver), 1);
  // The closure drops its sender while the panic unwinds, so the receiver may
  // wake before the thread has written its report.
  std::vector<kiz_testing::CapturedRecord> records = capture.records();
  for (int i = 0; i < 200 && records.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    records = capture.records();
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, kiz_core::base::Level::Error);
  EXPECT_EQ(records[0].message, "kiz-ui: the thread stopped: broken on purpose");
}

TEST(LauncherWin, ReplacedInstanceIsTakenFromTheEnvironment) {
  struct Case {
    std::optional<std::wstring> value;
    std::optional<uint32_t> pid;
    bool left_in_environment;
  };
  const std::vector<Case> cases = {
      {L" 1234\t", 1234, false},
      {L"+1234", 1234, false},
      {L"-1", std::nullopt, true},
      {L"12a", std::nullopt, true},
      {L"", std::nullopt, true},
      {std::wstring(L"12") + wchar_t(0xD800), std::nullopt, true},  // not valid Unicode
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? kpw::wide::narrow(*c.value) : std::string("absent"));
    ScopedVariable variable(L"KIZ_RESTART_AFTER", c.value);
    EXPECT_EQ(launcher::detail::take_replaced_instance(), c.pid);
    EXPECT_EQ(process_env::variable(L"KIZ_RESTART_AFTER").has_value(), c.left_in_environment);
  }
}

// start_self: this test program with `arguments`, for a process that ends soon.
PROCESS_INFORMATION start_self(const std::wstring& arguments) {
  std::wstring line = L"\"" + process_env::executable_path().value().native() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  return info;
}

TEST(LauncherWin, WaitForAnEndedProcessReturnsAtOnce) {
  const PROCESS_INFORMATION child = start_self(L"--gtest_list_tests --gtest_filter=None");
  ASSERT_NE(child.hProcess, nullptr);
  const DWORD pid = child.dwProcessId;
  WaitForSingleObject(child.hProcess, 60'000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  const auto start = Clock::now();
  launcher::detail::wait_for_exit(pid, launcher::detail::kReplacedInstanceWaitMs);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(LauncherWin, WaitForARunningProcessEndsWithItOrTheTimeout) {
  const PROCESS_INFORMATION child = start_self(L"--gtest_list_tests --gtest_filter=None");
  ASSERT_NE(child.hProcess, nullptr);
  EXPECT_TRUE(launcher::detail::wait_for_exit(child.dwProcessId, 60'000));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);

  // This process never ends while it waits for itself.
  const auto start = Clock::now();
  EXPECT_FALSE(launcher::detail::wait_for_exit(GetCurrentProcessId(), 150));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
}

// The launched copy of this program runs the launcher with recording ports;
// it is disabled in ordinary runs. Its mount checks that the window took the
// name from the app.json in KIZ_APP_DIR, then ends the loop with the code in
// KIZ_TEST_LAUNCH_QUIT.
TEST(LauncherChild, DISABLED_RunsTheApp) {
  static kiz_testing::FakePorts ports;  // the process ends inside launcher::run
  ports.on_mount = [](kpw::app::MainWindow& main) {
    wchar_t title[64] = {};
    GetWindowTextW(main.handle, title, 64);
    const std::optional<std::wstring> code = process_env::variable(L"KIZ_TEST_LAUNCH_QUIT");
    const bool named = std::wstring_view(title) == L"Launched App";
    PostQuitMessage(named && code ? std::stoi(*code) : 9);
  };
  launcher::run(launcher::LaunchDescription{});
  FAIL() << "launcher::run came back";
}

TEST(LauncherWin, RunEndsTheProcessWithTheLoopsResult_NeedsDisplay) {
  if (HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)) {
    DestroyWindow(probe);
  } else {
    GTEST_SKIP() << "no window can be created here (no display): the launched app could not open its window";
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kiz-launch-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "app.json") << R"({"name":"Launched App"})"; }
  for (const auto& [quit, exit_code] : {std::pair{L"0", 0u}, {L"3", 1u}}) {
    SCOPED_TRACE(exit_code);
    ScopedVariable app_dir(L"KIZ_APP_DIR", dir.native());
    ScopedVariable quit_code(L"KIZ_TEST_LAUNCH_QUIT", std::wstring(quit));
    const PROCESS_INFORMATION child = start_self(
        L"--gtest_also_run_disabled_tests --gtest_filter=LauncherChild.DISABLED_RunsTheApp");
    ASSERT_NE(child.hProcess, nullptr);
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60'000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(code, exit_code);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
