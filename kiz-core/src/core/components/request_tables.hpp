// Component requests that wait for the platform: the requests themselves,
// the cells their answers go into, and the tree's id counters, pending
// tables and event waiters.
//
// A request that expects an answer carries a shared reply cell; the tree
// either answers it at once (a refusal, a missing platform feature), or
// keeps it in the kind's table under a fresh id and sends the platform
// request that carries that id, or parks it as the waiter of an event
// queue. The platform's answer comes back as a node event and is matched
// by id. Engine thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <kiz_core/access/url.hpp>
#include <kiz_core/base/any.hpp>
#include <kiz_core/core/components/payload.hpp>
#include <kiz_core/core/components/reply_slot.hpp>
#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/core/platform_request.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/element/open_url.hpp>
#include <kiz_core/element/system/host_error.hpp>

namespace kiz_core::access {
struct AccessGrants;
}
namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

// --- Answers ----------------------------------------------------------------

// DialogAnswer: the chosen button (-1 when none was chosen).
struct DialogAnswer {
  uint32_t answered = 0;
  int32_t index = -1;
  friend bool operator==(const DialogAnswer&, const DialogAnswer&) = default;
};

struct ImageSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
// ImageSizeAnswer: the size of an image, or why there is none.
using ImageSizeAnswer = std::expected<ImageSize, std::string>;

// ClipboardAnswer: what a clipboard read gives, by its read kind.
namespace clipboard_answer {
struct Text {
  std::optional<std::string> text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Present {
  bool present = false;
  friend bool operator==(const Present&, const Present&) = default;
};
struct Image {
  std::vector<uint8_t> bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Image&, const Image&) = default;
};
struct NoImage {
  friend bool operator==(NoImage, NoImage) = default;
};
struct TooLarge {
  uint64_t bytes = 0;
  friend bool operator==(const TooLarge&, const TooLarge&) = default;
};
struct Files {
  std::vector<std::string> paths;
  friend bool operator==(const Files&, const Files&) = default;
};
}  // namespace clipboard_answer
using ClipboardAnswer =
    std::variant<clipboard_answer::Text, clipboard_answer::Present, clipboard_answer::Image,
                 clipboard_answer::NoImage, clipboard_answer::TooLarge, clipboard_answer::Files>;

// PickedItem: one picked image or file, as the platform's answer holds it.
using PickedItem = element::payload::PickedItem;

// HostCallAnswer: the host's reply value, or its error.
using HostCallAnswer = std::expected<JsonArgs, element::system::HostError>;

