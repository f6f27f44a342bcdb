#include <fmt/format.h>

#include <algorithm>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/base/log.hpp>
#include <mutex>
#include <set>

namespace kiz_core::access {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::string_view kind_name(WindowKind kind) {
  switch (kind) {
    case WindowKind::Normal:
      return "normal";
    case WindowKind::Dialog:
      return "dialog";
    case WindowKind::Panel:
      return "panel";
    case WindowKind::Popup:
      return "popup";
    case WindowKind::Overlay:
      return "overlay";
  }
  return "normal";
}

std::string_view level_name(WindowLevel level) {
  switch (level) {
    case WindowLevel::Normal:
      return "normal";
    case WindowLevel::Floating:
      return "floating";
    case WindowLevel::AboveDock:
      return "aboveDock";
    case WindowLevel::DesktopIcon:
      return "desktopIcon";
  }
  return "normal";
}

bool level_allowed(const WindowGrant& grant, WindowLevel level) {
  return grant.levels.empty() ||
         std::find(grant.levels.begin(), grant.levels.end(), level) != grant.levels.end();
}

bool host_function_name_valid(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
  });
}

bool host_entry_matches(const std::vector<std::string>& entries, std::string_view name) {
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    if (!entry.empty() && entry.back() == '*') {
      return name.starts_with(std::string_view(entry).substr(0, entry.size() - 1));
    }
    return entry == name;
  });
}

std::string url_scheme_text(std::string_view url) {
  const std::size_t colon = url.find(':');
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return scheme;
}

}  // namespace

std::shared_ptr<const AccessGrants> AccessGrants::from_start(std::optional<Capabilities> granted,
                                                             std::optional<Capabilities> limit) {
  return std::make_shared<const AccessGrants>(
      AccessGrants{granted ? std::move(*granted) : Capabilities::default_(), std::move(limit)});
}

std::shared_ptr<const AccessGrants> AccessGrants::defaults() {
  static const std::shared_ptr<const AccessGrants> pair =
      std::make_shared<const AccessGrants>(AccessGrants{});
  return pair;
}

bool AccessGrants::is_default() const {
  const Capabilities defaults = Capabilities::default_();
  return granted == defaults && (!limit || *limit == defaults);
}

bool feature_granted(const AccessGrants& grants, Feature feature) {
  return grants.both([&](const Capabilities& c) {
    switch (feature) {
      case Feature::Audio:
        return c.audio;
      case Feature::Speech:
        return c.speech;
      case Feature::Picker:
        return c.picker;
      case Feature::Clipboard:
        return c.clipboard;
      case Feature::Notifications:
        return c.notifications;
      case Feature::StatusBar:
        return c.status_bar;
    }
    return false;
  });
}

std::optional<HostError> check_feature(const AccessGrants& grants, Feature feature) {
  if (feature_granted(grants, feature)) return std::nullopt;
  std::string_view message;
  std::string_view permission;
  switch (feature) {
    case Feature::Audio:
      message = kAudioRefused;
      permission = "audio";
      break;
    case Feature::Speech:
      message = kSpeechRefused;
      permission = "speech";
      break;
    case Feature::Picker:
      message = kPickerRefused;
      permission = "picker";
      break;
    case Feature::Clipboard:
      message = kClipboardRefused;
      permission = "clipboard";
      break;
    case Feature::Notifications:
      message = kNotificationsRefused;
      permission = "notifications";
      break;
    case Feature::StatusBar:
      message = kStatusBarRefused;
      permission = "statusBar";
      break;
  }
  return HostError::access_denied(std::string(message), permission, "");
}

std::optional<HostError> check_exit(const AccessGrants& grants) {
  if (grants.both([](const Capabilities& c) { return c.process_exit; })) return std::nullopt;
  return HostError::access_denied(std::string(kExitRefused), "process", "exit");
}

std::optional<HostError> check_command(const AccessGrants& grants, std::string_view command) {
  if (grants.both([&](const Capabilities& c) { return contains(c.process_execute, command); })) {
    return std::nullopt;
  }
  return HostError::access_denied(
      fmt::format("`{}` is not granted by capabilities.process.execute", command), "process",
      command);
}

