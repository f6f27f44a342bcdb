// PlatformRequest: what code on the engine thread asks of the platform layer
// on the user-interface thread, addressed to one node.
//
// The variant's index is the request's tag (0 to 57). A request is a plain
// value: it owns its texts, lists and boxed records; the theme tokens and
// the native request's name are shared (atomic counts, since the request
// crosses to the user-interface thread). Copying copies the owned parts and
// shares the shared ones.
//
// Lengths "in points" are f32 device-independent points. Request numbers
// (`id`, `request`, `call`) are chosen by the sender and come back in the
// answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/request_records.hpp>
#include <kiz_core/core/desktop_menu.hpp>
#include <kiz_core/element/window_options.hpp>

// windows.h makes `PostMessage` a macro (PostMessageW); the request keeps its
// own name in every translation unit.
#ifdef PostMessage
#undef PostMessage
#endif

namespace kiz_core::core {

namespace components {
struct Tokens;
}

using NodeId = uint32_t;

// Box: an owned record on the heap, copied deeply and compared by value.
// A moved-from box is empty; nothing else ever is.
template <class T>
class Box {
 public:
  Box() : value_(std::make_unique<T>()) {}
  // From anything a T is made of (a record, or an alternative of a variant).
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Box> && std::is_constructible_v<T, U &&>)
  Box(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT: implicit
  Box(const Box& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() const noexcept { return *value_; }
  T* operator->() const noexcept { return value_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.value_ || !b.value_) return a.value_ == b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

// JsonArgs: an owned JSON value (the arguments of host calls and native
// requests), held on the heap so that this header needs no JSON reader.
class JsonArgs {
 public:
  JsonArgs();  // JSON null
  explicit JsonArgs(nlohmann::json value);
  JsonArgs(const JsonArgs& other);
  JsonArgs(JsonArgs&& other) noexcept;
  JsonArgs& operator=(const JsonArgs& other);
  JsonArgs& operator=(JsonArgs&& other) noexcept;
  ~JsonArgs();

  const nlohmann::json& value() const noexcept { return *value_; }
  // dump: the compact JSON text.
  std::string dump() const;

  friend bool operator==(const JsonArgs& a, const JsonArgs& b);

 private:
  std::unique_ptr<nlohmann::json> value_;
};

// --- Records nested in the requests ----------------------------------------

using element::Point;
using element::Size;

// Bounds: a rectangle in points, origin and size.
struct Bounds {
  Point origin;
  Size size;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Layout animations: three optional transitions for views that appear,
// change and disappear.
struct Spring {
  float stiffness = 0.0f;
  float damping = 0.0f;
  float mass = 0.0f;
  std::optional<float> velocity;
  std::optional<float> frame_rate;
  friend bool operator==(const Spring&, const Spring&) = default;
};
namespace layout_curve {
struct Linear {
  friend bool operator==(Linear, Linear) = default;
};
struct EaseIn {
  friend bool operator==(EaseIn, EaseIn) = default;
};
struct EaseOut {
  friend bool operator==(EaseOut, EaseOut) = default;
};
struct EaseInEaseOut {
  friend bool operator==(EaseInEaseOut, EaseInEaseOut) = default;
};
struct FittedSpring {
  float damping_ratio = 0.0f;
  friend bool operator==(const FittedSpring&, const FittedSpring&) = default;
};
struct Keyboard {
  friend bool operator==(Keyboard, Keyboard) = default;
};
}  // namespace layout_curve
using LayoutCurve = std::variant<layout_curve::Linear, layout_curve::EaseIn, layout_curve::EaseOut,
                                 layout_curve::EaseInEaseOut, Spring, layout_curve::FittedSpring,
                                 layout_curve::Keyboard>;
enum class LayoutProperty : uint8_t { Opacity = 0, Scale = 1 };

struct LayoutTransition {
  LayoutCurve curve;
  LayoutProperty property = LayoutProperty::Opacity;
  float duration_ms = 0.0f;
  std::optional<float> delay_ms;
  friend bool operator==(const LayoutTransition&, const LayoutTransition&) = default;
};

struct LayoutAnimation {
  std::optional<LayoutTransition> create;
  std::optional<LayoutTransition> update;
  std::optional<LayoutTransition> delete_;  // printed as `delete`
  friend bool operator==(const LayoutAnimation&, const LayoutAnimation&) = default;
};

// InputAction: a synthetic input for a node.
enum class InputKey : uint8_t { Enter, Tab, Escape, Backspace };
namespace input_action {
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Click {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Click&, const Click&) = default;
};
struct Key {
  InputKey key = InputKey::Enter;
  friend bool operator==(const Key&, const Key&) = default;
};
}  // namespace input_action
using InputAction = std::variant<input_action::Text, input_action::Click, input_action::Key>;

// WebLoad: a page to load, with extra request headers (name, value).
struct WebLoad {
  std::string src;
  std::vector<std::pair<std::string, std::string>> headers;
  friend bool operator==(const WebLoad&, const WebLoad&) = default;
};

enum class RevealAlign : uint8_t { Start, Center, End, Nearest };
struct RevealOptions {
  RevealAlign vertical = RevealAlign::Nearest;
  RevealAlign horizontal = RevealAlign::Nearest;
  bool animated = false;
  friend bool operator==(const RevealOptions&, const RevealOptions&) = default;
};

enum class StatusBarStyle : uint8_t { Default, Light, Dark };
struct StatusBarConfig {
  StatusBarStyle style = StatusBarStyle::Default;
  bool hidden = false;
  bool animated = false;
  friend bool operator==(const StatusBarConfig&, const StatusBarConfig&) = default;
};
// StatusBarSetting: an absent field leaves that part of the status bar.
struct StatusBarSetting {
  std::optional<StatusBarStyle> style;
  std::optional<bool> hidden;
  std::optional<bool> animated;
  friend bool operator==(const StatusBarSetting&, const StatusBarSetting&) = default;
};

enum class DialogButtonStyle : uint8_t { Default, Cancel, Destructive };
struct DialogButton {
  std::string text;
  DialogButtonStyle style = DialogButtonStyle::Default;
  friend bool operator==(const DialogButton&, const DialogButton&) = default;
};
// Dialog: an alert dialog, answered with the index of the chosen button.
struct Dialog {
  uint32_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::vector<DialogButton> buttons;
  bool cancelable = false;
  bool sheet = false;
  friend bool operator==(const Dialog&, const Dialog&) = default;
};

// File dialogs and pickers.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
struct OpenDialog {
  components::OpenDialogKind kind = components::OpenDialogKind::Files;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::string> button_label;
  std::optional<std::string> directory;
  friend bool operator==(const OpenDialog&, const OpenDialog&) = default;
};
struct SaveDialog {
  std::optional<std::string> file_name;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::string> button_label;
  std::optional<std::string> directory;
  friend bool operator==(const SaveDialog&, const SaveDialog&) = default;
};
namespace file_command {
struct OpenPath {
  std::string path;
  friend bool operator==(const OpenPath&, const OpenPath&) = default;
};
struct RevealPath {
  std::string path;
  friend bool operator==(const RevealPath&, const RevealPath&) = default;
};
struct MoveToTrash {
  std::string path;
  friend bool operator==(const MoveToTrash&, const MoveToTrash&) = default;
};
}  // namespace file_command
using FileCommand = std::variant<OpenDialog, SaveDialog, file_command::OpenPath,
                                 file_command::RevealPath, file_command::MoveToTrash>;

enum class PickFormat : uint8_t { Compatible, Current };
struct PickRequest {
  uint32_t limit = 0;
  std::optional<uint32_t> max_dimension;
  std::optional<float> quality;
  PickFormat format = PickFormat::Compatible;
  friend bool operator==(const PickRequest&, const PickRequest&) = default;
};
struct FilePickRequest {
  uint32_t limit = 0;
  std::vector<FileFilter> filters;
  friend bool operator==(const FilePickRequest&, const FilePickRequest&) = default;
};

// Audio players and sounds, each named by its id.
struct PlayerSettings {
  float volume = 1.0f;
  float rate = 1.0f;
  bool looped = false;
  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};
namespace audio {
struct Load {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
  std::optional<std::string> hint;
  std::optional<double> max_duration;
  friend bool operator==(const Load&, const Load&) = default;
};
struct LoadUrl {
  uint32_t id = 0;
  std::string url;
  std::optional<uint64_t> max_bytes;
  std::optional<double> max_duration;
  friend bool operator==(const LoadUrl&, const LoadUrl&) = default;
};
struct Play {
  uint32_t id = 0;
  float volume = 1.0f;
  float rate = 1.0f;
  friend bool operator==(const Play&, const Play&) = default;
};
struct Stop {
  uint32_t id = 0;
  friend bool operator==(const Stop&, const Stop&) = default;
};
struct Unload {
  uint32_t id = 0;
  friend bool operator==(const Unload&, const Unload&) = default;
};
struct Open {
  uint32_t id = 0;
  std::string src;
  PlayerSettings settings;
  friend bool operator==(const Open&, const Open&) = default;
};
struct Preload {
  uint32_t id = 0;
  friend bool operator==(const Preload&, const Preload&) = default;
};
struct Resume {
  uint32_t id = 0;
  friend bool operator==(const Resume&, const Resume&) = default;
};
struct Pause {
  uint32_t id = 0;
  friend bool operator==(const Pause&, const Pause&) = default;
};
struct Seek {
  uint32_t id = 0;
  double position = 0.0;
  friend bool operator==(const Seek&, const Seek&) = default;
};
struct Set {
  uint32_t id = 0;
  PlayerSettings settings;
  friend bool operator==(const Set&, const Set&) = default;
};
struct Close {
  uint32_t id = 0;
  friend bool operator==(const Close&, const Close&) = default;
};
}  // namespace audio
using AudioCommand =
    std::variant<audio::Load, audio::LoadUrl, audio::Play, audio::Stop, audio::Unload, audio::Open,
                 audio::Preload, audio::Resume, audio::Pause, audio::Seek, audio::Set, audio::Close>;

// System notifications.
struct Notification {
  std::string id;
  std::string title;
  std::string body;
  bool silent = false;
  friend bool operator==(const Notification&, const Notification&) = default;
};
namespace notification {
struct Permission {
  uint32_t id = 0;
  bool ask = false;
  friend bool operator==(const Permission&, const Permission&) = default;
};
struct Show {
  uint32_t id = 0;
  Notification notification;
  friend bool operator==(const Show&, const Show&) = default;
};
struct Close {
  std::string id;  // the notification's id
  friend bool operator==(const Close&, const Close&) = default;
};
struct Listen {
  friend bool operator==(Listen, Listen) = default;
};
struct SetBadge {
  uint32_t count = 0;
  friend bool operator==(const SetBadge&, const SetBadge&) = default;
};
}  // namespace notification
using NotificationCommand =
    std::variant<notification::Permission, notification::Show, notification::Close,
                 notification::Listen, notification::SetBadge>;

// Haptic feedback.
enum class HapticStyle : uint8_t { Light, Medium, Heavy, Soft, Rigid };
enum class HapticNotificationKind : uint8_t { Success, Warning, Error };
namespace haptic {
struct Selection {
  friend bool operator==(Selection, Selection) = default;
};
struct Impact {
  HapticStyle style = HapticStyle::Medium;
  friend bool operator==(const Impact&, const Impact&) = default;
};
struct Notification {
  HapticNotificationKind kind = HapticNotificationKind::Success;
  friend bool operator==(const Notification&, const Notification&) = default;
};
}  // namespace haptic
using HapticRequest = std::variant<haptic::Selection, haptic::Impact, haptic::Notification>;

// Desktop windows. The menu and tray records are desktop_menu.hpp's.
struct WindowPlacement {
  element::WindowMode mode = element::WindowMode::Normal;
  Bounds bounds;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
struct WindowFrame {
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> width;
  std::optional<float> height;
  std::optional<bool> animated;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};
namespace window_command {
struct Show {
  friend bool operator==(Show, Show) = default;
};
struct Hide {
  friend bool operator==(Hide, Hide) = default;
};
struct Focus {
  friend bool operator==(Focus, Focus) = default;
};
struct Close {
  friend bool operator==(Close, Close) = default;
};
struct Minimize {
  friend bool operator==(Minimize, Minimize) = default;
};
struct Restore {
  friend bool operator==(Restore, Restore) = default;
};
struct SetMode {
  element::WindowMode mode = element::WindowMode::Normal;
  friend bool operator==(const SetMode&, const SetMode&) = default;
};
struct SetBounds {
  WindowFrame frame;
  friend bool operator==(const SetBounds&, const SetBounds&) = default;
};
struct SetContentSize {
  std::optional<float> width;
  std::optional<float> height;
  friend bool operator==(const SetContentSize&, const SetContentSize&) = default;
};
struct SetPlacement {
  WindowPlacement placement;
  friend bool operator==(const SetPlacement&, const SetPlacement&) = default;
};
struct Center {
  std::optional<element::DisplayId> display;
  friend bool operator==(const Center&, const Center&) = default;
};
struct RequestAttention {
  bool critical = false;
  friend bool operator==(const RequestAttention&, const RequestAttention&) = default;
};
}  // namespace window_command
using WindowCommand =
    std::variant<window_command::Show, window_command::Hide, window_command::Focus,
                 window_command::Close, window_command::Minimize, window_command::Restore,
                 window_command::SetMode, window_command::SetBounds,
                 window_command::SetContentSize, window_command::SetPlacement,
                 window_command::Center, window_command::RequestAttention>;

struct OpenWindow {
  element::WindowOptions options;
  std::optional<uint32_t> parent;
  std::optional<WindowPlacement> placement;
  friend bool operator==(const OpenWindow&, const OpenWindow&) = default;
};
enum class MenuBarVisibility : uint8_t { Shown, AutoHide };
namespace desktop {
struct OpenWindow {
  Box<core::OpenWindow> window;
  friend bool operator==(const OpenWindow&, const OpenWindow&) = default;
};
struct SetAttributes {
  Box<element::WindowAttributes> attributes;
  friend bool operator==(const SetAttributes&, const SetAttributes&) = default;
};
struct Request {
  WindowCommand command;
  friend bool operator==(const Request&, const Request&) = default;
};
struct Quit {
  friend bool operator==(Quit, Quit) = default;
};
struct Restart {
  friend bool operator==(Restart, Restart) = default;
};
// The window's menu bar; a null menu removes it.
struct SetMenu {
  SharedMenu menu;
  friend bool operator==(const SetMenu& a, const SetMenu& b) noexcept {
    return same_menu(a.menu, b.menu);
  }
};
struct SetMenuBar {
  MenuBarVisibility visibility = MenuBarVisibility::Shown;
  friend bool operator==(const SetMenuBar&, const SetMenuBar&) = default;
};
struct PopupMenu {
  SharedMenu items;
  std::optional<Point> at;
  friend bool operator==(const PopupMenu& a, const PopupMenu& b) noexcept {
    return same_menu(a.items, b.items) && a.at == b.at;
  }
};
// The tray icon; none removes it.
struct SetTray {
  std::optional<Tray> tray;
  friend bool operator==(const SetTray&, const SetTray&) = default;
};
struct RegisterGlobalShortcut {
  uint32_t id = 0;
  Shortcut shortcut;
  friend bool operator==(const RegisterGlobalShortcut&, const RegisterGlobalShortcut&) = default;
};
struct UnregisterGlobalShortcut {
  uint32_t id = 0;
  friend bool operator==(const UnregisterGlobalShortcut&,
                         const UnregisterGlobalShortcut&) = default;
};
}  // namespace desktop
using DesktopRequest =
    std::variant<desktop::OpenWindow, desktop::SetAttributes, desktop::Request, desktop::Quit,
                 desktop::Restart, desktop::SetMenu, desktop::SetMenuBar, desktop::PopupMenu,
                 desktop::SetTray, desktop::RegisterGlobalShortcut,
                 desktop::UnregisterGlobalShortcut>;

enum class EditMenuAction : uint8_t { Cut, Copy, Paste, SelectAll };

// --- The requests ----------------------------------------------------------

namespace request {

#define KIZ_FIELDLESS_REQUEST(Name) \
  struct Name {                     \
    friend bool operator==(Name, Name) = default; \
  }

KIZ_FIELDLESS_REQUEST(Focus);
KIZ_FIELDLESS_REQUEST(Blur);
// ScrollTo: scrolls the node's scroll view (or text input) to (x, y).
struct ScrollTo {
  float x = 0.0f;
  float y = 0.0f;
  bool animated = false;
  friend bool operator==(const ScrollTo&, const ScrollTo&) = default;
};
struct LayoutAnimation {
  core::LayoutAnimation animation;
  friend bool operator==(const LayoutAnimation&, const LayoutAnimation&) = default;
};
KIZ_FIELDLESS_REQUEST(ExitApp);
struct SetAppUrl {
  std::string url;
  friend bool operator==(const SetAppUrl&, const SetAppUrl&) = default;
};
struct PushAppUrl {
  std::string url;
  friend bool operator==(const PushAppUrl&, const PushAppUrl&) = default;
};
KIZ_FIELDLESS_REQUEST(Back);
KIZ_FIELDLESS_REQUEST(Reload);
KIZ_FIELDLESS_REQUEST(GoBack);
KIZ_FIELDLESS_REQUEST(GoForward);
KIZ_FIELDLESS_REQUEST(StopLoading);
struct InjectJavaScript {
  std::string script;
  friend bool operator==(const InjectJavaScript&, const InjectJavaScript&) = default;
};
struct Evaluate {
  uint32_t request = 0;
  std::string script;
  friend bool operator==(const Evaluate&, const Evaluate&) = default;
};
struct CancelEvaluate {
  uint32_t request = 0;
  friend bool operator==(const CancelEvaluate&, const CancelEvaluate&) = default;
};
struct PostMessage {
  std::string message;
  friend bool operator==(const PostMessage&, const PostMessage&) = default;
};
struct SendInput {
  InputAction action;
  friend bool operator==(const SendInput&, const SendInput&) = default;
};
struct Load {
  WebLoad load;
  friend bool operator==(const Load&, const Load&) = default;
};
struct Seek {
  double position = 0.0;
  friend bool operator==(const Seek&, const Seek&) = default;
};
// ScrollToIndex: scrolls a list so that item `index` stands at
// `view_position` (0 start, 1 end of the viewport), shifted by `view_offset`.
struct ScrollToIndex {
  uint32_t index = 0;
  bool animated = false;
  float view_position = 0.0f;
  float view_offset = 0.0f;
  friend bool operator==(const ScrollToIndex&, const ScrollToIndex&) = default;
};
struct ZoomTo {
  float scale = 1.0f;
  std::optional<Point> center;
  bool animated = false;
  friend bool operator==(const ZoomTo&, const ZoomTo&) = default;
};
struct Reveal {
  RevealOptions options;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
struct ScrollToEnd {
  bool animated = false;
  friend bool operator==(const ScrollToEnd&, const ScrollToEnd&) = default;
};
struct StatusBar {
  StatusBarConfig config;
  friend bool operator==(const StatusBar&, const StatusBar&) = default;
};
struct Tokens {
  std::shared_ptr<const components::Tokens> tokens;
  friend bool operator==(const Tokens&, const Tokens&) = default;
};
struct SetStatusBar {
  StatusBarSetting setting;
  friend bool operator==(const SetStatusBar&, const SetStatusBar&) = default;
};
struct Dialog {
  Box<core::Dialog> dialog;
  friend bool operator==(const Dialog&, const Dialog&) = default;
};
struct SetJsResponder {
  bool block = false;
  friend bool operator==(const SetJsResponder&, const SetJsResponder&) = default;
};
KIZ_FIELDLESS_REQUEST(ClearJsResponder);
KIZ_FIELDLESS_REQUEST(CancelPress);
// SetSelection: selects UTF-16 positions [start, end) of a text input.
struct SetSelection {
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(const SetSelection&, const SetSelection&) = default;
};
struct InsertText {
  std::string text;
  friend bool operator==(const InsertText&, const InsertText&) = default;
};
struct Announce {
  std::string message;
  friend bool operator==(const Announce&, const Announce&) = default;
};
struct PerfMonitor {
  bool enabled = false;
  friend bool operator==(const PerfMonitor&, const PerfMonitor&) = default;
};
struct ImageInfo {
  uint32_t id = 0;
  std::string uri;
  friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};
KIZ_FIELDLESS_REQUEST(AccessibilityFocus);
struct Measure {
  uint32_t call = 0;
  friend bool operator==(const Measure&, const Measure&) = default;
};
struct MeasureScrollPosition {
  uint32_t call = 0;
  friend bool operator==(const MeasureScrollPosition&, const MeasureScrollPosition&) = default;
};
struct SetClipboard {
  std::string text;
  friend bool operator==(const SetClipboard&, const SetClipboard&) = default;
};
struct ReadClipboard {
  uint32_t id = 0;
  bool has_only = false;
  friend bool operator==(const ReadClipboard&, const ReadClipboard&) = default;
};
struct SetClipboardImage {
  std::string uri;
  friend bool operator==(const SetClipboardImage&, const SetClipboardImage&) = default;
};
struct ReadClipboardImage {
  uint32_t id = 0;
  bool has_only = false;
  friend bool operator==(const ReadClipboardImage&, const ReadClipboardImage&) = default;
};
struct ReadClipboardFiles {
  uint32_t id = 0;
  friend bool operator==(const ReadClipboardFiles&, const ReadClipboardFiles&) = default;
};
struct PickImages {
  uint32_t id = 0;
  PickRequest request;
  friend bool operator==(const PickImages&, const PickImages&) = default;
};
struct PickFiles {
  uint32_t id = 0;
  FilePickRequest request;
  friend bool operator==(const PickFiles&, const PickFiles&) = default;
};
struct OpenUrl {
  uint32_t id = 0;
  std::string url;
  friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
};
struct PickScreenColor {
  uint32_t id = 0;
  friend bool operator==(const PickScreenColor&, const PickScreenColor&) = default;
};
struct FileRequest {
  uint32_t id = 0;
  Box<FileCommand> request;
  friend bool operator==(const FileRequest&, const FileRequest&) = default;
};
struct Speech {
  components::SpeechCommand command;
  friend bool operator==(const Speech&, const Speech&) = default;
};
struct Audio {
  AudioCommand command;
  friend bool operator==(const Audio&, const Audio&) = default;
};
struct Notification {
  NotificationCommand command;
  friend bool operator==(const Notification&, const Notification&) = default;
};
struct Haptic {
  HapticRequest request;
  friend bool operator==(const Haptic&, const Haptic&) = default;
};
struct Desktop {
  Box<DesktopRequest> request;
  friend bool operator==(const Desktop&, const Desktop&) = default;
};
struct HostCall {
  uint64_t id = 0;
  std::string name;
  JsonArgs args;
  friend bool operator==(const HostCall&, const HostCall&) = default;
};
struct HostPost {
  std::string name;
  JsonArgs args;
  friend bool operator==(const HostPost&, const HostPost&) = default;
};
struct Native {
  base::SharedStr name;
  JsonArgs args;
  friend bool operator==(const Native&, const Native&) = default;
};
struct OpenEditMenu {
  Bounds bounds;
  std::vector<EditMenuAction> actions;
  friend bool operator==(const OpenEditMenu&, const OpenEditMenu&) = default;
};
KIZ_FIELDLESS_REQUEST(CloseEditMenu);

#undef KIZ_FIELDLESS_REQUEST

}  // namespace request

using PlatformRequest = std::variant<
    request::Focus, request::Blur, request::ScrollTo, request::LayoutAnimation, request::ExitApp,
    request::SetAppUrl, request::PushAppUrl, request::Back, request::Reload, request::GoBack,
    request::GoForward, request::StopLoading, request::InjectJavaScript, request::Evaluate,
    request::CancelEvaluate, request::PostMessage, request::SendInput, request::Load,
    request::Seek, request::ScrollToIndex, request::ZoomTo, request::Reveal, request::ScrollToEnd,
    request::StatusBar, request::Tokens, request::SetStatusBar, request::Dialog,
    request::SetJsResponder, request::ClearJsResponder, request::CancelPress,
    request::SetSelection, request::InsertText, request::Announce, request::PerfMonitor,
    request::ImageInfo, request::AccessibilityFocus, request::Measure,
    request::MeasureScrollPosition, request::SetClipboard, request::ReadClipboard,
    request::SetClipboardImage, request::ReadClipboardImage, request::ReadClipboardFiles,
    request::PickImages, request::PickFiles, request::OpenUrl, request::PickScreenColor,
    request::FileRequest, request::Speech, request::Audio, request::Notification,
    request::Haptic, request::Desktop, request::HostCall, request::HostPost, request::Native,
    request::OpenEditMenu, request::CloseEditMenu>;

static_assert(std::variant_size_v<PlatformRequest> == 58);

// request_name: the variant name ("ScrollTo", "LayoutAnimation", ...).
std::string_view request_name(const PlatformRequest& request) noexcept;

// debug_form: the request's debug form: the variant name alone, the name
// and its value in parentheses, or the name and its fields in braces.
// Lengths in points print with "pt", a list view position as a percentage,
// optional values as "None" or "Some(...)".
std::string debug_form(const PlatformRequest& request);

// RequestPlace: where the platform carries a request out.
enum class RequestPlace : uint8_t {
  // The node's mounted view; without one nothing happens, except that
  // `Blur` then takes the keyboard focus from every view.
  View,
  // The node's native child view (web view or video); without a mounted
  // view nothing happens.
  NativeView,
  // The platform's own handling, whether or not the node has a view:
  // `SetJsResponder`, `ClearJsResponder` and `ImageInfo` for the node, every
  // other request for the application, `Desktop` to node 1.
  Platform,
  // `Desktop` to a node other than 1: that node's window.
  Window,
};

// request_place: where `request`, addressed to `node`, is carried out.
RequestPlace request_place(const PlatformRequest& request, NodeId node) noexcept;

// is_scroll_request: `ScrollTo`, `ScrollToIndex` or `ScrollToEnd`, of which
// the tree keeps at most one pending per node.
constexpr bool is_scroll_request(const PlatformRequest& request) noexcept {
  return std::holds_alternative<request::ScrollTo>(request) ||
         std::holds_alternative<request::ScrollToIndex>(request) ||
         std::holds_alternative<request::ScrollToEnd>(request);
}

}  // namespace kiz_core::core

template <>
struct fmt::formatter<kiz_core::core::PlatformRequest> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const kiz_core::core::PlatformRequest& request, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(kiz_core::core::debug_form(request), ctx);
  }
};
