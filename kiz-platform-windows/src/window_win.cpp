#include <kiz_platform_windows/window.hpp>

#include <windows.h>
#include <windowsx.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/numeric.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/ui_thread.hpp>
#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window_state.hpp>

namespace kiz_platform_windows::window {
namespace {

using app_window::AppWindow;

constexpr std::string_view kLogTarget = "kiz_platform_windows::window";

// A mouse message made from touch or pen carries this signature in the top
// 24 bits of its extra information.
constexpr LPARAM kTouchSignatureMask = static_cast<LPARAM>(0xFFFFFF00);
constexpr LPARAM kTouchSignature = static_cast<LPARAM>(0xFF515700);

// Per-thread window state; the values are trivially destructible.
thread_local bool t_message_window_made = false;
thread_local HWND t_dispatcher = nullptr;
thread_local uint32_t t_top_level_count = 0;
thread_local float t_wheel_lines = -1.0f;  // below 0: not read yet
// The record handed to the window being created, once WM_NCCREATE adopted it.
thread_local WindowUserData* t_adopted = nullptr;

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

LRESULT CALLBACK dispatcher_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kMsgRunClosure) return DefWindowProcW(hwnd, message, wparam, lparam);
  std::unique_ptr<std::move_only_function<void()>> cell(
      reinterpret_cast<std::move_only_function<void()>*>(lparam));
  if (!cell) return 0;
  std::move_only_function<void()> closure = std::move(*cell);
  cell.reset();
  try {
    if (closure) closure();
  } catch (...) {
    // Nothing may unwind out of a window procedure.
    KIZ_ERROR(kLogTarget, "dispatcher: a posted closure failed: {}",
              kiz_core::base::describe_current_exception());
    std::abort();
  }
  return 0;
}

// The close reason of a WM_CLOSE; reads and resets the fields of the close.
CloseReason take_close_reason(WindowUserData& data) {
  const bool alt_f4 = std::exchange(data.alt_f4_seen, false);
  const uint8_t source = std::exchange(data.close_source, kNoCloseSource);
  const bool caption = std::exchange(data.caption_close_pressed, false);
  return close_reason(caption, alt_f4, source);
}

float dpi_scale(HWND hwnd) {
  UINT dpi = GetDpiForWindow(hwnd);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  return static_cast<float>(dpi) / 96.0f;
}

void apply_size_limits(HWND hwnd, const WindowUserData& data, LPARAM lparam) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
  if (info == nullptr) return;
  const Insets insets = frame_insets(hwnd);
  const TrackLimits limits =
      track_limits(data.chrome, data.kind == WindowUserData::Kind::Main, dpi_scale(hwnd),
                   insets.left + insets.right, insets.top + insets.bottom);
  if (limits.min) info->ptMinTrackSize = POINT{limits.min->x, limits.min->y};
  if (limits.max) info->ptMaxTrackSize = POINT{limits.max->x, limits.max->y};
}

PointerEvent mouse_event(PointerPhase phase, LPARAM lparam, uint8_t button, uint8_t buttons,
                         uint32_t click_count, const AppWindow& app, float scale) {
  PointerEvent event;
  event.time = app.clock_seconds();
  event.x = static_cast<float>(GET_X_LPARAM(lparam)) / scale;
  event.y = static_cast<float>(GET_Y_LPARAM(lparam)) / scale;
  event.pointer_id = 1;
  event.click_count = click_count;
  event.button = button;
  event.buttons = buttons;
  event.phase = phase;
  event.modifiers = keyboard_modifiers();
  return event;
}

// A pointer event at (-1, -1) that ends the pointer's presence: cancel or leave.
PointerEvent ending_event(PointerPhase phase, const AppWindow& app) {
  PointerEvent event;
  event.time = app.clock_seconds();
  event.x = -1.0f;
  event.y = -1.0f;
  event.click_count = 0;
  event.phase = phase;
  event.modifiers = keyboard_modifiers();
  return event;
}

bool made_from_touch() {
  return (GetMessageExtraInfo() & kTouchSignatureMask) == kTouchSignature;
}

uint8_t pressed_button(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: return 0;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP: return 1;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP: return 2;
    default: return GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? 3 : 4;
  }
}

