// EngineState: the engine's state on its thread, and the three things the
// engine loop does with it: handle a message, run a frame step, and say when
// it must wake next without a message.
//
// The state drives the component tree through `kiz_core::core::EngineTree`;
// everything here runs on the engine thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_engine/engine/channel.hpp>
#include <kiz_engine/engine/engine_message.hpp>
#include <kiz_engine/engine/fetches.hpp>
#include <kiz_engine/engine/frame_stats.hpp>
#include <kiz_engine/engine/sink.hpp>
#include <kiz_engine/engine/storage.hpp>

namespace kiz_engine {

using kiz_core::core::EngineTree;
using kiz_core::core::MountBatch;
using kiz_core::core::SurfaceMetrics;
using kiz_core::element::task::Instant;

// Framework-clock arithmetic. Instants compare by seconds, then nanoseconds;
// an overflow is an internal invariant failure.
Instant instant_plus(Instant at, std::chrono::nanoseconds by);
// instant_minus: `later` - `earlier`, zero when `later` is earlier.
std::chrono::nanoseconds instant_minus(Instant later, Instant earlier);
// add_durations: checked sum ("overflow when adding durations").
std::chrono::nanoseconds add_durations(std::chrono::nanoseconds a, std::chrono::nanoseconds b);

inline constexpr std::chrono::milliseconds kPointerMoveInterval{8};
inline constexpr std::chrono::milliseconds kLiveResizeWindow{120};
inline constexpr std::chrono::milliseconds kEnvironmentDebounce{150};
inline constexpr int kMaxCommitPasses = 8;

// PendingPointerMove: the latest MouseMove of a node since the last flush.
struct PendingPointerMove {
  NodeId node = 0;
  NodeEventPayload payload;
};

// ScrollThrottle: the rate limit of one scrolled node's Scroll events.
struct ScrollThrottle {
  NodeId node = 0;
  std::chrono::nanoseconds interval{0};
  std::optional<Instant> last_emitted;
  float content_width = 0.0f, content_height = 0.0f;
  float width = 0.0f, height = 0.0f;
  float offset_x = 0.0f, offset_y = 0.0f;
  float zoom_scale = 1.0f;
  bool pending = false;
};

// EnvironmentState: the applied window environment, and a geometry-only
// change waiting for its debounce deadline.
struct EnvironmentState {
  SurfaceMetrics applied;
  std::optional<SurfaceMetrics> pending;
  std::optional<Instant> deadline;

  // offer: takes a new record and answers the one to apply at once. A
  // change of anything but the geometry applies at once; a change of the
  // geometry alone waits for the debounce, and only its other parts apply.
  SurfaceMetrics offer(SurfaceMetrics record, Instant now);
  // take_due: the pending record once its deadline passed, made current.
  std::optional<SurfaceMetrics> take_due(Instant now);
};

// EnvironmentOverrides: replacements for parts of every environment.
struct EnvironmentOverrides {
  std::optional<std::array<float, 4>> safe_area_insets;
  std::optional<uint8_t> appearance;
  std::optional<uint8_t> reduced_motion;
  std::optional<uint8_t> input_capabilities;

  void apply(SurfaceMetrics& record) const;
};

// HostPostTarget: the embedding host a tree's host posts are offered to.
class HostPostTarget {
 public:
  virtual ~HostPostTarget() = default;
  // offer_post: true when an attached host took the text.
  virtual bool offer_post(uint32_t id, const std::string& text) = 0;
};

// FrameAccumulators: what the commits of a turn add up, for the statistics.
struct FrameAccumulators {
  std::chrono::nanoseconds commit{0};
  uint32_t ops = 0;
  uint32_t mount_items = 0;
};

// shader_failure_flag: set once by the user-shader setup when it fails.
std::atomic<bool>& shader_failure_flag() noexcept;

struct DirectorySet;

struct EngineState {
  EngineState(std::unique_ptr<EngineTree> tree, std::shared_ptr<PlatformSink> sink,
              EngineChannel own_sender);
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
  ~EngineState();

  // --- Frame cycle (frame.cpp) ---
  // run_frame: one frame step.
  void run_frame();
  // commit: the commit loop; the frame batch, absent when nothing changed.
  std::optional<MountBatch> commit();
  // send_frame_notices: the frame step's notices after the batch: tasks for
  // the user-interface thread, the resize acknowledgement, the node-event
  // counter and the frame-tick request.
  void send_frame_notices();
  // next_deadline: the earliest time the engine must wake without a message.
  std::optional<Instant> next_deadline();
  void flush_pointer_moves();
  void emit_scroll_events();

