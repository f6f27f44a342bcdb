// The framework's windows: the window classes, the dispatcher window, the
// per-window state kept in a window's user data, and the records that the
// window procedure hands to the input layer.
//
// Every framework window is of the class "KizWindow" and runs one window
// procedure on the user-interface thread that created it. The thread also
// keeps one hidden message-only window of the class "KizDispatcher" that runs
// closures posted from any thread. The arithmetic of the procedure (click
// counting, wheel deltas, size limits, the close reason, the system-command
// gate) is portable and lives here; the Win32 side is in window_win.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/element/window_options.hpp>

struct HWND__;  // the Win32 window handle type, as windows.h declares it

namespace kiz_platform_windows::app_window {
class AppWindow;
}

namespace kiz_platform_windows::window {

using Hwnd = HWND__*;

// Private window messages.
inline constexpr uint32_t kMsgEngineOutput = 0x8001;   // the engine has output for the surface
inline constexpr uint32_t kMsgFrameTick = 0x8002;      // the frame-pacing thread's tick
inline constexpr uint32_t kMsgRunClosure = 0x8003;     // dispatcher: run the closure in lParam
inline constexpr uint32_t kMsgShowPopupMenu = 0x8004;
inline constexpr uint32_t kMsgHostParentChanged = 0x8005;
inline constexpr uint32_t kMsgTrayCallback = 0x8006;
inline constexpr uint32_t kMsgClose = 0x8007;          // close the window
inline constexpr uint32_t kMsgEngineClosed = 0x8008;   // the engine finished a close
inline constexpr uint32_t kMsgShowFirstContent = 0x8009;
inline constexpr uint32_t kMsgCheckCloseOnBlur = 0x800A;
inline constexpr uint32_t kMsgRenderNow = 0x800B;

// The close time-out of a main window: timer id "KIZC" and its delay.
inline constexpr uintptr_t kCloseTimerId = 0x4B495A43;
inline constexpr uint32_t kCloseTimeoutMs = 250;

inline constexpr std::wstring_view kWindowClass = L"KizWindow";
inline constexpr std::wstring_view kDispatcherClass = L"KizDispatcher";

// The system commands that the gate looks at (wParam & 0xFFF0).
inline constexpr uint32_t kScSize = 0xF000;
inline constexpr uint32_t kScMove = 0xF010;
inline constexpr uint32_t kScMinimize = 0xF020;
inline constexpr uint32_t kScMaximize = 0xF030;
inline constexpr uint32_t kScClose = 0xF060;

// CloseReason: why a close was requested.
enum class CloseReason : uint8_t {
  CloseButton = 0,  // the caption's close button, or SC_CLOSE on HTCLOSE
  AltF4 = 1,
  SystemMenu = 2,   // SC_CLOSE without a point or not on the button; the app menu
  Taskbar = 3,      // SC_CLOSE with a point outside the window
  External = 4,     // WM_CLOSE with nothing before it (another program, a post)
};

// The close source that SC_CLOSE records: 0 on the close button, 1 without
// a point or elsewhere on the window, 2 outside it; none is 255.
inline constexpr uint8_t kNoCloseSource = 255;

// close_reason: the reason of a WM_CLOSE from what came before it.
[[nodiscard]] CloseReason close_reason(bool caption_close_pressed, bool alt_f4_seen,
                                       uint8_t close_source) noexcept;

// Modifiers: byte 0 Shift, 1 Ctrl, 2 Alt, 3 a Windows key; each 0 or 1.
struct Modifiers {
  uint32_t bits = 0;

