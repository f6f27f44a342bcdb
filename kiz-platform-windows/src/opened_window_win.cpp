#include <kiz_platform_windows/opened_window.hpp>

#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/numeric.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/render_state.hpp>
#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window.hpp>
#include <kiz_platform_windows/window_state.hpp>

namespace kiz_platform_windows::opened_window {
namespace {

namespace core = kiz_core::core;
namespace payload = kiz_core::element::payload;
using kiz_core::element::WindowAttributes;
using kiz_core::element::WindowKind;
using kiz_core::element::WindowMode;

constexpr wchar_t kClass[] = L"KizOpenedWindow";
// The colour of a window before its first frame is drawn.
constexpr uint32_t kPlaceholder = 0xF3F3F3FF;

// Timers of an opened window.
constexpr UINT_PTR kFirstShowTimer = 1;  // shows the window when the engine is slow
constexpr UINT kFirstShowMs = 500;
constexpr UINT_PTR kStateTimer = 2;  // reports a geometry change once it pauses
constexpr UINT kStateMs = 150;
constexpr UINT_PTR kFrameTimer = 3;  // draws a frame the swap chain deferred
constexpr UINT kFrameMs = 8;

// OpenedWindow: one window of the list.
struct OpenedWindow {
  uint32_t id = 0;
  HWND window = nullptr;
  Report report;
  std::function<void()> take_output;
  view::ViewRef root;
  std::shared_ptr<render::RenderState> render_state;
  window::WindowChrome chrome;
  HWND owner = nullptr;
  // The owner this modal window disabled, while it is disabled.
  HWND modal_owner = nullptr;
  bool modal = false;
  uint32_t pixel_width = 0;
  uint32_t pixel_height = 0;
  float scale = 1.0f;
  bool shown = false;
  bool closing = false;
  bool in_size_move = false;
  std::optional<WindowMode> pending_mode;
  std::optional<payload::WindowStateRecord> last_state;
  // Mouse input.
  HWND main_window = nullptr;
  std::function<void(const window::PointerEvent&)> pointer;
  std::function<void(const window::WheelEvent&)> wheel;
  window::ClickTracker clicks;
  uint8_t pressed_buttons = 0;
  bool leave_tracking = false;
};

// Whether an opened window's root is the hit root now.
thread_local bool t_entered = false;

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
  if (t_windows == nullptr || window == nullptr) return nullptr;
  for (const std::shared_ptr<OpenedWindow>& record : *t_windows) {
    if (record->window == window) return record;
  }
  return nullptr;
}

// owned_by: the records whose owner is `owner`, in list order.
std::vector<std::shared_ptr<OpenedWindow>> owned_by(HWND owner) {
  std::vector<std::shared_ptr<OpenedWindow>> out;
  if (t_windows == nullptr || owner == nullptr) return out;
  for (const std::shared_ptr<OpenedWindow>& record : *t_windows) {
    if (record->owner == owner) out.push_back(record);
  }
  return out;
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
  if (HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) {
    state.screen = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(monitor));
  }
  state.scale = scale;
  state.minimized = IsIconic(window) != FALSE;
  state.visible = IsWindowVisible(window) != FALSE;
  state.focused = GetForegroundWindow() == window;
  state.mode = IsZoomed(window) ? WindowMode::Maximized : WindowMode::Normal;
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
  if (record->window == nullptr) return;
  KillTimer(record->window, kStateTimer);
  if (!IsWindowVisible(record->window)) return;
  payload::WindowStateRecord state = snapshot(record->window);
  if (record->last_state == state) return;
  record->last_state = state;
  payload::Window event;
  event.code = 0;
  event.state = std::make_unique<payload::WindowStateRecord>(std::move(state));
  send(record, std::move(event));
}

// report_placement: a change of screen, scale, mode, focus or visibility is
// reported at once; a change of geometry only once it pauses for 150 ms.
// Nothing before the first show or inside a drag.
void report_placement(const std::shared_ptr<OpenedWindow>& record) {
  if (!record->shown || record->in_size_move || record->window == nullptr) return;
  const payload::WindowStateRecord now = snapshot(record->window);
  if (const auto& last = record->last_state;
      last && last->screen == now.screen && last->scale == now.scale &&
      last->minimized == now.minimized && last->visible == now.visible &&
      last->focused == now.focused && last->mode == now.mode) {
    SetTimer(record->window, kStateTimer, kStateMs, nullptr);
    return;
  }
  report_state(record);
}

