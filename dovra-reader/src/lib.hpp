// The reader's root component: the App's state as seven signals, the first
// and the periodic refresh, the back request, and the root element that
// switches between the narrow and the wide layout at a width of 700.
#pragma once

#include <optional>
#include <string>

#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/script/registry.hpp>

#include <dovra_reader/refresh.hpp>

namespace dovra_reader {

using kiz_core::element::Element;

// AppState: the App's seven signals, made in this order.
struct AppState {
  Signal<PostList> v2ex_items;
  Signal<PostList> linux_do_items;
  Signal<FeedSource> source;
  Signal<std::optional<FeedItem>> selected;
  Signal<std::string> status_text;
  Signal<std::string> updated_text;
  Signal<bool> loading;

  // make: the signals at their initial values, under the current owner.
  static AppState make();
  RefreshSignals refresh_signals() const {
    return {v2ex_items, linux_do_items, status_text, updated_text, loading};
  }
};

inline constexpr float kWideBreakpoint = 700.0f;
inline constexpr uint64_t kRefreshPeriodSeconds = 300;
inline constexpr std::string_view kAppTypePath = "dovra_reader::App";
inline constexpr std::string_view kNativeSetSpecifier = "dovra_reader/native";

// shows_wide: the root's choice: the environment check says yes and the
// width is not less than 700 (a width that is not a number counts as wide).
bool shows_wide(bool environment_check, float width);

// App: the reader's only component.
class App {
 public:
  // view: makes the state, starts the first refresh, the 300-second
  // interval and the back handler, and builds the root element.
  Element view();
  const std::optional<AppState>& state() const noexcept { return state_; }

  // register_: the application's component set "dovra_reader/native",
  // holding `App` (`register` is a C++ keyword).
  static kiz_core::element::script::ScriptModule register_();
  // root: the app's root element: `App` in its once-wrapper, whose view is
  // built once, inside a scope of its own, when the tree mounts it.
  static Element root();

 private:
  std::optional<AppState> state_;
};

// The two layouts that the root's regions show.
Element narrow_shell(const AppState& state);
Element wide_shell(const AppState& state);

}  // namespace dovra_reader
