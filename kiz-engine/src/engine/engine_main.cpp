#include <kiz_engine/engine/engine_main.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_engine/engine/start_record.hpp>
#include <kiz_core/base/panic.hpp>

namespace kiz_engine {

namespace {

using kiz_core::base::RecvError;
using std::chrono::nanoseconds;

// The framework clock without a manual clock is the steady clock.
SteadyClock::time_point to_steady(Instant at) {
  return SteadyClock::time_point(
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::seconds(at.seconds) +
                                                        nanoseconds(at.nanoseconds)));
}

// ClockSlot: the start record's manual clock is the thread's clock while the
// engine runs.
class ClockSlot {
 public:
  explicit ClockSlot(std::shared_ptr<kiz_core::element::task::ManualClock> clock)
      : installed_(clock != nullptr) {
    if (installed_) kiz_core::element::task::install_manual_clock(std::move(clock));
  }
  ~ClockSlot() {
    if (installed_) kiz_core::element::task::install_manual_clock(nullptr);
  }
  ClockSlot(const ClockSlot&) = delete;
  ClockSlot& operator=(const ClockSlot&) = delete;

 private:
  bool installed_;
};

// wait: the next message, waiting until `deadline` when one is given.
std::expected<EngineMessage, RecvError> wait(EngineReceiver& receiver,
                                             std::optional<SteadyClock::time_point> deadline) {
  if (deadline) return receiver.recv_until(*deadline);
  std::optional<EngineMessage> message = receiver.recv();
  if (!message) return std::unexpected(RecvError::Disconnected);
  return std::move(*message);
}

void record_turn(EngineState& state, SteadyClock::time_point turn_start) {
  const nanoseconds turn = SteadyClock::now() - turn_start;
  state.stats->record_turn(turn);
  const FrameAccumulators taken = std::exchange(state.accumulators, {});
  if (taken.ops == 0 && taken.mount_items == 0) return;
  state.stats->record_frame(FrameSample{turn > taken.commit ? turn - taken.commit : nanoseconds{0},
                                        taken.commit, taken.ops, taken.mount_items});
}

// run_loop: until `Stop` or a closed channel.
void run_loop(EngineState& state, EngineReceiver& receiver) {
  for (;;) {
    std::optional<SteadyClock::time_point> deadline;
    if (!state.manual_clock) {
      if (std::optional<Instant> next = state.next_deadline()) deadline = to_steady(*next);
    }
    std::expected<EngineMessage, RecvError> got = wait(receiver, deadline);
    if (!got && got.error() == RecvError::Disconnected) return;
    std::optional<SteadyClock::time_point> turn_start;
    if (got) {
      if (state.stats) turn_start = SteadyClock::now();
      bool running = state.handle_driven(std::move(*got), receiver);
      while (running) {
        auto next = receiver.try_recv();
        if (!next) break;
        running = state.handle_driven(std::move(*next), receiver);
      }
      if (!running) return;
    }
    state.run_frame();
    if (turn_start && state.stats) record_turn(state, *turn_start);
  }
}

// quit_phase: up to 200 ms of frame steps for the quit listeners' tasks.
// Host events that arrive meanwhile go back into the channel afterwards.
void quit_phase(EngineState& state, EngineReceiver& receiver) {
  if (state.tree->quit_listener_count() == 0) return;
  const auto quit_deadline = SteadyClock::now() + kQuitBudget;
  state.quitting = true;
  state.tree->fire_quit();
  std::vector<EngineMessage> kept;
  for (;;) {
    state.run_frame();
    if (state.tree->pending_quit_tasks() == 0) break;
    SteadyClock::time_point until = quit_deadline;
    if (!state.manual_clock) {
      if (std::optional<Instant> next = state.next_deadline()) {
        until = std::min(until, to_steady(*next));
      }
    }
    std::expected<EngineMessage, RecvError> got = receiver.recv_until(until);
    if (!got && got.error() == RecvError::Disconnected) break;
    if (got) {
      if (std::holds_alternative<message::HostEvent>(*got)) {
        kept.push_back(std::move(*got));
      } else if (!std::holds_alternative<message::Stop>(*got)) {
        (void)state.handle_driven(std::move(*got), receiver);
      }
    }
    if (SteadyClock::now() >= quit_deadline) {
      KIZ_WARN("kiz_engine", "the app's quit listeners did not finish in {} ms",
               kQuitBudget.count());
      break;
    }
  }
  for (EngineMessage& message : kept) state.own_sender.send(std::move(message));
}

}  // namespace

namespace {

// ExecutorWake: wakes the engine loop when a component task becomes ready.
class ExecutorWake final : public kiz_core::element::task::WakeNotifier {
 public:
  explicit ExecutorWake(EngineChannel sender) : sender_(std::move(sender)) {}
  void notify() override { sender_.send(message::Wake{}); }