void enable_owner(const std::shared_ptr<OpenedWindow>& record) {
  if (HWND owner = std::exchange(record->modal_owner, nullptr)) EnableWindow(owner, TRUE);
}

// disable_owner: a modal window disables its owner, unless another modal
// window has it disabled already.
void disable_owner(const std::shared_ptr<OpenedWindow>& record) {
  if (!record->modal || record->owner == nullptr || record->modal_owner != nullptr) return;
  if (t_windows != nullptr) {
    for (const std::shared_ptr<OpenedWindow>& other : *t_windows) {
      if (other != record && other->modal_owner == record->owner) return;
    }
  }
  record->modal_owner = record->owner;
  EnableWindow(record->owner, FALSE);
}

void close(const std::shared_ptr<OpenedWindow>& record, uint8_t cause);

// close_owned: closes (cause 3) every window that `owner` owns, down through
// their own, and unlinks them from it; with `close_them` false only unlinks.
void close_owned(HWND owner, bool close_them) {
  for (const std::shared_ptr<OpenedWindow>& owned : owned_by(owner)) {
    if (close_them) close(owned, kClosedWithOwner);
    owned->owner = nullptr;
    if (owned->window != nullptr) SetWindowLongPtrW(owned->window, GWLP_HWNDPARENT, 0);
  }
}

// close: hides the window and reports code 3 with `cause` after closing the
// windows it owns; a window that is closing already is left alone.
void close(const std::shared_ptr<OpenedWindow>& record, uint8_t cause) {
  if (record->closing) return;
  record->closing = true;
  close_owned(record->window, true);
  enable_owner(record);
  if (record->window != nullptr) {
    KillTimer(record->window, kStateTimer);
    ShowWindow(record->window, SW_HIDE);
  }
  record->last_state.reset();
  payload::Window event;
  event.code = 3;
  event.reason = cause;
  send(record, std::move(event));
}

// draw: one frame of the root view; a deferred frame is drawn again shortly.
bool draw(const std::shared_ptr<OpenedWindow>& record) {
  if (record->window == nullptr || !record->root) return false;
  if (!record->render_state) record->render_state = std::make_shared<render::RenderState>();
  const bool deferred = render::render_window(*record->render_state, record->window, record->root,
                                              record->pixel_width, record->pixel_height,
                                              record->scale);
  if (deferred) SetTimer(record->window, kFrameTimer, kFrameMs, nullptr);
  return record->render_state->frames_presented > 0;
}

// resize: the client size and scale; the root view takes the logical size.
void resize(const std::shared_ptr<OpenedWindow>& record) {
  if (record->window == nullptr) return;
  RECT client{};
  GetClientRect(record->window, &client);
  record->scale = scale_of(record->window);
  record->pixel_width = static_cast<uint32_t>(std::max<LONG>(client.right - client.left, 0));
  record->pixel_height = static_cast<uint32_t>(std::max<LONG>(client.bottom - client.top, 0));
  if (record->root) {
    const view::Frame next{0.0f, 0.0f, static_cast<float>(record->pixel_width) / record->scale,
                           static_cast<float>(record->pixel_height) / record->scale};
    bool changed = false;
    {
      auto s = record->root->state_mut();
      changed = s->frame.x != next.x || s->frame.y != next.y || s->frame.width != next.width ||
                s->frame.height != next.height;
      if (changed) s->frame = next;
    }
    if (changed) view::View::mark_ancestors(record->root);
  }
  InvalidateRect(record->window, nullptr, FALSE);
}

