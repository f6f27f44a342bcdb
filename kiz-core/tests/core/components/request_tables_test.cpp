// Component requests that wait for the platform: what each kind answers at
// once, refuses or sends, the id counters, answers matched by id, and the
// event waiters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/path.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_testing/log_capture.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace cr = components::component_request;
using components::ComponentRequest;
using components::PlatformDescription;
using components::ReplySlot;

template <class T>
std::shared_ptr<ReplySlot<T>> cell() {
  return std::make_shared<ReplySlot<T>>();
}

// reader: describes the cell's answer ("pending" while there is none).
template <class T, class F>
std::function<std::string()> reader(std::shared_ptr<ReplySlot<T>> c, F show) {
  return [c, show] {
    std::optional<T> answer = c->take();
    return answer ? show(*answer) : std::string("pending");
  };
}

std::string show_flag(bool value) { return value ? "true" : "false"; }

struct Made {
  ComponentRequest request;
  std::function<std::string()> answer;  // empty for requests without one
};

PlatformDescription everything() {
  PlatformDescription p;
  p.host = p.screen_color = p.file_dialogs = p.speech = p.notifications = p.sound = 1;
  p.webview_input = p.webview_evaluation = p.web_views = 1;
  return p;
}

access::Capabilities without(bool access::Capabilities::*flag) {
  access::Capabilities c;
  c.*flag = false;
  return c;
}

std::string absolute_path() {
  return access::kNativeStyle == access::PathStyle::Windows ? "C:\\docs\\a.txt" : "/docs/a.txt";
}

Made dialog() {
  auto c = cell<components::DialogAnswer>();
  core::Dialog d;
  d.message = "Delete?";
  d.buttons.push_back({"OK", DialogButtonStyle::Default});
  return {cr::Dialog{std::move(d), c},
          reader(c, [](const components::DialogAnswer& a) { return fmt::format("{}", a.index); })};
}

Made image_info() {
  auto c = cell<components::ImageSizeAnswer>();
  return {cr::ImageInfo{"https://a.test/i.png", c},
          reader(c, [](const components::ImageSizeAnswer& a) {
            return a ? fmt::format("{}x{}", a->width, a->height) : "error: " + a.error();
          })};
}

Made pick_images() {
  auto c = cell<std::vector<components::PickedItem>>();
  return {cr::PickImages{PickRequest{3}, c},
          reader(c, [](const auto& items) { return fmt::format("{} items", items.size()); })};
}

Made pick_files() {
  auto c = cell<std::vector<components::PickedItem>>();
  FilePickRequest request{1, {FileFilter{"Feeds", {"opml", "xml"}}}};
  return {cr::PickFiles{std::move(request), c},
          reader(c, [](const auto& items) { return fmt::format("{} items", items.size()); })};
}

Made host_call() {
  auto c = cell<components::HostCallAnswer>();
  return {cr::HostCall{"app.ping", JsonArgs(), c},
          reader(c, [](const components::HostCallAnswer& a) {
            if (a) return std::string("value");
            return fmt::format("error: {} ({})", a.error().message(), a.error().code().value_or(""));
          })};
}

Made screen_color() {
  auto c = cell<std::optional<components::Hsla>>();
  return {cr::PickScreenColor{c},
          reader(c, [](const auto& color) { return color ? std::string("colour") : "none"; })};
}

Made permission() {
  auto c = cell<uint8_t>();
  return {cr::Notifications{cr::notify::Permission{true, c}},
          reader(c, [](uint8_t code) { return fmt::format("{}", code); })};
}

Made show_notification() {
  auto c = cell<bool>();
  return {cr::Notifications{cr::notify::Show{core::Notification{"n1", "Feed", "3 new", false}, c}},
          reader(c, show_flag)};
}

template <class Request>
Made availability() {
  auto c = cell<bool>();
  return {Request{c}, reader(c, show_flag)};
}

Made file_request(FileCommand command) {
  auto c = cell<components::FileAnswer>();
  return {cr::FileRequest{std::move(command), c},
          reader(c, [](const components::FileAnswer& a) {
            return a.failure ? "error: " + *a.failure : fmt::format("{} files", a.files.size());
          })};
}

class RequestTablesTest : public EventTreeTest {
 protected:
  components::RequestTables& tables() { return components::request_tables(tree); }

  void handle(ComponentRequest request) {
    components::handle_component_request(tree, std::move(request));
  }

  // sent: the names of the platform requests sent to the root, taken out.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& [node, request] : tree.platform_requests) {
      EXPECT_EQ(node, ComponentTree::kRootId);
      out.emplace_back(request_name(request));
    }
    tree.platform_requests.clear();
    return out;
  }

  template <class R>
  const R& sent_at(std::size_t i) {
    return std::get<R>(tree.platform_requests.at(i).second);
  }

  template <class R>
  R sent_one() {
    EXPECT_EQ(tree.platform_requests.size(), 1u);
    R out = std::get<R>(tree.platform_requests.at(0).second);
    tree.platform_requests.clear();
    return out;
  }
};

