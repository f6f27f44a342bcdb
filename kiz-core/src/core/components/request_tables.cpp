#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/path.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/base/numeric.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/app_address.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/payload.hpp>
#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_core/runtime/media.hpp>

namespace kiz_core::core::components {

namespace cr = component_request;

namespace {

constexpr std::string_view kTarget = "kiz_core::core::components";

template <class Request>
void send(ComponentTree& tree, Request request) {
  tree.platform_requests.emplace_back(ComponentTree::kRootId, PlatformRequest(std::move(request)));
}

// split_lines: the non-empty lines of a text, split at line feeds.
std::vector<std::string> split_lines(std::string_view rest) {
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return lines;
}

// path_of: the path of a file command that carries one.
const std::string* path_of(const FileCommand& command) {
  if (const auto* open = std::get_if<file_command::OpenPath>(&command)) return &open->path;
  if (const auto* reveal = std::get_if<file_command::RevealPath>(&command)) return &reveal->path;
  if (const auto* trash = std::get_if<file_command::MoveToTrash>(&command)) return &trash->path;
  return nullptr;
}

struct Handler {
  ComponentTree& tree;
  RequestTables& tables;
  const access::AccessGrants& grants;

  void operator()(cr::Forward& r) const { send(tree, std::move(r.request)); }

  void operator()(cr::Dialog& r) const {
    const uint32_t id = tables.dialog_ids.take();
    tables.dialogs.insert(id, std::move(r.reply));
    r.dialog.id = id;
    send(tree, request::Dialog{Box<core::Dialog>(std::move(r.dialog))});
  }

  void operator()(cr::ImageInfo& r) const {
    if (tables.platform.display_kind == kTerminalDisplay) {
      r.reply->fulfil(std::unexpected(std::string(kTerminalImages)));
      return;
    }
    const uint32_t id = tables.image_ids.take();
    tables.image_sizes.insert(id, std::move(r.reply));
    send(tree, request::ImageInfo{id, std::move(r.uri)});
  }

  void operator()(cr::ReadClipboard& r) const {
    if (r.read_kind > 5) {
      KIZ_WARN(kTarget, "a clipboard read of kind {} is dropped", r.read_kind);
      return;
    }
    const uint32_t id = tables.clipboard_ids.take();
    const uint8_t kind = r.read_kind;
    tables.clipboard.insert(id, ClipboardEntry{kind, std::move(r.reply)});
    if (kind <= 1) {
      send(tree, request::ReadClipboard{id, kind == 1});
    } else if (kind <= 4) {
      send(tree, request::ReadClipboardImage{id, kind == 4});
    } else {
      send(tree, request::ReadClipboardFiles{id});
    }
  }

  void operator()(cr::Defer& r) const { tables.deferred_callbacks.push_back(std::move(r.callback)); }

  // picker_refused: answers an empty list and reports the refusal once.
  bool picker_refused(const PickResultSlot& slot) const {
    if (access::feature_granted(grants, access::Feature::Picker)) return false;
    tree.warn_once(std::string(access::kPickerRefused));
    slot->fulfil({});
    return true;
  }

  void operator()(cr::PickImages& r) const {
    if (picker_refused(r.slot)) return;
    const uint32_t id = tables.picker_ids.take();
    tables.pickers.insert(id, PickerEntry{PickImagesAsked{}, std::move(r.slot)});
    send(tree, request::PickImages{id, std::move(r.request)});
  }

  void operator()(cr::PickFiles& r) const {
    if (picker_refused(r.slot)) return;
    const uint32_t id = tables.picker_ids.take();
    tables.pickers.insert(id, PickerEntry{PickFilesAsked{r.request.filters}, std::move(r.slot)});
    send(tree, request::PickFiles{id, std::move(r.request)});
  }

  void operator()(cr::HostCall& r) const {
    if (tables.platform.host == 0) {
      r.reply->fulfil(std::unexpected(element::system::HostError::with_code(
          element::system::kErrUnavailable, std::string(kNoHost))));
      return;
    }
    const uint64_t id = tables.host_call_ids.take();
    tables.host_calls.insert(id, std::move(r.reply));
    send(tree, request::HostCall{id, std::move(r.name), std::move(r.args)});
  }

