// Decoders of window options from host values, and the manifest's `window`
// object.
//
// The single-value decoders read one host value (normally of a JsonHost) and
// fail with "expected {}, got {}". `read_attributes` reads the 24 attribute
// keys of an object; `read_window` reads the whole `window` object of
// kiz.json (30 keys, unknown keys refused) into a `ManifestWindow`, checking
// and correcting sizes, progress and title bar height. The window object is
// compiled into the program and applied once at start by `apply_embedded`.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/window_options.hpp>

namespace kiz_core::element::window_json {

// Enumerations: the exact, case-sensitive JSON texts of their variants.
[[nodiscard]] Decoded<WindowMode> read_mode(const HostValue& value);
[[nodiscard]] Decoded<WindowLevel> read_level(const HostValue& value);
[[nodiscard]] Decoded<FrameStyle> read_frame(const HostValue& value);
[[nodiscard]] Decoded<TitleBarStyle> read_title_bar_style(const HostValue& value);
[[nodiscard]] Decoded<WindowWorkspaces> read_workspaces(const HostValue& value);
[[nodiscard]] Decoded<WindowPointerEvents> read_pointer_events(const HostValue& value);
[[nodiscard]] Decoded<WindowBackdrop> read_backdrop(const HostValue& value);
[[nodiscard]] Decoded<ProgressState> read_progress_state(const HostValue& value);

// read_size_to_content: false, true, "width" or "height".
[[nodiscard]] Decoded<SizeToContent> read_size_to_content(const HostValue& value);
// read_position: a point object, "center" or "parentCenter". A value that is
// not a string goes to the point decoder.
[[nodiscard]] Decoded<WindowPosition> read_position(const HostValue& value);
// read_display_id: a string of hexadecimal digits (optional "+", no prefix)
// that fits in 64 bits.
[[nodiscard]] Decoded<DisplayId> read_display_id(const HostValue& value);
// read_title_bar: an object with `style`, `height` and `controlsOffset`.
[[nodiscard]] Decoded<TitleBarOptions> read_title_bar(const HostValue& value);
// read_progress: an object with `value` and `state`.
[[nodiscard]] Decoded<WindowProgress> read_progress(const HostValue& value);

// field_error: "`{key}`: {message}".
std::string field_error(std::string_view key, std::string message);

// read_attributes: the attribute keys of an object, in a fixed order; the
// first failure ends the read. Other keys are not looked at and no value is
// range-checked here.
[[nodiscard]] Decoded<WindowAttributes> read_attributes(const HostValue& value);

// read_bool_member: absent without a member, else the member as a boolean;
// errors read "\"window.{name}\": {message}".
[[nodiscard]] Decoded<std::optional<bool>> read_bool_member(std::string_view name,
                                                            const nlohmann::json* member);

// ManifestWindow: the manifest's `window` object as read at start. The
// platform shell opens the main window from it.
struct ManifestWindow {
  std::optional<Size> default_size;
  std::optional<WindowPosition> default_position;
  std::optional<DisplayId> display;
  std::optional<WindowMode> default_mode;
  std::optional<bool> default_visible;  // not given means visible
  bool restore_bounds = false;          // take the saved placement from storage
  WindowAttributes attributes;

  friend bool operator==(const ManifestWindow&, const ManifestWindow&) = default;
};

// read_window: the `window` object: unknown keys first (in key order), then
// the attributes, their corrections, the six top-level keys and the default
// size check. The first failure is the single message.
[[nodiscard]] Decoded<ManifestWindow> read_window(const nlohmann::json& value);

// read_window_text: parses `text` and reads it with `read_window`. A text
// that does not parse gives the parser's message.
[[nodiscard]] Decoded<ManifestWindow> read_window_text(std::string_view text);

// kEmbeddedWindow: the `window` object of this program's kiz.json.
inline constexpr std::string_view kEmbeddedWindow =
    R"({"title":"Dovra Reader","defaultSize":{"width":1180,"height":760},"minSize":{"width":720,"height":480}})";

// apply_embedded_to: reads `text` into `slot`, replacing what it held. A bad
// text logs "kiz.json: window: {}" and leaves `slot` as it was.
void apply_embedded_to(std::optional<ManifestWindow>& slot, std::string_view text);

// An application record that holds its manifest window.
template <class Record>
concept HoldsManifestWindow = requires(Record& record) {
  { record.manifest_window } -> std::same_as<std::optional<ManifestWindow>&>;
};

// apply_embedded: the record with its manifest window set from `text`, or
// unchanged when the text is bad. Never fails.
template <HoldsManifestWindow Record>
Record apply_embedded(Record record, std::string_view text) {
  apply_embedded_to(record.manifest_window, text);
  return record;
}

}  // namespace kiz_core::element::window_json