void on_mouse_move(HWND hwnd, WindowUserData& data, AppWindow& app, float scale, WPARAM wparam,
                   LPARAM lparam) {
  if (!data.leave_tracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&track);  // a failure is ignored
    data.leave_tracking = true;
  }
  ports::input().dispatch_pointer(app, mouse_event(PointerPhase::Move, lparam, 0,
                                                   buttons_from_key_state(wparam), 1, app,
                                                   scale));
}

void on_mouse_press(HWND hwnd, WindowUserData& data, AppWindow& app, float scale, UINT message,
                    WPARAM wparam, LPARAM lparam) {
  const uint8_t button = pressed_button(message, wparam);
  if (data.pressed_buttons == 0) SetCapture(hwnd);
  data.pressed_buttons = static_cast<uint8_t>(data.pressed_buttons | 1u << button);
  const uint32_t clicks =
      data.clicks.press(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam),
                        static_cast<uint32_t>(GetMessageTime()), GetDoubleClickTime(),
                        GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK));
  const PointerEvent event = mouse_event(PointerPhase::Down, lparam, button,
                                         buttons_from_key_state(wparam), clicks, app, scale);
  if (!ports::input().press_focuses_native_view(app, event.x, event.y)) SetFocus(hwnd);
  ports::input().dispatch_pointer(app, event);
}

void on_mouse_release(WindowUserData& data, AppWindow& app, float scale, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  const uint8_t button = pressed_button(message, wparam);
  data.pressed_buttons = static_cast<uint8_t>(data.pressed_buttons & ~(1u << button));
  if (data.pressed_buttons == 0) ReleaseCapture();
  ports::input().dispatch_pointer(app, mouse_event(PointerPhase::Up, lparam, button,
                                                   buttons_from_key_state(wparam), 1, app,
                                                   scale));
}

void on_wheel(HWND hwnd, AppWindow& app, float scale, UINT message, WPARAM wparam,
              LPARAM lparam) {
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ScreenToClient(hwnd, &point);
  const WheelDelta delta = wheel_delta(static_cast<int16_t>(GET_WHEEL_DELTA_WPARAM(wparam)),
                                       wheel_scroll_lines(), message == WM_MOUSEHWHEEL);
  WheelEvent event;
  event.time = app.clock_seconds();
  event.x = static_cast<float>(point.x) / scale;
  event.y = static_cast<float>(point.y) / scale;
  event.dx = delta.dx;
  event.dy = delta.dy;
  event.modifiers = keyboard_modifiers();
  event.precise = delta.precise;
  ports::input().dispatch_wheel(app, event);
}

// on_pointer: touch and pen through WM_POINTER*; false leaves the message to
// the default path (no pointer information, or the mouse).
bool on_pointer(HWND hwnd, AppWindow& app, float scale, UINT message, WPARAM wparam) {
  POINTER_INFO info{};
  if (!GetPointerInfo(GET_POINTERID_WPARAM(wparam), &info)) return false;
  if (info.pointerType == PT_MOUSE) return false;
  POINT point = info.ptPixelLocation;
  ScreenToClient(hwnd, &point);
  PointerEvent event;
  event.time = app.clock_seconds();
  event.x = static_cast<float>(point.x) / scale;
  event.y = static_cast<float>(point.y) / scale;
  event.pointer_id = info.pointerId + 2;
  event.click_count = 1;
  event.phase = message == WM_POINTERDOWN             ? PointerPhase::Down
                : message == WM_POINTERUP             ? PointerPhase::Up
                : message == WM_POINTERCAPTURECHANGED ? PointerPhase::Cancel
                                                      : PointerPhase::Move;
  event.modifiers = keyboard_modifiers();
  event.touch = info.pointerType == PT_TOUCH;
  event.pen = info.pointerType == PT_PEN;
  ports::input().dispatch_pointer(app, event);
  return true;
}

KeyInput key_input(UINT message, WPARAM wparam, LPARAM lparam) {
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  return KeyInput::of(keyboard_modifiers(), static_cast<uint16_t>(wparam & 0xFFFF), down,
                      (lparam & (LPARAM{1} << 30)) != 0);
}