void show_window(const std::shared_ptr<OpenedWindow>& record) {
  const bool activate = record->chrome.focusable && record->chrome.activate;
  ShowWindow(record->window, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
}

// show_first: the first show, once the engine has flushed the window's
// first content or the time-out ran out; `take_output` applies the engine's
// waiting output first (not while a batch is being applied). A window
// closed before it is never shown.
void show_first(const std::shared_ptr<OpenedWindow>& record, bool take_output = true) {
  if (record->window == nullptr) return;
  KillTimer(record->window, kFirstShowTimer);
  if (record->shown) return;
  record->shown = true;
  if (record->closing) return;
  if (take_output && record->take_output) {
    const std::function<void()> output = record->take_output;
    output();
    // The output may have removed the window.
    if (record->window == nullptr || record->closing) return;
  }
  draw(record);
  show_window(record);
  if (const std::optional<WindowMode> mode = std::exchange(record->pending_mode, std::nullopt)) {
    if (*mode == WindowMode::Maximized) ShowWindow(record->window, SW_MAXIMIZE);
    // FIXME: full screen joins with the placement layer.
  }
  report_state(record);
}

void show(const std::shared_ptr<OpenedWindow>& record) {
  record->closing = false;
  disable_owner(record);
  if (!record->shown) {
    // Commands come inside a batch, which must not be left for the next.
    show_first(record, false);
    return;
  }
  show_window(record);
  UpdateWindow(record->window);
  report_state(record);
}

// blur_check: a close-on-blur window closes (cause 2) when the foreground
// window is neither it nor one it owns, directly or further down.
void blur_check(const std::shared_ptr<OpenedWindow>& record) {
  if (record->window == nullptr || !IsWindowVisible(record->window) || record->closing ||
      !record->chrome.close_on_blur) {
    return;
  }
  for (HWND at = GetForegroundWindow(); at != nullptr; at = GetWindow(at, GW_OWNER)) {
    if (at == record->window) return;
  }
  close(record, kClosedOnBlur);
}

// escape_closes: an Escape press without modifiers and not repeated.
bool escape_closes(WPARAM key, LPARAM flags) {
  if (key != VK_ESCAPE || (flags & (LPARAM{1} << 30)) != 0) return false;
  for (int modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN}) {
    if ((GetKeyState(modifier) & 0x8000) != 0) return false;
  }
  return true;
}

// --- Mouse input ---------------------------------------------------------------------

// input_seconds: the time of an input event, on the main window's clock
// when there is one (the clock of its other input).
double input_seconds(const OpenedWindow& record) {
  if (window::WindowUserData* data = window::user_data(record.main_window)) {
    if (const std::shared_ptr<app_window::AppWindow> app = data->app_window.lock()) {
      return app->clock_seconds();
    }
  }
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Entered: the window's root is the hit root while it lives.
struct Entered {
  explicit Entered(uint32_t id) : previous(enter(id)) {}
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  ~Entered() { leave(std::move(previous)); }
  view::ViewRef previous;
};

// pass_pointer: the event to the surface's dispatcher, hit-tested in this
// window; the handler may close or remove the window.
void pass_pointer(const std::shared_ptr<OpenedWindow>& record, const window::PointerEvent& event) {
  if (!record->pointer) return;
  const std::function<void(const window::PointerEvent&)> pointer = record->pointer;
  const Entered entered(record->id);
  pointer(event);
}

uint8_t mouse_button(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: return 0;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP: return 1;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP: return 2;
    default: return GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? 3 : 4;
  }
}

window::PointerEvent mouse_event(const OpenedWindow& record, window::PointerPhase phase,
                                 LPARAM lparam, uint8_t button, uint8_t buttons,
                                 uint32_t clicks) {
  window::PointerEvent event;
  event.time = input_seconds(record);
  if (phase == window::PointerPhase::Leave || phase == window::PointerPhase::Cancel) {
    event.x = -1.0f;
    event.y = -1.0f;
    event.click_count = 0;
  } else {
    const float scale = scale_of(record.window);
    event.x = static_cast<float>(GET_X_LPARAM(lparam)) / scale;
    event.y = static_cast<float>(GET_Y_LPARAM(lparam)) / scale;
    event.click_count = clicks;
  }
  event.pointer_id = 1;
  event.button = button;
  event.buttons = buttons;
  event.phase = phase;
  event.modifiers = window::keyboard_modifiers();
  return event;
}

