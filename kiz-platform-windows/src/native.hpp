// Native child views: web views (kind 11), registered native components
// (kind 12) and videos (kind 13).
//
// This platform makes no native child window for them: there is no web-view
// host (the WebView2 loader is not shipped with the program) and no media
// host, and no native component is registered. Such a view stays in the
// tree and draws its decor. Whatever asks it for work is told that the
// feature is unavailable: a warning in the log and, where the node would
// hear back, an Error event {"message", "code"} with the code
// "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM", sent when the node listens for
// errors. The core already tells a web-view node so when the node is made.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <kiz_core/base/any.hpp>
#include <kiz_core/core/platform_request.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::view {

// NativeChild: the native side of a view of kinds 11 to 13. Here it holds no
// child window, only what the node has been told.
struct NativeChild {
  uint8_t kind = 0;
  // The node has heard that its feature is unavailable.
  bool reported = false;
};

}  // namespace kiz_platform_windows::view

namespace kiz_platform_windows::native {

using surface::Surface;
using view::ViewRef;

inline constexpr std::string_view kTarget = "kiz_platform_windows::native";
inline constexpr std::string_view kUnavailableCode = "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM";

// is_native_kind: kinds 11 (web view), 12 (native component), 13 (video).
constexpr bool is_native_kind(uint8_t kind) noexcept { return kind >= 11 && kind <= 13; }

// unavailable_message: what a node of a native kind is told, e.g. "web views
// are not available on this platform".
std::string_view unavailable_message(uint8_t kind) noexcept;

// ComponentInstance: a live instance of a registered native component.
class ComponentInstance {
 public:
  virtual ~ComponentInstance() = default;
  virtual void close() = 0;
};

// ComponentTable: a surface's native-component instances by node id.
using ComponentTable = std::unordered_map<uint32_t, std::shared_ptr<ComponentInstance>>;

// reset_components: empties the table, then closes each instance it held.
void reset_components(ComponentTable& table);

// NativeView: the mount operations of the native child views.
class NativeView {
 public:
  // attach: a new view of kind 11 to 13 gets its native record; the missing
  // feature is logged. Other kinds are left alone.
  static void attach(Surface& surface, const ViewRef& view);
  // destroy: drops the record and closes the node's component instance.
  static void destroy(Surface& surface, const ViewRef& view);
  // reposition: moves the native child window to the view's new frame;
  // views here have none, so nothing moves.
  static void reposition(const ViewRef& view);
  // handle_request: Reload, GoBack, GoForward, StopLoading,
  // InjectJavaScript, PostMessage, Load, Seek and Native. Each is logged as
  // not done; those whose node waits for events (the loads, Seek, Native)
  // answer with an Error event.
  static void handle_request(Surface& surface, const ViewRef& view,
                             const kiz_core::core::PlatformRequest& request);
  // set_props: the media props record (`core::MediaOutput`); logs "native:
  // props for a view of another kind" when it does not fit the view.
  static void set_props(Surface& surface, const ViewRef& view,
                        const std::optional<kiz_core::base::AnyRc>& record);
  // set_component: the component to show, by name (a text record);
  // no component is registered here.
  static void set_component(Surface& surface, const ViewRef& view,
                            const std::optional<kiz_core::base::AnyRc>& record);
  // set_source: the page or media source of a web view or video.
  static void set_source(Surface& surface, const ViewRef& view, std::string_view source);
};

}  // namespace kiz_platform_windows::native
