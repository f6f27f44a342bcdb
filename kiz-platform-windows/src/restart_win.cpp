#include <kiz_platform_windows/restart.hpp>

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <mutex>

#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/process_env.hpp>
#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::restart {
namespace {

// The executable recorded by `remember_executable`. The guard is released on
// every exit, panics included, so a failed holder never blocks later users.
std::mutex g_executable_mutex;
std::optional<std::filesystem::path> g_executable;

std::wstring_view as_wide(std::u16string_view text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

std::u16string_view as_utf16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

std::optional<uint32_t> pending_pid() {
  const std::optional<std::wstring> value = process_env::variable(L"KIZ_RESTART_AFTER");
  if (!value) return std::nullopt;
  // Unpaired surrogates become U+FFFD, which the parse refuses like any other
  // character that is not a digit.
  return parse_pid(wide::narrow(*value));
}

std::expected<void, std::string> remember_executable() {
  std::expected<std::filesystem::path, std::string> path = process_env::executable_path();
  if (!path) return std::unexpected(std::move(path.error()));
  std::lock_guard lock(g_executable_mutex);
  g_executable = std::move(*path);
  return {};
}

std::expected<void, std::string> relaunch() {
  std::filesystem::path program;
  if (std::optional<std::filesystem::path> remembered = detail::remembered_executable()) {
    program = std::move(*remembered);
  } else {
    std::expected<std::filesystem::path, std::string> running = process_env::executable_path();
    if (!running) return std::unexpected(std::move(running.error()));
    program = std::move(*running);
  }
  return detail::start(program, detail::current_arguments());
}

namespace detail {

std::optional<std::filesystem::path> remembered_executable() {
  std::lock_guard lock(g_executable_mutex);
  return g_executable;
}

std::vector<std::u16string> current_arguments() {
  std::vector<std::u16string> out;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return out;
  for (int i = 1; i < count; ++i) out.emplace_back(as_utf16(argv[i]));
  LocalFree(argv);
  return out;
}

std::expected<void, std::string> start(const std::filesystem::path& program,
                                       const std::vector<std::u16string>& arguments) {
  // The program path is quoted whole; it cannot hold a double quote.
  std::u16string command_line = u"\"";
  command_line.append(as_utf16(program.native()));
  command_line.push_back(u'"');
  for (const std::u16string& argument : arguments) {
    command_line.push_back(u' ');
    append_argument(command_line, argument);
  }

  std::u16string environment;
  {
    LPWCH strings = GetEnvironmentStringsW();
    std::u16string_view block;
    if (strings != nullptr) {
      // The block ends at the first empty string.
      const wchar_t* end = strings;
      while (*end != L'\0') end += wcslen(end) + 1;
      block = as_utf16(std::wstring_view(strings, static_cast<std::size_t>(end - strings)));
    }
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    environment = with_variable(block, u"KIZ_RESTART_AFTER", as_utf16(pid));
    if (strings != nullptr) FreeEnvironmentStringsW(strings);
  }

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const OwnedHandle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr));
  const OwnedHandle null_out(CreateFileW(L"NUL", GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                         OPEN_EXISTING, 0, nullptr));
  if (null_in.get() == INVALID_HANDLE_VALUE || null_out.get() == INVALID_HANDLE_VALUE) {
    return std::unexpected(
        com::com_error("CreateFileW(NUL)", HRESULT_FROM_WIN32(GetLastError())).message);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in.get();
  startup.hStdOutput = null_out.get();
  startup.hStdError = null_out.get();
  PROCESS_INFORMATION info{};
  std::wstring mutable_line(as_wide(command_line));
  const std::wstring application = program.native();
  if (!CreateProcessW(application.c_str(), mutable_line.data(), nullptr, nullptr,
                      /*bInheritHandles=*/TRUE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), nullptr, &startup, &info)) {
    return std::unexpected(
        com::com_error("CreateProcessW", HRESULT_FROM_WIN32(GetLastError())).message);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace detail
}  // namespace kiz_platform_windows::restart
