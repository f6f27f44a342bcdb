// The capability grants: what an app may do outside its own window contents.
//
// `Capabilities` holds one entry per group of the manifest's `capabilities`
// object; `AccessGrants` is the pair the runtime holds: the app's grants and
// an optional second set from the embedding side that limits them. Every test
// passes only when `granted` allows the operation and, when present, `limit`
// allows it too. The pair is immutable once the runtime starts and is shared
// between threads, so tests take no lock.
//
// The grants are compiled into the program (the engine's start record); the
// built-in defaults apply when the record carries none.
#pragma once

#include <cstdint>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/window_options.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiz_core::access {

using element::WindowKind;
using element::WindowLevel;
using element::system::HostError;

// HttpRule: one `network.http` rule. Empty lists mean "any"; `methods`
// compare ignoring ASCII case, `schemes` exactly.
struct HttpRule {
  std::string host;  // a host pattern
  std::vector<std::string> methods;
  std::vector<std::string> schemes;
  std::vector<std::string> paths;     // exact paths
  std::vector<std::string> prefixes;  // path prefixes
  std::optional<uint16_t> port;

  friend bool operator==(const HttpRule&, const HttpRule&) = default;
};

// SocketGrant: one `network.sockets` entry: an exact host and port.
struct SocketGrant {
  std::string host;
  uint16_t port = 0;

  friend bool operator==(const SocketGrant&, const SocketGrant&) = default;
};

enum class MediaKind : uint8_t { Microphone = 0, Camera = 1 };

// WebviewGrant: `webview`, present when web views are granted at all.
struct WebviewGrant {
  std::vector<std::string> hosts{"*"};  // `webview.hosts`, host patterns
  std::vector<MediaKind> media;         // `webview.media`
  bool input = false;                   // trusted input

  friend bool operator==(const WebviewGrant&, const WebviewGrant&) = default;
};

// WindowGrant: `windows`. Empty `kinds` allows every kind (an overlay needs
// `overlay` besides); empty `levels` every level; no `max` any number.
struct WindowGrant {
  std::vector<WindowKind> kinds;
  std::vector<WindowLevel> levels;
  std::optional<uint32_t> max;
  bool overlay = false;

  friend bool operator==(const WindowGrant&, const WindowGrant&) = default;
};

// Capabilities: the grants. The member defaults are the built-in defaults:
// `Capabilities{}` equals `Capabilities::default_()`.
struct Capabilities {
  std::vector<std::string> process_execute;  // exact command names
  std::vector<std::string> process_env;      // names, ASCII case ignored
  bool process_exit = false;
  std::vector<std::string> fs_read;   // root texts
  std::vector<std::string> fs_write;  // root texts
  std::vector<std::string> network_hosts{"*"};
  std::vector<HttpRule> network_http;
  std::vector<SocketGrant> network_sockets;
  std::optional<WebviewGrant> webview = WebviewGrant{};
  std::optional<WindowGrant> windows = WindowGrant{};
  std::vector<std::string> host;  // host-function patterns
  // `openUrl`: absent grants nothing, empty grants every scheme, otherwise
  // the lower-cased scheme must be listed.
  std::optional<std::vector<std::string>> open_url = std::vector<std::string>{};
  bool audio = true;
  bool speech = true;
  bool picker = true;
  bool clipboard = true;
  bool notifications = true;
  bool status_bar = true;

  // default_: the built-in defaults, used when the engine gives no grants.
  static Capabilities default_() { return Capabilities{}; }

  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// AccessGrants: the pair a runtime holds.
struct AccessGrants {
  Capabilities granted;
  std::optional<Capabilities> limit;

  // from_start: the pair from the engine's start record: its grants or the
  // defaults, and its second set when present.
  static std::shared_ptr<const AccessGrants> from_start(std::optional<Capabilities> granted,
                                                        std::optional<Capabilities> limit);
  // defaults: the shared default pair (no limit).
  static std::shared_ptr<const AccessGrants> defaults();

  // is_default: `granted` is the default and `limit` absent or default too.
  bool is_default() const;

  // both: whether `test` holds for `granted` and, when present, `limit`.
  template <class F>
  bool both(F&& test) const {
    return test(granted) && (!limit || test(*limit));
  }