 private:
  EngineChannel sender_;
};

void register_start_fonts(EngineState& state, const CompiledApp& app) {
  for (const auto& font : app.fonts) {
    if (!font) continue;
    std::expected<void, std::string> registered = state.tree->register_font(*font);
    if (registered) continue;
    KIZ_ERROR("kiz_engine", "font failed: {}", registered.error());
    state.sink->report_text(fmt::format("font failed: {}", registered.error()));
  }
}

// register_declared_fonts: the fonts that the start record's registries
// declare for loading, read through the asset loader.
void register_declared_fonts(EngineState& state, const EngineStart& start) {
  for (const ScriptModule& registry : start.registries) {
    for (const auto& group : registry.font_groups.get()) {
      for (const kiz_core::element::script::FontDeclaration& font : group) {
        if (!font.load) continue;
        std::expected<void, std::string> registered =
            std::unexpected(std::string(kNoAssetLoader));
        if (state.asset_loader) {
          std::expected<std::vector<uint8_t>, std::string> bytes;
          try {
            bytes = state.asset_loader->read(font.path);
          } catch (const std::exception& failure) {
            bytes = std::unexpected(std::string(failure.what()));
          }
          if (bytes) {
            registered = state.tree->register_font(std::move(*bytes));
          } else {
            registered = std::unexpected(std::move(bytes.error()));
          }
        }
        if (registered) continue;
        const std::string text = fmt::format("font failed: {}: {}", font.path, registered.error());
        KIZ_ERROR("kiz_engine", "{}", text);
        state.sink->report_text(text);
      }
    }
  }
}

// take_early_messages: what the user-interface thread sent before the
// engine existed. A launch URL for node 1, displays, a theme override and
// fonts are handled at once; the rest is kept, in order.
std::vector<EngineMessage> take_early_messages(EngineState& state, EngineReceiver& receiver) {
  std::vector<EngineMessage> kept;
  for (;;) {
    auto next = receiver.try_recv();
    if (!next) break;
    if (auto* event = std::get_if<message::NodeEvent>(&*next)) {
      if (event->node == 1 &&
          event->kind == static_cast<uint8_t>(kiz_core::core::EventKind::UrlScheme)) {
        state.dispatch(event->node, event->kind, event->payload);
        continue;
      }
    } else if (auto* displays = std::get_if<message::Displays>(&*next)) {
      state.tree->set_displays(std::move(displays->displays));
      continue;
    } else if (auto* theme = std::get_if<message::ThemeOverride>(&*next)) {
      state.tree->apply_theme_override(std::move(theme->theme));
      continue;
    } else if (auto* font = std::get_if<message::RegisterFont>(&*next)) {
      std::expected<void, std::string> registered = state.tree->register_font(std::move(font->bytes));
      if (!registered) KIZ_ERROR("kiz_engine", "font failed: {}", registered.error());
      continue;
    }
    kept.push_back(std::move(*next));
  }
  return kept;
}

bool is_driven(const EngineMessage& message) {
  return std::holds_alternative<message::AdvanceClock>(message) ||
         std::holds_alternative<message::RunAfterFlush>(message);
}

}  // namespace

void refuse_script_app(PlatformSink& sink) {
  KIZ_ERROR("kiz_engine::script::stub", "{}", kScriptRefusal);
  sink.report_text(kScriptRefusal);
}

