#include <kiz_core/core/platform_request.hpp>

#include <array>
#include <type_traits>

#include <nlohmann/json.hpp>

#include <kiz_core/base/utf8.hpp>

namespace kiz_core::core {

// --- JsonArgs ----------------------------------------------------------------

JsonArgs::JsonArgs() : value_(std::make_unique<nlohmann::json>()) {}
JsonArgs::JsonArgs(nlohmann::json value)
    : value_(std::make_unique<nlohmann::json>(std::move(value))) {}
JsonArgs::JsonArgs(const JsonArgs& other)
    : value_(std::make_unique<nlohmann::json>(other.value_ ? *other.value_ : nlohmann::json())) {}
// A moved-from value is null JSON again, never empty.
JsonArgs::JsonArgs(JsonArgs&& other) noexcept
    : value_(std::make_unique<nlohmann::json>(std::move(*other.value_))) {}
JsonArgs& JsonArgs::operator=(const JsonArgs& other) {
  if (this != &other) *value_ = *other.value_;
  return *this;
}
JsonArgs& JsonArgs::operator=(JsonArgs&& other) noexcept {
  if (this != &other) *value_ = std::move(*other.value_);
  return *this;
}
JsonArgs::~JsonArgs() = default;

std::string JsonArgs::dump() const { return value_->dump(); }

bool operator==(const JsonArgs& a, const JsonArgs& b) { return *a.value_ == *b.value_; }

// --- Names -------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 58> kRequestNames = {
    "Focus",          "Blur",
    "ScrollTo",       "LayoutAnimation",
    "ExitApp",        "SetAppUrl",
    "PushAppUrl",     "Back",
    "Reload",         "GoBack",
    "GoForward",      "StopLoading",
    "InjectJavaScript", "Evaluate",
    "CancelEvaluate", "PostMessage",
    "SendInput",      "Load",
    "Seek",           "ScrollToIndex",
    "ZoomTo",         "Reveal",
    "ScrollToEnd",    "StatusBar",
    "Tokens",         "SetStatusBar",
    "Dialog",         "SetJsResponder",
    "ClearJsResponder", "CancelPress",
    "SetSelection",   "InsertText",
    "Announce",       "PerfMonitor",
    "ImageInfo",      "AccessibilityFocus",
    "Measure",        "MeasureScrollPosition",
    "SetClipboard",   "ReadClipboard",
    "SetClipboardImage", "ReadClipboardImage",
    "ReadClipboardFiles", "PickImages",
    "PickFiles",      "OpenUrl",
    "PickScreenColor", "FileRequest",
    "Speech",         "Audio",
    "Notification",   "Haptic",
    "Desktop",        "HostCall",
    "HostPost",       "Native",
    "OpenEditMenu",   "CloseEditMenu",
};

// --- Debug forms ---------------------------------------------------------------

// Pt: a length in points; Percent: a fraction shown as a percentage.
struct Pt {
  float value;
};
struct Percent {
  float value;
};
// Opaque: a record of another layer that prints as "..".
struct Opaque {};

template <class T>
constexpr bool kFieldless = std::is_empty_v<T>;

class Writer {
 public:
  std::string out;

  void raw(std::string_view text) { out.append(text); }

  // Rec: a record's fields in braces, each as name, colon and value.
  class Rec {
   public:
    explicit Rec(Writer& w) : w_(w) {}
    template <class T>
    Rec& operator()(std::string_view name, const T& value) {
      w_.raw(first_ ? " { " : ", ");
      first_ = false;
      w_.raw(name);
      w_.raw(": ");
      w_(value);
      return *this;
    }
    void end() { w_.raw(first_ ? "" : " }"); }

   private:
    Writer& w_;
    bool first_ = true;
  };
  Rec rec(std::string_view name) {
    raw(name);
    return Rec(*this);
  }
  // tuple: the name and one value in parentheses.
  template <class T>
  void tuple(std::string_view name, const T& value) {
    raw(name);
    raw("(");
    (*this)(value);
    raw(")");
  }

