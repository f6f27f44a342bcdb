#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/system.hpp>
#include <kiz_core/reactive/runtime.hpp>

#include "runtime/service_host.hpp"

namespace kiz_testing {
struct Maybe {
  bool ok = false;
};
}  // namespace kiz_testing

template <>
struct kiz_core::element::system::ToHost<kiz_testing::Maybe> {
  static ServiceResult<HostValue> convert(kiz_testing::Maybe value, ScriptHost& host) {
    if (!value.ok) return std::unexpected(HostError::failure("no value"));
    return HostValue(host, host.make_bool(true));
  }
};

namespace kiz_testing {
namespace {

using system_::HostError;
using system_::ServiceResult;

task::Task<ServiceResult<bool>> answer(system_::SharedReplyCell<bool> cell) {
  system_::ReplyWait<bool> wait{std::move(cell)};
  bool value = co_await wait;
  co_return value;
}

task::Task<ServiceResult<task::Unit>> fail() {
  co_return std::unexpected(HostError::with_code("E", "failed"));
}

TEST(HostTaskTest, a_result_adapter_boxes_a_success_and_passes_an_error) {
  ServiceTestHost host;
  Poller poller;
  auto cell = std::make_shared<system_::ReplyCell<bool>>();
  system_::BoxedHostFuture future = system_::result_adapter<bool>(answer(cell));
  EXPECT_FALSE(future->poll(poller.cx).has_value());
  cell->fill(true);
  EXPECT_EQ(poller.signal->wakes(), 1);
  std::optional<system_::HostOutput> out = future->poll(poller.cx);
  ASSERT_TRUE(out && out->has_value());
  auto value = system_::into_host_value(std::move(**out), host);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(host.json_of(*value), true);
  EXPECT_THROW(future->poll(poller.cx), kiz_core::base::Panic);

  system_::BoxedHostFuture failing = system_::eager<task::Unit>(fail())();
  std::optional<system_::HostOutput> error = failing->poll(poller.cx);
  ASSERT_TRUE(error && !error->has_value());
  EXPECT_EQ(error->error().code(), "E");
}

TEST(HostTaskTest, a_reply_to_a_dropped_future_is_lost_without_effect) {
  Poller poller;
  auto cell = std::make_shared<system_::ReplyCell<bool>>();
  {
    system_::BoxedHostFuture future = system_::result_adapter<bool>(answer(cell));
    EXPECT_FALSE(future->poll(poller.cx).has_value());
  }
  EXPECT_EQ(cell.use_count(), 1);
  cell->fill(false);
  EXPECT_EQ(poller.signal->wakes(), 0);
}

struct CountingState {
  int resets = 0;
  void reset() { ++resets; }
};
struct PlainState {
  int value = 7;
};

TEST(HostTaskTest, service_states_file_one_state_per_type) {
  system_::ServiceStates states;
  std::shared_ptr<CountingState> first = states.get_or_insert<CountingState>();
  std::shared_ptr<CountingState> again = states.get_or_insert<CountingState>();
  EXPECT_EQ(first, again);
  EXPECT_EQ(states.get_or_insert<PlainState>()->value, 7);
  EXPECT_EQ(states.size(), 2u);
  states.reset_all();
  EXPECT_EQ(first->resets, 1);
}

TEST(HostTaskTest, a_list_result_releases_what_it_made_when_an_element_fails) {
  ServiceTestHost host;
  auto list = system_::ToHost<std::vector<std::string>>::convert({"a", "b", "c"}, host);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(host.json_of(*list), nlohmann::json({"a", "b", "c"}));
  host.released = 0;
  auto failed = system_::ToHost<std::vector<Maybe>>::convert({{true}, {true}, {false}}, host);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "no value");
  EXPECT_EQ(host.released, 2);
}

TEST(HostTaskTest, the_json_host_drops_spawned_tasks_and_gives_the_builtin_context) {
  kiz_core::element::JsonHost json;
  bool called = false;
  system_::spawn_task(json, [&called]() -> system_::BoxedHostFuture {
    called = true;
    return nullptr;
  });
  EXPECT_FALSE(called);
  system_::ServiceContext context = system_::service_context(json);
  EXPECT_EQ(context.platform, 0);
  EXPECT_FALSE(context.grants->limit.has_value());
  EXPECT_EQ(context.quotas->used("fs.pending"), std::nullopt);
  EXPECT_EQ(context.services->size(), 0u);
  EXPECT_FALSE(context.data_dir || context.home_dir || context.plugin_dir);
  EXPECT_FALSE(context.network_check || context.shell || context.host_any);
  bool hooked = false;
  system_::on_dispose(json, [&hooked] { hooked = true; })();
  EXPECT_FALSE(hooked);
}

TEST(HostTaskTest, ambient_spawn_needs_a_runtime_and_an_executor) {
  EXPECT_THROW(system_::ambient_spawn(1), kiz_core::base::Panic);
  kiz_core::reactive::ReactiveRuntime runtime;
  kiz_core::reactive::ReactiveRuntime* previous =
      kiz_core::reactive::ReactiveRuntime::swap_current(&runtime);
  try {
    system_::ambient_spawn(1);
    ADD_FAILURE() << "no panic";
  } catch (const kiz_core::base::Panic& panic) {
    EXPECT_EQ(panic.message(), "the core sets the executor");
  }
  runtime.executor = std::make_shared<task::ComponentExecutor>();
  system_::ambient_spawn(42);
  std::deque<task::CoreCommand> commands = runtime.executor->take_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].tag, system_::kServiceEntryTag);
  EXPECT_EQ(commands[0].payload->get<int>(), 42);
  kiz_core::reactive::ReactiveRuntime::set_current(previous);
}

}  // namespace
}  // namespace kiz_testing