  static constexpr Modifiers of(bool shift, bool ctrl, bool alt, bool win) noexcept {
    return Modifiers{uint32_t{shift} | uint32_t{ctrl} << 8 | uint32_t{alt} << 16 |
                     uint32_t{win} << 24};
  }
  constexpr bool shift() const noexcept { return (bits & 0xFF) != 0; }
  constexpr bool ctrl() const noexcept { return (bits >> 8 & 0xFF) != 0; }
  constexpr bool alt() const noexcept { return (bits >> 16 & 0xFF) != 0; }
  constexpr bool win() const noexcept { return (bits >> 24 & 0xFF) != 0; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerPhase : uint8_t { Down = 0, Move = 1, Up = 2, Cancel = 3, Leave = 4 };

// PointerEvent: one pointer input, in logical units of the window.
struct PointerEvent {
  double time = 0;        // seconds on the AppWindow's clock
  float x = 0, y = 0;
  uint32_t pointer_id = 1;  // 1 the mouse; touch and pen pointers their id + 2
  uint32_t click_count = 1;
  uint8_t button = 0;   // 0 left, 1 right, 2 middle, 3 X1, 4 X2
  uint8_t buttons = 0;  // held buttons, bit n for button n
  PointerPhase phase = PointerPhase::Move;
  Modifiers modifiers;
  bool touch = false;
  bool pen = false;
  friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

// WheelEvent: a scroll by the wheel, in logical pixels.
struct WheelEvent {
  double time = 0;
  float x = 0, y = 0;
  float dx = 0, dy = 0;
  Modifiers modifiers;
  bool precise = false;  // the raw delta was not whole notches
  friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

// KeyInput: bits 0-31 the modifiers, 32-47 the virtual-key code, bit 48 a
// press, bit 56 an auto-repeat (presses only).
struct KeyInput {
  uint64_t bits = 0;

  static constexpr KeyInput of(Modifiers modifiers, uint16_t virtual_key, bool down,
                               bool repeat) noexcept {
    return KeyInput{uint64_t{modifiers.bits} | uint64_t{virtual_key} << 32 |
                    uint64_t{down} << 48 | uint64_t{down && repeat} << 56};
  }
  constexpr Modifiers modifiers() const noexcept {
    return Modifiers{static_cast<uint32_t>(bits)};
  }
  constexpr uint16_t virtual_key() const noexcept { return static_cast<uint16_t>(bits >> 32); }
  constexpr bool down() const noexcept { return (bits >> 48 & 1) != 0; }
  constexpr bool repeat() const noexcept { return (bits >> 56 & 1) != 0; }
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// CursorKind: the cursor asked for by the view under the pointer: 0 arrow,
// 1 hand, 2 I-beam, 3 cross, 4 size-all, 5 no, 6 size-WE, 7 size-NS,
// 8 size-NWSE, 9 size-NESW, 10 wait, 11 app-starting, 12 help, 13 none,
// 14 the handle carried with it.
struct CursorKind {
  uint8_t kind = 0;
  void* handle = nullptr;  // for kind 14
};

// WindowChrome: the window attributes as applied to one window, as far as the
// window procedure reads them. A default-made record holds the defaults of a
// normal window.
struct WindowChrome {
  std::optional<kiz_core::element::Size> min_size;  // logical pixels
  std::optional<kiz_core::element::Size> max_size;
  bool resizable = true;
  bool movable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool focusable = true;
  bool activate = true;
  bool close_on_press = true;
  bool close_on_escape = false;
  bool close_on_blur = false;
  bool taskbar = true;
  bool transparent = false;

  // merge: copies every attribute that `attributes` gives over the record; a
  // size given as null clears it.
  void merge(const kiz_core::element::WindowAttributes& attributes);
};

// system_command_allowed: the gate of WM_SYSCOMMAND for `command`
// (wParam & 0xFFF0): sizing, moving, minimizing, maximizing (which also needs
// `resizable`) and closing follow the chrome; other commands pass.
[[nodiscard]] bool system_command_allowed(uint32_t command, const WindowChrome& chrome) noexcept;

// round_to_i32: the nearest integer, halves away from zero, saturating at the
// 32-bit limits; NaN gives 0.
[[nodiscard]] int32_t round_to_i32(float value) noexcept;

struct TrackPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

// TrackLimits: what WM_GETMINMAXINFO writes; none keeps the system's value.
struct TrackLimits {
  std::optional<TrackPoint> min;
  std::optional<TrackPoint> max;
};

// track_limits: the tracking limits in pixels at `scale` (DPI / 96) with the
// frame insets `horizontal` (left + right) and `vertical` (top + bottom). A
// main window without `min_size` cannot shrink below 200 × 150 logical
// pixels (no insets added); another window without it keeps the system's.
[[nodiscard]] TrackLimits track_limits(const WindowChrome& chrome, bool main_window, float scale,
                                       int32_t horizontal, int32_t vertical) noexcept;

// ClickTracker: the double-click counter of a window.
struct ClickTracker {
  int32_t last_x = 0, last_y = 0;
  uint32_t last_time = 0;
  uint32_t count = 0;

  // press: the click count of a press at (x, y) in client pixels at message
  // time `time`: one more than the last when it lies within half the
  // double-click rectangle (`cx` × `cy`) and within `double_click_time`
  // milliseconds (unsigned) of the last press, else 1. Not capped.
  uint32_t press(int32_t x, int32_t y, uint32_t time, uint32_t double_click_time, int32_t cx,
                 int32_t cy) noexcept;
};

// wheel_lines: the wheel's lines per notch from SPI_GETWHEELSCROLLLINES
// (nothing when the query failed): 3 by default, 0 counts as 1, a page
// scroll (0xFFFFFFFF) as 20, others capped at 20.
[[nodiscard]] float wheel_lines(std::optional<uint32_t> queried) noexcept;

struct WheelDelta {
  float dx = 0, dy = 0;
  bool precise = false;
};

// wheel_delta: the scroll of a raw wheel delta: notches × lines × 16 logical
// pixels; the vertical wheel scrolls down (dy < 0) for a positive delta.
[[nodiscard]] WheelDelta wheel_delta(int16_t raw, float lines, bool horizontal) noexcept;

// buttons_from_key_state: the held buttons of a mouse message's wParam
// (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_XBUTTON1, MK_XBUTTON2) as bits 0-4.
[[nodiscard]] constexpr uint8_t buttons_from_key_state(uint64_t wparam) noexcept {
  return static_cast<uint8_t>((wparam & 0x3) | ((wparam >> 2) & 0x1C));
}

// char_text: the text of one WM_CHAR unit. A high surrogate is kept in
// `pending_high` and gives nothing; a low surrogate joins the kept one (then
// cleared) or stands alone; unpaired units become U+FFFD.
[[nodiscard]] std::optional<std::string> char_text(char16_t& pending_high, char16_t unit);

// WindowUserData: the record kept as a framework window's user data, from
// WM_NCCREATE to WM_NCDESTROY.
struct WindowUserData {
  enum class Kind : uint32_t { Main = 0, Opened = 1 };

  Kind kind = Kind::Main;
  uint32_t window_id = 0;  // an opened window's id; main windows use node 1
  std::weak_ptr<app_window::AppWindow> app_window;
  ClickTracker clicks;
  bool full_screen = false;  // a full-screen restore record is present
  WindowChrome chrome;
  bool in_size_move = false;
  bool alt_f4_seen = false;
  uint8_t close_source = kNoCloseSource;
  bool caption_close_pressed = false;
  bool close_pending = false;  // destroy the window when the close time-out fires
  bool parent_subclassed = false;
  Hwnd parent = nullptr;
  char16_t pending_high_surrogate = 0;
  bool top_level = false;  // a top-level main window: counts towards quitting
  bool leave_tracking = false;
  uint8_t pressed_buttons = 0;
  bool swallow_next_sys_char = false;
};

// --- Win32 side (window_win.cpp) ---

// create_message_window: once per thread, registers "KizWindow" and
// "KizDispatcher" and creates the thread's dispatcher window; later calls
// return at once.
void create_message_window();

// dispatcher_window: the thread's dispatcher window, or null when it was not
// made (or its creation failed).
[[nodiscard]] Hwnd dispatcher_window() noexcept;

// post_closure: runs `closure` on the thread of the dispatcher `window`,
// between its other messages. Any thread may post. False when the post fails:
// the closure is then dropped without running.
bool post_closure(Hwnd window, std::move_only_function<void()> closure);

// user_data: the window's record when the window belongs to this process,
// runs the framework's window procedure and has one; else null (a foreign
// window).
[[nodiscard]] WindowUserData* user_data(Hwnd window) noexcept;

// top_level_count: the thread's live top-level main windows.
[[nodiscard]] uint32_t top_level_count() noexcept;

// keyboard_modifiers: the current Shift, Ctrl, Alt and Windows keys.
[[nodiscard]] Modifiers keyboard_modifiers() noexcept;

// wheel_scroll_lines: `wheel_lines` of the system setting, read once per
// thread.
[[nodiscard]] float wheel_scroll_lines();

// classify_close_source: the close source of an SC_CLOSE with `lparam`.
[[nodiscard]] uint8_t classify_close_source(Hwnd window, intptr_t lparam);

// is_full_screen: the window is in full screen.
[[nodiscard]] bool is_full_screen(Hwnd window) noexcept;

// set_icon: the window's big and small icons: the program's icon resource 1
// when it has one, else the icon file at `path`; nothing without a path.
void set_icon(Hwnd window, const std::optional<std::filesystem::path>& path);

struct Insets {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// frame_insets: the widths of the window's non-client frame; zeros when they
// cannot be measured.
[[nodiscard]] Insets frame_insets(Hwnd window) noexcept;

// fill_client: paints the client area with one colour (0xRRGGBBAA; alpha is
// not used).
void fill_client(Hwnd window, uint32_t rgba) noexcept;

// show_window: shows the window, activating it when its chrome lets it
// (`focusable` and `activate`), then updates it.
void show_window(Hwnd window) noexcept;

// create_main_window: the main window of `app`: a top-level window of the
// class "KizWindow" at the system's default position whose client area is
// width × height logical pixels at its DPI; with `composition`, a popup
// without a redirection bitmap whose frame the surface composes. Its record
// is of the main kind with a normal window's chrome, and it counts towards
// quitting. Gives the handle or the system's error.
[[nodiscard]] std::expected<Hwnd, std::string> create_main_window(app_window::AppWindow& app,
                                                                  std::string_view title,
                                                                  uint32_t width, uint32_t height,
                                                                  bool composition);

// set_cursor_for_point: the cursor that the view under the pointer asks for.
void set_cursor_for_point(app_window::AppWindow& app, Hwnd window, float scale);

// close_timer: the close time-out of a main window. `fire` runs on the
// timer and on 0x8008: it kills the timer and destroys the window when a
// close is pending. `cancel` clears the pending close and kills the timer.
namespace close_timer {
void fire(Hwnd window) noexcept;
void cancel(Hwnd window) noexcept;
}  // namespace close_timer

// message_loop::run: the thread's message loop (GetMessageW for every window,
// TranslateMessage, DispatchMessageW) until WM_QUIT; gives its exit code.
namespace message_loop {
[[nodiscard]] int run();
}  // namespace message_loop

}  // namespace kiz_platform_windows::window
