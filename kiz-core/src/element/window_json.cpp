#include <kiz_core/element/window_json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <kiz_core/base/log.hpp>
#include <kiz_core/element/debug_text.hpp>
#include <kiz_core/element/json_host.hpp>

namespace kiz_core::element::window_json {

namespace {

using nlohmann::json;

template <class E>
struct EnumText {
  std::string_view text;
  E value;
};

// Decodes a string that equals one of `table`'s texts exactly.
template <class E, std::size_t N>
Decoded<E> read_enum(const HostValue& value, const std::array<EnumText<E>, N>& table,
                     std::string_view expected) {
  if (std::optional<std::string> text = value.as_string()) {
    for (const EnumText<E>& entry : table) {
      if (*text == entry.text) return entry.value;
    }
  }
  return std::unexpected(value.type_error(expected));
}

constexpr std::array<EnumText<WindowMode>, 3> kModes{{
    {"normal", WindowMode::Normal},
    {"maximized", WindowMode::Maximized},
    {"fullScreen", WindowMode::FullScreen},
}};
constexpr std::array<EnumText<WindowLevel>, 4> kLevels{{
    {"normal", WindowLevel::Normal},
    {"floating", WindowLevel::Floating},
    {"aboveDock", WindowLevel::AboveDock},
    {"desktopIcon", WindowLevel::DesktopIcon},
}};
constexpr std::array<EnumText<FrameStyle>, 2> kFrames{{
    {"default", FrameStyle::Default},
    {"none", FrameStyle::None},
}};
constexpr std::array<EnumText<TitleBarStyle>, 2> kTitleBarStyles{{
    {"default", TitleBarStyle::Default},
    {"hidden", TitleBarStyle::Hidden},
}};
constexpr std::array<EnumText<WindowWorkspaces>, 2> kWorkspaces{{
    {"current", WindowWorkspaces::Current},
    {"all", WindowWorkspaces::All},
}};
constexpr std::array<EnumText<WindowPointerEvents>, 2> kPointerEvents{{
    {"auto", WindowPointerEvents::Auto},
    {"none", WindowPointerEvents::None},
}};
constexpr std::array<EnumText<WindowBackdrop>, 5> kBackdrops{{
    {"none", WindowBackdrop::None},
    {"window", WindowBackdrop::Window},
    {"sidebar", WindowBackdrop::Sidebar},
    {"popover", WindowBackdrop::Popover},
    {"hud", WindowBackdrop::Hud},
}};
constexpr std::array<EnumText<ProgressState>, 4> kProgressStates{{
    {"normal", ProgressState::Normal},
    {"indeterminate", ProgressState::Indeterminate},
    {"paused", ProgressState::Paused},
    {"error", ProgressState::Error},
}};

// The 30 keys of the `window` object: six top-level keys, then the 24
// attribute keys in reading order.
constexpr std::array<std::string_view, 30> kWindowKeys{
    "defaultSize", "defaultPosition", "display", "defaultMode", "defaultVisible",
    "restoreBounds", "title", "titleBar", "frame", "minSize", "maxSize", "sizeToContent",
    "resizable", "movable", "minimizable", "maximizable", "closable", "focusable", "activate",
    "closeOnPress", "closeOnEscape", "closeOnBlur", "level", "taskbar", "workspaces",
    "pointerEvents", "transparent", "backdrop", "shadow", "progress",
};

constexpr std::string_view kLogTarget = "kiz_core::element::component";

// Deeper nesting than this is refused before parsing: the `window` object
// needs three levels, and copying or printing a value recurses per level.
constexpr int kMaxTextDepth = 128;

bool positive_finite(float x) { return x > 0 && std::isfinite(x); }
bool positive_size(const Size& size) {
  return positive_finite(size.width) && positive_finite(size.height);
}

// Decodes `min_size`/`max_size`/`progress`: null clears, a value is decoded.
template <class T>
Decoded<Nullable<T>> clearable(const HostValue& value, Decoded<T> (*decode)(const HostValue&)) {
  Decoded<std::optional<T>> member = value.optional_member(decode);
  if (!member) return std::unexpected(std::move(member.error()));
  if (!*member) return Nullable<T>::null();
  return Nullable<T>(std::move(**member));
}

Decoded<Size> decode_size(const HostValue& value) { return value.to_size(); }
Decoded<Point> decode_point(const HostValue& value) { return value.to_point(); }
Decoded<float> decode_f32(const HostValue& value) { return value.to_f32(); }

// Reads one attribute key into `slot`. Returns false with `error` set when the
// host's property operation or the decoder fails.
template <class Slot, class F>
bool read_field(const HostValue& object, std::string_view key, F&& decode, Slot& slot,
                std::string& error) {
  HostResult<HostValue> property = object.get_property(key);
  if (!property) {
    error = std::move(property.error());
    return false;
  }
  if (property->kind() == HostValueKind::Undefined) return true;
  auto decoded = std::invoke(decode, *property);
  if (!decoded) {
    error = field_error(key, std::move(decoded.error()));
    return false;
  }
  slot = std::move(*decoded);
  return true;
}

// Reads top-level key `key` in a host of its own: absent and null are not
// given; errors read "\"window.{key}\": {message}".
template <class F>
auto read_top_level(const json& object, std::string_view key, F&& decode) {
  using T = typename std::invoke_result_t<F&, const HostValue&>::value_type;
  using Out = Decoded<std::optional<T>>;
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return Out(std::nullopt);
  JsonHost host;
  HostValue value = host.push_copy(*found);
  Decoded<T> decoded = std::invoke(decode, value);
  if (!decoded) return Out(std::unexpected(fmt::format("\"window.{}\": {}", key, decoded.error())));
  return Out(std::move(*decoded));
}

Decoded<std::optional<bool>> read_top_level_bool(const json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return read_bool_member(key, &*found);
}

// Corrections of the attributes read from the `window` object; they never fail.
void correct_attributes(WindowAttributes& attributes) {
  if (attributes.min_size.has_value() && !positive_size(*attributes.min_size)) {
    attributes.min_size = Nullable<Size>();
  }
  if (attributes.max_size.has_value() && !positive_size(*attributes.max_size)) {
    attributes.max_size = Nullable<Size>();
  }
  if (attributes.progress.has_value() && attributes.progress->value) {
    std::optional<float>& value = attributes.progress->value;
    if (!std::isfinite(*value)) {
      value.reset();
    } else {
      *value = std::clamp(*value, 0.0f, 1.0f);
    }
  }
  if (attributes.title_bar && attributes.title_bar->height) {
    std::optional<float>& height = attributes.title_bar->height;
    if (!positive_finite(*height)) {
      height.reset();
    } else {
      *height = std::min(*height, 200.0f);
    }
  }
}

// Whether brackets nest deeper than `limit` outside strings. The text need
// not be valid JSON; the parser judges that afterwards.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Decoded<WindowMode> read_mode(const HostValue& value) {
  return read_enum(value, kModes, R"(one of "normal" | "maximized" | "fullScreen")");
}
Decoded<WindowLevel> read_level(const HostValue& value) {
  return read_enum(value, kLevels, R"(one of "normal" | "floating" | "aboveDock" | "desktopIcon")");
}
Decoded<FrameStyle> read_frame(const HostValue& value) {
  return read_enum(value, kFrames, R"(one of "default" | "none")");
}
Decoded<TitleBarStyle> read_title_bar_style(const HostValue& value) {
  return read_enum(value, kTitleBarStyles, R"(one of "default" | "hidden")");
}
Decoded<WindowWorkspaces> read_workspaces(const HostValue& value) {
  return read_enum(value, kWorkspaces, R"(one of "current" | "all")");
}
Decoded<WindowPointerEvents> read_pointer_events(const HostValue& value) {
  return read_enum(value, kPointerEvents, R"(one of "auto" | "none")");
}
Decoded<WindowBackdrop> read_backdrop(const HostValue& value) {
  return read_enum(value, kBackdrops,
                   R"(one of "none" | "window" | "sidebar" | "popover" | "hud")");
}
Decoded<ProgressState> read_progress_state(const HostValue& value) {
  return read_enum(value, kProgressStates,
                   R"(one of "normal" | "indeterminate" | "paused" | "error")");
}

Decoded<SizeToContent> read_size_to_content(const HostValue& value) {
  if (std::optional<bool> b = value.as_bool()) return *b ? SizeToContent::Both : SizeToContent::Off;
  if (std::optional<std::string> text = value.as_string()) {
    if (*text == "width") return SizeToContent::Width;
    if (*text == "height") return SizeToContent::Height;
  }
  return std::unexpected(value.type_error(R"(a boolean, "width" or "height")"));
}

Decoded<WindowPosition> read_position(const HostValue& value) {
  std::optional<std::string> text = value.as_string();
  if (!text) {
    Decoded<Point> point = value.to_point();
    if (!point) return std::unexpected(std::move(point.error()));
    return window_position::At{*point};
  }
  if (*text == "center") return window_position::Center{};
  if (*text == "parentCenter") return window_position::ParentCenter{};
  return std::unexpected(value.type_error(R"(a point, "center" or "parentCenter")"));
}

Decoded<DisplayId> read_display_id(const HostValue& value) {
  std::optional<std::string> text = value.as_string();
  if (text) {
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    bool good = !digits.empty();
    uint64_t id = 0;
    for (const char c : digits) {
      uint64_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint64_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint64_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint64_t>(c - 'A' + 10);
      } else {
        good = false;
        break;
      }
      if (id > (UINT64_MAX >> 4)) {  // a further digit would not fit
        good = false;
        break;
      }
      id = (id << 4) | digit;
    }
    if (good) return id;
  }
  return std::unexpected(value.type_error("a display id"));
}