// Hsla: a colour as hue (turns), saturation, lightness and alpha.
struct Hsla {
  float hue = 0.0f;
  float saturation = 0.0f;
  float lightness = 0.0f;
  float alpha = 0.0f;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// FileAnswer: the files a file request gave, and its failure if any.
struct FileAnswer {
  std::vector<std::string> files;
  std::optional<std::string> failure;
  friend bool operator==(const FileAnswer&, const FileAnswer&) = default;
};

// Permission codes of notifications.
inline constexpr uint8_t kPermissionDefault = 0;
inline constexpr uint8_t kPermissionGranted = 1;
inline constexpr uint8_t kPermissionDenied = 2;
inline constexpr uint8_t kPermissionUnavailable = 3;

// Navigation: a new page address of the app's window and how it came
// (`kChangeBack`, `kChangeForward` or `kChangeAddress`).
inline constexpr uint8_t kChangeNone = 0xFF;
struct Navigation {
  std::string url;
  uint8_t change = kChangeNone;
  friend bool operator==(const Navigation&, const Navigation&) = default;
};

// LaunchRecord: what a second launch of the app hands over.
struct LaunchRecord {
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  friend bool operator==(const LaunchRecord&, const LaunchRecord&) = default;
};

using DialogCell = SharedReplySlot<DialogAnswer>;
using ImageSizeCell = SharedReplySlot<ImageSizeAnswer>;
using ClipboardCell = SharedReplySlot<ClipboardAnswer>;
using PickResultSlot = SharedReplySlot<std::vector<PickedItem>>;
using HostCallCell = SharedReplySlot<HostCallAnswer>;
using ColorCell = SharedReplySlot<std::optional<Hsla>>;
using FileCell = SharedReplySlot<FileAnswer>;
using FlagCell = SharedReplySlot<bool>;
using PermissionCell = SharedReplySlot<uint8_t>;
using TextCell = SharedReplySlot<std::string>;
using OpenFilesCell = SharedReplySlot<std::vector<std::string>>;
using LaunchCell = SharedReplySlot<LaunchRecord>;
using NavigationCell = SharedReplySlot<Navigation>;

// is_abandoned: nobody but the table holds the cell any more.
template <class Cell>
bool is_abandoned(const Cell& cell) noexcept {
  return cell.use_count() <= 1;
}

// --- The requests ----------------------------------------------------------

// Each request names its kind number (`kKind`), by which other code names
// kinds.
namespace component_request {
// Forward: a platform request, sent unchanged.
struct Forward {
  static constexpr uint8_t kKind = 4;
  PlatformRequest request;
};
// Dialog: an alert dialog; its id is given by the tree.
struct Dialog {
  static constexpr uint8_t kKind = 5;
  core::Dialog dialog;
  DialogCell reply;
};
struct ImageInfo {
  static constexpr uint8_t kKind = 7;
  std::string uri;
  ImageSizeCell reply;
};
// ReadClipboard: read kind 0 text, 1 text present, 2 and 3 image, 4 image
// present, 5 files.
struct ReadClipboard {
  static constexpr uint8_t kKind = 9;
  uint8_t read_kind = 0;
  ClipboardCell reply;
};
// Defer: a callback for the platform after the engine step.
struct Defer {
  static constexpr uint8_t kKind = 10;
  std::move_only_function<void()> callback;
};
struct PickImages {
  static constexpr uint8_t kKind = 12;
  PickRequest request;
  PickResultSlot slot;
};
struct PickFiles {
  static constexpr uint8_t kKind = 13;
  FilePickRequest request;
  PickResultSlot slot;
};
struct HostCall {
  static constexpr uint8_t kKind = 14;
  std::string name;
  JsonArgs args;
  HostCallCell reply;
};
struct HostPost {
  static constexpr uint8_t kKind = 15;
  std::string name;
  JsonArgs args;
};
// PruneHostCalls: forgets the host calls whose callers are gone.
struct PruneHostCalls {
  static constexpr uint8_t kKind = 16;
};
struct OpenUrl {
  static constexpr uint8_t kKind = 17;
  element::open_url::OpenUrlEntry entry;
};
struct PickScreenColor {
  static constexpr uint8_t kKind = 18;
  ColorCell reply;
};

// Notification commands.
namespace notify {
struct Permission {
  bool ask = false;
  PermissionCell reply;
};
struct Show {
  core::Notification notification;
  FlagCell reply;
};
struct Close {
  std::string id;
};
struct SetBadge {
  uint32_t count = 0;
};
// Listen: waits for the next press of a notification (its id).
struct Listen {
  TextCell reply;
};
}  // namespace notify
using NotifyCommand =
    std::variant<notify::Permission, notify::Show, notify::Close, notify::SetBadge, notify::Listen>;

struct Notifications {
  static constexpr uint8_t kKind = 20;
  NotifyCommand command;
};
struct NextLink {
  static constexpr uint8_t kKind = 21;
  TextCell reply;
};
// NextOpenFiles: every queued file path at once.
struct NextOpenFiles {
  static constexpr uint8_t kKind = 22;
  OpenFilesCell reply;
};
struct NextSecondInstance {
  static constexpr uint8_t kKind = 23;
  LaunchCell reply;
};
struct NextNavigation {
  static constexpr uint8_t kKind = 24;
  NavigationCell reply;
};
struct WebViewInputAvailable {
  static constexpr uint8_t kKind = 28;
  FlagCell reply;
};
struct WebViewEvaluateAvailable {
  static constexpr uint8_t kKind = 29;
  FlagCell reply;
};
struct WebViewAvailable {
  static constexpr uint8_t kKind = 30;
  FlagCell reply;
};
struct FileRequest {
  static constexpr uint8_t kKind = 31;
  FileCommand request;
  FileCell reply;
};
// TreeMessage: a message for the platform, queued with the tree's own.
struct TreeMessage {
  static constexpr uint8_t kKind = 32;
  PlatformMessage message;
};
// SetAppearance: 0 follows the system, 1 light, 2 dark.
struct SetAppearance {
  static constexpr uint8_t kKind = 38;
  uint8_t mode = 0;
};
// SetThemeTokens: the app's theme tokens, replacing the tree's.
struct SetThemeTokens {
  static constexpr uint8_t kKind = 39;
  Tokens tokens;
};
// StoreState: a record of plain data the tree keeps for its readers.
struct StoreState {
  static constexpr uint8_t kKind = 41;
  base::AnyBox state;
};
}  // namespace component_request

// ComponentRequest: what component code asks of the tree (the kinds the
// tree serves here; fetches and fonts come as their own service entries).
using ComponentRequest =
    std::variant<component_request::Forward, component_request::Dialog,
                 component_request::ImageInfo, component_request::ReadClipboard,
                 component_request::Defer, component_request::PickImages,
                 component_request::PickFiles, component_request::HostCall,
                 component_request::HostPost, component_request::PruneHostCalls,
                 component_request::OpenUrl, component_request::PickScreenColor,
                 component_request::Notifications, component_request::NextLink,
                 component_request::NextOpenFiles, component_request::NextSecondInstance,
                 component_request::NextNavigation, component_request::WebViewInputAvailable,
                 component_request::WebViewEvaluateAvailable, component_request::WebViewAvailable,
                 component_request::FileRequest, component_request::TreeMessage,
                 component_request::SetAppearance,
                 component_request::SetThemeTokens, component_request::StoreState>;

// request_kind: the kind number of a request.
uint8_t request_kind(const ComponentRequest& request) noexcept;

// --- The tree's state ---------------------------------------------------------

// PlatformDescription: the one-byte entries of what the platform offers.
struct PlatformDescription {
  uint8_t host = 0;                // the embedding host channel exists
  uint8_t screen_color = 0;        // screen colours are picked
  uint8_t file_dialogs = 0;        // file dialogs, a file manager and a trash
  uint8_t speech = 0;              // speech is recognised
  uint8_t notifications = 0;       // notifications are shown
  uint8_t sound = 0;               // sound is played
  uint8_t webview_input = 0;       // web views accept trusted input
  uint8_t webview_evaluation = 0;  // web views evaluate scripts
  uint8_t web_views = 0;           // web views exist
  uint8_t display_kind = 0;        // kTerminalDisplay: drawn in a terminal
  uint8_t host_kind = 0;
};
inline constexpr uint8_t kTerminalDisplay = 5;

inline constexpr std::string_view kTerminalImages = "a terminal decodes no images";
inline constexpr std::string_view kNoHost = "kiz/host: this platform has no host";
inline constexpr std::string_view kNoFileDialogs =
    "this platform has no file dialogs, file manager or trash";

// IdCounter: hands out its value and advances by one, wrapping at the
// width of T.
template <class T>
struct IdCounter {
  T next = 0;
  T take() noexcept { return next++; }
};

// ReplyTable: pending entries by request id. Inserting under an id still
// present replaces (and releases) the old entry.
template <class Entry>
class ReplyTable {
 public:
  using Id = uint64_t;
  void insert(Id id, Entry entry) { entries_.insert_or_assign(id, std::move(entry)); }
  // take: removes and answers the entry under `id`, if any.
  std::optional<Entry> take(Id id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    std::optional<Entry> out(std::move(it->second));
    entries_.erase(it);
    return out;
  }
  const Entry* find(Id id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // remove_if: removes every entry for which `test` holds.
  template <class F>
  std::size_t remove_if(F&& test) {
    return std::erase_if(entries_, [&](const auto& item) { return test(item.second); });
  }
  bool contains(Id id) const { return entries_.contains(id); }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 private:
  std::unordered_map<Id, Entry> entries_;
};

// EventWaiter: the events of one kind that nobody took yet, oldest first,
// and at most one waiting cell.
template <class Event>
class EventWaiter {
 public:
  using Cell = SharedReplySlot<Event>;