  // Plain values.
  void operator()(bool value) { raw(value ? "true" : "false"); }
  void operator()(uint32_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
  void operator()(uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
  void operator()(uint8_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
  void operator()(float value) { fmt::format_to(std::back_inserter(out), "{}", value); }
  void operator()(double value) { fmt::format_to(std::back_inserter(out), "{}", value); }
  void operator()(const std::string& value) {
    fmt::format_to(std::back_inserter(out), "{:?}", value);
  }
  void operator()(const base::SharedStr& value) {
    fmt::format_to(std::back_inserter(out), "{:?}", value.view());
  }
  void operator()(Pt length) { fmt::format_to(std::back_inserter(out), "{}pt", length.value); }
  void operator()(Percent fraction) {
    fmt::format_to(std::back_inserter(out), "{}%", fraction.value * 100.0f);
  }
  void operator()(Opaque) { raw(".."); }
  void operator()(const JsonArgs& args) { raw(args.dump()); }

  template <class T>
  void operator()(const std::optional<T>& value) {
    if (!value) {
      raw("None");
      return;
    }
    tuple("Some", *value);
  }
  template <class T>
  void operator()(const element::Nullable<T>& value) {
    if (value.is_null()) {
      raw("Null");
    } else {
      (*this)(value.value());
    }
  }
  template <class T>
  void operator()(const std::vector<T>& list) {
    raw("[");
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i != 0) raw(", ");
      (*this)(list[i]);
    }
    raw("]");
  }
  void operator()(const std::vector<uint8_t>& bytes) {
    fmt::format_to(std::back_inserter(out), "[{} bytes]", bytes.size());
  }
  void operator()(const std::pair<std::string, std::string>& header) {
    raw("(");
    (*this)(header.first);
    raw(", ");
    (*this)(header.second);
    raw(")");
  }
  template <class T>
  void operator()(const Box<T>& box) {
    (*this)(*box);
  }
  template <class... T>
  void operator()(const std::variant<T...>& value) {
    std::visit([this](const auto& alternative) { (*this)(alternative); }, value);
  }

  // Enumerations print their variant names.
  void operator()(InputKey key) {
    static constexpr std::string_view kNames[] = {"Enter", "Tab", "Escape", "Backspace"};
    raw(kNames[static_cast<uint8_t>(key)]);
  }
  void operator()(LayoutProperty property) {
    raw(property == LayoutProperty::Scale ? "Scale" : "Opacity");
  }
  void operator()(RevealAlign align) {
    static constexpr std::string_view kNames[] = {"Start", "Center", "End", "Nearest"};
    raw(kNames[static_cast<uint8_t>(align)]);
  }
  void operator()(StatusBarStyle style) {
    static constexpr std::string_view kNames[] = {"Default", "Light", "Dark"};
    raw(kNames[static_cast<uint8_t>(style)]);
  }
  void operator()(DialogButtonStyle style) {
    static constexpr std::string_view kNames[] = {"Default", "Cancel", "Destructive"};
    raw(kNames[static_cast<uint8_t>(style)]);
  }
  void operator()(components::OpenDialogKind kind) { raw(components::open_dialog_kind_name(kind)); }
  void operator()(PickFormat format) {
    raw(format == PickFormat::Current ? "Current" : "Compatible");
  }
  void operator()(HapticStyle style) {
    static constexpr std::string_view kNames[] = {"Light", "Medium", "Heavy", "Soft", "Rigid"};
    raw(kNames[static_cast<uint8_t>(style)]);
  }
  void operator()(HapticNotificationKind kind) {
    static constexpr std::string_view kNames[] = {"Success", "Warning", "Error"};
    raw(kNames[static_cast<uint8_t>(kind)]);
  }
  void operator()(MenuBarVisibility visibility) {
    raw(visibility == MenuBarVisibility::AutoHide ? "AutoHide" : "Shown");
  }
  void operator()(EditMenuAction action) {
    static constexpr std::string_view kNames[] = {"Cut", "Copy", "Paste", "SelectAll"};
    raw(kNames[static_cast<uint8_t>(action)]);
  }
  void operator()(element::WindowMode mode) {
    static constexpr std::string_view kNames[] = {"Normal", "Maximized", "FullScreen"};
    raw(kNames[static_cast<uint8_t>(mode)]);
  }
  void operator()(element::WindowLevel level) {
    static constexpr std::string_view kNames[] = {"Normal", "Floating", "AboveDock",
                                                  "DesktopIcon"};
    raw(kNames[static_cast<uint8_t>(level)]);
  }
  void operator()(element::FrameStyle style) {
    raw(style == element::FrameStyle::None ? "None" : "Default");
  }
  void operator()(element::TitleBarStyle style) {
    raw(style == element::TitleBarStyle::Hidden ? "Hidden" : "Default");
  }
  void operator()(element::WindowWorkspaces workspaces) {
    raw(workspaces == element::WindowWorkspaces::All ? "All" : "Current");
  }
  void operator()(element::WindowPointerEvents events) {
    raw(events == element::WindowPointerEvents::None ? "None" : "Auto");
  }
  void operator()(element::WindowBackdrop backdrop) {
    static constexpr std::string_view kNames[] = {"None", "Window", "Sidebar", "Popover", "Hud"};
    raw(kNames[static_cast<uint8_t>(backdrop)]);
  }
  void operator()(element::ProgressState state) {
    static constexpr std::string_view kNames[] = {"Normal", "Indeterminate", "Paused", "Error"};
    raw(kNames[static_cast<uint8_t>(state)]);
  }
  void operator()(element::SizeToContent size) {
    static constexpr std::string_view kNames[] = {"Off", "Both", "Width", "Height"};
    raw(kNames[static_cast<uint8_t>(size)]);
  }
  void operator()(element::WindowKind kind) {
    static constexpr std::string_view kNames[] = {"Normal", "Dialog", "Panel", "Popup", "Overlay"};
    raw(kNames[static_cast<uint8_t>(kind)]);
  }

  // Records of points, windows and placements.
  void operator()(const Point& p) { rec("Point")("x", Pt{p.x})("y", Pt{p.y}).end(); }
  void operator()(const Size& s) {
    rec("Size")("width", Pt{s.width})("height", Pt{s.height}).end();
  }
  void operator()(const Bounds& b) { rec("Bounds")("origin", b.origin)("size", b.size).end(); }
  void operator()(const element::window_position::At& at) { tuple("At", at.point); }
  void operator()(const element::window_position::Center&) { raw("Center"); }
  void operator()(const element::window_position::ParentCenter&) { raw("ParentCenter"); }
  void operator()(const element::TitleBarOptions& t) {
    rec("TitleBarOptions")("style", t.style)("height", opt_pt(t.height))(
        "controls_offset", t.controls_offset)
        .end();
  }
  void operator()(const element::WindowProgress& p) {
    rec("WindowProgress")("value", p.value)("state", p.state).end();
  }
  void operator()(const element::WindowAttributes& a) {
    rec("WindowAttributes")("title", a.title)("title_bar", a.title_bar)("frame", a.frame)(
        "min_size", a.min_size)("max_size", a.max_size)("size_to_content", a.size_to_content)(
        "resizable", a.resizable)("movable", a.movable)("minimizable", a.minimizable)(
        "maximizable", a.maximizable)("closable", a.closable)("focusable", a.focusable)(
        "activate", a.activate)("close_on_press", a.close_on_press)(
        "close_on_escape", a.close_on_escape)("close_on_blur", a.close_on_blur)("level", a.level)(
        "taskbar", a.taskbar)("workspaces", a.workspaces)("pointer_events", a.pointer_events)(
        "transparent", a.transparent)("backdrop", a.backdrop)("shadow", a.shadow)(
        "progress", a.progress)
        .end();
  }
  void operator()(const element::WindowOptions& o) {
    rec("WindowOptions")("id", o.id)("kind", o.kind)("parent", o.parent)("modal", o.modal)(
        "default_size", o.default_size)("default_position", o.default_position)(
        "display", o.display)("default_mode", o.default_mode)("restore_bounds", o.restore_bounds)(
        "attributes", o.attributes)
        .end();
  }
  void operator()(const WindowPlacement& p) {
    rec("WindowPlacement")("mode", p.mode)("bounds", p.bounds).end();
  }
  void operator()(const WindowFrame& f) {
    rec("WindowFrame")("x", opt_pt(f.x))("y", opt_pt(f.y))("width", opt_pt(f.width))(
        "height", opt_pt(f.height))("animated", f.animated)
        .end();
  }
  void operator()(const OpenWindow& w) {
    rec("OpenWindow")("options", w.options)("parent", w.parent)("placement", w.placement).end();
  }
  void operator()(const Shortcut& s) {
    rec("Shortcut")("key", s.key)("ctrl", s.ctrl)("alt", s.alt)("shift", s.shift)("meta", s.meta)
        .end();
  }

  // Menus and the tray.
  void operator()(const ShortcutKey& key) {
    static constexpr std::string_view kNames[] = {
        "Char", "Enter", "Escape", "Tab", "Backspace", "Delete", "Insert", "Space", "Up",
        "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown", "F"};
    static_assert(std::size(kNames) == std::variant_size_v<ShortcutKey>);
    if (const auto* c = std::get_if<shortcut_key::Char>(&key)) {
      raw("Char('");
      base::append_utf8(out, c->code);
      raw("')");
    } else if (const auto* f = std::get_if<shortcut_key::F>(&key)) {
      tuple("F", f->number);
    } else {
      raw(kNames[key.index()]);
    }
  }
  void operator()(MenuRole role) {
    static constexpr std::string_view kNames[] = {
        "About", "Hide", "HideOthers", "ShowAll", "Quit", "Undo", "Redo", "Cut",
        "Copy", "Paste", "SelectAll", "Minimize", "Zoom", "ToggleFullScreen", "Close"};
    raw(kNames[static_cast<uint8_t>(role)]);
  }
  void operator()(TrayTitlePlacement placement) {
    raw(placement == TrayTitlePlacement::Left ? "Left" : "Right");
  }
  void operator()(const DesktopMenuIcon& icon) {
    if (!icon.present()) {
      raw("None");
      return;
    }
    rec("DesktopMenuIcon")("source", icon.source)("tint", icon.tint).end();
  }
  void operator()(const MenuAction& a) {
    rec("MenuAction")("id", a.id)("label", a.label)("shortcut", a.shortcut)("enabled", a.enabled)(
        "checked", a.checked)("role", a.role)("when", a.when)("icon", a.icon)
        .end();
  }
  void operator()(const menu_item::Separator&) { raw("Separator"); }
  void operator()(const menu_item::Action& a) { tuple("Action", a.action); }
  void operator()(const menu_item::Submenu& m) {
    rec("Submenu")("label", m.label)("enabled", m.enabled)("items", m.items)("icon", m.icon).end();
  }
  void operator()(const DesktopMenuItem& item) { (*this)(item.value); }
  // A shared menu prints its entries; a null one (no menu) as "None".
  void operator()(const SharedMenu& menu) {
    if (menu == nullptr) {
      raw("None");
      return;
    }
    (*this)(*menu);
  }
  void operator()(const TrayTitleRun& r) { rec("TrayTitleRun")("text", r.text)("color", r.color).end(); }
  void operator()(const Tray& t) {
    rec("Tray")("icon", t.icon)("tooltip", t.tooltip)("title", t.title)(
        "title_placement", t.title_placement)("menu", t.menu)("click", t.click)
        .end();
  }

  // Window commands and desktop requests.
  void operator()(const window_command::Show&) { raw("Show"); }
  void operator()(const window_command::Hide&) { raw("Hide"); }
  void operator()(const window_command::Focus&) { raw("Focus"); }
  void operator()(const window_command::Close&) { raw("Close"); }
  void operator()(const window_command::Minimize&) { raw("Minimize"); }
  void operator()(const window_command::Restore&) { raw("Restore"); }
  void operator()(const window_command::SetMode& c) { tuple("SetMode", c.mode); }
  void operator()(const window_command::SetBounds& c) { tuple("SetBounds", c.frame); }
  void operator()(const window_command::SetContentSize& c) {
    rec("SetContentSize")("width", opt_pt(c.width))("height", opt_pt(c.height)).end();
  }
  void operator()(const window_command::SetPlacement& c) { tuple("SetPlacement", c.placement); }
  void operator()(const window_command::Center& c) { rec("Center")("display", c.display).end(); }
  void operator()(const window_command::RequestAttention& c) {
    rec("RequestAttention")("critical", c.critical).end();
  }
  void operator()(const desktop::OpenWindow& d) { tuple("OpenWindow", d.window); }
  void operator()(const desktop::SetAttributes& d) { tuple("SetAttributes", d.attributes); }
  void operator()(const desktop::Request& d) { tuple("Request", d.command); }
  void operator()(const desktop::Quit&) { raw("Quit"); }
  void operator()(const desktop::Restart&) { raw("Restart"); }
  void operator()(const desktop::SetMenu& d) {
    // The menu is optional: a null one is none.
    tuple("SetMenu", d.menu ? std::optional<SharedMenu>(d.menu) : std::nullopt);
  }
  void operator()(const desktop::SetMenuBar& d) { tuple("SetMenuBar", d.visibility); }
  void operator()(const desktop::PopupMenu& d) {
    rec("PopupMenu")("items", d.items)("at", d.at).end();
  }
  void operator()(const desktop::SetTray& d) { tuple("SetTray", d.tray); }
  void operator()(const desktop::RegisterGlobalShortcut& d) {
    rec("RegisterGlobalShortcut")("id", d.id)("shortcut", d.shortcut).end();
  }
  void operator()(const desktop::UnregisterGlobalShortcut& d) {
    tuple("UnregisterGlobalShortcut", d.id);
  }

  // Layout animations.
  void operator()(const layout_curve::Linear&) { raw("Linear"); }
  void operator()(const layout_curve::EaseIn&) { raw("EaseIn"); }
  void operator()(const layout_curve::EaseOut&) { raw("EaseOut"); }
  void operator()(const layout_curve::EaseInEaseOut&) { raw("EaseInEaseOut"); }
  void operator()(const layout_curve::Keyboard&) { raw("Keyboard"); }
  void operator()(const layout_curve::FittedSpring& c) {
    rec("FittedSpring")("damping_ratio", c.damping_ratio).end();
  }
  void operator()(const Spring& s) {
    raw("Spring(");
    rec("Spring")("stiffness", s.stiffness)("damping", s.damping)("mass", s.mass)(
        "velocity", s.velocity)("frame_rate", s.frame_rate)
        .end();
    raw(")");
  }
  void operator()(const LayoutTransition& t) {
    rec("LayoutTransition")("curve", t.curve)("property", t.property)(
        "duration_ms", t.duration_ms)("delay_ms", t.delay_ms)
        .end();
  }
  void operator()(const LayoutAnimation& a) {
    rec("LayoutAnimation")("create", a.create)("update", a.update)("delete", a.delete_).end();
  }

  // Records of the other requests.
  void operator()(const input_action::Text& a) { tuple("Text", a.text); }
  void operator()(const input_action::Click& a) {
    rec("Click")("x", Pt{a.x})("y", Pt{a.y}).end();
  }
  void operator()(const input_action::Key& a) { tuple("Key", a.key); }
  void operator()(const WebLoad& l) { rec("WebLoad")("src", l.src)("headers", l.headers).end(); }
  void operator()(const RevealOptions& o) {
    rec("RevealOptions")("vertical", o.vertical)("horizontal", o.horizontal)(
        "animated", o.animated)
        .end();
  }
  void operator()(const StatusBarConfig& c) {
    rec("StatusBarConfig")("style", c.style)("hidden", c.hidden)("animated", c.animated).end();
  }
  void operator()(const StatusBarSetting& s) {
    rec("StatusBarSetting")("style", s.style)("hidden", s.hidden)("animated", s.animated).end();
  }
  void operator()(const DialogButton& b) {
    rec("DialogButton")("text", b.text)("style", b.style).end();
  }
  void operator()(const Dialog& d) {
    rec("Dialog")("id", d.id)("title", d.title)("message", d.message)("buttons", d.buttons)(
        "cancelable", d.cancelable)("sheet", d.sheet)
        .end();
  }
  void operator()(const FileFilter& f) {
    rec("FileFilter")("name", f.name)("extensions", f.extensions).end();
  }
  void operator()(const OpenDialog& d) {
    raw("OpenDialog(");
    rec("OpenDialog")("kind", d.kind)("multiple", d.multiple)("filters", d.filters)(
        "title", d.title)("button_label", d.button_label)("directory", d.directory)
        .end();
    raw(")");
  }
  void operator()(const SaveDialog& d) {
    raw("SaveDialog(");
    rec("SaveDialog")("file_name", d.file_name)("filters", d.filters)("title", d.title)(
        "button_label", d.button_label)("directory", d.directory)
        .end();
    raw(")");
  }
  void operator()(const file_command::OpenPath& c) { tuple("OpenPath", c.path); }
  void operator()(const file_command::RevealPath& c) { tuple("RevealPath", c.path); }
  void operator()(const file_command::MoveToTrash& c) { tuple("MoveToTrash", c.path); }
  void operator()(const PickRequest& r) {
    rec("PickRequest")("limit", r.limit)("max_dimension", r.max_dimension)("quality", r.quality)(
        "format", r.format)
        .end();
  }
  void operator()(const FilePickRequest& r) {
    rec("FilePickRequest")("limit", r.limit)("filters", r.filters).end();
  }
  void operator()(const PlayerSettings& s) {
    rec("PlayerSettings")("volume", s.volume)("rate", s.rate)("looped", s.looped).end();
  }
  void operator()(const audio::Load& c) {
    rec("Load")("id", c.id)("bytes", c.bytes)("hint", c.hint)("max_duration", c.max_duration)
        .end();
  }
  void operator()(const audio::LoadUrl& c) {
    rec("LoadUrl")("id", c.id)("url", c.url)("max_bytes", c.max_bytes)(
        "max_duration", c.max_duration)
        .end();
  }
  void operator()(const audio::Play& c) {
    rec("Play")("id", c.id)("volume", c.volume)("rate", c.rate).end();
  }
  void operator()(const audio::Stop& c) { rec("Stop")("id", c.id).end(); }
  void operator()(const audio::Unload& c) { rec("Unload")("id", c.id).end(); }
  void operator()(const audio::Open& c) {
    rec("Open")("id", c.id)("src", c.src)("settings", c.settings).end();
  }
  void operator()(const audio::Preload& c) { rec("Preload")("id", c.id).end(); }
  void operator()(const audio::Resume& c) { rec("Resume")("id", c.id).end(); }
  void operator()(const audio::Pause& c) { rec("Pause")("id", c.id).end(); }
  void operator()(const audio::Seek& c) {
    rec("Seek")("id", c.id)("position", c.position).end();
  }
  void operator()(const audio::Set& c) { rec("Set")("id", c.id)("settings", c.settings).end(); }
  void operator()(const audio::Close& c) { rec("Close")("id", c.id).end(); }
  void operator()(const Notification& n) {
    rec("Notification")("id", n.id)("title", n.title)("body", n.body)("silent", n.silent).end();
  }
  void operator()(const notification::Permission& c) {
    rec("Permission")("id", c.id)("ask", c.ask).end();
  }
  void operator()(const notification::Show& c) {
    rec("Show")("id", c.id)("notification", c.notification).end();
  }
  void operator()(const notification::Close& c) { tuple("Close", c.id); }
  void operator()(const notification::Listen&) { raw("Listen"); }
  void operator()(const notification::SetBadge& c) { tuple("SetBadge", c.count); }
  void operator()(const haptic::Selection&) { raw("Selection"); }
  void operator()(const haptic::Impact& h) { tuple("Impact", h.style); }
  void operator()(const haptic::Notification& h) { tuple("Notification", h.kind); }
  void operator()(const components::SpeechCommand& command) {
    fmt::format_to(std::back_inserter(out), "{}", command);
  }

  // The requests.
  template <class R>
    requires kFieldless<R> && requires { PlatformRequest(R{}); }
  void operator()(const R&) {
    raw(kRequestNames[PlatformRequest(R{}).index()]);
  }
  void operator()(const request::ScrollTo& r) {
    rec("ScrollTo")("x", Pt{r.x})("y", Pt{r.y})("animated", r.animated).end();
  }
  void operator()(const request::LayoutAnimation& r) { tuple("LayoutAnimation", r.animation); }
  void operator()(const request::SetAppUrl& r) { tuple("SetAppUrl", r.url); }
  void operator()(const request::PushAppUrl& r) { tuple("PushAppUrl", r.url); }
  void operator()(const request::InjectJavaScript& r) { tuple("InjectJavaScript", r.script); }
  void operator()(const request::Evaluate& r) {
    rec("Evaluate")("request", r.request)("script", r.script).end();
  }
  void operator()(const request::CancelEvaluate& r) {
    rec("CancelEvaluate")("request", r.request).end();
  }
  void operator()(const request::PostMessage& r) { tuple("PostMessage", r.message); }
  void operator()(const request::SendInput& r) { tuple("SendInput", r.action); }
  void operator()(const request::Load& r) { tuple("Load", r.load); }
  void operator()(const request::Seek& r) { tuple("Seek", r.position); }
  void operator()(const request::ScrollToIndex& r) {
    rec("ScrollToIndex")("index", r.index)("animated", r.animated)(
        "view_position", Percent{r.view_position})("view_offset", Pt{r.view_offset})
        .end();
  }
  void operator()(const request::ZoomTo& r) {
    rec("ZoomTo")("scale", r.scale)("center", r.center)("animated", r.animated).end();
  }
  void operator()(const request::Reveal& r) { tuple("Reveal", r.options); }
  void operator()(const request::ScrollToEnd& r) {
    rec("ScrollToEnd")("animated", r.animated).end();
  }
  void operator()(const request::StatusBar& r) { tuple("StatusBar", r.config); }
  void operator()(const request::Tokens&) { tuple("Tokens", Opaque{}); }
  void operator()(const request::SetStatusBar& r) { tuple("SetStatusBar", r.setting); }
  void operator()(const request::Dialog& r) { tuple("Dialog", r.dialog); }
  void operator()(const request::SetJsResponder& r) {
    rec("SetJsResponder")("block", r.block).end();
  }
  void operator()(const request::SetSelection& r) {
    rec("SetSelection")("start", r.start)("end", r.end).end();
  }
  void operator()(const request::InsertText& r) { tuple("InsertText", r.text); }
  void operator()(const request::Announce& r) { tuple("Announce", r.message); }
  void operator()(const request::PerfMonitor& r) { tuple("PerfMonitor", r.enabled); }
  void operator()(const request::ImageInfo& r) {
    rec("ImageInfo")("id", r.id)("uri", r.uri).end();
  }
  void operator()(const request::Measure& r) { rec("Measure")("call", r.call).end(); }
  void operator()(const request::MeasureScrollPosition& r) {
    rec("MeasureScrollPosition")("call", r.call).end();
  }
  void operator()(const request::SetClipboard& r) { tuple("SetClipboard", r.text); }
  void operator()(const request::ReadClipboard& r) {
    rec("ReadClipboard")("id", r.id)("has_only", r.has_only).end();
  }
  void operator()(const request::SetClipboardImage& r) { tuple("SetClipboardImage", r.uri); }
  void operator()(const request::ReadClipboardImage& r) {
    rec("ReadClipboardImage")("id", r.id)("has_only", r.has_only).end();
  }
  void operator()(const request::ReadClipboardFiles& r) {
    rec("ReadClipboardFiles")("id", r.id).end();
  }
  void operator()(const request::PickImages& r) {
    rec("PickImages")("id", r.id)("request", r.request).end();
  }
  void operator()(const request::PickFiles& r) {
    rec("PickFiles")("id", r.id)("request", r.request).end();
  }
  void operator()(const request::OpenUrl& r) { rec("OpenUrl")("id", r.id)("url", r.url).end(); }
  void operator()(const request::PickScreenColor& r) {
    rec("PickScreenColor")("id", r.id).end();
  }
  void operator()(const request::FileRequest& r) {
    rec("FileRequest")("id", r.id)("request", r.request).end();
  }
  void operator()(const request::Speech& r) { tuple("Speech", r.command); }
  void operator()(const request::Audio& r) { tuple("Audio", r.command); }
  void operator()(const request::Notification& r) { tuple("Notification", r.command); }
  void operator()(const request::Haptic& r) { tuple("Haptic", r.request); }
  void operator()(const request::Desktop& r) { tuple("Desktop", r.request); }
  void operator()(const request::HostCall& r) {
    rec("HostCall")("id", r.id)("name", r.name)("args", r.args).end();
  }
  void operator()(const request::HostPost& r) {
    rec("HostPost")("name", r.name)("args", r.args).end();
  }
  void operator()(const request::Native& r) {
    rec("Native")("name", r.name)("args", r.args).end();
  }
  void operator()(const request::OpenEditMenu& r) {
    rec("OpenEditMenu")("bounds", r.bounds)("actions", r.actions).end();
  }

 private:
  static std::optional<Pt> opt_pt(const std::optional<float>& value) {
    return value ? std::optional<Pt>(Pt{*value}) : std::nullopt;
  }
};

}  // namespace

