#include <kiz_core/core/node_messages.hpp>

#include <optional>

#include <fmt/format.h>

#include <kiz_core/access/network.hpp>
#include <kiz_core/access/url.hpp>
#include <kiz_core/core/tree_op.hpp>

namespace kiz_core::core {

namespace {

constexpr uint64_t bit(EventKind kind) noexcept {
  return uint64_t{1} << static_cast<uint8_t>(kind);
}

constexpr uint64_t kPressKinds =
    bit(EventKind::Press) | bit(EventKind::LongPress) | bit(EventKind::PressDown) |
    bit(EventKind::PressUp);
constexpr uint64_t kPressDropOrMenuKinds = kPressKinds | bit(EventKind::FileDragEnter) |
                                           bit(EventKind::FileDragLeave) |
                                           bit(EventKind::FileDrop) | bit(EventKind::ContextMenu);
static_assert(kPressKinds <= 0xFFFF);

// request_target: a request for the app as a whole answers NoNode, a token
// request Stop, every other request concerns its node.
MessageTarget request_target(const mount_op::NodeRequest& message) {
  static constexpr std::string_view kAppRequests[] = {
      "ExitApp",       "PostMessage",       "SendInput",          "SetJsResponder",
      "ClearJsResponder", "Announce",       "ImageInfo",          "AccessibilityFocus",
      "Measure",       "MeasureScrollPosition", "SetClipboard",   "ReadClipboard",
      "SetClipboardImage", "ReadClipboardImage", "ReadClipboardFiles", "PickImages",
      "PickFiles",     "OpenUrl",           "PickScreenColor",    "FileRequest",
      "Speech",        "Audio",             "Notification",       "Desktop",
      "HostCall",      "HostPost"};
  const std::string_view name = request_name(message.request);
  if (name == "Tokens") return message_target::Stop{};
  for (std::string_view app : kAppRequests) {
    if (name == app) return message_target::NoNode{};
  }
  return message_target::Node{message.node};
}

template <class T>
concept HasNode = requires(const T& t) {
  { t.node } -> std::convertible_to<NodeId>;
};

struct TargetVisitor {
  MessageTarget operator()(const mount_op::InsertChild& m) const {
    return message_target::Node{m.child};
  }
  // The view is gone: there is nothing left to watch.
  MessageTarget operator()(const mount_op::DestroyView&) const {
    return message_target::NoNode{};
  }
  // Switches of the whole surface change what every node shows.
  MessageTarget operator()(const mount_op::SetSurfaceFlag&) const {
    return message_target::Stop{};
  }
  MessageTarget operator()(const mount_op::SetColorScheme&) const {
    return message_target::Stop{};
  }
  MessageTarget operator()(const mount_op::NodeRequest& m) const { return request_target(m); }
  template <class T>
  MessageTarget operator()(const T& m) const {
    if constexpr (HasNode<T>) {
      return message_target::Node{m.node};
    } else {
      // Position fillers and records of the whole batch (key map, layout
      // animation, animation commands).
      return message_target::NoNode{};
    }
  }
};

}  // namespace

bool listens_for_press(const ListenerSet& listeners) noexcept {
  return (listeners.words[0] & kPressKinds) != 0;
}

bool listens_for_press_drop_or_menu(const ListenerSet& listeners) noexcept {
  return (listeners.words[0] & kPressDropOrMenuKinds) != 0;
}

MessageTarget target_of(const PlatformMessage& message) {
  return std::visit(TargetVisitor{}, message);
}

std::string not_granted_hint(std::string_view source, std::string_view base) {
  if (access::is_local_scheme(source)) {
    return "app files are granted as asset:/ paths inside the app's folder";
  }
  if (!std::holds_alternative<access::NotLocal>(access::local_path(source))) {
    return "add its folder to capabilities.fs.read in kiz.json";
  }
  const std::string stripped = access::url::strip_line_breaks(source);
  const bool relative = !access::url::read_scheme(stripped).has_value();
  if (relative) {
    std::optional<access::url::Url> base_url;
    if (!base.empty()) base_url = access::url::parse(base);
    if (!base_url) {
      return "it is a relative reference and the app has no base location to resolve it against";
    }
    if (std::optional<access::url::Url> resolved = access::url::parse(stripped, &*base_url)) {
      return access::network_hint(resolved->href(), "network.hosts");
    }
  }
  return access::network_hint(stripped, "network.hosts");
}

std::string not_granted_message(std::string_view noun, std::string_view source,
                                std::string_view base) {
  const std::string hint = not_granted_hint(source, base);
  return fmt::format("{} {} is not granted: {}", noun, source, hint);
}

std::string host_not_granted_message(std::string_view noun, std::string_view url,
                                     std::string_view grant_section) {
  const std::string hint = access::network_hint(url, grant_section);
  return fmt::format("{} {} is not granted: {}", noun, url, hint);
}

}  // namespace kiz_core::core
