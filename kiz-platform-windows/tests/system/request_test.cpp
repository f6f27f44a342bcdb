// The system request handler with its Win32 calls replaced: quit, back,
// open URL, the performance monitor, unsupported requests, the app events
// and surface animations.
#include <kiz_platform_windows/system/request.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <kiz_core/core/tree_op.hpp>
#include <kiz_engine/engine/engine_message.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_testing/log_capture.hpp>

namespace {

namespace kpw = kiz_platform_windows;
namespace system_ = kpw::system;
namespace request = kiz_core::core::request;
namespace payload = kiz_core::element::payload;
using kpw::surface::Surface;

constexpr uintptr_t kChild = 0x2222;
constexpr uintptr_t kRoot = 0x1111;
constexpr uintptr_t kDispatcher = 0x3333;

// FakeSystem: records the Win32 calls; posted tasks wait in `tasks`.
struct FakeSystem {
  static inline std::vector<uintptr_t> closed;
  static inline std::vector<std::string> opened;
  static inline bool shell_answer = true;
  static inline bool post_answer = true;
  static inline std::deque<std::pair<uintptr_t, system_::Task>> tasks;
  system_::SystemOps previous;

  FakeSystem() {
    closed.clear();
    opened.clear();
    tasks.clear();
    shell_answer = true;
    post_answer = true;
    previous = system_::set_ops({
        [](uintptr_t w) -> uintptr_t { return w == kChild ? kRoot : 0; },
        [](uintptr_t w) {
          closed.push_back(w);
          return true;
        },
        [](const std::string& url) {
          opened.push_back(url);
          return shell_answer;
        },
        [](uintptr_t w, system_::Task task) {
          if (!post_answer) return false;
          tasks.emplace_back(w, std::move(task));
          return true;
        },
        []() { return kDispatcher; },
    });
  }
  ~FakeSystem() {
    tasks.clear();
    system_::set_ops(previous);
  }
  static void run_tasks() {
    while (!tasks.empty()) {
      system_::Task task = std::move(tasks.front().second);
      tasks.pop_front();
      task();
    }
  }
};

std::shared_ptr<Surface> surface_with_window(uintptr_t window) {
  auto s = Surface::make();
  s->set_window(window);
  return s;
}

// The node events of a capture.
std::vector<const kiz_engine::message::NodeEvent*> node_events(
    const kpw::input::MessageCapture& capture) {
  std::vector<const kiz_engine::message::NodeEvent*> out;
  for (const auto& m : capture.messages) {
    if (const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m)) out.push_back(e);
  }
  return out;
}

TEST(SystemRequest, exit_app_closes_the_top_level_window) {
  struct Case {
    uintptr_t window;
    std::vector<uintptr_t> closed;
  };
  const Case cases[] = {
      {kChild, {kRoot}},      // a child window closes its root ancestor
      {kRoot, {kRoot}},       // no ancestor: the window itself
      {0, {}},                // no window: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    FakeSystem fake;
    auto s = surface_with_window(c.window);
    system_::handle_request(s, request::ExitApp{});
    EXPECT_EQ(FakeSystem::closed, c.closed);
  }
}

TEST(SystemRequest, the_mounting_layer_hands_root_requests_to_the_handler) {
  FakeSystem fake;
  auto s = surface_with_window(kChild);
  {
    auto state = s->mount_state.write();
    kpw::mount::apply(*state, *s,
                      kiz_core::core::mount_op::NodeRequest{request::ExitApp{}, 1});
    // A request the platform carries out needs no view: it reaches the
    // handler from a node that has none.
    kpw::mount::apply(*state, *s,
                      kiz_core::core::mount_op::NodeRequest{request::ExitApp{}, 77});
    // A request a view carries out, for a node without a view: dropped.
    kpw::mount::apply(*state, *s,
                      kiz_core::core::mount_op::NodeRequest{request::Focus{}, 77});
  }
  EXPECT_EQ(FakeSystem::closed, (std::vector<uintptr_t>{kRoot, kRoot}));
}

