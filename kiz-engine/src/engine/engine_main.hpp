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
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_engine/engine/channel.hpp>
#include <kiz_engine/engine/os_thread.hpp>
#include <kiz_engine/engine/sink.hpp>
#include <kiz_engine/engine/state.hpp>
#include <kiz_engine/engine/storage.hpp>

namespace kiz_engine {

inline constexpr std::size_t kEngineStackSize = 8u << 20;
inline constexpr std::chrono::milliseconds kQuitBudget{200};

// AppDescription: the compiled app's root component.
struct AppDescription {
  // root: makes the app's root element; absent mounts nothing.
  kiz_core::core::RootBuilder root;
};

// CompiledApp: an app built into the program.
struct CompiledApp {
  AppDescription app;
  // fonts: font files the app brings, registered at start.
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> fonts;
  // app_id: names the app's data folder.
  std::optional<std::string> app_id;
  // appearance: 0 follow the environment, 1 light, 2 dark, 0xFF not given.
  uint8_t appearance = 0xFF;
  // theme: the app's own theme tokens, the tree's base tokens when given.
  std::optional<kiz_core::core::components::Tokens> theme;
};

// ScriptApp: an app for a script engine; this build refuses it at start.
struct ScriptApp {
  std::optional<kiz_core::access::Capabilities> grants;
  std::optional<kiz_core::access::Capabilities> second_grants;
  std::optional<std::string> app_id;
};

using EngineApp = std::variant<CompiledApp, ScriptApp>;

// EngineStart: the app the engine runs and what it needs from its host.
// The start record owns all its fields.
struct EngineStart {
  EngineApp app;
  // The initial window environment and the replacements for parts of it.
  SurfaceMetrics environment;
  EnvironmentOverrides overrides;
  // registries: the app's component registrations, merged after the
  // built-in ones.
  std::vector<kiz_core::element::script::ScriptModule> registries;
  // data_directory: the base of the app's data folder.
  std::optional<std::filesystem::path> data_directory;
  // storage: a storage to use instead of opening the data folder's.
  std::shared_ptr<storage::Storage> storage;
  // window_size: the size the component tree starts with (DIPs).
  std::array<uint32_t, 2> window_size{};
  // initial_size: the tree's size pair; applied with the environment when
  // it differs from the window size.
  std::array<float, 2> initial_size{};
  std::shared_ptr<kiz_core::element::task::ManualClock> manual_clock;
  // network: the engine's web-request service; without it every network
  // fetch ends with "this host has no network stack".
  std::shared_ptr<NetworkStack> network;
  // asset_loader: loads the app's own files; without it every "asset:"
  // fetch and every font a registry declares fails.
  std::shared_ptr<AssetLoader> asset_loader;
  bool perf_logging = false;
  // font_family: the system's user-interface font; set from the launch.
  std::shared_ptr<const std::string> font_family;
  // make_tree: the component tree for this start, given the start record;
  // the platform makes the real tree with its services, tests a fake.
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

// start_engine: builds the engine state from the start record: the tree,
// the fonts, the early messages, the root component, the waiting messages
// and the first frame. Nothing when the app was refused or stopped.
std::unique_ptr<EngineState> start_engine(EngineStart& start, std::shared_ptr<PlatformSink> sink,
                                          EngineChannel own_sender, EngineReceiver& receiver);

// refuse_script_app: logs and reports that this build runs compiled apps
// only.
void refuse_script_app(PlatformSink& sink);
inline constexpr std::string_view kScriptRefusal =
    "this build runs compiled apps only: its script feature is off";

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