// teardown_tail: what every window does last at WM_DESTROY.
void teardown_tail(WindowUserData& data, UINT message) {
  if (message != WM_DESTROY) return;
  if (data.parent_subclassed) {
    // Only child main windows subclass a host window; this build makes none.
    data.parent_subclassed = false;
    data.parent = nullptr;
  }
  if (data.top_level) {
    const uint32_t before = t_top_level_count;
    if (t_top_level_count > 0) --t_top_level_count;
    if (before <= 1) PostQuitMessage(0);
  }
}

// pre_stage: close, activation, sizing limits, system commands and the close
// time-out of top-level main windows. Gives the result when it answered.
// After DestroyWindow the record is gone: those paths return at once.
std::optional<LRESULT> pre_stage(HWND hwnd, WindowUserData& data, AppWindow& app, UINT message,
                                 WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      window_state::report(app, hwnd);
      return std::nullopt;
    case WM_MOUSEACTIVATE:
      if (!data.chrome.focusable) return LRESULT{MA_NOACTIVATE};
      return std::nullopt;
    case WM_GETMINMAXINFO:
      apply_size_limits(hwnd, data, lparam);
      return LRESULT{0};
    case WM_CLOSE:
      app.request_close(take_close_reason(data));
      return LRESULT{0};
    case WM_KEYUP:
    case WM_SYSKEYUP:
      data.alt_f4_seen = false;
      return std::nullopt;
    case WM_SYSKEYDOWN:
      if (wparam == VK_F4) data.alt_f4_seen = true;
      return std::nullopt;
    case WM_SYSCOMMAND: {
      const auto command = static_cast<uint32_t>(wparam & 0xFFF0);
      if (!system_command_allowed(command, data.chrome)) return LRESULT{0};
      if (command == kScClose && data.close_source == kNoCloseSource) {
        data.close_source = classify_close_source(hwnd, lparam);
      }
      return std::nullopt;
    }
    case WM_TIMER:
      if (wparam == kCloseTimerId) {
        close_timer::fire(hwnd);
        return LRESULT{0};
      }
      return std::nullopt;
    case WM_ENTERSIZEMOVE:
      data.in_size_move = true;
      return std::nullopt;
    case WM_EXITSIZEMOVE:
      data.in_size_move = false;
      window_state::report(app, hwnd);
      return std::nullopt;
    case kMsgClose:
      DestroyWindow(hwnd);
      return LRESULT{0};
    case kMsgEngineClosed:
      close_timer::fire(hwnd);
      return LRESULT{0};
    default:
      return std::nullopt;
  }
}

LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The record is the creation parameter; it is stored before anything else.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* record = static_cast<WindowUserData*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    t_adopted = record;
  }
  WindowUserData* data = user_data(hwnd);
  if (data == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete data;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  // One strong reference for this nesting level of the procedure.
  const std::shared_ptr<AppWindow> app = data->app_window.lock();
  if (!app) {
    teardown_tail(*data, message);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  const bool main = data->kind == WindowUserData::Kind::Main;
  if (!main) {
    // Opened windows come with their own dispatch; until then they get the
    // default answers.
    teardown_tail(*data, message);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (data->top_level) {
    if (std::optional<LRESULT> answered = pre_stage(hwnd, *data, *app, message, wparam, lparam)) {
      return *answered;
    }
  }

  const float scale = app->scale > 0.0f ? app->scale : 1.0f;
  switch (message) {
    case WM_DESTROY:
      close_timer::cancel(hwnd);
      ports::surface().teardown(*app);
      ports::text_input().teardown(*app);
      break;
    case WM_SIZE:
      app->paint_placeholder(hwnd);
      ports::surface().resize_to_client(*app, hwnd);
      ports::surface().render_now(*app);
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ports::text_input().set_focus(*app, message == WM_SETFOCUS);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      ports::surface().render_now(*app);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_TIMECHANGE:
    case WM_THEMECHANGED:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      app::read_accent();
      // The user's settings are read again and follow into the engine.
      if (std::optional<app_window::Environment> read = ports::shell().read_environment()) {
        app->environment = std::move(*read);
        app->update_dark();
        ports::surface().update_environment(*app);
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        set_cursor_for_point(*app, hwnd, scale);
        return 1;
      }
      break;
    case WM_GETOBJECT:
      if (std::optional<intptr_t> answer =
              ports::surface().answer_get_object(*app, hwnd, wparam, lparam)) {
        return *answer;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (data->top_level) window_state::report(*app, hwnd);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      const bool used = ports::input().dispatch_key(*app, key_input(message, wparam, lparam));
      // The key dispatch may have run app code that closed the window.
      WindowUserData* current = user_data(hwnd);
      if (message == WM_SYSKEYDOWN && current != nullptr) current->swallow_next_sys_char = used;
      if (used) return 0;
      break;
    }
    case WM_CHAR:
      if (std::optional<std::string> text =
              char_text(data->pending_high_surrogate, static_cast<char16_t>(wparam))) {
        ports::text_input().insert_text(*app, *text);
      }
      return 0;
    case WM_SYSCHAR:
      if (std::exchange(data->swallow_next_sys_char, false)) return 0;
      break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST:
      if (std::optional<intptr_t> answer =
              ports::text_input().on_ime_message(*app, hwnd, message, wparam, lparam)) {
        return *answer;
      }
      break;
    case WM_MOUSEMOVE:
      on_mouse_move(hwnd, *data, *app, scale, wparam, lparam);
      break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
      if (!made_from_touch()) on_mouse_press(hwnd, *data, *app, scale, message, wparam, lparam);
      return message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK ? TRUE : 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
      if (!made_from_touch()) on_mouse_release(*data, *app, scale, message, wparam, lparam);
      return message == WM_XBUTTONUP ? TRUE : 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      on_wheel(hwnd, *app, scale, message, wparam, lparam);
      return 0;
    case WM_CAPTURECHANGED:
      if (data->pressed_buttons != 0) {
        data->pressed_buttons = 0;
        ports::input().dispatch_pointer(*app, ending_event(PointerPhase::Cancel, *app));
      }
      break;
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERCAPTURECHANGED:
      if (on_pointer(hwnd, *app, scale, message, wparam)) return 0;
      break;
    case WM_MOUSELEAVE:
      data->leave_tracking = false;
      ports::input().dispatch_pointer(*app, ending_event(PointerPhase::Leave, *app));
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (!data->full_screen && suggested != nullptr) {
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (WindowUserData* current = user_data(hwnd); current != nullptr) {
        app->scale = static_cast<float>(HIWORD(wparam)) / 96.0f;
        ports::surface().resize_to_client(*app, hwnd);
      }
      break;
    }
    case kMsgEngineOutput:
      ports::surface().on_engine_output(*app);
      break;
    case kMsgFrameTick:
      ports::surface().on_frame_tick(*app);
      break;
    case kMsgRenderNow:
      ValidateRect(hwnd, nullptr);
      ports::surface().render_now(*app);
      return 0;
    default:
      break;
  }
  // The handlers above may have destroyed the window: read the record again.
  if (WindowUserData* current = user_data(hwnd)) teardown_tail(*current, message);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    return handle_message(hwnd, message, wparam, lparam);
  } catch (...) {
    KIZ_ERROR(kLogTarget, "window: handling message {:#x} failed: {}", message,
              kiz_core::base::describe_current_exception());
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

HCURSOR standard_cursor(uint8_t kind) {
  static const LPCWSTR kCursors[] = {IDC_ARROW,    IDC_HAND,     IDC_IBEAM, IDC_CROSS,
                                     IDC_SIZEALL,  IDC_NO,       IDC_SIZEWE, IDC_SIZENS,
                                     IDC_SIZENWSE, IDC_SIZENESW, IDC_WAIT,  IDC_APPSTARTING,
                                     IDC_HELP};
  if (kind >= std::size(kCursors)) return nullptr;
  return LoadCursorW(nullptr, kCursors[kind]);
}

}  // namespace

void create_message_window() {
  if (t_message_window_made) return;
  t_message_window_made = true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));

  // Registration fails harmlessly when another thread registered the class.
  WNDCLASSEXW main_class{};
  main_class.cbSize = sizeof main_class;
  main_class.style = CS_HREDRAW | CS_VREDRAW;
  main_class.lpfnWndProc = window_proc;
  main_class.hInstance = instance;
  main_class.hIcon = icon;
  main_class.hCursor = arrow;
  main_class.lpszClassName = kWindowClass.data();
  RegisterClassExW(&main_class);

  WNDCLASSEXW dispatcher_class{};
  dispatcher_class.cbSize = sizeof dispatcher_class;
  dispatcher_class.lpfnWndProc = dispatcher_proc;
  dispatcher_class.hInstance = instance;
  dispatcher_class.lpszClassName = kDispatcherClass.data();
  RegisterClassExW(&dispatcher_class);

  if (HWND dispatcher = CreateWindowExW(0, kDispatcherClass.data(), L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, instance, nullptr)) {
    t_dispatcher = dispatcher;
  }
}