std::string_view request_name(const PlatformRequest& request) noexcept {
  return kRequestNames[request.index()];
}

std::string debug_form(const PlatformRequest& request) {
  Writer writer;
  std::visit([&writer](const auto& r) { writer(r); }, request);
  return std::move(writer.out);
}

RequestPlace request_place(const PlatformRequest& request, NodeId node) noexcept {
  return std::visit(
      [node]<class R>(const R&) {
        using namespace request;
        if constexpr (std::is_same_v<R, Focus> || std::is_same_v<R, Blur> ||
                      std::is_same_v<R, ScrollTo> || std::is_same_v<R, ScrollToIndex> ||
                      std::is_same_v<R, ZoomTo> || std::is_same_v<R, ScrollToEnd> ||
                      std::is_same_v<R, SetSelection> || std::is_same_v<R, InsertText> ||
                      std::is_same_v<R, AccessibilityFocus>) {
          return RequestPlace::View;
        } else if constexpr (std::is_same_v<R, Reload> || std::is_same_v<R, GoBack> ||
                             std::is_same_v<R, GoForward> || std::is_same_v<R, StopLoading> ||
                             std::is_same_v<R, InjectJavaScript> ||
                             std::is_same_v<R, PostMessage> || std::is_same_v<R, Load> ||
                             std::is_same_v<R, Seek> || std::is_same_v<R, Native>) {
          return RequestPlace::NativeView;
        } else if constexpr (std::is_same_v<R, Desktop>) {
          return node == 1 ? RequestPlace::Platform : RequestPlace::Window;
        } else {
          return RequestPlace::Platform;
        }
      },
      request);
}

}  // namespace kiz_core::core