  void operator()(cr::HostPost& r) const {
    if (tables.platform.host == 0) return;
    send(tree, request::HostPost{std::move(r.name), std::move(r.args)});
  }

  void operator()(cr::PruneHostCalls&) const {
    tables.host_calls.remove_if([](const HostCallCell& cell) { return is_abandoned(cell); });
  }

  void operator()(cr::OpenUrl& r) const {
    std::string url = std::move(r.entry.url);
    std::shared_ptr<element::open_url::OpenUrlReply> reply = std::move(r.entry.reply);
    if (std::optional<std::string> broken = open_url::check_address(url)) {
      KIZ_LOG_MODULE(base::Level::Warn, "js", kTarget, "{}", *broken);
      reply->fill(std::move(*broken));
      return;
    }
    if (!access::open_url_granted(grants, url)) {
      std::string message = access::open_url_refusal(url).message();
      tree.warn_once(message);
      reply->fill(std::move(message));
      return;
    }
    const uint32_t id = tables.open_url_ids.take();
    tables.open_urls.insert(id, std::move(reply));
    send(tree, request::OpenUrl{id, std::move(url)});
  }

  void operator()(cr::PickScreenColor& r) const {
    if (tables.platform.screen_color == 0) {
      r.reply->fulfil(std::nullopt);
      return;
    }
    const uint32_t id = tables.color_ids.take();
    tables.colors.insert(id, std::move(r.reply));
    send(tree, request::PickScreenColor{id});
  }

  void operator()(cr::Notifications& r) const {
    const bool granted = access::feature_granted(grants, access::Feature::Notifications);
    const bool shown = granted && tables.platform.notifications != 0;
    std::visit(
        [&](auto& command) {
          using C = std::decay_t<decltype(command)>;
          if constexpr (std::is_same_v<C, cr::notify::Permission>) {
            if (!shown) {
              command.reply->fulfil(kPermissionUnavailable);
              return;
            }
            const uint32_t id = tables.notification_ids.take();
            tables.permissions.insert(id, std::move(command.reply));
            send(tree, request::Notification{notification::Permission{id, command.ask}});
          } else if constexpr (std::is_same_v<C, cr::notify::Show>) {
            if (!shown) {
              command.reply->fulfil(false);
              return;
            }
            const uint32_t id = tables.notification_ids.take();
            tables.shown.insert(id, std::move(command.reply));
            send(tree,
                 request::Notification{notification::Show{id, std::move(command.notification)}});
          } else if constexpr (std::is_same_v<C, cr::notify::Close>) {
            if (shown) send(tree, request::Notification{notification::Close{std::move(command.id)}});
          } else if constexpr (std::is_same_v<C, cr::notify::SetBadge>) {
            if (granted) send(tree, request::Notification{notification::SetBadge{command.count}});
          } else {
            tables.notification_presses.wait(std::move(command.reply));
            if (shown && !tables.notification_listen_sent) {
              tables.notification_listen_sent = true;
              send(tree, request::Notification{notification::Listen{}});
            }
          }
        },
        r.command);
  }

  void operator()(cr::NextLink& r) const { tables.links.wait(std::move(r.reply)); }
  void operator()(cr::NextOpenFiles& r) const { tables.open_files.wait(std::move(r.reply)); }
  void operator()(cr::NextSecondInstance& r) const {
    tables.second_instances.wait(std::move(r.reply));
  }
  void operator()(cr::NextNavigation& r) const {
    tables.navigation_listener = true;
    tables.navigations.wait(std::move(r.reply));
  }

  void operator()(cr::WebViewInputAvailable& r) const {
    r.reply->fulfil(tables.platform.webview_input != 0 && access::webview_input_granted(grants));
  }
  void operator()(cr::WebViewEvaluateAvailable& r) const {
    r.reply->fulfil(tables.platform.webview_evaluation != 0 && access::webview_granted(grants));
  }
  void operator()(cr::WebViewAvailable& r) const {
    r.reply->fulfil(tables.platform.web_views != 0 && access::webview_granted(grants));
  }

