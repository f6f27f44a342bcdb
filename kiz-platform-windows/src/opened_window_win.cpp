#include <kiz_platform_windows/opened_window.hpp>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/numeric.hpp>
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::opened_window {
namespace {

namespace core = kiz_core::core;
namespace payload = kiz_core::element::payload;
using kiz_core::element::WindowAttributes;
using kiz_core::element::WindowKind;

constexpr wchar_t kClass[] = L"KizOpenedWindow";
// The placeholder colour of a window whose content is not drawn yet.
constexpr uint32_t kPlaceholder = 0xF3F3F3FF;
// Close causes of the closed report (code 3).
constexpr uint8_t kClosedOnRequest = 0;

// OpenedWindow: one window of the list.
struct OpenedWindow {
  uint32_t id = 0;
  HWND window = nullptr;
  Report report;
  window::WindowChrome chrome;
  bool closing = false;
  std::optional<payload::WindowStateRecord> last_state;
};

// The thread's windows. Records are shared so that a report, which may run
// foreign code, never holds a reference into the list.
thread_local std::vector<std::shared_ptr<OpenedWindow>>* t_windows = nullptr;

std::vector<std::shared_ptr<OpenedWindow>>& windows() {
  if (t_windows == nullptr) t_windows = new std::vector<std::shared_ptr<OpenedWindow>>();
  return *t_windows;
}

std::shared_ptr<OpenedWindow> find(uint32_t id) {
  if (t_windows == nullptr) return nullptr;
  for (const std::shared_ptr<OpenedWindow>& record : *t_windows) {
    if (record->id == id) return record;
  }
  return nullptr;
}

std::shared_ptr<OpenedWindow> find_window(HWND window) {
  if (t_windows == nullptr) return nullptr;
  for (const std::shared_ptr<OpenedWindow>& record : *t_windows) {
    if (record->window == window) return record;
  }
  return nullptr;
}

float scale_of(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return static_cast<float>(dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi) / 96.0f;
}

payload::WindowBounds bounds_of(const RECT& r, float scale) {
  return {{static_cast<float>(r.left) / scale, static_cast<float>(r.top) / scale},
          {static_cast<float>(r.right - r.left) / scale, static_cast<float>(r.bottom - r.top) / scale}};
}

payload::WindowStateRecord snapshot(HWND window) {
  payload::WindowStateRecord state;
  const float scale = scale_of(window);
  RECT frame{};
  GetWindowRect(window, &frame);
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  state.frame = bounds_of(frame, scale);
  state.content = bounds_of(client, scale);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(window, &placement)) {
    state.placement.bounds = bounds_of(placement.rcNormalPosition, scale);
  }
  state.scale = scale;
  state.minimized = IsIconic(window) != FALSE;
  state.visible = IsWindowVisible(window) != FALSE;
  state.focused = GetForegroundWindow() == window;
  state.mode = IsZoomed(window) ? kiz_core::element::WindowMode::Maximized
                                : kiz_core::element::WindowMode::Normal;
  state.placement.mode = state.mode;
  return state;
}

void send(const std::shared_ptr<OpenedWindow>& record, payload::Window event) {
  if (!record->report) return;
  const Report report = record->report;
  report(record->id, kiz_core::element::NodeEventPayload(std::in_place_type<payload::Window>,
                                                         std::move(event)));
}

// report_state: the window's state (code 0) when it changed.
void report_state(const std::shared_ptr<OpenedWindow>& record) {
  if (record->window == nullptr || !IsWindowVisible(record->window)) return;
  payload::WindowStateRecord state = snapshot(record->window);
  if (record->last_state == state) return;
  record->last_state = state;
  payload::Window event;
  event.code = 0;
  event.state = std::make_unique<payload::WindowStateRecord>(std::move(state));
  send(record, std::move(event));
}

// close: hides the window and reports code 3 with `cause`; a window that
// is closing already is left alone.
void close(const std::shared_ptr<OpenedWindow>& record, uint8_t cause) {
  if (record->closing) return;
  record->closing = true;
  ShowWindow(record->window, SW_HIDE);
  record->last_state.reset();
  payload::Window event;
  event.code = 3;
  event.reason = cause;
  send(record, std::move(event));
}

void show(const std::shared_ptr<OpenedWindow>& record) {
  record->closing = false;
  const bool activate = record->chrome.focusable && record->chrome.activate;
  ShowWindow(record->window, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  UpdateWindow(record->window);
  report_state(record);
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: {
      // The close button asks the app; the window closes at once when its
      // chrome says so.
      const std::shared_ptr<OpenedWindow> record = find_window(hwnd);
      if (!record) return 0;
      payload::Window event;
      event.code = 2;
      event.reason = static_cast<uint8_t>(window::CloseReason::CloseButton);
      send(record, std::move(event));
      if (record->chrome.close_on_press) close(record, kClosedOnRequest);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (BeginPaint(hwnd, &paint) != nullptr) {
        window::fill_client(hwnd, kPlaceholder);
        EndPaint(hwnd, &paint);
      }
      return 0;
    }
    case WM_EXITSIZEMOVE:
    case WM_SIZE:
      if (const std::shared_ptr<OpenedWindow> record = find_window(hwnd)) report_state(record);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_class() {
  static thread_local bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = procedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hIcon = LoadIconW(cls.hInstance, MAKEINTRESOURCEW(1));
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = kClass;
  // Fails harmlessly when another thread registered it.
  RegisterClassExW(&cls);
}

// chrome_for: the defaults of the kind with the attributes over them.
window::WindowChrome chrome_for(WindowKind kind, const WindowAttributes& attributes) {
  window::WindowChrome chrome;
  switch (kind) {
    case WindowKind::Normal:
      break;
    case WindowKind::Dialog:
      chrome.minimizable = chrome.maximizable = chrome.taskbar = false;
      chrome.close_on_escape = true;
      break;
    case WindowKind::Panel:
      chrome.minimizable = chrome.maximizable = chrome.taskbar = chrome.activate = false;
      break;
    case WindowKind::Popup:
      chrome.resizable = chrome.minimizable = chrome.maximizable = chrome.taskbar = false;
      chrome.close_on_escape = chrome.close_on_blur = true;
      break;
    case WindowKind::Overlay:
      chrome.resizable = chrome.movable = chrome.minimizable = chrome.maximizable = false;
      chrome.closable = chrome.focusable = chrome.activate = chrome.taskbar = false;
      chrome.transparent = true;
      break;
  }
  chrome.merge(attributes);
  return chrome;
}

void open(Report report, uint32_t id, const core::OpenWindow& request) {
  if (find(id)) return;
  const kiz_core::element::WindowOptions& options = request.options;
  const WindowAttributes& attributes = options.attributes;
  window::WindowChrome chrome = chrome_for(options.kind, attributes);
  const bool frameless = attributes.frame == kiz_core::element::FrameStyle::None || chrome.transparent;
  DWORD style = frameless ? WS_POPUP | WS_SYSMENU : WS_CAPTION | WS_SYSMENU;
  if (chrome.minimizable) style |= WS_MINIMIZEBOX;
  if (chrome.resizable) {
    style |= WS_THICKFRAME;
    if (chrome.maximizable) style |= WS_MAXIMIZEBOX;
  }
  DWORD ex_style = 0;
  const bool tool = options.kind == WindowKind::Panel || options.kind == WindowKind::Popup ||
                    options.kind == WindowKind::Overlay;
  if (tool) ex_style |= WS_EX_TOOLWINDOW;
  if (options.kind == WindowKind::Dialog && !frameless) ex_style |= WS_EX_DLGMODALFRAME;
  if (!chrome.focusable) ex_style |= WS_EX_NOACTIVATE;
  // The owner: 1 is the main window, other ids are opened windows.
  HWND owner = nullptr;
  if (request.parent && *request.parent != 1) {
    if (const std::shared_ptr<OpenedWindow> parent = find(*request.parent)) owner = parent->window;
  }
  if (chrome.taskbar && (owner != nullptr || tool)) {
    ex_style = (ex_style & ~static_cast<DWORD>(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
  }

  register_class();
  const std::wstring title = wide::widen(attributes.title.value_or(std::string()));
  HWND hwnd = CreateWindowExW(ex_style, kClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    const DWORD error = GetLastError();
    KIZ_ERROR(kTarget, "window: cannot create a window: {}",
              com::com_error("CreateWindowExW", HRESULT_FROM_WIN32(error)).message);
    return;
  }
  // The default size is the client area, in logical pixels at the window's DPI.
  const kiz_core::element::Size size = default_size(options);
  const UINT dpi = GetDpiForWindow(hwnd) == 0 ? USER_DEFAULT_SCREEN_DPI : GetDpiForWindow(hwnd);
  const float scale = static_cast<float>(dpi) / 96.0f;
  RECT frame{0, 0, kiz_core::base::saturating_cast<LONG>(std::ceil(size.width * scale)),
             kiz_core::base::saturating_cast<LONG>(std::ceil(size.height * scale))};
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  auto record = std::make_shared<OpenedWindow>();
  record->id = id;
  record->window = hwnd;
  record->report = std::move(report);
  record->chrome = chrome;
  windows().push_back(record);
  show(record);
}

void destroy(const std::shared_ptr<OpenedWindow>& record) {
  HWND window = std::exchange(record->window, nullptr);
  record->report = nullptr;
  if (window != nullptr && IsWindow(window)) DestroyWindow(window);
}

}  // namespace

void handle_request(Report report, uint32_t id, const core::DesktopRequest& request) {
  if (const auto* open_request = std::get_if<core::desktop::OpenWindow>(&request)) {
    open(std::move(report), id, *open_request->window);
    return;
  }
  const std::shared_ptr<OpenedWindow> record = find(id);
  if (!record) {
    KIZ_DEBUG(kTarget, "window: no window for {}", id);
    return;
  }
  if (const auto* set = std::get_if<core::desktop::SetAttributes>(&request)) {
    const WindowAttributes& attributes = *set->attributes;
    record->chrome.merge(attributes);
    if (attributes.title) {
      SetWindowTextW(record->window, wide::widen(*attributes.title).c_str());
    }
    return;
  }
  if (const auto* command = std::get_if<core::desktop::Request>(&request)) {
    std::visit(
        [&]<class C>(const C&) {
          namespace wc = core::window_command;
          if constexpr (std::is_same_v<C, wc::Close>) {
            close(record, kClosedOnRequest);
          } else if constexpr (std::is_same_v<C, wc::Hide>) {
            ShowWindow(record->window, SW_HIDE);
          } else if constexpr (std::is_same_v<C, wc::Show> || std::is_same_v<C, wc::Focus>) {
            show(record);
            if constexpr (std::is_same_v<C, wc::Focus>) SetForegroundWindow(record->window);
          } else if constexpr (std::is_same_v<C, wc::Minimize>) {
            ShowWindow(record->window, SW_MINIMIZE);
          } else if constexpr (std::is_same_v<C, wc::Restore>) {
            ShowWindow(record->window, SW_RESTORE);
          } else {
            KIZ_DEBUG(kTarget, "window: {} is not carried out for opened windows yet",
                      core::debug_form(core::PlatformRequest(core::request::Desktop{request})));
          }
        },
        command->command);
  }
}

void remove(uint32_t id) {
  if (t_windows == nullptr) return;
  const auto at = std::find_if(t_windows->begin(), t_windows->end(),
                               [id](const auto& record) { return record->id == id; });
  if (at == t_windows->end()) return;
  const std::shared_ptr<OpenedWindow> record = *at;
  t_windows->erase(at);
  destroy(record);
}

void destroy_all() {
  if (t_windows == nullptr) return;
  std::vector<std::shared_ptr<OpenedWindow>> all = std::move(*t_windows);
  delete std::exchange(t_windows, nullptr);
  for (const std::shared_ptr<OpenedWindow>& record : all) destroy(record);
}

bool exists(uint32_t id) { return find(id) != nullptr; }

uintptr_t hwnd_of(uint32_t id) {
  const std::shared_ptr<OpenedWindow> record = find(id);
  return record ? reinterpret_cast<uintptr_t>(record->window) : 0;
}

}  // namespace kiz_platform_windows::opened_window
