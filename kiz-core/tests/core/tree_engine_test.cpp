#include <gtest/gtest.h>

#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_testing/log_capture.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {
namespace {

namespace fetch = element::fetch;
namespace task = element::task;

// RecordingTransport: answers every request with status 200 at once.
class RecordingTransport final : public fetch::FetchTransport {
 public:
  void start(fetch::RequestRecord request, Done done) override {
    urls.push_back(request.url);
    fetch::ResponseRecord response;
    response.status = 200;
    response.url = request.url;
    done(std::move(response));
  }
  std::vector<std::string> urls;
};

// reply_of: the outcome a fetch reply holds, polled with a no-op waker.
std::optional<fetch::FetchOutcome> reply_of(fetch::FetchReply& reply) {
  const task::Waker waker = task::Waker::noop();
  task::TaskContext cx{waker};
  return reply.poll(cx);
}

std::shared_ptr<fetch::FetchReply> queue_fetch(TreeEngine& engine, std::string url) {
  auto [reply, entry] = fetch::start_fetch(fetch::get_request_owned(std::move(url)));
  engine.executor()->post_command(
      task::CoreCommand::with(element::system::kServiceEntryTag, std::move(entry)));
  return reply;
}

TEST(TreeEngine, starts_with_the_root_node_and_its_environment) {
  TreeEngine engine(TreeEngineServices{.width = 800.0f, .height = 600.0f});
  EXPECT_TRUE(engine.tree().lookup(ComponentTree::kRootId).has_value());
  EXPECT_EQ(engine.node_count(), 1u);
  EXPECT_EQ(engine.tree().runtime, &engine.runtime());
  EXPECT_EQ(engine.runtime().executor, engine.executor());
  ASSERT_NE(engine.runtime().environment, nullptr);
  TreeEngine::RuntimeScope scope(engine);
  EXPECT_EQ(element::ambient::environment_size(), (std::pair{800.0f, 600.0f}));
  EXPECT_EQ(element::ambient::platform(), element::ambient::PlatformKind::Windows);
}

TEST(TreeEngine, root_size_and_scale_reach_the_environment) {
  TreeEngine engine(TreeEngineServices{.width = 800.0f, .height = 600.0f});
  engine.set_root_size(500.0f, 400.0f);
  engine.set_scale(2.0f);
  engine.set_environment_flags(2);  // appearance: dark
  EXPECT_EQ(engine.root_size(), (std::pair{500.0f, 400.0f}));
  EXPECT_EQ(engine.scale(), 2.0f);
  TreeEngine::RuntimeScope scope(engine);
  EXPECT_EQ(element::ambient::environment_size(), (std::pair{500.0f, 400.0f}));
  EXPECT_EQ(element::ambient::display_scale(), 2.0f);
  EXPECT_TRUE(element::ambient::dark());
}

TEST(TreeEngine, enter_and_leave_nest_and_restore_the_previous_runtime) {
  TreeEngine engine;
  reactive::ReactiveRuntime outer;
  reactive::ReactiveRuntime* before = reactive::ReactiveRuntime::swap_current(&outer);
  engine.enter_runtime();
  engine.enter_runtime();
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &engine.runtime());
  engine.leave_runtime();
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &engine.runtime());
  engine.leave_runtime();
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &outer);
  engine.leave_runtime();  // unbalanced: nothing to restore
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &outer);
  reactive::ReactiveRuntime::set_current(before);
}

TEST(TreeEngine, queued_ops_apply_in_order_and_failures_are_reported) {
  TreeEngine engine;
  ComponentTree& tree = engine.tree();
  tree.queue_op(op::Create{2, 0});
  tree.queue_op(op::Create{2, 0});                // duplicate
  tree.queue_op(op::Insert{false, 0, 1, 9});      // unknown child
  tree.queue_op(op::Insert{false, 0, 1, 2});
  const OpPass pass = engine.apply_ops();
  EXPECT_EQ(pass.taken, 4u);
  ASSERT_EQ(pass.failures.size(), 2u);
  EXPECT_EQ(pass.failures[0].kind, OpErrorKind::DuplicateNode);
  EXPECT_EQ(pass.failures[0].value, 2u);
  EXPECT_EQ(pass.failures[1].kind, OpErrorKind::UnknownNode);
  EXPECT_EQ(pass.failures[1].value, 9u);
  EXPECT_EQ(engine.node_count(), 2u);
  EXPECT_EQ(tree.node(*tree.lookup(2)).parent, *tree.lookup(ComponentTree::kRootId));
  EXPECT_TRUE(tree.op_queue.empty());
  EXPECT_EQ(engine.apply_ops().taken, 0u);
}

TEST(TreeEngine, a_failure_that_stops_the_batch_drops_the_remaining_ops) {
  TreeEngine engine;
  engine.tree().node_limit = 2;
  engine.tree().queue_op(op::Create{2, 0});
  engine.tree().queue_op(op::Create{3, 0});  // over the limit
  engine.tree().queue_op(op::Create{4, 0});
  const OpPass pass = engine.apply_ops();
  EXPECT_EQ(pass.taken, 3u);
  ASSERT_EQ(pass.failures.size(), 1u);
  EXPECT_EQ(pass.failures[0].kind, OpErrorKind::TooManyNodes);
  EXPECT_FALSE(engine.tree().lookup(4).has_value());
}