  void operator()(cr::FileRequest& r) const {
    if (tables.platform.file_dialogs == 0) {
      r.reply->fulfil(FileAnswer{{}, std::string(kNoFileDialogs)});
      return;
    }
    if (const std::string* path = path_of(r.request);
        path != nullptr && !access::is_absolute(*path, access::kNativeStyle)) {
      std::string message = fmt::format("`{}` is not an absolute path", *path);
      KIZ_WARN(kTarget, "{}", message);
      r.reply->fulfil(FileAnswer{{}, std::move(message)});
      return;
    }
    const uint32_t id = tables.file_request_ids.take();
    tables.file_requests.insert(id, std::move(r.reply));
    send(tree, request::FileRequest{id, Box<FileCommand>(std::move(r.request))});
  }

  void operator()(cr::TreeMessage& r) const {
    tree.platform_messages.push_back(std::move(r.message));
  }

  void operator()(cr::SetAppearance& r) const {
    if (r.mode > 2) {
      KIZ_WARN(kTarget, "an appearance of {} is dropped (0 follows the system, 1 light, 2 dark)",
               r.mode);
      return;
    }
    // Stored with the class environment; a change tells the platform.
    classes::set_appearance(tree, r.mode);
  }

  void operator()(cr::SetThemeTokens& r) const {
    if (!tables.set_theme_tokens) {
      KIZ_WARN(kTarget, "theme tokens are dropped: this tree has no theme");
      return;
    }
    // A copy of the hook: it may replace the tables' entries.
    std::function<void(Tokens)> set = tables.set_theme_tokens;
    set(std::move(r.tokens));
  }