  // wait: answers `cell` with the oldest queued event, or makes it the
  // waiter (the previous waiter's cell is released).
  void wait(Cell cell) {
    if (!queue_.empty()) {
      Event event = std::move(queue_.front());
      queue_.pop_front();
      cell->fulfil(std::move(event));
      return;
    }
    waiter_ = std::move(cell);
  }
  // push: the waiter, when there is one, is answered with `event` and
  // released; otherwise the event is queued. With `limit`, the oldest
  // queued event makes room once the queue holds that many.
  void push(Event event, std::size_t limit = SIZE_MAX) {
    if (waiter_) {
      Cell cell = std::exchange(waiter_, nullptr);
      cell->fulfil(std::move(event));
      return;
    }
    if (queue_.size() >= limit && !queue_.empty()) queue_.pop_front();
    queue_.push_back(std::move(event));
  }
  const Cell& waiter() const noexcept { return waiter_; }
  const std::deque<Event>& queued() const noexcept { return queue_; }

 private:
  std::deque<Event> queue_;
  Cell waiter_;
};

// OpenFilesWaiter: as `EventWaiter` for file paths, but a waiter takes
// every queued path at once, and a pushed path reaches a waiter as a list
// of one.
class OpenFilesWaiter {
 public:
  void wait(OpenFilesCell cell);
  void push(std::string path, std::size_t limit = SIZE_MAX);
  const OpenFilesCell& waiter() const noexcept { return waiter_; }
  const std::deque<std::string>& queued() const noexcept { return queue_; }