bool webview_granted(const AccessGrants& grants) {
  return grants.both([](const Capabilities& c) { return c.webview.has_value(); });
}

bool webview_input_granted(const AccessGrants& grants) {
  return grants.both([](const Capabilities& c) { return c.webview && c.webview->input; });
}

std::optional<HostError> check_host_function(const AccessGrants& grants, std::string_view name) {
  if (!host_function_name_valid(name)) {
    return HostError::failure(fmt::format("kiz/host: invalid function name {} ({})", quoted(name),
                                          "1 to 128 of A-Z a-z 0-9 _ . : -, without `..`"));
  }
  if (grants.both([&](const Capabilities& c) { return host_entry_matches(c.host, name); })) {
    return std::nullopt;
  }
  return HostError::access_denied(
      fmt::format("kiz/host: `{}` is not granted: add it to capabilities.host in kiz.json", name),
      "host", name);
}

bool open_url_granted(const AccessGrants& grants, std::string_view url) {
  if (url.find(':') == std::string_view::npos) return false;
  const std::string scheme = url_scheme_text(url);
  return grants.both([&](const Capabilities& c) {
    return c.open_url && (c.open_url->empty() || contains(*c.open_url, scheme));
  });
}

HostError open_url_refusal(std::string_view url) {
  const std::size_t colon = url.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? url : url.substr(0, colon);
  return HostError::access_denied(
      fmt::format("openUrl: `{}:` URLs are not granted: add `\"openUrl\": true` (or `{}` to "
                  "`\"openUrl\": {{ \"schemes\": [...] }}`) to capabilities in kiz.json",
                  scheme, scheme),
      "openUrl", url);
}

std::optional<std::string> check_window(const AccessGrants& grants, WindowKind kind,
                                        const element::WindowAttributes& attributes,
                                        uint32_t open_windows) {
  auto test = [&](const Capabilities& c) -> std::optional<std::string> {
    if (!c.windows)
      return std::string("windows of the app's own are not granted by capabilities.windows");
    const WindowGrant& grant = *c.windows;
    const bool kind_listed =
        grant.kinds.empty() ||
        std::find(grant.kinds.begin(), grant.kinds.end(), kind) != grant.kinds.end();
    const bool overlay_refused = kind == WindowKind::Overlay && !grant.overlay;
    if (!kind_listed || overlay_refused) {
      return fmt::format("a window of kind `{}` is not granted by capabilities.windows{}",
                         kind_name(kind),
                         kind == WindowKind::Overlay ? " (overlays need `overlay: true`)" : "");
    }
    if (grant.max && open_windows >= *grant.max) {
      return std::string("capabilities.windows.max windows are open already");
    }
    if (attributes.level && !level_allowed(grant, *attributes.level)) {
      return fmt::format("the window level `{}` is not granted by capabilities.windows.levels",
                         level_name(*attributes.level));
    }
    if (attributes.pointer_events == element::WindowPointerEvents::None && !grant.overlay) {
      return std::string(
          "the window attribute `pointerEvents` is not granted by capabilities.windows");
    }
    return std::nullopt;
  };
  if (std::optional<std::string> refused = test(grants.granted)) return refused;
  if (grants.limit) return test(*grants.limit);
  return std::nullopt;
}

std::vector<std::string_view> filter_window_attributes(const AccessGrants& grants,
                                                       element::WindowAttributes& attributes) {
  std::vector<std::string_view> reset;
  if (attributes.level && !grants.both([&](const Capabilities& c) {
        return c.windows && level_allowed(*c.windows, *attributes.level);
      })) {
    attributes.level.reset();
    reset.push_back("level");
  }
  if (attributes.pointer_events == element::WindowPointerEvents::None &&
      !grants.both([](const Capabilities& c) { return c.windows && c.windows->overlay; })) {
    attributes.pointer_events = element::WindowPointerEvents::Auto;
    reset.push_back("pointerEvents");
  }
  return reset;
}

void warn_refusal(std::string_view text) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> seen;
  {
    std::lock_guard lock(mutex);
    if (seen.contains(text)) return;
    if (seen.size() < 256) seen.emplace(text);
  }
  KIZ_LOG_MODULE(base::Level::Warn, "js", "kiz_core::access", "{}", text);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace kiz_core::access