TEST(SystemRequest, back_runs_later_on_the_dispatcher_and_skips_a_gone_surface) {
  FakeSystem fake;
  static std::vector<uint64_t> backs;
  backs.clear();
  const system_::BackAction previous =
      system_::set_back_action([](const std::shared_ptr<Surface>& s) { backs.push_back(s->id()); });

  auto kept = surface_with_window(kRoot);
  system_::handle_request(kept, request::Back{});
  auto gone = surface_with_window(kRoot);
  system_::handle_request(gone, request::Back{});
  EXPECT_TRUE(backs.empty()) << "the back action runs as a posted task";
  ASSERT_EQ(FakeSystem::tasks.size(), 2u);
  EXPECT_EQ(FakeSystem::tasks[0].first, kDispatcher);
  gone.reset();
  FakeSystem::run_tasks();
  EXPECT_EQ(backs, std::vector<uint64_t>{kept->id()});
  system_::set_back_action(previous);
}

TEST(SystemRequest, post_task_drops_the_task_when_the_post_fails_or_there_is_no_window) {
  FakeSystem fake;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  EXPECT_FALSE(system_::post_task(0, [token] {}));
  FakeSystem::post_answer = false;
  EXPECT_FALSE(system_::post_task(kRoot, [t = std::move(token)] { ++*t; }));
  EXPECT_TRUE(watch.expired()) << "a task that was not posted is released unrun";
  EXPECT_TRUE(FakeSystem::tasks.empty());
}

TEST(SystemRequest, open_url_opens_web_addresses_and_answers_whether_it_did) {
  struct Case {
    std::string url;
    bool shell_answer;
    bool reaches_shell;
    bool opened;
  };
  const Case cases[] = {
      {"https://www.v2ex.com/t/1", true, true, true},
      {"HTTP://example.com", true, true, true},
      {"https://nowhere.invalid/", false, true, false},  // the shell could not open it
      {"file:///C:/Windows/system32/calc.exe", true, false, false},
      {"ms-settings:display", true, false, false},
      {"javascript:alert(1)", true, false, false},
      {"https://", true, false, false},
      {"https:///path", true, false, false},
      {"https://a.com/\" --x", true, false, false},
      {"C:\\Windows\\notepad.exe", true, false, false},
      {"", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeSystem fake;
    FakeSystem::shell_answer = c.shell_answer;
    kpw::input::MessageCapture capture;
    kiz_testing::LogCapture logs;
    auto s = surface_with_window(kRoot);
    system_::handle_request(s, request::OpenUrl{41, c.url});
    EXPECT_EQ(FakeSystem::opened.size(), c.reaches_shell ? 1u : 0u);
    const auto events = node_events(capture);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->node, 1u);
    EXPECT_EQ(events[0]->kind, system_::kEventOpenUrl);
    const auto* fields = std::get_if<payload::Fields>(&events[0]->payload);
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->fields.size(), 2u);
    EXPECT_EQ(fields->fields[0].name, "id");
    const auto* id = std::get_if<payload::field::Number>(&fields->fields[0].value);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->value, 41) << "the answer carries the request's number";
    EXPECT_EQ(fields->fields[1].name, "opened");
    const auto* opened = std::get_if<payload::field::Bool>(&fields->fields[1].value);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->value, c.opened);
  }
}

TEST(SystemRequest, unsupported_requests_log_one_debug_line_and_answer_nothing) {
  struct Case {
    kiz_core::core::PlatformRequest request;
    std::string rendering;
  };
  const Case cases[] = {
      {request::StopLoading{}, "StopLoading"},
      {request::Haptic{kiz_core::core::haptic::Selection{}}, "Haptic(Selection)"},
      {request::Focus{}, "Focus"},
      {request::ScrollTo{1.5f, 2.0f, true}, "ScrollTo { x: 1.5pt, y: 2pt, animated: true }"},
      {request::SetSelection{3, 7}, "SetSelection { start: 3, end: 7 }"},
      {request::Announce{"a\"b"}, R"(Announce("a\"b"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rendering);
    FakeSystem fake;
    auto s = surface_with_window(kRoot);
    kpw::input::MessageCapture capture;
    kiz_testing::LogCapture logs;
    system_::handle_request(s, c.request);
    EXPECT_TRUE(capture.messages.empty());
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, kiz_core::base::Level::Debug);
    EXPECT_EQ(records[0].target, "kiz_platform_windows::system");
    EXPECT_EQ(records[0].message, "windows: command " + c.rendering + " is not supported");
  }
}

