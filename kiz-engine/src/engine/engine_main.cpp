#include <kiz_engine/engine/engine_main.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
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

std::unique_ptr<EngineState> start_engine(EngineStart& start, std::shared_ptr<PlatformSink> sink,
                                          EngineChannel own_sender) {
  std::unique_ptr<EngineTree> tree = start.make_tree ? start.make_tree(start) : nullptr;
  if (!tree) return nullptr;
  auto state = std::make_unique<EngineState>(std::move(tree), std::move(sink),
                                             std::move(own_sender));
  state->perf_logging = start.perf_logging;
  state->manual_clock = start.manual_clock;
  state->overrides = start.overrides;
  SurfaceMetrics environment = start.environment;
  state->overrides.apply(environment);
  if (environment.renderer != 0 || shader_failure_flag().load()) environment.shader_effects = 0;
  state->environment.applied = environment;
  state->apply_environment(std::move(environment));
  if (std::optional<MountBatch> first = state->commit()) state->sink->send_frame(std::move(*first));
  return state;
}

void engine_main(EngineLaunch launch) {
  try {
    EngineStart start = std::move(launch.start);
    // FIXME: the thread's DirectWrite text engine and the engine-context
    // slot join with engine construction.
    ClockSlot clock(start.manual_clock);
    auto sink = std::make_shared<PlatformSink>(std::move(launch.sink));
    std::unique_ptr<EngineState> state = start_engine(start, sink, launch.own_sender);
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