  void operator()(cr::StoreState& r) const { tables.stored_state = std::move(r.state); }
};

}  // namespace

uint8_t request_kind(const ComponentRequest& request) noexcept {
  return std::visit([](const auto& r) { return std::decay_t<decltype(r)>::kKind; }, request);
}

void OpenFilesWaiter::wait(OpenFilesCell cell) {
  if (!queue_.empty()) {
    std::vector<std::string> all(std::make_move_iterator(queue_.begin()),
                                 std::make_move_iterator(queue_.end()));
    queue_.clear();
    cell->fulfil(std::move(all));
    return;
  }
  waiter_ = std::move(cell);
}

void OpenFilesWaiter::push(std::string path, std::size_t limit) {
  if (waiter_) {
    OpenFilesCell cell = std::exchange(waiter_, nullptr);
    std::vector<std::string> one;
    one.push_back(std::move(path));
    cell->fulfil(std::move(one));
    return;
  }
  if (queue_.size() >= limit && !queue_.empty()) queue_.pop_front();
  queue_.push_back(std::move(path));
}

const access::AccessGrants& grants_in_force(const ComponentTree& tree) {
  if (tree.grants != nullptr) return *tree.grants;
  static const std::shared_ptr<const access::AccessGrants> defaults =
      access::AccessGrants::defaults();
  return *defaults;
}

RequestTables& request_tables(ComponentTree& tree) { return tree.event_state().tables; }

void handle_component_request(ComponentTree& tree, ComponentRequest request) {
  std::visit(Handler{tree, request_tables(tree), grants_in_force(tree)}, request);
  // Whatever the request still owns is released here.
}

bool answer_dialog(ComponentTree& tree, uint32_t id, int32_t index) {
  std::optional<DialogCell> cell = request_tables(tree).dialogs.take(id);
  if (!cell) return false;
  (*cell)->fulfil(DialogAnswer{1, index});
  return true;
}

bool answer_open_url(ComponentTree& tree, uint32_t id, bool opened) {
  auto reply = request_tables(tree).open_urls.take(id);
  if (!reply) return false;
  (*reply)->fill(opened ? std::string() : std::string(kNotOpened));
  return true;
}

bool answer_image_size(ComponentTree& tree, uint32_t id, ImageSizeAnswer answer) {
  std::optional<ImageSizeCell> cell = request_tables(tree).image_sizes.take(id);
  if (!cell) return false;
  (*cell)->fulfil(std::move(answer));
  return true;
}

bool answer_host_call(ComponentTree& tree, uint64_t id, HostCallAnswer answer) {
  std::optional<HostCallCell> cell = request_tables(tree).host_calls.take(id);
  if (!cell) return false;
  (*cell)->fulfil(std::move(answer));
  return true;
}

bool answer_screen_color(ComponentTree& tree, uint32_t id, std::optional<Hsla> color) {
  std::optional<ColorCell> cell = request_tables(tree).colors.take(id);
  if (!cell) return false;
  (*cell)->fulfil(color);
  return true;
}

bool answer_file_request(ComponentTree& tree, uint32_t id, FileAnswer answer) {
  std::optional<FileCell> cell = request_tables(tree).file_requests.take(id);
  if (!cell) return false;
  (*cell)->fulfil(std::move(answer));
  return true;
}

std::vector<PickedItem> pick_items(const PickerEntry& entry, std::vector<PickedItem> items) {
  const bool files = std::holds_alternative<PickFilesAsked>(entry.asked);
  for (PickedItem& item : items) {
    if (files) {
      const std::size_t slash = item.name.find_last_of("/\\");
      if (slash != std::string::npos) item.name.erase(0, slash + 1);
      if (item.name.empty()) item.name = "file";
    }
    if (!item.mime || item.mime->empty()) item.mime = std::string(kUnknownMediaType);
  }
  return items;
}

bool answer_pick(ComponentTree& tree, uint32_t id, std::vector<PickedItem> items) {
  std::optional<PickerEntry> entry = request_tables(tree).pickers.take(id);
  if (!entry) return false;
  std::vector<PickedItem> picked = pick_items(*entry, std::move(items));
  entry->slot->fulfil(std::move(picked));
  return true;
}

bool answer_clipboard(ComponentTree& tree, uint32_t id, ClipboardReply reply) {
  std::optional<ClipboardEntry> entry = request_tables(tree).clipboard.take(id);
  if (!entry) return false;
  ClipboardAnswer answer = clipboard_answer::NoImage{};
  switch (entry->read_kind) {
    case 0:
      answer = clipboard_answer::Text{std::move(reply.text)};
      break;
    case 1:
    case 4:
      answer = clipboard_answer::Present{reply.has};
      break;
    case 2:
    case 3:
      if (entry->read_kind == 3 && reply.too_large) {
        answer = clipboard_answer::TooLarge{*reply.too_large};
      } else if (reply.image) {
        answer = clipboard_answer::Image{
            std::move(*reply.image), base::saturating_cast<uint32_t>(reply.width.value_or(0.0)),
            base::saturating_cast<uint32_t>(reply.height.value_or(0.0))};
      }
      break;
    default:
      answer = clipboard_answer::Files{std::move(reply.files)};
      break;
  }
  entry->reply->fulfil(std::move(answer));
  return true;
}

uint8_t permission_code(std::string_view text) noexcept {
  if (text == "default") return kPermissionDefault;
  if (text == "granted") return kPermissionGranted;
  if (text == "denied") return kPermissionDenied;
  if (text == "unavailable") return kPermissionUnavailable;
  return 255;
}

Hsla color_from_rgba(uint32_t rgba) noexcept {
  const float r = static_cast<float>((rgba >> 24) & 0xFF) / 255.0f;
  const float g = static_cast<float>((rgba >> 16) & 0xFF) / 255.0f;
  const float b = static_cast<float>((rgba >> 8) & 0xFF) / 255.0f;
  const float a = static_cast<float>(rgba & 0xFF) / 255.0f;
  const float high = std::max({r, g, b});
  const float low = std::min({r, g, b});
  Hsla color{0.0f, 0.0f, (high + low) / 2.0f, a};
  const float d = high - low;
  if (d == 0.0f) return color;
  color.saturation = color.lightness > 0.5f ? d / (2.0f - high - low) : d / (high + low);
  float hue = 0.0f;
  if (high == r) {
    hue = (g - b) / d + (g < b ? 6.0f : 0.0f);
  } else if (high == g) {
    hue = (b - r) / d + 2.0f;
  } else {
    hue = (r - g) / d + 4.0f;
  }
  color.hue = hue / 6.0f;
  return color;
}

bool answer_request_event(ComponentTree& tree, uint32_t node, EventKind kind,
                          const element::NodeEventPayload& event) {
  const Fields* fields = payload_fields(event);
  const bool root = node == ComponentTree::kRootId;
  RequestTables& tables = request_tables(tree);
  switch (kind) {
    case EventKind::Dialog: {
      const std::optional<uint32_t> id = payload_id(event);
      if (!id || !tables.dialogs.contains(*id)) return false;
      const std::optional<double> index = fields_number(*fields, "index");
      answer_dialog(tree, *id, index ? base::saturating_cast<int32_t>(*index) : -1);
      return true;
    }
    case EventKind::ImageInfo: {
      const std::optional<uint32_t> id = payload_id(event);
      if (!root || !id) return false;
      ImageSizeAnswer answer = std::unexpected(std::string("no size"));
      const std::optional<double> width = fields_number(*fields, "width");
      const std::optional<double> height = fields_number(*fields, "height");
      if (const std::string* error = fields_text(*fields, "error")) {
        answer = std::unexpected(*error);
      } else if (width && height) {
        answer = ImageSize{base::saturating_cast<int32_t>(std::round(*width)),
                           base::saturating_cast<int32_t>(std::round(*height))};
      }
      answer_image_size(tree, *id, std::move(answer));
      return true;
    }
    case EventKind::Clipboard: {
      const std::optional<uint32_t> id = payload_id(event);
      if (!root || !id) return false;
      ClipboardReply reply;
      if (const std::string* text = fields_text(*fields, "text")) reply.text = *text;
      reply.has = fields_bool(*fields, "has") == 1;
      if (const std::string* files = fields_text(*fields, "files")) reply.files = split_lines(*files);
      reply.width = fields_number(*fields, "width");
      reply.height = fields_number(*fields, "height");
      if (const std::string* uri = fields_text(*fields, "uri")) {
        if (auto decoded = ::kiz_core::runtime::media::decode_data_uri(*uri)) reply.image = std::move(decoded->bytes);
      }
      if (std::optional<double> bytes = fields_number(*fields, "tooLarge")) {
        reply.too_large = base::saturating_cast<uint64_t>(*bytes);
      }
      answer_clipboard(tree, *id, std::move(reply));
      return true;
    }
    case EventKind::OpenUrl: {
      const std::optional<uint32_t> id = payload_id(event);
      if (!root || !id) return false;
      answer_open_url(tree, *id, fields_bool(*fields, "opened") == 1);
      return true;
    }
    case EventKind::ScreenColor: {
      const std::optional<uint32_t> id = payload_id(event);
      if (!root || !id) return false;
      std::optional<Hsla> color;
      if (std::optional<double> rgba = fields_number(*fields, "color")) {
        color = color_from_rgba(id_from_number(*rgba));
      }
      answer_screen_color(tree, *id, color);
      return true;
    }
    case EventKind::Notification: {
      if (!root) return false;
      if (fields == nullptr) return true;
      const std::optional<uint32_t> id = payload_id(event);
      for (const element::payload::Field& field : *fields) {
        if (field.name == "shown") {
          const auto* shown = std::get_if<element::payload::field::Bool>(&field.value);
          if (shown == nullptr || !id) continue;
          if (std::optional<FlagCell> cell = tables.shown.take(*id)) (*cell)->fulfil(shown->value);
        } else if (field.name == "pressed") {
          const auto* pressed = std::get_if<element::payload::field::Text>(&field.value);
          if (pressed != nullptr) tables.notification_presses.push(pressed->value);
        } else if (field.name == "permission") {
          const auto* text = std::get_if<element::payload::field::Text>(&field.value);
          if (text == nullptr || !id) continue;
          if (std::optional<PermissionCell> cell = tables.permissions.take(*id)) {
            const uint8_t code = permission_code(text->value);
            (*cell)->fulfil(code == 255 ? kPermissionUnavailable : code);
          }
        }
      }
      return true;
    }
    case EventKind::FileRequest: {
      const auto* answer = std::get_if<element::payload::FileAnswer>(&event);
      if (!root || answer == nullptr) return false;
      answer_file_request(tree, answer->id, FileAnswer{answer->files, answer->error});
      return true;
    }
    case EventKind::Pick: {
      const auto* pick = std::get_if<element::payload::Pick>(&event);
      if (!root || pick == nullptr) return false;
      answer_pick(tree, pick->id, pick->items);
      return true;
    }
    case EventKind::Host: {
      // The host's message comes as a JSON value.
      const auto* json = std::get_if<element::payload::NativeEvent>(&event);
      if (!root || json == nullptr) return false;
      return read_host_reply(tree, json->value);
    }
    case EventKind::UrlScheme:
      return read_url_scheme_event(tree, node, event);
    case EventKind::SecondInstance: {
      // The platform hands the launch over as a JSON value.
      const auto* json = std::get_if<element::payload::NativeEvent>(&event);
      if (!root || json == nullptr) return false;
      std::optional<LaunchRecord> launch = launch_record_from_json(json->value);
      if (!launch) return false;
      tables.second_instances.push(std::move(*launch), kMaxQueuedLaunches);
      return true;
    }
    default:
      return false;
  }
}

std::optional<uint64_t> host_call_id(const nlohmann::json& id) {
  constexpr double kMaxSafeInteger = 9007199254740991.0;
  if (id.is_number_unsigned()) return id.get<uint64_t>();
  if (id.is_number_integer()) {
    const int64_t value = id.get<int64_t>();
    if (value < 0) return std::nullopt;
    return static_cast<uint64_t>(value);
  }
  if (id.is_number_float()) {
    const double value = id.get<double>();
    if (!(value >= 1.0 && value <= kMaxSafeInteger) || std::trunc(value) != value) {
      return std::nullopt;
    }
    return static_cast<uint64_t>(value);
  }
  return std::nullopt;
}

bool read_host_reply(ComponentTree& tree, const nlohmann::json& reply) {
  // 1. Anything but a reply is the host's own message for the handlers.
  if (!reply.is_object()) return false;
  const auto type = reply.find("type");
  if (type == reply.end() || !type->is_string() || type->get_ref<const std::string&>() != "reply") {
    return false;
  }
  // 2.
  const auto id_field = reply.find("id");
  const std::optional<uint64_t> id =
      id_field == reply.end() ? std::nullopt : host_call_id(*id_field);
  if (!id) {
    KIZ_LOG_MODULE(base::Level::Debug, "js", kTarget,
                   "kiz/host: dropped a reply without a call's id: {}", reply.dump());
    return true;
  }
  // 3, 4.
  const auto ok = reply.find("ok");
  HostCallAnswer outcome = JsonArgs();
  if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
    const auto value = reply.find("value");
    outcome = JsonArgs(value == reply.end() ? nlohmann::json() : *value);
  } else {
    const auto error = reply.find("error");
    std::string message = error != reply.end() && error->is_string()
                              ? error->get<std::string>()
                              : std::string(kHostCallFailed);
    outcome = std::unexpected(
        element::system::HostError::with_code(element::system::kErrHostError, std::move(message)));
  }
  // 5.
  deliver_host_reply(tree, *id, std::move(outcome));
  return true;
}

void deliver_host_reply(ComponentTree& tree, uint64_t id, HostCallAnswer outcome) {
  std::optional<HostCallCell> cell = request_tables(tree).host_calls.take(id);
  if (!cell || is_abandoned(*cell)) {
    KIZ_LOG_MODULE(base::Level::Debug, "js", kTarget,
                   "kiz/host: dropped the answer to call {}, which no longer waits", id);
    return;
  }
  (*cell)->fulfil(std::move(outcome));
}

std::optional<LaunchRecord> launch_record_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto args = value.find("args");
  if (args == value.end() || !args->is_array()) return std::nullopt;
  LaunchRecord launch;
  launch.args.reserve(args->size());
  for (const nlohmann::json& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  if (const auto cwd = value.find("cwd"); cwd != value.end() && cwd->is_string()) {
    launch.cwd = cwd->get<std::string>();
  }
  return launch;
}

std::vector<std::move_only_function<void()>> take_deferred_callbacks(ComponentTree& tree) {
  return std::exchange(request_tables(tree).deferred_callbacks, {});
}

}  // namespace kiz_core::core::components