TEST_F(RequestTablesTest, each_kind_is_answered_refused_or_sent) {
  struct Case {
    const char* name;
    std::function<Made()> make;
    PlatformDescription platform;
    std::optional<access::Capabilities> grants;
    std::vector<std::string> sent;
    std::string answer;  // "" for a request without an answer
    std::string warned;
  };
  PlatformDescription terminal = everything();
  terminal.display_kind = components::kTerminalDisplay;
  PlatformDescription no_input = everything();
  no_input.webview_input = 0;
  access::Capabilities with_input;
  with_input.webview->input = true;
  access::Capabilities no_webview;
  no_webview.webview.reset();
  const std::string picker_refused(access::kPickerRefused);
  const Case cases[] = {
      {"forward", [] { return Made{cr::Forward{request::Focus{}}, {}}; }, {}, {}, {"Focus"}, "", ""},
      {"dialog", dialog, {}, {}, {"Dialog"}, "pending", ""},
      {"image info", image_info, everything(), {}, {"ImageInfo"}, "pending", ""},
      {"image info in a terminal", image_info, terminal, {}, {},
       "error: a terminal decodes no images", ""},
      {"pick images", pick_images, {}, {}, {"PickImages"}, "pending", ""},
      {"pick images refused", pick_images, {}, without(&access::Capabilities::picker), {},
       "0 items", picker_refused},
      {"pick files", pick_files, {}, {}, {"PickFiles"}, "pending", ""},
      {"pick files refused", pick_files, {}, without(&access::Capabilities::picker), {},
       "0 items", picker_refused},
      {"host call", host_call, everything(), {}, {"HostCall"}, "pending", ""},
      {"host call without a host", host_call, {}, {}, {},
       "error: kiz/host: this platform has no host (ERR_FEATURE_UNAVAILABLE_ON_PLATFORM)", ""},
      {"host post", [] { return Made{cr::HostPost{"app.log", JsonArgs()}, {}}; }, everything(), {},
       {"HostPost"}, "", ""},
      {"host post without a host", [] { return Made{cr::HostPost{"app.log", JsonArgs()}, {}}; },
       {}, {}, {}, "", ""},
      {"screen colour", screen_color, everything(), {}, {"PickScreenColor"}, "pending", ""},
      {"screen colour unavailable", screen_color, {}, {}, {}, "none", ""},
      {"permission", permission, everything(), {}, {"Notification"}, "pending", ""},
      {"permission without notifications", permission, {}, {}, {}, "3", ""},
      {"permission not granted", permission, everything(),
       without(&access::Capabilities::notifications), {}, "3", ""},
      {"show", show_notification, everything(), {}, {"Notification"}, "pending", ""},
      {"show without notifications", show_notification, {}, {}, {}, "false", ""},
      {"show not granted", show_notification, everything(),
       without(&access::Capabilities::notifications), {}, "false", ""},
      {"close", [] { return Made{cr::Notifications{cr::notify::Close{"n1"}}, {}}; }, everything(),
       {}, {"Notification"}, "", ""},
      {"close without notifications",
       [] { return Made{cr::Notifications{cr::notify::Close{"n1"}}, {}}; }, {}, {}, {}, "", ""},
      {"badge without notifications",
       [] { return Made{cr::Notifications{cr::notify::SetBadge{4}}, {}}; }, {}, {},
       {"Notification"}, "", ""},
      {"badge not granted", [] { return Made{cr::Notifications{cr::notify::SetBadge{4}}, {}}; },
       everything(), without(&access::Capabilities::notifications), {}, "", ""},
      {"web view input, default grants", availability<cr::WebViewInputAvailable>, everything(),
       {}, {}, "false", ""},
      {"web view input granted", availability<cr::WebViewInputAvailable>, everything(),
       with_input, {}, "true", ""},
      {"web view input unavailable", availability<cr::WebViewInputAvailable>, no_input,
       with_input, {}, "false", ""},
      {"web view evaluation", availability<cr::WebViewEvaluateAvailable>, everything(), {}, {},
       "true", ""},
      {"web view evaluation unavailable", availability<cr::WebViewEvaluateAvailable>, {}, {}, {},
       "false", ""},
      {"web views", availability<cr::WebViewAvailable>, everything(), {}, {}, "true", ""},
      {"web views not granted", availability<cr::WebViewAvailable>, everything(), no_webview, {},
       "false", ""},
      {"open dialog", [] { return file_request(OpenDialog{}); }, everything(), {},
       {"FileRequest"}, "pending", ""},
      {"open path", [] { return file_request(file_command::OpenPath{absolute_path()}); },
       everything(), {}, {"FileRequest"}, "pending", ""},
      {"save dialog without file dialogs", [] { return file_request(SaveDialog{}); }, {}, {}, {},
       "error: this platform has no file dialogs, file manager or trash", ""},
      {"reveal a relative path",
       [] { return file_request(file_command::RevealPath{"docs/a.txt"}); }, everything(), {}, {},
       "error: `docs/a.txt` is not an absolute path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tree of its own per case: refusals are reported once per tree.
    ComponentTree local;
    local.runtime = &runtime;
    components::request_tables(local).platform = c.platform;
    if (c.grants) local.grants = access::AccessGrants::from_start(*c.grants, std::nullopt);
    kiz_testing::LogCapture capture;
    Made made = c.make();
    components::handle_component_request(local, std::move(made.request));
    std::vector<std::string> names;
    for (const auto& [node, request] : local.platform_requests) {
      EXPECT_EQ(node, ComponentTree::kRootId);
      names.emplace_back(request_name(request));
    }
    EXPECT_EQ(names, c.sent);
    if (made.answer) {
      EXPECT_EQ(made.answer(), c.answer);
    }
    EXPECT_EQ(local.warned_count(), c.warned.empty() ? 0u : 1u);
    bool logged = false;
    for (const auto& record : capture.records()) logged = logged || record.message == c.warned;
    if (!c.warned.empty()) {
      EXPECT_TRUE(logged);
    }
  }
}

TEST_F(RequestTablesTest, a_refusal_is_answered_every_time_and_reported_once) {
  tree.grants = access::AccessGrants::from_start(without(&access::Capabilities::picker),
                                                 std::nullopt);
  kiz_testing::LogCapture capture;
  for (int i = 0; i < 3; ++i) {
    Made made = pick_images();
    handle(std::move(made.request));
    EXPECT_EQ(made.answer(), "0 items");
  }
  int reports = 0;
  for (const auto& record : capture.records()) reports += record.message == access::kPickerRefused;
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(tree.platform_requests.empty());
}

TEST_F(RequestTablesTest, a_relative_path_logs_one_warning_with_the_module_target) {
  tables().platform = everything();
  kiz_testing::LogCapture capture;
  Made made = file_request(file_command::MoveToTrash{"a.txt"});
  handle(std::move(made.request));
  std::vector<std::string> warnings;
  for (const auto& record : capture.records()) {
    if (record.level == base::Level::Warn) warnings.push_back(record.target + ": " + record.message);
  }
  EXPECT_EQ(warnings,
            std::vector<std::string>{"kiz_core::core::components: `a.txt` is not an absolute path"});
  EXPECT_TRUE(tables().file_requests.empty());
}

TEST_F(RequestTablesTest, clipboard_reads_send_by_read_kind_with_the_presence_flag) {
  struct Case {
    uint8_t read_kind;
    std::string name;
    bool has_only;
  };
  const Case cases[] = {{0, "ReadClipboard", false},      {1, "ReadClipboard", true},
                        {2, "ReadClipboardImage", false}, {3, "ReadClipboardImage", false},
                        {4, "ReadClipboardImage", true},  {5, "ReadClipboardFiles", false}};
  uint32_t expected_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_kind);
    handle(cr::ReadClipboard{c.read_kind, cell<components::ClipboardAnswer>()});
    ASSERT_EQ(tree.platform_requests.size(), 1u);
    const PlatformRequest& request = tree.platform_requests[0].second;
    EXPECT_EQ(request_name(request), c.name);
    std::visit(
        [&](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, request::ReadClipboard> ||
                        std::is_same_v<R, request::ReadClipboardImage>) {
            EXPECT_EQ(r.has_only, c.has_only);
            EXPECT_EQ(r.id, expected_id);
          } else if constexpr (std::is_same_v<R, request::ReadClipboardFiles>) {
            EXPECT_EQ(r.id, expected_id);
          }
        },
        request);
    const components::ClipboardEntry* entry = tables().clipboard.find(expected_id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->read_kind, c.read_kind);
    tree.platform_requests.clear();
    ++expected_id;
  }
}