 private:
  std::deque<std::string> queue_;
  OpenFilesCell waiter_;
};

// What the picker table keeps of a request: images, or the file filters.
struct PickImagesAsked {};
struct PickFilesAsked {
  std::vector<FileFilter> filters;
};
struct PickerEntry {
  std::variant<PickImagesAsked, PickFilesAsked> asked;
  PickResultSlot slot;
};

struct ClipboardEntry {
  uint8_t read_kind = 0;
  ClipboardCell reply;
};

inline constexpr std::size_t kMaxQueuedLaunches = 16;
inline constexpr std::size_t kMaxQueuedLinks = 16;
inline constexpr std::size_t kMaxQueuedNavigations = 16;
inline constexpr std::size_t kMaxQueuedFiles = 64;

// AppUrlState: the app's current address and the base of its relative
// addresses.
struct AppUrlState {
  std::optional<std::string> current;
  std::optional<access::url::Url> base;
};

// RequestTables: the counters, tables and waiters of component requests.
struct RequestTables {
  PlatformDescription platform;

  IdCounter<uint32_t> dialog_ids;
  ReplyTable<DialogCell> dialogs;
  IdCounter<uint32_t> image_ids;
  ReplyTable<ImageSizeCell> image_sizes;
  IdCounter<uint32_t> clipboard_ids;
  ReplyTable<ClipboardEntry> clipboard;
  // One counter for image and file picks.
  IdCounter<uint32_t> picker_ids;
  ReplyTable<PickerEntry> pickers;
  IdCounter<uint64_t> host_call_ids;
  ReplyTable<HostCallCell> host_calls;
  IdCounter<uint32_t> open_url_ids;
  ReplyTable<std::shared_ptr<element::open_url::OpenUrlReply>> open_urls;
  IdCounter<uint32_t> color_ids;
  ReplyTable<ColorCell> colors;
  IdCounter<uint32_t> file_request_ids;
  ReplyTable<FileCell> file_requests;
  // One counter for permission asks and shown notifications.
  IdCounter<uint32_t> notification_ids;
  ReplyTable<PermissionCell> permissions;
  ReplyTable<FlagCell> shown;
  bool notification_listen_sent = false;

  // The app's address, the URL schemes it claims ("file" when it declares
  // file types), and what arrives for its listeners.
  AppUrlState url_state;
  std::vector<std::string> claimed_schemes;
  EventWaiter<std::string> links;
  OpenFilesWaiter open_files;
  EventWaiter<LaunchRecord> second_instances;
  EventWaiter<Navigation> navigations;
  bool navigation_listener = false;
  EventWaiter<std::string> notification_presses;

  // Callbacks for the platform after the engine step, in order.
  std::vector<std::move_only_function<void()>> deferred_callbacks;

  // The last record a `StoreState` request stored, unchanged.
  std::optional<base::AnyBox> stored_state;