Hwnd dispatcher_window() noexcept { return t_dispatcher; }

bool post_closure(Hwnd window, std::move_only_function<void()> closure) {
  if (window == nullptr) return false;
  auto cell = std::make_unique<std::move_only_function<void()>>(std::move(closure));
  if (!PostMessageW(window, kMsgRunClosure, 0, reinterpret_cast<LPARAM>(cell.get()))) {
    return false;  // the cell, and the closure in it, are dropped unrun
  }
  cell.release();  // the dispatcher procedure owns it now
  return true;
}

WindowUserData* user_data(Hwnd window) noexcept {
  if (window == nullptr) return nullptr;
  DWORD process = 0;
  if (GetWindowThreadProcessId(window, &process) == 0 || process != GetCurrentProcessId()) {
    return nullptr;
  }
  if (reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC)) != &window_proc) {
    return nullptr;
  }
  return reinterpret_cast<WindowUserData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

uint32_t top_level_count() noexcept { return t_top_level_count; }

Modifiers keyboard_modifiers() noexcept {
  const auto down = [](int key) { return GetKeyState(key) < 0; };
  return Modifiers::of(down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU),
                       down(VK_LWIN) || down(VK_RWIN));
}

float wheel_scroll_lines() {
  if (t_wheel_lines < 0.0f) {
    UINT lines = 0;
    t_wheel_lines = SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)
                        ? wheel_lines(static_cast<uint32_t>(lines))
                        : wheel_lines(std::nullopt);
  }
  return t_wheel_lines;
}

uint8_t classify_close_source(Hwnd window, intptr_t lparam) {
  if (lparam == 0 || lparam == -1) return 1;
  RECT rect;
  if (!GetWindowRect(window, &rect)) return 2;
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  if (x < rect.left || y < rect.top || x >= rect.right || y >= rect.bottom) return 2;
  return SendMessageW(window, WM_NCHITTEST, 0, lparam) == HTCLOSE ? 0 : 1;
}

bool is_full_screen(Hwnd window) noexcept {
  const WindowUserData* data = user_data(window);
  return data != nullptr && data->full_screen;
}

void set_icon(Hwnd window, const std::optional<std::filesystem::path>& path) {
  if (!path) return;
  if (LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)) != nullptr) return;
  UINT dpi = GetDpiForWindow(window);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  ui_thread::State* state = ui_thread::installed();
  for (const auto& [metric, kind] : {std::pair{SM_CXICON, ICON_BIG}, {SM_CXSMICON, ICON_SMALL}}) {
    const int size = GetSystemMetricsForDpi(metric, dpi);
    HICON icon = nullptr;
    const auto key = std::pair{path->native(), int32_t{size}};
    if (state != nullptr) {
      if (auto found = state->icons.find(key); found != state->icons.end()) {
        icon = static_cast<HICON>(found->second);
      }
    }
    if (icon == nullptr) {
      icon = static_cast<HICON>(
          LoadImageW(nullptr, path->c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
      if (icon == nullptr) {
        KIZ_WARN(kLogTarget, "the app's icon {}: {}", wide::narrow(path->native()),
                 com::hresult_text(HRESULT_FROM_WIN32(GetLastError())));
        continue;
      }
      if (state != nullptr) state->icons.emplace(key, icon);
    }
    SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
  }
}

Insets frame_insets(Hwnd window) noexcept {
  RECT outer, client;
  POINT origin{0, 0};
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client) ||
      !ClientToScreen(window, &origin)) {
    return {};
  }
  return Insets{origin.x - outer.left, origin.y - outer.top,
                outer.right - (origin.x + client.right),
                outer.bottom - (origin.y + client.bottom)};
}

