// The engine thread "kiz-engine": what the surface moves into it, its main
// function, and the handle through which the surface waits for it.
//
// The thread builds the engine, then loops: wait for a message or the next
// deadline, handle every waiting message, run one frame step. `Stop` or a
// closed channel ends the loop; an app with quit listeners then gets up to
// 200 ms of further frame steps for their tasks before teardown.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_engine/engine/channel.hpp>
#include <kiz_engine/engine/os_thread.hpp>
#include <kiz_engine/engine/sink.hpp>
#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {

inline constexpr std::size_t kEngineStackSize = 8u << 20;
inline constexpr std::chrono::milliseconds kQuitBudget{200};

// EngineStart: the app the engine runs and what it needs from its host.
// FIXME: the app, its registries, grants and folders join with engine
// construction; until then `make_tree` builds the component tree.
struct EngineStart {
  SurfaceMetrics environment;
  EnvironmentOverrides overrides;
  std::shared_ptr<kiz_core::element::task::ManualClock> manual_clock;
  bool perf_logging = false;
  std::function<std::unique_ptr<EngineTree>(const EngineStart&)> make_tree;
};

// EngineLaunch: moved into the engine thread.
struct EngineLaunch {
  EngineStart start;
  PlatformSink sink;
  EngineChannel own_sender;
  EngineReceiver receiver;
  std::shared_ptr<const std::string> font_family;
  std::shared_ptr<std::atomic<bool>> quit_listener_flag;
};

// start_engine: builds the engine state, applies the start environment and
// sends the first frame. Nothing when the app cannot run.
std::unique_ptr<EngineState> start_engine(EngineStart& start, std::shared_ptr<PlatformSink> sink,
                                          EngineChannel own_sender);

// engine_main: the whole life of the engine thread.
void engine_main(EngineLaunch launch);

// EngineThread: the running thread, for the side that stops it.
class EngineThread {
 public:
  // spawn: starts "kiz-engine" with an 8 MiB stack running `engine_main`.
  static EngineThread spawn(EngineLaunch launch);

  EngineThread(EngineThread&&) noexcept = default;
  EngineThread& operator=(EngineThread&&) noexcept = default;
  // ~EngineThread: joins a finished thread, leaves a running one alone.
  ~EngineThread();

  // wait_for: whether the thread ended within `timeout` (joined then).
  bool wait_for(std::chrono::milliseconds timeout);
  void join();

 private:
  struct Done {
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
  };
  EngineThread(std::unique_ptr<OsThread> thread, std::shared_ptr<Done> done)
      : thread_(std::move(thread)), done_(std::move(done)) {}

  std::unique_ptr<OsThread> thread_;
  std::shared_ptr<Done> done_;
};

}  // namespace kiz_engine
