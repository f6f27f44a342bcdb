#include <kiz_platform_windows/app_window.hpp>

#include <windows.h>

#include <atomic>

#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/ui_thread.hpp>

namespace kiz_platform_windows::app_window {
namespace {

// Window ids for the process; the first window gets 1.
std::atomic<uint32_t> g_next_id{1};

constexpr uint32_t kDarkBackground = 0x0A0A0AFF;
constexpr uint32_t kLightBackground = 0xFFFFFFFF;

}  // namespace

AppWindow::AppWindow(uint32_t id, Environment environment)
    : environment(std::move(environment)), id_(id) {}

AppWindow::~AppWindow() {
  // Forget the registry entry on its own thread, when it is this window's.
  if (ui_thread::State* state = ui_thread::installed()) {
    if (auto found = state->windows.find(id_);
        found != state->windows.end() && found->second.expired()) {
      state->windows.erase(found);
    }
  }
}

std::shared_ptr<AppWindow> AppWindow::create(Environment environment) {
  const uint32_t id = g_next_id.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<AppWindow> window(new AppWindow(id, std::move(environment)));
  window::create_message_window();
  window->message_window = window::dispatcher_window();
  window->created_ = std::chrono::steady_clock::now();
  ui_thread::current().windows.insert_or_assign(id, window);
  return window;
}

std::chrono::nanoseconds AppWindow::clock() const noexcept {
  return std::chrono::steady_clock::now() - created_;
}

double AppWindow::clock_seconds() const noexcept {
  const std::chrono::nanoseconds elapsed = clock();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  return static_cast<double>(seconds.count()) +
         static_cast<double>((elapsed - seconds).count()) / 1e9;
}

void AppWindow::request_close(window::CloseReason reason) {
  const HWND hwnd = handle;
  window::WindowUserData* data = window::user_data(hwnd);
  if (data == nullptr) return;
  if (!engine) {
    if (data->chrome.close_on_press) DestroyWindow(hwnd);
    return;
  }
  engine->send_window_event(1, WindowEvent{kWindowEventCloseRequested, reason});
  data = window::user_data(hwnd);
  if (data == nullptr || !data->chrome.close_on_press || data->close_pending) return;
  data->close_pending = true;
  // The engine posts 0x8008 once it has taken the event; the time-out covers
  // an engine that never does.
  engine->send_callback([hwnd] { PostMessageW(hwnd, window::kMsgEngineClosed, 0, 0); });
  SetTimer(hwnd, window::kCloseTimerId, window::kCloseTimeoutMs, nullptr);
}

void AppWindow::paint_placeholder(window::Hwnd window) {
  if (ports::surface().has_renderer(*this)) return;
  window::fill_client(window, dark ? kDarkBackground : kLightBackground);
}

void AppWindow::update_dark() noexcept {
  dark = appearance == app_json::Appearance::Dark ||
         (appearance == app_json::Appearance::System && environment.dark);
}

std::shared_ptr<AppWindow> lookup(uint32_t id) {
  ui_thread::State* state = ui_thread::installed();
  if (state == nullptr) return nullptr;
  const auto found = state->windows.find(id);
  return found == state->windows.end() ? nullptr : found->second.lock();
}

}  // namespace kiz_platform_windows::app_window