TEST(SystemRequest, ignored_requests_leave_no_trace) {
  FakeSystem fake;
  auto s = surface_with_window(kRoot);
  kpw::input::MessageCapture capture;
  kiz_testing::LogCapture logs;
  for (const kiz_core::core::PlatformRequest& r : {kiz_core::core::PlatformRequest(request::CancelPress{}),
                                                    kiz_core::core::PlatformRequest(request::LayoutAnimation{}),
                                                    kiz_core::core::PlatformRequest(request::StatusBar{}),
                                                    kiz_core::core::PlatformRequest(request::SetStatusBar{})}) {
    system_::handle_request(s, r);
  }
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_TRUE(logs.records().empty());
  EXPECT_TRUE(FakeSystem::closed.empty() && FakeSystem::opened.empty() && FakeSystem::tasks.empty());
}

TEST(SystemRequest, perf_monitor_starts_once_and_stops) {
  FakeSystem fake;
  auto s = surface_with_window(kRoot);
  system_::handle_request(s, request::PerfMonitor{true});
  const auto first = system_::perf_monitor(*s);
  ASSERT_NE(first, nullptr);
  system_::handle_request(s, request::PerfMonitor{true});
  EXPECT_EQ(system_::perf_monitor(*s), first) << "a running monitor is kept";
  system_::handle_request(s, request::PerfMonitor{false});
  EXPECT_EQ(system_::perf_monitor(*s), nullptr);
}

TEST(SystemRequest, app_events_go_to_node_one) {
  kpw::input::MessageCapture capture;
  auto s = surface_with_window(kRoot);
  system_::send_url_scheme(*s, "dovra://open?x=1");
  payload::Fields launch;
  launch.fields.push_back({"cwd", payload::field::Text{"C:\\"}});
  system_::send_second_instance(*s, std::move(launch));
  const auto events = node_events(capture);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->node, 1u);
  EXPECT_EQ(events[0]->kind, system_::kEventUrlScheme);
  const auto& url = std::get<payload::Fields>(events[0]->payload).fields;
  ASSERT_EQ(url.size(), 1u);
  EXPECT_EQ(url[0].name, "url");
  EXPECT_EQ(std::get<payload::field::Text>(url[0].value).value, "dovra://open?x=1");
  EXPECT_EQ(events[1]->kind, system_::kEventSecondInstance);
  EXPECT_EQ(events[1]->node, 1u);
}

TEST(SystemRequest, without_an_engine_link_there_is_no_sender) {
  auto s = surface_with_window(kRoot);
  EXPECT_EQ(system_::engine_sender(*s), std::nullopt);
  system_::send_url_scheme(*s, "dovra://dropped");  // dropped, nothing to observe but no fault
}

// Ticks a fixed number of frames.
class CountingAnimation final : public system_::Animation {
 public:
  explicit CountingAnimation(int frames) : left_(frames) {}
  bool tick(Surface&, double now) override {
    times.push_back(now);
    return --left_ > 0;
  }
  std::vector<double> times;

 private:
  int left_;
};

TEST(SystemRequest, animations_tick_each_frame_until_they_end) {
  auto s = surface_with_window(0);
  auto animation = std::make_shared<CountingAnimation>(3);
  const double before = system_::monotonic_seconds();
  system_::start_animation(s, animation);
  EXPECT_EQ(animation->state, 1);
  EXPECT_GE(animation->started_at, before);
  EXPECT_LE(animation->started_at, system_::monotonic_seconds());
  for (int i = 0; i < 5; ++i) Surface::frame_step(s);
  EXPECT_EQ(animation->times.size(), 3u);
  EXPECT_EQ(animation->state, 0);
  EXPECT_LE(animation->times[0], animation->times[2]);
}

}  // namespace