  friend bool operator==(const AccessGrants&, const AccessGrants&) = default;
};

// --- Feature grants ---

// Refusal messages of the grants that refuse a whole feature.
inline constexpr std::string_view kAudioRefused =
    "sound is not granted: add `\"audio\": true` to capabilities in kiz.json";
inline constexpr std::string_view kSpeechRefused =
    "speech recognition is not granted: add `\"speech\": true` to capabilities in kiz.json";
inline constexpr std::string_view kPickerRefused =
    "the picker is not granted: add `\"picker\": true` to capabilities in kiz.json";
inline constexpr std::string_view kClipboardRefused =
    "the clipboard is not granted: add `\"clipboard\": true` to capabilities in kiz.json";
inline constexpr std::string_view kNotificationsRefused =
    "notifications are not granted: add `\"notifications\": true` to capabilities in kiz.json";
inline constexpr std::string_view kStatusBarRefused =
    "the status bar is not granted: add `\"statusBar\": true` to capabilities in kiz.json";
inline constexpr std::string_view kWebviewRefused =
    "web views are not granted: add `webview` to capabilities in kiz.json";
inline constexpr std::string_view kWebviewInputRefused =
    "trusted web view input is not granted: add `\"input\": true` to capabilities.webview in "
    "kiz.json";
inline constexpr std::string_view kExitRefused =
    "process.exit() is not granted; set capabilities.process.exit to true in the manifest";

// Feature: a flag of `Capabilities` that grants a whole feature.
enum class Feature : uint8_t { Audio, Speech, Picker, Clipboard, Notifications, StatusBar };

// feature_granted: the flag in both sets.
bool feature_granted(const AccessGrants& grants, Feature feature);
// check_feature: nothing when granted, else the access-denied error with the
// feature's message, its grant group and an empty resource.
std::optional<HostError> check_feature(const AccessGrants& grants, Feature feature);

// check_exit: `process.exit` in both sets, else the access-denied error
// (`permission` "process", `resource` "exit").
std::optional<HostError> check_exit(const AccessGrants& grants);

// check_command: `process.execute` lists the command exactly in both sets,
// else "`{}` is not granted by capabilities.process.execute".
std::optional<HostError> check_command(const AccessGrants& grants, std::string_view command);

// webview_granted / webview_input_granted: `webview` present (and `input`
// true) in both sets.
bool webview_granted(const AccessGrants& grants);
bool webview_input_granted(const AccessGrants& grants);

// --- Host functions ---

// check_host_function: the name rule (1 to 128 of A-Z a-z 0-9 _ . : -,
// without ".."), then an entry of `host` matching it in both sets; an entry
// ending in "*" matches every name starting with the text before it.
std::optional<HostError> check_host_function(const AccessGrants& grants, std::string_view name);

// --- openUrl ---

// open_url_granted: the text before the first ":", lower-cased, is allowed
// by `openUrl` in both sets; a URL without ":" is refused.
bool open_url_granted(const AccessGrants& grants, std::string_view url);
// open_url_refusal: the access-denied error of an `openUrl` refusal.
HostError open_url_refusal(std::string_view url);

// --- Windows ---

// check_window: nothing when a window of `kind` with `attributes` may open
// while `open_windows` are open, else the refusal message.
std::optional<std::string> check_window(const AccessGrants& grants, WindowKind kind,
                                        const element::WindowAttributes& attributes,
                                        uint32_t open_windows);
// filter_window_attributes: resets a `level` that `levels` does not allow
// and pointer pass-through unless `overlay` is granted; answers the names of
// the reset attributes ("level", "pointerEvents").
std::vector<std::string_view> filter_window_attributes(const AccessGrants& grants,
                                                       element::WindowAttributes& attributes);

// --- Refusal warnings ---

// warn_refusal: logs `text` once as a warning (target "js"); at most 256
// distinct texts are remembered, later new ones are logged every time.
void warn_refusal(std::string_view text);

// quoted: `text` in double quotes with quotes, backslashes and control
// characters escaped ("\n", "\t", "\r", "\0", "\u{7f}").
std::string quoted(std::string_view text);

}  // namespace kiz_core::access