TEST_F(RequestTablesTest, a_clipboard_answer_takes_the_shape_of_the_read_kind) {
  namespace ca = components::clipboard_answer;
  namespace field = element::payload::field;
  // One answer event with every part; each read kind takes its own.
  auto answer_for = [](uint32_t id, bool too_large) {
    element::payload::Fields fields;
    fields.fields = {{"id", field::Number{static_cast<double>(id)}},
                     {"text", field::Text{"hello"}},
                     {"has", field::Bool{true}},
                     {"files", field::Text{"/a.txt\n/b.txt\n"}},
                     {"width", field::Number{2}},
                     {"height", field::Number{1}},
                     {"uri", field::Text{"data:image/png;base64,AAEC"}}};
    if (too_large) fields.fields.push_back({"tooLarge", field::Number{9000000}});
    return element::NodeEventPayload(std::move(fields));
  };
  struct Case {
    uint8_t read_kind;
    bool too_large;
    components::ClipboardAnswer expected;
  };
  const Case cases[] = {
      {0, false, ca::Text{"hello"}},
      {1, false, ca::Present{true}},
      {2, false, ca::Image{{0, 1, 2}, 2, 1}},
      {2, true, ca::Image{{0, 1, 2}, 2, 1}},
      {3, true, ca::TooLarge{9000000}},
      {4, false, ca::Present{true}},
      {5, false, ca::Files{{"/a.txt", "/b.txt"}}},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.read_kind) << (c.too_large ? " too large" : ""));
    auto reply = cell<components::ClipboardAnswer>();
    handle(cr::ReadClipboard{c.read_kind, reply});
    EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Clipboard,
                                         answer_for(id, c.too_large)));
    std::optional<components::ClipboardAnswer> got = reply->take();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == c.expected) << "index " << got->index();
    EXPECT_FALSE(tables().clipboard.contains(id));
    ++id;
  }
  // Without an image in the answer an image read gets none.
  auto reply = cell<components::ClipboardAnswer>();
  handle(cr::ReadClipboard{2, reply});
  element::payload::Fields empty;
  empty.fields = {{"id", field::Number{static_cast<double>(id)}}};
  tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Clipboard, empty);
  EXPECT_TRUE(reply->take() == std::optional<components::ClipboardAnswer>(ca::NoImage{}));
}