std::unique_ptr<EngineState> start_engine(EngineStart& start, std::shared_ptr<PlatformSink> sink,
                                          EngineChannel own_sender, EngineReceiver& receiver) {
  // 1. The start environment with its overrides and shader flag. A compiled
  // app's own appearance (0 follow the environment, 1 light, 2 dark) overrides
  // the appearance of every environment, unless the start record already does.
  if (const auto* app = std::get_if<CompiledApp>(&start.app);
      app != nullptr && app->appearance != 0xFF && !start.overrides.appearance) {
    start.overrides.appearance = app->appearance;
  }
  SurfaceMetrics environment = start.environment;
  start.overrides.apply(environment);
  if (environment.renderer != 0 || shader_failure_flag().load()) environment.shader_effects = 0;
  // 2 and 3. The tree (the platform gives it the capability pair, the text
  // engine and its other services).
  std::unique_ptr<EngineTree> tree = start.make_tree ? start.make_tree(start) : nullptr;
  if (!tree) return nullptr;
  // 5. The registrations: no built-in registries in this build, then the
  // start record's.
  // FIXME: the sink's two answers, the service context and the data path
  // join with the tree's ambient services.
  ScriptModule merged = merge_registries(start.registries);
  tree->install_registry(merged);
  // 20. The executor's waker.
  tree->set_wake_notifier(std::make_shared<ExecutorWake>(own_sender));

  // 22. The engine state.
  auto state =
      std::make_unique<EngineState>(std::move(tree), std::move(sink), std::move(own_sender));
  state->perf_logging = start.perf_logging;
  state->network = start.network;
  state->asset_loader = start.asset_loader;
  state->grants = capabilities_for_start(start);
  // 9. The folders and the expanded roots of the grants.
  state->directories = std::make_shared<const DirectorySet>(resolve_directories(start));
  // 11. The app's storage.
  // FIXME: handed to the storage service once it exists; its handle becomes
  // the tree's ambient storage.
  state->storage = storage::Storage::for_start(start);
  state->manual_clock = start.manual_clock;
  state->overrides = start.overrides;
  state->registry.emplace(std::move(merged));
  const auto assembled = SteadyClock::now();
  state->last_message_time = assembled;

  // 16. The start environment, and the initial size when it differs.
  state->environment.applied = environment;
  state->apply_environment(std::move(environment));
  const auto [width, height] = start.initial_size;
  if ((width > 0.0f || height > 0.0f) &&
      (width != static_cast<float>(start.window_size[0]) ||
       height != static_cast<float>(start.window_size[1]))) {
    state->tree->set_root_size(width, height);
  }

  // 23. A script app is refused.
  auto* compiled = std::get_if<CompiledApp>(&start.app);
  if (compiled == nullptr) {
    refuse_script_app(*state->sink);
    return nullptr;
  }
  // 18. The app's theme, then its fonts.
  if (compiled->theme) state->tree->set_base_tokens(std::move(*compiled->theme));
  register_start_fonts(*state, *compiled);
  // 19. The fonts the registries declare.
  register_declared_fonts(*state, start);

  // 21. Early messages.
  std::vector<EngineMessage> kept = take_early_messages(*state, receiver);

  // 24. The root component.
  if (compiled->app.root) state->tree->mount_root(std::move(compiled->app.root));

  // 25. Waiting messages: the kept ones, then whatever arrived since.
  std::vector<EngineMessage> driven;
  auto handle_waiting = [&](EngineMessage message) {
    if (is_driven(message)) {
      driven.push_back(std::move(message));
      return true;
    }
    return state->handle_message(std::move(message));
  };
  for (EngineMessage& message : kept) {
    if (!handle_waiting(std::move(message))) return nullptr;
  }
  kept.clear();
  for (;;) {
    auto next = receiver.try_recv();
    if (!next) break;
    if (!handle_waiting(std::move(*next))) return nullptr;
  }

  // 26. The first frame.
  if (std::optional<MountBatch> first = state->commit()) {
    if (state->perf_logging && kiz_core::base::log_enabled(kiz_core::base::Level::Info, "kiz::perf")) {
      const auto total = std::chrono::duration_cast<std::chrono::microseconds>(
          SteadyClock::now() - assembled);
      KIZ_INFO("kiz::perf", "first frame: eval {}µs, total {}µs", 0, total.count());
    }
    state->sink->send_frame(std::move(*first));
  }
  // 27.
  state->send_frame_notices();
  // 28. The clock messages set aside.
  for (EngineMessage& message : driven) {
    if (!state->handle_driven(std::move(message), receiver)) return nullptr;
  }
  return state;
}

void engine_main(EngineLaunch launch) {
  try {
    EngineStart start = std::move(launch.start);
    if (!start.font_family) start.font_family = launch.font_family;
    // FIXME: the thread's DirectWrite text engine and the engine-context
    // slot join with engine construction.
    ClockSlot clock(start.manual_clock);
    auto sink = std::make_shared<PlatformSink>(std::move(launch.sink));
    std::unique_ptr<EngineState> state =
        start_engine(start, sink, launch.own_sender, launch.receiver);
    if (!state) return;
    if (launch.quit_listener_flag) state->quit_listener_flag = launch.quit_listener_flag;
    state->quit_listener_flag->store(state->tree->quit_listener_count() > 0);
    run_loop(*state, launch.receiver);
    quit_phase(*state, launch.receiver);
    state.reset();
  } catch (...) {
    KIZ_ERROR("kiz_engine", "the engine thread stopped: {}",
              kiz_core::base::describe_current_exception());
  }
}

EngineThread EngineThread::spawn(EngineLaunch launch) {
  auto done = std::make_shared<Done>();
  auto thread = start_os_thread(
      "kiz-engine", kEngineStackSize, [launch = std::move(launch), done]() mutable {
        engine_main(std::move(launch));
        std::lock_guard guard(done->lock);
        done->finished = true;
        done->ended.notify_all();
      });
  return EngineThread(std::move(thread), std::move(done));
}

EngineThread::~EngineThread() {
  if (!thread_) return;
  bool finished;
  {
    std::lock_guard guard(done_->lock);
    finished = done_->finished;
  }
  if (finished) {
    thread_->join();
  } else {
    thread_->detach();
  }
}

bool EngineThread::wait_for(std::chrono::milliseconds timeout) {
  if (!thread_) return true;
  {
    std::unique_lock guard(done_->lock);
    if (!done_->ended.wait_for(guard, timeout, [&] { return done_->finished; })) return false;
  }
  thread_->join();
  thread_.reset();
  return true;
}

void EngineThread::join() {
  if (!thread_) return;
  thread_->join();
  thread_.reset();
}

}  // namespace kiz_engine