TEST(TreeEngine, mount_items_and_node_events_are_taken_once) {
  TreeEngine engine;
  (void)engine.take_mount_items();  // the root's own first pass
  engine.tree().platform_messages.emplace_back(mount_op::RemoveChild{7});
  engine.tree().node_events.push_back(TreeRequest{EventKind::Layout, 7, {}});
  const MountBatch batch = engine.take_mount_items();
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<mount_op::RemoveChild>(batch[0]));
  EXPECT_TRUE(engine.take_mount_items().empty());

  engine.deliver_node_message(5, base::AnyBox(int{3}));
  std::vector<DeferredWork> work = engine.take_deferred_work();
  ASSERT_EQ(work.size(), 2u);
  const auto* event = std::get_if<deferred::NodeEvent>(&work[0]);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->node, 7u);
  EXPECT_EQ(event->kind, static_cast<uint8_t>(EventKind::Layout));
  const auto* parked = std::get_if<deferred::NodeMessage>(&work[1]);
  ASSERT_NE(parked, nullptr);
  EXPECT_EQ(parked->node, 5u);
  EXPECT_TRUE(engine.take_deferred_work().empty());

  // A node with a reader that is no list row: the value is released at once
  // and parks nothing.
  engine.tree().event_state().node_readers[9] = 0;
  auto released = std::make_shared<int>(1);
  std::weak_ptr<int> watch = released;
  engine.deliver_node_message(9, base::AnyBox(std::move(released)));
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(engine.take_deferred_work().empty());
}

TEST(TreeEngine, interaction_states_reach_the_nodes_that_exist) {
  TreeEngine engine;
  engine.set_interaction_state(ComponentTree::kRootId, 2);  // hovered
  EXPECT_EQ(engine.tree().node_states.at(ComponentTree::kRootId), 2u);
  engine.set_interaction_state(ComponentTree::kRootId, 3);  // pressed too
  EXPECT_EQ(engine.tree().node_states.at(ComponentTree::kRootId), 3u);
  engine.set_interaction_state(ComponentTree::kRootId, 0);
  EXPECT_FALSE(engine.tree().node_states.contains(ComponentTree::kRootId));
  engine.set_interaction_state(9999, 2);  // no such node
  EXPECT_FALSE(engine.tree().node_states.contains(9999));
}

TEST(TreeEngine, fetches_go_through_the_grants_to_the_transport) {
  auto transport = std::make_shared<RecordingTransport>();
  access::Capabilities granted;
  granted.network_hosts = {"www.v2ex.com", "linux.do"};
  TreeEngine engine(TreeEngineServices{
      .fetch_transport = transport,
      .grants = access::AccessGrants::from_start(granted, std::nullopt),
  });
  auto allowed = queue_fetch(engine, "https://www.v2ex.com/index.xml");
  auto refused = queue_fetch(engine, "https://example.com/feed");
  engine.run_timers_and_tasks(task::Instant{1, 0});

  EXPECT_EQ(transport->urls, std::vector<std::string>{"https://www.v2ex.com/index.xml"});
  std::optional<fetch::FetchOutcome> answered = reply_of(*allowed);
  ASSERT_TRUE(answered.has_value());
  const auto* response = std::get_if<fetch::fetch_outcome::Answered>(&*answered);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->response.status, 200);
  std::optional<fetch::FetchOutcome> denied = reply_of(*refused);
  ASSERT_TRUE(denied.has_value());
  EXPECT_TRUE(std::holds_alternative<fetch::fetch_outcome::Denied>(*denied));
}

void post_request(TreeEngine& engine, components::ComponentRequest request) {
  engine.executor()->post_command(
      task::CoreCommand::with(element::system::kServiceEntryTag, std::move(request)));
}