Decoded<TitleBarOptions> read_title_bar(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error("an object"));
  TitleBarOptions out;
  Decoded<Nullable<TitleBarStyle>> style = value.nullable_property("style", false, read_title_bar_style);
  if (!style) return std::unexpected(std::move(style.error()));
  if (style->has_value()) out.style = **style;
  Decoded<Nullable<float>> height = value.nullable_property("height", true, decode_f32);
  if (!height) return std::unexpected(std::move(height.error()));
  out.height = height->value();
  Decoded<Nullable<Point>> offset = value.nullable_property("controlsOffset", true, decode_point);
  if (!offset) return std::unexpected(std::move(offset.error()));
  out.controls_offset = offset->value();
  return out;
}

Decoded<WindowProgress> read_progress(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error("an object"));
  WindowProgress out;
  Decoded<Nullable<float>> fraction = value.nullable_property("value", true, decode_f32);
  if (!fraction) return std::unexpected(std::move(fraction.error()));
  out.value = fraction->value();
  Decoded<Nullable<ProgressState>> state = value.nullable_property("state", false, read_progress_state);
  if (!state) return std::unexpected(std::move(state.error()));
  if (state->has_value()) out.state = **state;
  return out;
}

std::string field_error(std::string_view key, std::string message) {
  return prefix_property(key, message);
}