  // --- Messages (messages.cpp) ---
  // handle_message: false only for `Stop`.
  bool handle_message(EngineMessage message);
  // handle_driven: the driver's entry: the clock messages, then
  // `handle_message`.
  bool handle_driven(EngineMessage message, EngineReceiver& receiver);
  void apply_environment(SurfaceMetrics record);

  // --- Fetches (fetches.cpp) ---
  // service_host_requests: starts the fetches the tree queued, in order,
  // after dropping and cancelling those of requesters that are gone.
  void service_host_requests();
  // start_fetch: starts one fetch; an error to deliver at once (a URL the
  // grants refuse), else nothing.
  std::optional<HttpResult> start_fetch(uint32_t kind, uint32_t id, FetchRequest request);
  // start_network_fetch: sends `send`; `keep` is the request whose
  // redirects the engine decides itself (the client follows them without).
  void start_network_fetch(uint32_t kind, uint32_t id, FetchRequest send,
                           std::optional<FetchRequest> keep, uint32_t redirects = 0);
  // on_http_response: what of a response part reaches the requester.
  std::optional<HttpResult> on_http_response(RequestId requester, HttpResult result);
  // on_blocking_result: an asset load's outcome, posted as response parts.
  void on_blocking_result(RequestId requester, HttpOutcome outcome, FetchRequest request);
  // cancel_fetch: forgets the requester's fetch and stops it.
  void cancel_fetch(uint32_t kind, uint32_t id);
  // deliver_http: a response part to the requesting fetch of the tree; a
  // fetch that takes no more parts is cancelled.
  void deliver_http(RequestId requester, HttpResult result);
  void post_http(uint32_t kind, uint32_t id, uint64_t sequence, HttpResult result);

  // dispatch: one node event with the runtime entered, then the outbox
  // delivered until it stays empty.
  void dispatch(NodeId node, uint8_t kind, NodeEventPayload& payload);
  void deliver_outbox();

  std::unique_ptr<EngineTree> tree;
  std::shared_ptr<PlatformSink> sink;
  EngineChannel own_sender;
  HostPostTarget* host = nullptr;

  std::vector<PendingPointerMove> pending_pointer_moves;
  std::optional<Instant> last_pointer_flush;
  std::unordered_map<NodeId, ScrollThrottle> scroll_throttles;
  std::optional<Instant> live_resize_deadline;
  std::optional<std::pair<float, float>> resize_ack;
  EnvironmentState environment;
  EnvironmentOverrides overrides;
  std::vector<kiz_core::core::DeferredWork> deferred_work;
  std::optional<kiz_core::base::AnyBox> viewport_updates;
  std::vector<message::KeepAlive> keep_alive;
  std::unordered_map<uint64_t, std::size_t> dedupe_table;
  uint64_t node_event_count = 0;
  uint64_t last_reported_count = 0;
  bool tick_requested = false;
  bool perf_logging = false;
  bool quitting = false;
  std::shared_ptr<FrameStats> stats;
  FrameAccumulators accumulators;
  std::shared_ptr<std::atomic<bool>> quit_listener_flag;

  std::vector<NodeId> selection_nodes;
  bool active = false;
  bool pointer_input = false;
  bool shaders_unavailable = false;
  std::array<float, 4> safe_area_insets{};
  std::shared_ptr<kiz_core::element::task::ManualClock> manual_clock;
  std::chrono::steady_clock::time_point last_message_time{};
  // The fetches: the services, the grants that network fetches are checked
  // against (null: the defaults), the open fetches by requester, the fetch
  // counter, and the two lists of the host-request service, whose storage
  // is kept between calls.
  std::shared_ptr<NetworkStack> network;
  std::shared_ptr<AssetLoader> asset_loader;
  std::shared_ptr<const kiz_core::access::AccessGrants> grants;
  std::unordered_map<uint64_t, OpenFetch> fetches;
  uint64_t fetch_counter = 0;
  std::vector<kiz_core::core::QueuedFetch> pending_requests;
  std::vector<uint32_t> abandoned_scratch;
  // directories: the app's folders and the expanded roots of its grants,
  // resolved at start.
  std::shared_ptr<const DirectorySet> directories;
  // storage: the app's storage, when it has one.
  std::shared_ptr<storage::Storage> storage;
  // registry: the built-in registries merged with the start record's.
  std::optional<kiz_core::element::script::ScriptModule> registry;
};

namespace frame_batch {
// append_pass: appends a later pass's items; a content-size item (position
// 14) also updates the nearest earlier one of its node, up to a scroll
// offset (position 15) of that node.
void append_pass(MountBatch& batch, MountBatch later);
// dedupe: keeps the last frame, hit rect, style, text, event mask and image
// item (positions 7 to 12) per node; other items all stay, in order.
void dedupe(MountBatch& batch, std::unordered_map<uint64_t, std::size_t>& table);
}  // namespace frame_batch

}  // namespace kiz_engine
