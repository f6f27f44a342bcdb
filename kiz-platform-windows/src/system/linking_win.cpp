#include <kiz_platform_windows/system/linking.hpp>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::linking {
namespace {

using single_instance::LaunchRecord;

// LinkingState: what registration leaves for the main window, per
// user-interface thread.
struct LinkingState {
  std::vector<std::string> schemes;
  std::vector<FileTypeDecl> file_types;
  std::optional<std::wstring> marker;
  std::vector<std::string> pending_links;
  std::weak_ptr<app_window::AppWindow> window;
  std::weak_ptr<surface::Surface> surface;
  bool borrowed = false;
};
thread_local LinkingState* t_state = nullptr;

// Borrow: single-owner access to the thread's state.
class Borrow {
 public:
  Borrow() {
    if (t_state == nullptr) t_state = new LinkingState();
    if (t_state->borrowed) kiz_core::base::panic("linking state borrowed twice");
    t_state->borrowed = true;
    state_ = t_state;
  }
  ~Borrow() { state_->borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  LinkingState* operator->() const noexcept { return state_; }

 private:
  LinkingState* state_;
};

SystemError system_error(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) {
    text = wide::narrow(std::wstring_view(buffer, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "system error " + std::to_string(code);
  return SystemError{code, std::move(text)};
}

std::expected<std::string, SystemError> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(system_error(GetLastError()));
    if (n < buffer.size()) return wide::narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return std::unexpected(system_error(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

class UserRegistry final : public Registry {
 public:
  std::optional<std::string> read_default(const std::string& key) override {
    const std::wstring path = wide::widen(key);
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<wchar_t> buffer(size / 2 + (size % 2) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     buffer.data(), &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    const std::wstring_view text(buffer.data());  // cut at the first NUL
    for (std::size_t i = 0; i < text.size(); ++i) {
      const wchar_t u = text[i];
      const bool high = u >= 0xD800 && u <= 0xDBFF;
      const bool low = u >= 0xDC00 && u <= 0xDFFF;
      if (low) return std::nullopt;
      if (high) {
        if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
        ++i;
      }
    }
    return wide::narrow(text);
  }

  std::expected<void, SystemError> set_string(const std::string& key,
                                              const std::optional<std::string>& name,
                                              const std::string& data) override {
    const std::wstring path = wide::widen(key);
    const std::optional<std::wstring> value = name ? std::optional(wide::widen(*name)) : std::nullopt;
    const std::wstring text = wide::widen(data);
    const LSTATUS status = RegSetKeyValueW(
        HKEY_CURRENT_USER, path.c_str(), value ? value->c_str() : nullptr, REG_SZ, text.c_str(),
        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return std::unexpected(system_error(static_cast<DWORD>(status)));
    return {};
  }
};

std::optional<std::filesystem::path> current_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> buffer(size + 1, L'\0');
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer.data(), n));
}

std::vector<std::string> launch_arguments() {
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return out;
  for (int i = 1; i < count; ++i) out.push_back(wide::narrow(argv[i]));
  LocalFree(argv);
  return out;
}

// The subclass functions of comctl32 (not in the link libraries).
struct Subclassing {
  using Set = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
  using Remove = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
  using Default = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
  Set set = nullptr;
  Remove remove = nullptr;
  Default def = nullptr;
};
const Subclassing& subclassing() {
  static const Subclassing functions = [] {
    Subclassing f;
    if (HMODULE module = LoadLibraryW(L"comctl32.dll")) {
      f.set = reinterpret_cast<Subclassing::Set>(
          reinterpret_cast<void*>(GetProcAddress(module, "SetWindowSubclass")));
      f.remove = reinterpret_cast<Subclassing::Remove>(
          reinterpret_cast<void*>(GetProcAddress(module, "RemoveWindowSubclass")));
      f.def = reinterpret_cast<Subclassing::Default>(
          reinterpret_cast<void*>(GetProcAddress(module, "DefSubclassProc")));
    }
    return f;
  }();
  return functions;
}

struct FindWindow {
  const std::wstring* marker;
  HWND found = nullptr;
};

BOOL CALLBACK find_window_proc(HWND hwnd, LPARAM lparam) {
  auto* search = reinterpret_cast<FindWindow*>(lparam);
  const HANDLE value = GetPropW(hwnd, search->marker->c_str());
  if (value != nullptr && value != reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

void bring_forward(HWND hwnd) {
  if (IsIconic(hwnd)) {
    ShowWindow(hwnd, SW_RESTORE);
  } else if (!IsWindowVisible(hwnd)) {
    window::show_window(hwnd);
  }
  SetForegroundWindow(hwnd);
}

// live_surface: the main window's surface while the window lives.
std::shared_ptr<surface::Surface> live_surface() {
  Borrow state;
  if (state->window.expired()) return nullptr;
  return state->surface.lock();
}

LRESULT CALLBACK subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR) {
  const Subclassing& functions = subclassing();
  try {
    if (message == WM_COPYDATA && lparam != 0) {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      const auto* bytes = static_cast<const uint8_t*>(copy->lpData);
      if (copy->dwData == kCodeLaunch && bytes != nullptr) {
        std::optional<LaunchRecord> launch = single_instance::launch_from_text(
            std::string_view(reinterpret_cast<const char*>(bytes), copy->cbData));
        if (launch) {
          bring_forward(hwnd);
          if (std::shared_ptr<surface::Surface> target = live_surface()) {
            std::vector<std::string> links;
            {
              Borrow state;
              const std::optional<std::filesystem::path> cwd =
                  launch->cwd.empty() ? std::nullopt : std::optional(path_of(launch->cwd));
              links = links_from_args(launch->args, cwd, state->schemes, state->file_types);
            }
            kiz_core::element::payload::NativeEvent event;
            event.name = kiz_core::base::SharedStr("SecondInstance");
            event.value = nlohmann::json::parse(single_instance::launch_to_text(*launch));
            system::send_second_instance(*target, std::move(event));
            for (std::string& link : links) system::send_url_scheme(*target, std::move(link));
          } else {
            KIZ_WARN(kTarget, "links: a launch arrived without a window to take it");
          }
          return 1;
        }
      } else if (copy->dwData == kCodeLink && bytes != nullptr) {
        std::string link = link_text(bytes, copy->cbData);
        bring_forward(hwnd);
        if (std::shared_ptr<surface::Surface> target = live_surface()) {
          system::send_url_scheme(*target, std::move(link));
        } else {
          KIZ_WARN(kTarget, "links: a launch arrived without a window to take it");
        }
        return 1;
      }
    } else if (message == WM_NCDESTROY && functions.remove != nullptr) {
      functions.remove(hwnd, subclass_proc, kSubclassId);
    }
  } catch (...) {
    KIZ_ERROR(kTarget, "links: a hand-over failed: {}", kiz_core::base::describe_current_exception());
  }
  return functions.def != nullptr ? functions.def(hwnd, message, wparam, lparam)
                                  : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

bool hand_over(const std::wstring& marker, uint32_t code, const std::vector<uint8_t>& data) {
  FindWindow search{&marker};
  for (int attempt = 0; attempt < 50; ++attempt) {
    EnumWindows(find_window_proc, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) break;
    if (attempt < 49) Sleep(100);
  }
  if (search.found == nullptr) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(search.found, &process);
  AllowSetForegroundWindow(process);  // a failure is ignored

  COPYDATASTRUCT copy{};
  copy.dwData = code;
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = const_cast<uint8_t*>(data.data());
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                          SMTO_ABORTIFHUNG, 5000, &result) == 0) {
    return false;
  }
  return result == 1;
}

std::vector<std::string> claimed_schemes() {
  Borrow state;
  std::vector<std::string> schemes = state->schemes;
  if (!state->file_types.empty()) schemes.emplace_back("file");
  return schemes;
}

bool register_links(const app_json::AppConfig& config) {
  // 1.
  if (!config.single_instance && config.schemes.empty() && config.file_types.empty()) return false;
  // 2.
  {
    Borrow state;
    state->schemes = config.schemes;
    state->file_types = config.file_types;
  }
  // 3, 4.
  UserRegistry registry;
  const std::expected<std::string, SystemError> exe = executable_path();
  register_schemes(registry, exe, config.name, config.schemes);
  register_file_types(registry, exe, config.id, config.file_types);
  // 5.
  const std::optional<std::filesystem::path> cwd = current_directory();
  std::vector<std::string> links =
      links_from_args(launch_arguments(), cwd, config.schemes, config.file_types);
  // 6.
  const std::wstring marker = wide::widen(marker_name(config.id));
  {
    Borrow state;
    state->marker = marker;
  }
  // 7. The handle stays open for the process's life.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide::widen(mutex_name(config.id)).c_str());
  const DWORD created = GetLastError();
  // 8.
  if (mutex != nullptr && mutex != INVALID_HANDLE_VALUE && created == ERROR_ALREADY_EXISTS) {
    if (config.single_instance) {
      const std::string text = single_instance::launch_to_text(single_instance::current_launch());
      if (hand_over(marker, kCodeLaunch, std::vector<uint8_t>(text.begin(), text.end()))) {
        return true;
      }
      KIZ_WARN(kTarget, "single instance: the running instance did not answer; opening another");
    } else if (!links.empty()) {
      bool delivered = true;
      for (const std::string& link : links) {
        if (!hand_over(marker, kCodeLink, link_bytes(link))) {
          delivered = false;
          break;
        }
      }
      if (delivered) return true;
      KIZ_WARN(kTarget, "links: the running instance did not answer; opening another");
    }
  }
  // 9.
  Borrow state;
  state->pending_links = std::move(links);
  return false;
}

std::vector<std::string> take_pending_links() {
  Borrow state;
  return std::exchange(state->pending_links, {});
}

void mark_window(void* window, std::weak_ptr<app_window::AppWindow> app,
                 std::weak_ptr<surface::Surface> surface) {
  std::wstring marker;
  {
    Borrow state;
    if (!state->marker) return;
    marker = *state->marker;
    state->window = std::move(app);
    state->surface = std::move(surface);
  }
  HWND root = GetAncestor(static_cast<HWND>(window), GA_ROOT);
  if (root == nullptr) root = static_cast<HWND>(window);
  SetPropW(root, marker.c_str(), reinterpret_cast<HANDLE>(1));  // a failure is ignored
  if (const auto set = subclassing().set) set(root, subclass_proc, kSubclassId, 0);
}

}  // namespace kiz_platform_windows::linking

namespace kiz_platform_windows::single_instance {

LaunchRecord current_launch() {
  LaunchRecord out;
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) out.args.push_back(wide::narrow(argv[i]));
    LocalFree(argv);
  }
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size > 0) {
    std::vector<wchar_t> buffer(size + 1, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n > 0 && n < buffer.size()) out.cwd = wide::narrow(std::wstring_view(buffer.data(), n));
  }
  return out;
}

}  // namespace kiz_platform_windows::single_instance