Decoded<WindowAttributes> read_attributes(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) {
    return std::unexpected(value.type_error("an object of window attributes"));
  }
  auto to_bool = [](const HostValue& v) { return v.to_bool(); };
  auto to_string = [](const HostValue& v) { return v.to_string(); };
  auto nullable_size = [](const HostValue& v) { return clearable<Size>(v, decode_size); };
  auto nullable_progress = [](const HostValue& v) { return clearable<WindowProgress>(v, read_progress); };

  WindowAttributes a;
  std::string error;
  const bool read =
      read_field(value, "title", to_string, a.title, error) &&
      read_field(value, "titleBar", read_title_bar, a.title_bar, error) &&
      read_field(value, "frame", read_frame, a.frame, error) &&
      read_field(value, "minSize", nullable_size, a.min_size, error) &&
      read_field(value, "maxSize", nullable_size, a.max_size, error) &&
      read_field(value, "sizeToContent", read_size_to_content, a.size_to_content, error) &&
      read_field(value, "resizable", to_bool, a.resizable, error) &&
      read_field(value, "movable", to_bool, a.movable, error) &&
      read_field(value, "minimizable", to_bool, a.minimizable, error) &&
      read_field(value, "maximizable", to_bool, a.maximizable, error) &&
      read_field(value, "closable", to_bool, a.closable, error) &&
      read_field(value, "focusable", to_bool, a.focusable, error) &&
      read_field(value, "activate", to_bool, a.activate, error) &&
      read_field(value, "closeOnPress", to_bool, a.close_on_press, error) &&
      read_field(value, "closeOnEscape", to_bool, a.close_on_escape, error) &&
      read_field(value, "closeOnBlur", to_bool, a.close_on_blur, error) &&
      read_field(value, "level", read_level, a.level, error) &&
      read_field(value, "taskbar", to_bool, a.taskbar, error) &&
      read_field(value, "workspaces", read_workspaces, a.workspaces, error) &&
      read_field(value, "pointerEvents", read_pointer_events, a.pointer_events, error) &&
      read_field(value, "transparent", to_bool, a.transparent, error) &&
      read_field(value, "backdrop", read_backdrop, a.backdrop, error) &&
      read_field(value, "shadow", to_bool, a.shadow, error) &&
      read_field(value, "progress", nullable_progress, a.progress, error);
  if (!read) return std::unexpected(std::move(error));
  return a;
}