void fill_client(Hwnd window, uint32_t rgba) noexcept {
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  HBRUSH brush = CreateSolidBrush(RGB(rgba >> 24 & 0xFF, rgba >> 16 & 0xFF, rgba >> 8 & 0xFF));
  RECT client;
  if (brush != nullptr && GetClientRect(window, &client)) FillRect(dc, &client, brush);
  ReleaseDC(window, dc);
  if (brush != nullptr) DeleteObject(brush);
}

void show_window(Hwnd window) noexcept {
  const WindowUserData* data = user_data(window);
  const bool activate = data == nullptr || (data->chrome.focusable && data->chrome.activate);
  ShowWindow(window, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  UpdateWindow(window);
}

std::expected<Hwnd, std::string> create_main_window(AppWindow& app, std::string_view title,
                                                    uint32_t width, uint32_t height,
                                                    bool composition) {
  create_message_window();
  auto record = std::make_unique<WindowUserData>();
  record->kind = WindowUserData::Kind::Main;
  record->app_window = app.weak_from_this();
  record->top_level = true;

  const DWORD ex_style = composition ? WS_EX_NOREDIRECTIONBITMAP : 0;
  const DWORD style = composition ? WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX : WS_OVERLAPPEDWINDOW;
  const std::wstring text = wide::widen(title);
  const int initial_width = kiz_core::base::saturating_cast<int>(width);
  const int initial_height = kiz_core::base::saturating_cast<int>(height);
  t_adopted = nullptr;
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass.data(), text.c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, initial_width, initial_height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), record.get());
  const DWORD error = GetLastError();
  // Once WM_NCCREATE took the record, the window frees it at WM_NCDESTROY,
  // also when the creation fails later on.
  if (t_adopted == record.get()) record.release();
  t_adopted = nullptr;
  if (hwnd == nullptr) {
    return std::unexpected(com::com_error("CreateWindowExW", HRESULT_FROM_WIN32(error)).message);
  }
  ++t_top_level_count;

  // Size the client area for the logical size at the window's DPI.
  UINT dpi = GetDpiForWindow(hwnd);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  app.scale = static_cast<float>(dpi) / 96.0f;
  const window_state::Pixels client = window_state::content_pixels(
      static_cast<float>(width), static_cast<float>(height), app.scale);
  RECT frame{0, 0, client.width, client.height};
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
  return hwnd;
}

void set_cursor_for_point(AppWindow& app, Hwnd window, float scale) {
  POINT point;
  if (!GetCursorPos(&point) || !ScreenToClient(window, &point)) return;
  const CursorKind kind = ports::surface().cursor_at(app, static_cast<float>(point.x) / scale,
                                                     static_cast<float>(point.y) / scale);
  if (kind.kind == 13) {
    SetCursor(nullptr);
  } else if (kind.kind == 14) {
    SetCursor(static_cast<HCURSOR>(kind.handle));
  } else if (HCURSOR cursor = standard_cursor(kind.kind)) {
    SetCursor(cursor);
  }
}

namespace close_timer {

void fire(Hwnd window) noexcept {
  KillTimer(window, kCloseTimerId);
  WindowUserData* data = user_data(window);
  if (data != nullptr && data->close_pending) {
    data->close_pending = false;
    DestroyWindow(window);
  }
}

void cancel(Hwnd window) noexcept {
  if (WindowUserData* data = user_data(window)) data->close_pending = false;
  KillTimer(window, kCloseTimerId);
}

}  // namespace close_timer

namespace message_loop {

int run() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) return 1;  // no message could be read: end as a failure
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(static_cast<uint32_t>(message.wParam));
}

}  // namespace message_loop
}  // namespace kiz_platform_windows::window