TEST_F(RequestTablesTest, counters_advance_by_one_wrap_and_shared_counters_are_shared) {
  // Two dialogs in a row: consecutive ids.
  handle(dialog().request);
  handle(dialog().request);
  std::vector<uint32_t> ids;
  for (const auto& [node, request] : tree.platform_requests) {
    ids.push_back(std::get<request::Dialog>(request).dialog->id);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1}));
  tree.platform_requests.clear();

  // Image and file picks draw on one counter.
  handle(pick_images().request);
  handle(pick_files().request);
  handle(pick_images().request);
  EXPECT_EQ(sent_at<request::PickImages>(0).id, 0u);
  EXPECT_EQ(sent_at<request::PickFiles>(1).id, 1u);
  EXPECT_EQ(sent_at<request::PickImages>(2).id, 2u);
  ASSERT_NE(tables().pickers.find(1), nullptr);
  const auto* asked = std::get_if<components::PickFilesAsked>(&tables().pickers.find(1)->asked);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->filters, (std::vector<FileFilter>{FileFilter{"Feeds", {"opml", "xml"}}}));
  tree.platform_requests.clear();

  // Permissions and shown notifications too; other kinds keep their own.
  tables().platform = everything();
  handle(permission().request);
  handle(show_notification().request);
  handle(screen_color().request);
  EXPECT_EQ(std::get<notification::Permission>(
                std::get<request::Notification>(tree.platform_requests[0].second).command)
                .id,
            0u);
  EXPECT_EQ(std::get<notification::Show>(
                std::get<request::Notification>(tree.platform_requests[1].second).command)
                .id,
            1u);
  EXPECT_EQ(std::get<request::PickScreenColor>(tree.platform_requests[2].second).id, 0u);
  tree.platform_requests.clear();

  // The id handed out is the value before the increment, wrapping at the
  // counter's width.
  tables().image_ids.next = UINT32_MAX;
  handle(image_info().request);
  handle(image_info().request);
  EXPECT_EQ(std::get<request::ImageInfo>(tree.platform_requests[0].second).id, UINT32_MAX);
  EXPECT_EQ(std::get<request::ImageInfo>(tree.platform_requests[1].second).id, 0u);
  EXPECT_TRUE(tables().image_sizes.contains(UINT32_MAX));
  EXPECT_TRUE(tables().image_sizes.contains(0));
  tree.platform_requests.clear();

  tables().host_call_ids.next = UINT32_MAX;
  handle(host_call().request);
  handle(host_call().request);
  EXPECT_EQ(std::get<request::HostCall>(tree.platform_requests[0].second).id, uint64_t{UINT32_MAX});
  EXPECT_EQ(std::get<request::HostCall>(tree.platform_requests[1].second).id,
            uint64_t{UINT32_MAX} + 1);
}

TEST_F(RequestTablesTest, answers_are_matched_by_id_and_unknown_ids_are_ignored) {
  Made first = dialog();
  Made second = dialog();
  handle(std::move(first.request));
  handle(std::move(second.request));
  tree.platform_requests.clear();

  auto answer = [](uint32_t id, std::optional<double> index) {
    element::payload::Fields fields;
    fields.fields.push_back({"id", element::payload::field::Number{static_cast<double>(id)}});
    if (index) fields.fields.push_back({"index", element::payload::field::Number{*index}});
    return element::NodeEventPayload(std::move(fields));
  };
  // Dialog answers reach the pending dialog of their id, from any node.
  EXPECT_TRUE(tree.dispatch_node_event(7, EventKind::Dialog, answer(1, 2.7)));
  EXPECT_EQ(second.answer(), "2");
  EXPECT_EQ(first.answer(), "pending");
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Dialog,
                                       answer(0, std::nullopt)));
  EXPECT_EQ(first.answer(), "-1");
  // An id that names no pending dialog goes on to ordinary delivery.
  EXPECT_FALSE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Dialog, answer(0, 1)));
  EXPECT_TRUE(tables().dialogs.empty());

  // The answer functions drop what no pending request waits for.
  EXPECT_FALSE(components::answer_image_size(tree, 5, components::ImageSize{1, 1}));
  EXPECT_FALSE(components::answer_host_call(tree, 5, JsonArgs()));
  EXPECT_FALSE(components::answer_file_request(tree, 5, {}));

  // Image sizes: rounded, an error text wins, a missing size is an error.
  tables().platform = everything();
  Made sizes[3] = {image_info(), image_info(), image_info()};
  for (Made& m : sizes) handle(std::move(m.request));
  element::payload::Fields a;
  a.fields = {{"id", element::payload::field::Number{0}},
              {"width", element::payload::field::Number{10.5}},
              {"height", element::payload::field::Number{3}}};
  element::payload::Fields b;
  b.fields = {{"id", element::payload::field::Number{1}},
              {"width", element::payload::field::Number{10}}};
  element::payload::Fields c;
  c.fields = {{"id", element::payload::field::Number{2}},
              {"error", element::payload::field::Text{"gone"}},
              {"width", element::payload::field::Number{1}},
              {"height", element::payload::field::Number{1}}};
  for (element::payload::Fields* f : {&c, &a, &b}) {
    EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::ImageInfo, *f));
  }
  EXPECT_EQ(sizes[0].answer(), "11x3");
  EXPECT_EQ(sizes[1].answer(), "error: no size");
  EXPECT_EQ(sizes[2].answer(), "error: gone");

  // Screen colours: 0xFF0000FF is pure red, fully opaque.
  auto colour_cell = cell<std::optional<components::Hsla>>();
  handle(cr::PickScreenColor{colour_cell});
  element::payload::Fields red;
  red.fields = {{"id", element::payload::field::Number{0}},
                {"color", element::payload::field::Number{4278190335.0}}};
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::ScreenColor, red));
  EXPECT_EQ(colour_cell->take(), std::optional<std::optional<components::Hsla>>(
                                     components::Hsla{0.0f, 1.0f, 0.5f, 1.0f}));
}