// mouse_input: the window's mouse messages as pointer events; true when
// `message` is one of them.
bool mouse_input(const std::shared_ptr<OpenedWindow>& record, HWND hwnd, UINT message,
                 WPARAM wparam, LPARAM lparam) {
  using window::PointerPhase;
  switch (message) {
    case WM_MOUSEMOVE:
      if (!record->leave_tracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        if (TrackMouseEvent(&track)) record->leave_tracking = true;
      }
      pass_pointer(record, mouse_event(*record, PointerPhase::Move, lparam, 0,
                                       window::buttons_from_key_state(wparam), 1));
      return true;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: {
      const uint8_t button = mouse_button(message, wparam);
      if (record->pressed_buttons == 0) SetCapture(hwnd);
      record->pressed_buttons = static_cast<uint8_t>(record->pressed_buttons | 1u << button);
      const uint32_t clicks = record->clicks.press(
          GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), static_cast<uint32_t>(GetMessageTime()),
          GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK));
      if (record->chrome.focusable) SetFocus(hwnd);
      pass_pointer(record, mouse_event(*record, PointerPhase::Down, lparam, button,
                                       window::buttons_from_key_state(wparam), clicks));
      return true;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP: {
      const uint8_t button = mouse_button(message, wparam);
      record->pressed_buttons = static_cast<uint8_t>(record->pressed_buttons & ~(1u << button));
      if (record->pressed_buttons == 0 && GetCapture() == hwnd) ReleaseCapture();
      pass_pointer(record, mouse_event(*record, PointerPhase::Up, lparam, button,
                                       window::buttons_from_key_state(wparam), 1));
      return true;
    }
    case WM_CAPTURECHANGED:
      if (record->pressed_buttons != 0) {
        record->pressed_buttons = 0;
        pass_pointer(record, mouse_event(*record, PointerPhase::Cancel, 0, 0, 0, 0));
      }
      return false;
    case WM_MOUSELEAVE:
      record->leave_tracking = false;
      pass_pointer(record, mouse_event(*record, PointerPhase::Leave, 0, 0, 0, 0));
      return true;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      if (!record->wheel) return true;
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(hwnd, &point);
      const float scale = scale_of(hwnd);
      const window::WheelDelta delta =
          window::wheel_delta(static_cast<int16_t>(GET_WHEEL_DELTA_WPARAM(wparam)),
                              window::wheel_scroll_lines(), message == WM_MOUSEHWHEEL);
      window::WheelEvent event;
      event.time = input_seconds(*record);
      event.x = static_cast<float>(point.x) / scale;
      event.y = static_cast<float>(point.y) / scale;
      event.dx = delta.dx;
      event.dy = delta.dy;
      event.modifiers = window::keyboard_modifiers();
      event.precise = delta.precise;
      const std::function<void(const window::WheelEvent&)> wheel = record->wheel;
      const Entered entered(record->id);
      wheel(event);
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::shared_ptr<OpenedWindow> record = find_window(hwnd);
  if (record && mouse_input(record, hwnd, message, wparam, lparam)) {
    return message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK || message == WM_XBUTTONUP
               ? TRUE
               : 0;
  }
  switch (message) {
    case WM_CLOSE: {
      // The close button asks the app; the window closes at once when its
      // chrome says so.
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
        if (!record || !draw(record)) window::fill_client(hwnd, kPlaceholder);
        EndPaint(hwnd, &paint);
      }
      return 0;
    }
    case WM_SIZE:
      if (record) {
        resize(record);
        draw(record);
        report_placement(record);
      }
      return 0;
    case WM_DPICHANGED:
      if (record) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        resize(record);
      }
      return 0;
    case WM_GETMINMAXINFO:
      // The chrome's size limits; without a minimum the system's stays.
      if (auto* info = reinterpret_cast<MINMAXINFO*>(lparam); record && info != nullptr) {
        const window::Insets insets = window::frame_insets(hwnd);
        const window::TrackLimits limits = window::track_limits(
            record->chrome, false, scale_of(hwnd), insets.left + insets.right,
            insets.top + insets.bottom);
        if (limits.min) info->ptMinTrackSize = POINT{limits.min->x, limits.min->y};
        if (limits.max) info->ptMaxTrackSize = POINT{limits.max->x, limits.max->y};
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if (record && !window::system_command_allowed(static_cast<uint32_t>(wparam & 0xFFF0),
                                                    record->chrome)) {
        return 0;
      }
      break;
    case WM_ENTERSIZEMOVE:
      if (record) record->in_size_move = true;
      break;
    case WM_EXITSIZEMOVE:
      if (record) {
        record->in_size_move = false;
        report_state(record);
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (record) report_placement(record);
      break;
    case WM_ACTIVATE:
      if (record) {
        if (LOWORD(wparam) == WA_INACTIVE && record->chrome.close_on_blur) {
          PostMessageW(hwnd, kMsgBlurCheck, 0, 0);
        }
        report_placement(record);
      }
      break;
    case WM_KEYDOWN:
      if (record && record->chrome.close_on_escape && escape_closes(wparam, lparam)) {
        close(record, kClosedOnEscape);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wparam == kFirstShowTimer) {
        if (record) show_first(record);
        return 0;
      }
      if (wparam == kStateTimer) {
        if (record) report_state(record);
        return 0;
      }
      if (wparam == kFrameTimer) {
        KillTimer(hwnd, kFrameTimer);
        if (record) draw(record);
        return 0;
      }
      break;
    case kMsgFirstContent:
      if (record) show_first(record);
      return 0;
    case kMsgBlurCheck:
      if (record) blur_check(record);
      return 0;
    case kMsgFrame:
      ValidateRect(hwnd, nullptr);
      if (record) draw(record);
      return 0;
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

// main_title: the main window's title, decoded lossily.
std::string main_title(HWND main_window) {
  if (main_window == nullptr) return {};
  wchar_t text[256] = {};
  const int length = GetWindowTextW(main_window, text, 256);
  return wide::narrow(std::wstring_view(text, static_cast<size_t>(std::max(length, 0))));
}

// link_root: the node's view leaves the main window's tree and becomes the
// window's root; its changes repaint the window.
void link_root(const std::shared_ptr<OpenedWindow>& record) {
  view::View::remove_from_parent(record->root);
  // Repaints the main window queued for these views are its own business;
  // from here on every change repaints this window.
  std::vector<view::ViewRef> stack{record->root};
  while (!stack.empty()) {
    view::ViewRef at = std::move(stack.back());
    stack.pop_back();
    at->repaint_queued = false;
    for (view::ViewRef& child : view::View::children(*at)) stack.push_back(std::move(child));
  }
  const HWND hwnd = record->window;
  record->root->set_invalidation_hook(std::make_shared<view::InvalidationHook>(
      [hwnd](const view::ViewRef&, const view::Invalidation&) {
        InvalidateRect(hwnd, nullptr, FALSE);
      }));
}

// place: a restored placement (its normal rectangle and its mode) or the
// options' default size and mode.
void place(const std::shared_ptr<OpenedWindow>& record, const core::OpenWindow& request) {
  const kiz_core::element::WindowOptions& options = request.options;
  const float scale = scale_of(record->window);
  const bool usable = request.placement && std::isfinite(request.placement->bounds.size.width) &&
                      std::isfinite(request.placement->bounds.size.height) &&
                      request.placement->bounds.size.width >= 1.0f &&
                      request.placement->bounds.size.height >= 1.0f &&
                      std::isfinite(request.placement->bounds.origin.x) &&
                      std::isfinite(request.placement->bounds.origin.y);
  if (usable) {
    const core::Bounds& b = request.placement->bounds;
    using kiz_core::base::saturating_cast;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(record->window, &placement);
    placement.showCmd = SW_HIDE;
    placement.rcNormalPosition = RECT{
        saturating_cast<LONG>(std::lround(b.origin.x * scale)),
        saturating_cast<LONG>(std::lround(b.origin.y * scale)),
        saturating_cast<LONG>(std::lround((b.origin.x + b.size.width) * scale)),
        saturating_cast<LONG>(std::lround((b.origin.y + b.size.height) * scale))};
    SetWindowPlacement(record->window, &placement);
    if (request.placement->mode != WindowMode::Normal) record->pending_mode = request.placement->mode;
    return;
  }
  if (options.default_mode && *options.default_mode != WindowMode::Normal) {
    record->pending_mode = options.default_mode;
  }
  const kiz_core::element::Size size = default_size(options);
  if (options.default_position) {
    window_state::place_default(record->window, size, options.default_position, options.display);
  }
  window_state::set_content_size(record->window, size.width, size.height);
}

void open(Host host, uint32_t id, const core::OpenWindow& request) {
  if (!host.root) {
    KIZ_WARN(kTarget, "window: no view {}", id);
    return;
  }
  if (find(id)) return;
  const kiz_core::element::WindowOptions& options = request.options;
  const WindowAttributes& attributes = options.attributes;
  const HWND main_window = reinterpret_cast<HWND>(host.main_window);
  const std::string title = attributes.title ? *attributes.title : main_title(main_window);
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
  // The owner: 1 is the main window (unless it is a child window), other
  // ids are opened windows.
  HWND owner = nullptr;
  if (request.parent && *request.parent == 1) {
    if (main_window != nullptr && (GetWindowLongPtrW(main_window, GWL_STYLE) & WS_CHILD) == 0) {
      owner = main_window;
    }
  } else if (request.parent) {
    if (const std::shared_ptr<OpenedWindow> parent = find(*request.parent)) owner = parent->window;
  }
  if (chrome.taskbar && (owner != nullptr || tool)) {
    ex_style = (ex_style & ~static_cast<DWORD>(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
  }

  register_class();
  const std::wstring wide_title = wide::widen(title);
  HWND hwnd = CreateWindowExW(ex_style, kClass, wide_title.c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    const DWORD error = GetLastError();
    KIZ_ERROR(kTarget, "window: cannot create a window: {}",
              com::com_error("CreateWindowExW", HRESULT_FROM_WIN32(error)).message);
    return;
  }

  auto record = std::make_shared<OpenedWindow>();
  record->id = id;
  record->window = hwnd;
  record->report = std::move(host.report);
  record->take_output = std::move(host.take_output);
  record->root = std::move(host.root);
  record->chrome = chrome;
  record->owner = owner;
  record->modal = options.modal;
  record->main_window = main_window;
  record->pointer = std::move(host.pointer);
  record->wheel = std::move(host.wheel);
  windows().push_back(record);
  link_root(record);
  place(record, request);
  disable_owner(record);
  resize(record);
  // Shown once the engine has flushed the window's first content, or after
  // the time-out; without an engine as soon as the queue is handled.
  if (host.after_engine_flush) {
    host.after_engine_flush([hwnd] { PostMessageW(hwnd, kMsgFirstContent, 0, 0); });
  } else {
    PostMessageW(hwnd, kMsgFirstContent, 0, 0);
  }
  SetTimer(hwnd, kFirstShowTimer, kFirstShowMs, nullptr);
}

void destroy(const std::shared_ptr<OpenedWindow>& record) {
  enable_owner(record);
  if (record->root) {
    record->root->set_invalidation_hook(nullptr);
    record->root.reset();
  }
  record->report = nullptr;
  record->take_output = nullptr;
  record->pointer = nullptr;
  record->wheel = nullptr;
  record->render_state.reset();
  HWND window = std::exchange(record->window, nullptr);
  if (window != nullptr && IsWindow(window)) DestroyWindow(window);
}

}  // namespace

void handle_request(Host host, uint32_t id, const core::DesktopRequest& request) {
  if (const auto* open_request = std::get_if<core::desktop::OpenWindow>(&request)) {
    open(std::move(host), id, *open_request->window);
    return;
  }
  const std::shared_ptr<OpenedWindow> record = find(id);
  if (!record || record->window == nullptr) {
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
            enable_owner(record);
            ShowWindow(record->window, SW_HIDE);
          } else if constexpr (std::is_same_v<C, wc::Show> || std::is_same_v<C, wc::Focus>) {
            show(record);
            if constexpr (std::is_same_v<C, wc::Focus>) SetForegroundWindow(record->window);
          } else if constexpr (std::is_same_v<C, wc::Minimize>) {
            ShowWindow(record->window, SW_MINIMIZE);
          } else if constexpr (std::is_same_v<C, wc::Restore>) {
            ShowWindow(record->window, SW_RESTORE);
          } else if constexpr (std::is_same_v<C, wc::SetContentSize>) {
            // An axis the command leaves out keeps the client size it has.
            const auto& size = std::get<wc::SetContentSize>(command->command);
            RECT client{};
            GetClientRect(record->window, &client);
            const float scale = scale_of(record->window);
            const auto usable = [](const std::optional<float>& v) {
              return v && std::isfinite(*v) && *v >= 0.0f;
            };
            const float width = usable(size.width) ? *size.width
                                                   : static_cast<float>(client.right) / scale;
            const float height = usable(size.height) ? *size.height
                                                     : static_cast<float>(client.bottom) / scale;
            window_state::set_content_size(record->window, width, height);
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
  close_owned(record->window, !record->closing);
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

view::ViewRef root_of(uint32_t id) {
  const std::shared_ptr<OpenedWindow> record = find(id);
  return record ? record->root : nullptr;
}

view::ViewRef enter(uint32_t id) {
  if (t_entered) kiz_core::base::panic("opened window: entered twice");
  t_entered = true;
  return input::swap_window_root(root_of(id));
}

void leave(view::ViewRef previous) {
  t_entered = false;
  (void)input::swap_window_root(std::move(previous));
}

bool render(uint32_t id) {
  const std::shared_ptr<OpenedWindow> record = find(id);
  if (!record) return false;
  const uint64_t before = record->render_state ? record->render_state->frames_presented : 0;
  draw(record);
  return record->render_state && record->render_state->frames_presented > before;
}

}  // namespace kiz_platform_windows::opened_window