TEST(TreeEngine, the_platform_description_of_the_start_decides_what_is_sent) {
  namespace cr = components::component_request;
  struct Case {
    const char* name;
    components::PlatformDescription platform;
    std::vector<std::string> sent;
    std::optional<std::string> file_failure;
    std::string host_error;
  };
  components::PlatformDescription files_only;
  files_only.file_dialogs = 1;
  components::PlatformDescription with_host;
  with_host.host = 1;
  const Case cases[] = {
      {"nothing offered", {}, {}, std::string(components::kNoFileDialogs),
       std::string(components::kNoHost)},
      {"file dialogs", files_only, {"FileRequest"}, std::nullopt, std::string(components::kNoHost)},
      {"a host", with_host, {"HostCall"}, std::string(components::kNoFileDialogs), "pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeEngine engine(TreeEngineServices{.platform = c.platform});
    auto file = std::make_shared<components::ReplySlot<components::FileAnswer>>();
    auto host = std::make_shared<components::ReplySlot<components::HostCallAnswer>>();
    post_request(engine, cr::FileRequest{OpenDialog{}, file});
    post_request(engine, cr::HostCall{"app.ping", JsonArgs(), host});
    engine.run_timers_and_tasks(task::Instant{1, 0});

    std::vector<std::string> sent;
    for (const auto& [node, request] : engine.tree().platform_requests) {
      sent.emplace_back(request_name(request));
    }
    EXPECT_EQ(sent, c.sent);
    std::optional<components::FileAnswer> file_answer = file->take();
    EXPECT_EQ(file_answer.has_value(), c.file_failure.has_value());
    if (file_answer) {
      EXPECT_EQ(file_answer->failure, c.file_failure);
    }
    std::optional<components::HostCallAnswer> host_answer = host->take();
    EXPECT_EQ(host_answer ? host_answer->error().message() : std::string("pending"), c.host_error);
  }
}

TEST(TreeEngine, theme_tokens_from_component_code_become_the_apps_theme) {
  namespace cr = components::component_request;
  TreeEngine engine;
  engine.tree().platform_requests.clear();
  engine.tree().layout_dirty = false;
  components::Tokens tokens;
  tokens.set_number("radius", 6.0f);
  post_request(engine, cr::SetThemeTokens{tokens});
  engine.run_timers_and_tasks(task::Instant{1, 0});
  ASSERT_NE(engine.tokens().base_tokens(), nullptr);
  EXPECT_EQ(engine.tokens().base_tokens()->numbers.at("radius"), 6.0f);
  EXPECT_EQ(engine.tokens().effective_tokens()->numbers.at("radius"), 6.0f);
  EXPECT_TRUE(engine.tree().layout_dirty);
  std::vector<std::string> sent;
  for (const auto& [node, request] : engine.tree().platform_requests) {
    sent.emplace_back(request_name(request));
  }
  EXPECT_EQ(sent, std::vector<std::string>{"Tokens"});
}

TEST(TreeEngine, deferred_callbacks_go_to_the_platform_in_order_once) {
  namespace cr = components::component_request;
  TreeEngine engine;
  auto log = std::make_shared<std::vector<int>>();
  post_request(engine, cr::Defer{[log] { log->push_back(1); }});
  post_request(engine, cr::Defer{[log] { log->push_back(2); }});
  EXPECT_TRUE(engine.take_ui_tasks().empty());  // not handled yet
  engine.run_timers_and_tasks(task::Instant{1, 0});
  std::vector<std::move_only_function<void()>> tasks = engine.take_ui_tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_TRUE(log->empty());  // the platform runs them
  for (auto& run : tasks) run();
  EXPECT_EQ(*log, (std::vector<int>{1, 2}));
  EXPECT_TRUE(engine.take_ui_tasks().empty());
}

TEST(TreeEngine, fonts_go_to_the_registrar_or_fail_without_one) {
  TreeEngine without;
  std::expected<void, std::string> refused = without.register_font({1, 2, 3});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kNoFontRegistrar);

  std::size_t seen = 0;
  TreeEngine with(TreeEngineServices{
      .register_font = [&](std::span<const uint8_t> bytes) -> std::expected<void, std::string> {
        seen = bytes.size();
        return {};
      }});
  EXPECT_TRUE(with.register_font({1, 2, 3}).has_value());
  EXPECT_EQ(seen, 3u);
}

TEST(TreeEngine, the_next_timer_is_the_executors_earliest_deadline) {
  TreeEngine engine;
  EXPECT_FALSE(engine.next_timer().has_value());
  (void)engine.executor()->timers()->insert(task::Instant{5, 0}, task::Waker::noop());
  (void)engine.executor()->timers()->insert(task::Instant{3, 0}, task::Waker::noop());
  EXPECT_EQ(engine.next_timer(), (task::Instant{3, 0}));
  engine.run_timers_and_tasks(task::Instant{4, 0});
  EXPECT_EQ(engine.next_timer(), (task::Instant{5, 0}));
}

TEST(TreeEngine, a_root_that_is_not_a_component_is_logged_and_not_mounted) {
  TreeEngine engine;
  kiz_testing::LogCapture capture;
  bool built = false;
  engine.mount_root([&] {
    built = true;
    return element::Element::text_node("plain");
  });
  EXPECT_TRUE(built);
  int errors = 0;
  for (const auto& record : capture.records()) {
    if (record.level == base::Level::Error && record.target == "kiz_core::core::components" &&
        record.message == "the root is not a component") {
      ++errors;
    }
  }
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(engine.tree().has_view(ComponentTree::kRootId));
  EXPECT_TRUE(engine.tree().op_queue.empty());
}

TEST(TreeEngine, the_root_builder_runs_with_the_trees_runtime_current) {
  TreeEngine engine;
  reactive::ReactiveRuntime* seen = nullptr;
  engine.mount_root([&] {
    seen = *reactive::ReactiveRuntime::runtime_slot();
    return element::Element{};
  });
  EXPECT_EQ(seen, &engine.runtime());
  EXPECT_NE(*reactive::ReactiveRuntime::runtime_slot(), &engine.runtime());
}

}  // namespace
}  // namespace kiz_core::core