TEST_F(RequestTablesTest, a_file_request_is_answered_by_the_platforms_file_answer_of_its_id) {
  tables().platform.file_dialogs = 1;
  Made open = file_request(OpenDialog{});
  Made reveal = file_request(file_command::RevealPath{absolute_path()});
  handle(std::move(open.request));
  handle(std::move(reveal.request));
  EXPECT_EQ(sent_at<request::FileRequest>(0).id, 0u);
  EXPECT_EQ(sent_at<request::FileRequest>(1).id, 1u);
  tree.platform_requests.clear();

  auto answer = [](uint32_t id, std::vector<std::string> files, std::optional<std::string> error) {
    return element::NodeEventPayload(element::payload::FileAnswer{id, std::move(files), error});
  };
  // Not on the root, or in another form: ordinary delivery, nothing answered.
  EXPECT_FALSE(tree.dispatch_node_event(7, EventKind::FileRequest, answer(0, {"/a"}, {})));
  element::payload::Fields object;
  object.fields = {{"id", element::payload::field::Number{0}},
                   {"files", element::payload::field::Text{"/a"}}};
  EXPECT_FALSE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::FileRequest, object));
  EXPECT_EQ(open.answer(), "pending");

  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::FileRequest,
                                       answer(1, {}, "The system cannot find the file")));
  EXPECT_EQ(reveal.answer(), "error: The system cannot find the file");
  auto files = cell<components::FileAnswer>();
  tables().file_requests.insert(5, files);
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::FileRequest,
                                       answer(5, {"C:/feeds/a.opml", "C:/feeds/b.opml"}, {})));
  EXPECT_EQ(files->take(), (components::FileAnswer{{"C:/feeds/a.opml", "C:/feeds/b.opml"}, {}}));
  // An id that nothing waits for is consumed and dropped.
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::FileRequest,
                                       answer(9, {"/x"}, {})));
  EXPECT_EQ(open.answer(), "pending");
  EXPECT_TRUE(tables().file_requests.contains(0));
}

TEST_F(RequestTablesTest, a_pick_answer_fills_its_request_converted_for_what_was_asked) {
  using element::payload::PickedItem;
  auto images = cell<std::vector<PickedItem>>();
  auto files = cell<std::vector<PickedItem>>();
  handle(cr::PickImages{PickRequest{3}, images});
  handle(cr::PickFiles{FilePickRequest{2, {FileFilter{"Feeds", {"opml"}}}}, files});
  tree.platform_requests.clear();

  auto pick = [](uint32_t id, std::vector<PickedItem> items) {
    return element::NodeEventPayload(element::payload::Pick{id, std::move(items)});
  };
  const PickedItem photo{"file:///C:/p/a.png", "C:\\p\\a.png", "image/png", 10, 4, 3};
  const PickedItem untyped{"file:///C:/p/b", "C:\\p\\b", std::nullopt, 2, {}, {}};
  // Only on the root; another node's Pick is delivered as it is.
  EXPECT_FALSE(tree.dispatch_node_event(7, EventKind::Pick, pick(0, {photo})));
  EXPECT_FALSE(images->take().has_value());

  // Images keep their names; files keep the last path component. Both get
  // the unknown media type when the platform names none.
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Pick,
                                       pick(0, {photo, untyped})));
  PickedItem untyped_image = untyped;
  untyped_image.mime = std::string(components::kUnknownMediaType);
  EXPECT_EQ(images->take(), (std::vector<PickedItem>{photo, untyped_image}));
  EXPECT_FALSE(tables().pickers.contains(0));

  struct Case {
    const char* name;
    const char* expected;
  };
  const Case names[] = {{"C:\\feeds\\list.opml", "list.opml"},
                        {"/home/u/list.opml", "list.opml"},
                        {"list.opml", "list.opml"},
                        {"C:\\feeds\\", "file"},
                        {"", "file"}};
  std::vector<PickedItem> answered;
  for (const Case& c : names) answered.push_back({"file:///x", c.name, "text/x-opml", 1, {}, {}});
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Pick,
                                       pick(1, std::move(answered))));
  std::optional<std::vector<PickedItem>> got = files->take();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), std::size(names));
  for (std::size_t i = 0; i < got->size(); ++i) {
    EXPECT_EQ((*got)[i].name, names[i].expected) << names[i].name;
    EXPECT_EQ((*got)[i].mime, "text/x-opml");
  }

  // An id that nothing waits for is consumed and dropped; an empty answer
  // stays empty.
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Pick, pick(1, {photo})));
  auto again = cell<std::vector<PickedItem>>();
  handle(cr::PickImages{PickRequest{1}, again});
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Pick, pick(2, {})));
  EXPECT_EQ(again->take(), std::vector<PickedItem>{});
}

