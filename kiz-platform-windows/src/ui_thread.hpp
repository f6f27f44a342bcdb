// The state that a user-interface thread keeps beside its windows: the
// registry of its AppWindows, the identity that its toast notifications
// use, and the icons it loaded from files. The thread's main function owns
// one `State` for the thread's life; the thread-local slot only points to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace kiz_platform_windows::app_window {
class AppWindow;
}

namespace kiz_platform_windows::ui_thread {

// NotificationIdentity: the app as its toast notifications name it.
struct NotificationIdentity {
  std::string id;
  std::string name;
  std::optional<std::filesystem::path> icon;
};

class State {
 public:
  // Installs this state as the calling thread's; the previous one comes back
  // when it is destroyed.
  State() noexcept;
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::unordered_map<uint32_t, std::weak_ptr<app_window::AppWindow>> windows;
  std::optional<NotificationIdentity> notifications;
  std::map<std::pair<std::wstring, int32_t>, void*> icons;  // (file, pixel size) -> HICON

 private:
  State* previous_;
};

// current: the calling thread's state; panics with "no user-interface thread
// state: windows are made on the thread that runs the app" when there is none.
[[nodiscard]] State& current();

// installed: the calling thread's state, or null.
[[nodiscard]] State* installed() noexcept;

}  // namespace kiz_platform_windows::ui_thread