  // set_theme_tokens: the owner of the tree's theme tokens replaces them
  // and lays the tree out again; absent, the tokens are dropped.
  std::function<void(Tokens)> set_theme_tokens;
};

// grants_in_force: the tree's grants, or the defaults while it has none.
const access::AccessGrants& grants_in_force(const ComponentTree& tree);

// request_tables: the tree's tables (made on first use).
RequestTables& request_tables(ComponentTree& tree);

// handle_component_request: one request, on the engine thread.
void handle_component_request(ComponentTree& tree, ComponentRequest request);

// Answers that arrive as node events, matched by id. An id that names no
// pending request drops the answer; each answers whether one was found.
bool answer_dialog(ComponentTree& tree, uint32_t id, int32_t index);
bool answer_open_url(ComponentTree& tree, uint32_t id, bool opened);
bool answer_image_size(ComponentTree& tree, uint32_t id, ImageSizeAnswer answer);
bool answer_host_call(ComponentTree& tree, uint64_t id, HostCallAnswer answer);
bool answer_screen_color(ComponentTree& tree, uint32_t id, std::optional<Hsla> color);
bool answer_file_request(ComponentTree& tree, uint32_t id, FileAnswer answer);
// answer_pick: the picked items of request `id`, as `pick_items` makes them.
bool answer_pick(ComponentTree& tree, uint32_t id, std::vector<PickedItem> items);

// pick_items: the platform's picked items for what was asked: a file's
// name is the last component of its path (split at "/" and "\"; "file"
// when that is empty); an item without a media type gets
// `kUnknownMediaType`. Order and count are the platform's, which was told
// the limit.
inline constexpr std::string_view kUnknownMediaType = "application/octet-stream";
std::vector<PickedItem> pick_items(const PickerEntry& entry, std::vector<PickedItem> items);

// ClipboardReply: the parts of a clipboard answer as the platform reports
// them; the read kind of the pending request picks what its cell gets.
struct ClipboardReply {
  std::optional<std::string> text;
  bool has = false;
  std::vector<std::string> files;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<std::vector<uint8_t>> image;  // the bytes of the image
  std::optional<uint64_t> too_large;          // the image's byte count
};
bool answer_clipboard(ComponentTree& tree, uint32_t id, ClipboardReply reply);

// host_call_id: a reply's call id: a non-negative integer as it is, a
// float only when integral and from 1 to 2^53 - 1; none otherwise.
std::optional<uint64_t> host_call_id(const nlohmann::json& id);
// read_host_reply: a host message of type "reply" answers its call (true);
// a reply without a usable id is dropped with a debug record (true). Any
// other message is not a reply (false).
bool read_host_reply(ComponentTree& tree, const nlohmann::json& reply);
// deliver_host_reply: answers the call `id` when it still waits; else the
// answer is dropped with a debug record.
void deliver_host_reply(ComponentTree& tree, uint64_t id, HostCallAnswer outcome);
inline constexpr std::string_view kHostCallFailed = "kiz/host: the call failed";

// launch_record_from_json: `args` (required, every element a string) and
// `cwd` (a string, else none); none for anything else.
std::optional<LaunchRecord> launch_record_from_json(const nlohmann::json& value);

// permission_code: "default" 0, "granted" 1, "denied" 2, "unavailable" 3,
// 255 for any other text.
uint8_t permission_code(std::string_view text) noexcept;
// color_from_rgba: 0xRRGGBBAA as hue (turns), saturation, lightness, alpha.
Hsla color_from_rgba(uint32_t rgba) noexcept;

// answer_request_event: when `kind` is the answer to a pending request of
// these tables (a dialog for any node; image sizes, clipboard reads,
// opened addresses, screen colours, picks, file requests, host replies and
// notification answers for the root), an app address or a second launch
// handed to the root, files it and answers true: the event is consumed.
// Otherwise false.
bool answer_request_event(ComponentTree& tree, uint32_t node, EventKind kind,
                          const element::NodeEventPayload& event);

// kNotOpened: the answer of an address that the system did not open.
inline constexpr std::string_view kNotOpened = "openUrl: the system did not open the address";

// take_deferred_callbacks: the queued callbacks, in order; the list is
// left empty.
std::vector<std::move_only_function<void()>> take_deferred_callbacks(ComponentTree& tree);

}  // namespace kiz_core::core::components