TEST_F(RequestTablesTest, host_replies_answer_their_call_by_id) {
  auto host_event = [](std::string_view json) {
    element::payload::NativeEvent event;
    event.name = base::SharedStr("Host");
    event.value = nlohmann::json::parse(json);
    return element::NodeEventPayload(std::move(event));
  };
  auto describe = [](const std::optional<components::HostCallAnswer>& a) -> std::string {
    if (!a) return "pending";
    if (*a) return "value " + a->value().dump();
    return fmt::format("error {} ({})", a->error().message(), a->error().code().value_or(""));
  };
  struct Case {
    const char* json;
    std::string answer;  // what call 7 gets
  };
  const Case cases[] = {
      {R"({"type":"reply","id":7,"ok":true,"value":{"a":[1,2]}})", R"(value {"a":[1,2]})"},
      {R"({"type":"reply","id":7.0,"ok":true})", "value null"},
      {R"({"type":"reply","id":7,"ok":false})", "error kiz/host: the call failed (ERR_KIZ_HOST_ERROR)"},
      {R"({"type":"reply","id":7,"error":"no such feed"})", "error no such feed (ERR_KIZ_HOST_ERROR)"},
      {R"({"type":"reply","id":7,"ok":"yes","error":3})",
       "error kiz/host: the call failed (ERR_KIZ_HOST_ERROR)"},
      // No call's id: dropped, consumed.
      {R"({"type":"reply","id":-7,"ok":true})", "pending"},
      {R"({"type":"reply","id":7.5,"ok":true})", "pending"},
      {R"({"type":"reply","id":0.0,"ok":true})", "pending"},
      {R"({"type":"reply","id":"7","ok":true})", "pending"},
      {R"({"type":"reply","ok":true})", "pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    kiz_testing::LogCapture log;
    auto call = cell<components::HostCallAnswer>();
    tables().host_calls.insert(7, call);
    EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Host, host_event(c.json)));
    EXPECT_EQ(describe(call->take()), c.answer);
    if (c.answer == "pending") {
      ASSERT_EQ(log.records().size(), 1u);
      EXPECT_EQ(log.records()[0].target, "js");
      EXPECT_EQ(log.records()[0].level, base::Level::Debug);
      EXPECT_TRUE(log.records()[0].message.starts_with(
          "kiz/host: dropped a reply without a call's id: {"));
    }
    tables().host_calls = {};
  }

  // The integer 0 names call 0; a second reply finds no call.
  auto zero = cell<components::HostCallAnswer>();
  tables().host_calls.insert(0, zero);
  const char* reply = R"({"type":"reply","id":0,"ok":true,"value":1})";
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Host, host_event(reply)));
  EXPECT_EQ(describe(zero->take()), "value 1");
  kiz_testing::LogCapture log;
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Host, host_event(reply)));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "kiz/host: dropped the answer to call 0, which no longer waits");
  // A call whose caller is gone is not answered.
  tables().host_calls.insert(3, cell<components::HostCallAnswer>());
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Host,
                                       host_event(R"({"type":"reply","id":3,"ok":true})")));
  EXPECT_TRUE(tables().host_calls.empty());
  EXPECT_EQ(log.records().size(), 2u);

  // Other messages, and any event off the root, are the handlers'.
  EXPECT_FALSE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Host,
                                        host_event(R"({"type":"ping","id":1})")));
  EXPECT_FALSE(tree.dispatch_node_event(5, EventKind::Host, host_event(reply)));
  EXPECT_FALSE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Host,
                                        element::payload::Fields{}));
}

TEST_F(RequestTablesTest, a_second_launch_reaches_its_waiter_or_the_queue) {
  auto launch_event = [](std::string_view json) {
    element::payload::NativeEvent event;
    event.name = base::SharedStr("SecondInstance");
    event.value = nlohmann::json::parse(json);
    return element::NodeEventPayload(std::move(event));
  };
  struct Case {
    const char* json;
    std::optional<components::LaunchRecord> record;
  };
  const Case cases[] = {
      {R"({"args":["--open","a.opml"],"cwd":"C:/feeds"})",
       components::LaunchRecord{{"--open", "a.opml"}, "C:/feeds"}},
      {R"({"args":[],"cwd":7})", components::LaunchRecord{{}, std::nullopt}},
      {R"({"args":["a",3]})", std::nullopt},
      {R"({"cwd":"C:/"})", std::nullopt},
      {R"(["a"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const bool consumed =
        tree.dispatch_node_event(ComponentTree::kRootId, EventKind::SecondInstance,
                                 launch_event(c.json));
    EXPECT_EQ(consumed, c.record.has_value());
    auto taken = cell<components::LaunchRecord>();
    handle(cr::NextSecondInstance{taken});
    EXPECT_EQ(taken->take(), c.record);
    tables().second_instances = {};
  }
  // A waiter is answered at once; another node's event is only delivered.
  auto waiting = cell<components::LaunchRecord>();
  handle(cr::NextSecondInstance{waiting});
  EXPECT_FALSE(tree.dispatch_node_event(4, EventKind::SecondInstance,
                                        launch_event(R"({"args":["x"]})")));
  EXPECT_EQ(waiting->take(), std::nullopt);
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::SecondInstance,
                                       launch_event(R"({"args":["y"]})")));
  EXPECT_EQ(waiting->take(), (components::LaunchRecord{{"y"}, std::nullopt}));
}

TEST_F(RequestTablesTest, replacing_an_entry_under_a_live_id_releases_the_old_one) {
  components::ReplyTable<components::DialogCell> table;
  auto old_cell = cell<components::DialogAnswer>();
  std::weak_ptr<ReplySlot<components::DialogAnswer>> old_ref = old_cell;
  table.insert(4, std::move(old_cell));
  table.insert(4, cell<components::DialogAnswer>());
  EXPECT_TRUE(old_ref.expired());
  EXPECT_EQ(table.size(), 1u);

  // The same through the tree: a counter that comes round again.
  handle(dialog().request);
  std::weak_ptr<const void> first = *tables().dialogs.find(0);
  tables().dialog_ids.next = 0;
  handle(dialog().request);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(tables().dialogs.size(), 1u);
}