Decoded<std::optional<bool>> read_bool_member(std::string_view name, const json* member) {
  if (member == nullptr) return std::nullopt;
  JsonHost host;
  HostValue value = host.push_copy(*member);
  Decoded<bool> decoded = value.to_bool();
  if (!decoded) return std::unexpected(fmt::format("\"window.{}\": {}", name, decoded.error()));
  return std::optional<bool>(*decoded);
}

Decoded<ManifestWindow> read_window(const json& value) {
  // 1. The value must be an object.
  if (!value.is_object()) return std::unexpected(std::string(R"("window" is an object)"));

  // 2. Unknown keys, in ascending key order, before any value is looked at.
  for (const auto& [key, member] : value.items()) {
    if (std::find(kWindowKeys.begin(), kWindowKeys.end(), key) == kWindowKeys.end()) {
      return std::unexpected(fmt::format(R"("window": unknown key {})", debug_quoted(key)));
    }
  }

  // 3. The attributes, from a host that lives for this step only.
  ManifestWindow out;
  {
    JsonHost host;
    HostValue object = host.push_copy(value);
    Decoded<WindowAttributes> attributes = read_attributes(object);
    if (!attributes) {
      return std::unexpected(fmt::format(R"("window": {})", attributes.error()));
    }
    out.attributes = std::move(*attributes);
  }

  // 4. Corrections of sizes, progress and title bar height.
  correct_attributes(out.attributes);

  // 5. The top-level keys, each in a host of its own.
  auto size = read_top_level(value, "defaultSize", decode_size);
  if (!size) return std::unexpected(std::move(size.error()));
  auto position = read_top_level(value, "defaultPosition", read_position);
  if (!position) return std::unexpected(std::move(position.error()));
  auto display = read_top_level(value, "display", read_display_id);
  if (!display) return std::unexpected(std::move(display.error()));
  auto mode = read_top_level(value, "defaultMode", read_mode);
  if (!mode) return std::unexpected(std::move(mode.error()));
  auto visible = read_top_level_bool(value, "defaultVisible");
  if (!visible) return std::unexpected(std::move(visible.error()));
  auto restore = read_top_level_bool(value, "restoreBounds");
  if (!restore) return std::unexpected(std::move(restore.error()));

  // 6. A given default size must be positive and finite.
  if (*size && !positive_size(**size)) {
    return std::unexpected(std::string(R"("window.defaultSize": a positive width and height)"));
  }

  // 7. Assemble.
  out.default_size = *size;
  out.default_position = std::move(*position);
  out.display = *display;
  out.default_mode = *mode;
  out.default_visible = *visible;
  out.restore_bounds = restore->value_or(false);
  return out;
}

Decoded<ManifestWindow> read_window_text(std::string_view text) {
  if (nests_deeper_than(text, kMaxTextDepth)) {
    return std::unexpected(fmt::format("JSON nested deeper than {} levels", kMaxTextDepth));
  }
  json value;
  try {
    value = json::parse(text);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return read_window(value);
}

void apply_embedded_to(std::optional<ManifestWindow>& slot, std::string_view text) {
  Decoded<ManifestWindow> window = read_window_text(text);
  if (!window) {
    KIZ_WARN(kLogTarget, "kiz.json: window: {}", window.error());
    return;
  }
  slot = std::move(*window);
}

}  // namespace kiz_core::element::window_json