TEST_F(RequestTablesTest, prune_removes_only_abandoned_host_calls) {
  tables().platform = everything();
  Made kept = host_call();
  handle(std::move(kept.request));
  handle(host_call().request);  // its caller is gone at once
  EXPECT_EQ(tables().host_calls.size(), 2u);
  handle(cr::PruneHostCalls{});
  EXPECT_EQ(tables().host_calls.size(), 1u);
  EXPECT_TRUE(tables().host_calls.contains(0));
  EXPECT_TRUE(components::answer_host_call(tree, 0, JsonArgs()));
  EXPECT_EQ(kept.answer(), "value");
}

TEST_F(RequestTablesTest, an_abandoned_cell_is_still_answered_and_released_with_the_entry) {
  tables().platform = everything();
  auto c = cell<std::optional<components::Hsla>>();
  std::weak_ptr<ReplySlot<std::optional<components::Hsla>>> ref = c;
  handle(cr::PickScreenColor{std::move(c)});
  EXPECT_FALSE(ref.expired());  // the table holds it
  EXPECT_TRUE(components::answer_screen_color(tree, 0, std::nullopt));
  EXPECT_TRUE(ref.expired());
  EXPECT_TRUE(tables().colors.empty());
}

TEST_F(RequestTablesTest, event_waiters_take_queued_events_or_wait_for_the_next) {
  components::RequestTables& t = tables();
  t.links.push("app://a");
  t.links.push("app://b");
  auto first = cell<std::string>();
  handle(cr::NextLink{first});
  EXPECT_EQ(first->take(), "app://a");
  ASSERT_EQ(t.links.queued().size(), 1u);
  EXPECT_EQ(t.links.queued().front(), "app://b");
  handle(cr::NextLink{cell<std::string>()});  // takes "app://b"
  EXPECT_TRUE(t.links.queued().empty());

  // With nothing queued the cell waits; a second request replaces it and
  // the tree lets the first one go.
  auto waiting = cell<std::string>();
  std::weak_ptr<ReplySlot<std::string>> waiting_ref = waiting;
  handle(cr::NextLink{std::move(waiting)});
  auto replacing = cell<std::string>();
  handle(cr::NextLink{replacing});
  EXPECT_TRUE(waiting_ref.expired());
  element::task::Waker noop = element::task::Waker::noop();
  element::task::TaskContext cx{noop};
  EXPECT_EQ(replacing->poll(cx), std::nullopt);
  EXPECT_TRUE(replacing->has_waker());
  t.links.push("app://c");
  EXPECT_EQ(replacing->take(), "app://c");
  EXPECT_EQ(t.links.waiter(), nullptr);
  EXPECT_TRUE(t.links.queued().empty());

  // Open files: a waiter takes every queued path at once.
  t.open_files.push("/a");
  t.open_files.push("/b");
  auto files = cell<std::vector<std::string>>();
  handle(cr::NextOpenFiles{files});
  EXPECT_EQ(files->take(), (std::vector<std::string>{"/a", "/b"}));
  auto later = cell<std::vector<std::string>>();
  handle(cr::NextOpenFiles{later});
  t.open_files.push("/d");
  EXPECT_EQ(later->take(), (std::vector<std::string>{"/d"}));

  // Navigation waiters set the listener flag.
  EXPECT_FALSE(t.navigation_listener);
  handle(cr::NextNavigation{cell<components::Navigation>()});
  EXPECT_TRUE(t.navigation_listener);

  // Second launches: at most 16 queued, the oldest makes room.
  for (int i = 0; i < 17; ++i) {
    t.second_instances.push(components::LaunchRecord{{std::to_string(i)}, std::nullopt},
                            components::kMaxQueuedLaunches);
  }
  auto launch = cell<components::LaunchRecord>();
  handle(cr::NextSecondInstance{launch});
  EXPECT_EQ(launch->take()->args, std::vector<std::string>{"1"});
}

TEST_F(RequestTablesTest, an_appearance_is_stored_and_told_to_the_platform_when_it_changes) {
  auto schemes = [&] {
    std::vector<int> out;
    for (const PlatformMessage& m : tree.platform_messages) {
      if (const auto* s = std::get_if<mount_op::SetColorScheme>(&m)) out.push_back(s->scheme);
    }
    tree.platform_messages.clear();
    return out;
  };
  kiz_testing::LogCapture log;
  handle(cr::SetAppearance{2});
  EXPECT_EQ(schemes(), std::vector<int>{2});
  handle(cr::SetAppearance{2});
  EXPECT_EQ(schemes(), std::vector<int>{});
  handle(cr::SetAppearance{7});  // no such appearance: dropped with a warning
  EXPECT_EQ(schemes(), std::vector<int>{});
  handle(cr::SetAppearance{0});
  EXPECT_EQ(schemes(), std::vector<int>{0});
  int warnings = 0;
  for (const auto& record : log.records()) {
    warnings += record.level == base::Level::Warn && record.target == "kiz_core::core::components";
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(RequestTablesTest, theme_tokens_without_an_owner_are_dropped_with_a_warning) {
  kiz_testing::LogCapture log;
  handle(cr::SetThemeTokens{});
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "theme tokens are dropped: this tree has no theme");
  std::vector<components::Tokens> seen;
  tables().set_theme_tokens = [&](components::Tokens t) { seen.push_back(std::move(t)); };
  components::Tokens tokens;
  tokens.set_font("font-sans", "Noto Sans");
  handle(cr::SetThemeTokens{tokens});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fonts.size(), 1u);
}

TEST_F(RequestTablesTest, tree_messages_join_the_platform_messages_in_order) {
  tree.platform_messages.clear();
  handle(cr::TreeMessage{mount_op::SetColorScheme{1}});
  handle(cr::TreeMessage{mount_op::DestroyView{9}});
  ASSERT_EQ(tree.platform_messages.size(), 2u);
  EXPECT_EQ(std::get<mount_op::SetColorScheme>(tree.platform_messages[0]).scheme, 1);
  EXPECT_TRUE(std::holds_alternative<mount_op::DestroyView>(tree.platform_messages[1]));
}

TEST_F(RequestTablesTest, a_stored_state_replaces_the_last_one_unchanged) {
  EXPECT_FALSE(tables().stored_state.has_value());
  handle(cr::StoreState{base::AnyBox(std::string("first"))});
  handle(cr::StoreState{base::AnyBox(std::vector<int>{1, 2})});
  ASSERT_TRUE(tables().stored_state.has_value());
  EXPECT_EQ(tables().stored_state->try_get<std::string>(), nullptr);
  const auto* kept = tables().stored_state->try_get<std::vector<int>>();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, (std::vector<int>{1, 2}));
}

TEST_F(RequestTablesTest, notification_listen_is_sent_once_and_presses_reach_the_waiter) {
  tables().platform = everything();
  auto first = cell<std::string>();
  handle(cr::Notifications{cr::notify::Listen{first}});
  EXPECT_EQ(sent(), std::vector<std::string>{"Notification"});
  auto second = cell<std::string>();
  handle(cr::Notifications{cr::notify::Listen{second}});
  EXPECT_TRUE(sent().empty());

  element::payload::Fields pressed;
  pressed.fields = {{"pressed", element::payload::field::Text{"n1"}}};
  EXPECT_TRUE(tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Notification, pressed));
  EXPECT_EQ(second->take(), "n1");
  EXPECT_FALSE(first->has_answer());
  // Nobody waits: the press is queued for the next listener.
  pressed.fields = {{"pressed", element::payload::field::Text{"n2"}}};
  tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Notification, pressed);
  auto third = cell<std::string>();
  handle(cr::Notifications{cr::notify::Listen{third}});
  EXPECT_EQ(third->take(), "n2");

  // Permission answers by id; an unknown text is stored as unavailable.
  Made asked = permission();
  handle(std::move(asked.request));
  const uint32_t id =
      std::get<notification::Permission>(sent_one<request::Notification>().command).id;
  element::payload::Fields answer;
  answer.fields = {{"id", element::payload::field::Number{static_cast<double>(id)}},
                   {"permission", element::payload::field::Text{"maybe"}}};
  tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Notification, answer);
  EXPECT_EQ(asked.answer(), "3");
  // `shown` without an id changes nothing.
  Made shown = show_notification();
  handle(std::move(shown.request));
  element::payload::Fields no_id;
  no_id.fields = {{"shown", element::payload::field::Bool{true}}};
  tree.dispatch_node_event(ComponentTree::kRootId, EventKind::Notification, no_id);
  EXPECT_EQ(shown.answer(), "pending");
  EXPECT_EQ(tables().shown.size(), 1u);
}

TEST_F(RequestTablesTest, requests_posted_by_component_code_reach_the_tables) {
  auto c = cell<components::DialogAnswer>();
  auto log = std::make_shared<std::vector<int>>();
  element::system::ambient_spawn(ComponentRequest(cr::Dialog{core::Dialog{}, c}));
  element::system::ambient_spawn(ComponentRequest(cr::Defer{[log] { log->push_back(1); }}));
  element::system::ambient_spawn(ComponentRequest(cr::Defer{[log] { log->push_back(2); }}));
  tree.flush_deferred_requests();
  EXPECT_TRUE(tables().dialogs.contains(0));
  EXPECT_EQ(sent(), std::vector<std::string>{"Dialog"});
  EXPECT_TRUE(log->empty());
  for (auto& callback : components::take_deferred_callbacks(tree)) callback();
  EXPECT_EQ(*log, (std::vector<int>{1, 2}));
  EXPECT_TRUE(components::take_deferred_callbacks(tree).empty());
}

TEST(PermissionCode, known_texts_and_others) {
  EXPECT_EQ(components::permission_code("default"), 0);
  EXPECT_EQ(components::permission_code("granted"), 1);
  EXPECT_EQ(components::permission_code("denied"), 2);
  EXPECT_EQ(components::permission_code("unavailable"), 3);
  EXPECT_EQ(components::permission_code("Granted"), 255);
}

TEST(RequestKind, numbers_name_the_kinds) {
  EXPECT_EQ(components::request_kind(cr::Forward{request::Focus{}}), 4);
  EXPECT_EQ(components::request_kind(cr::PickFiles{}), 13);
  EXPECT_EQ(components::request_kind(cr::OpenUrl{}), 17);
  EXPECT_EQ(components::request_kind(cr::FileRequest{}), 31);
  EXPECT_EQ(components::request_kind(cr::TreeMessage{}), 32);
  EXPECT_EQ(components::request_kind(cr::SetAppearance{}), 38);
  EXPECT_EQ(components::request_kind(cr::SetThemeTokens{}), 39);
  EXPECT_EQ(components::request_kind(cr::StoreState{base::AnyBox(0)}), 41);
}

}  // namespace
}  // namespace kiz_core::core::testing
