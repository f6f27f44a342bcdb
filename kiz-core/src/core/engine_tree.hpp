// The narrow interface through which the engine thread drives a component
// tree, and the plain records that cross it.
//
// The engine owns the loop (messages, frame steps, commit passes, deadlines)
// and the tree owns the nodes, the reactive runtime and the component
// executor. Every call here runs on the engine thread. The component tree
// implements `EngineTree`; engine tests implement it with a fake.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/core/components/pending.hpp>
#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/fetch.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/element/task.hpp>

namespace kiz_core::element::script {
class ScriptModule;
}  // namespace kiz_core::element::script

namespace kiz_core::core {

using element::NodeEventPayload;
using element::task::Instant;

// SurfaceMetrics: the window environment as the surface collects it.
//
// The leading part (kind through attributes) is what the engine compares to
// debounce geometry-only changes: a kind (0, 1, or 2 meaning none), a handle
// compared by identity when the kind is 1, three geometry groups of four
// floats, a flag byte, the scale factor and four attribute bytes.
struct SurfaceMetrics {
  uint8_t kind = 2;
  const void* handle = nullptr;
  std::array<float, 4> geometry[3] = {};
  uint8_t flags = 0;
  float scale = 1.0f;
  std::array<uint8_t, 4> attributes{};

  // Applied, not compared by the debounce.
  std::array<float, 4> safe_area_insets{};  // top, right, bottom, left
  uint8_t appearance = 0;                   // 0 follow the system, 1 light, 2 dark
  uint8_t system_dark = 0;
  uint8_t reduced_motion = 0;
  uint8_t input_capabilities = 0;  // bit 0 fine pointer, bit 1 hover, bit 2 keyboard
  uint8_t shader_effects = 0;      // user shaders may draw
  uint32_t renderer = 0;           // 0 the hardware renderer
  // Everything else the tree's environment record is built from (locale,
  // screens, window state), passed on unchanged.
  std::optional<base::AnyRc> details;
};

// DisplayRecord: one monitor as the window-state layer enumerates it.
struct DisplayRecord {
  std::string name;
  RectF bounds;
  RectF work_area;
  float scale = 1.0f;
  bool primary = false;
};
using DisplayList = std::shared_ptr<const std::vector<DisplayRecord>>;

// ScrollMetrics: what the tree knows of a scroll container.
struct ScrollMetrics {
  float content_width = 0.0f;
  float content_height = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float zoom_scale = 1.0f;
  uint32_t throttle_ms = 0;
};

// QueryAnswer: the answer to one pending wait of the tree.
struct QueryAnswer {
  uint32_t present = 0;
  uint32_t value = 0;
  uint32_t wait_id = 0;
  uint32_t extra = 0;
};

// OpError: why one queued tree operation failed. `ScriptStopped` is not a
// failure to log: it ends the ops of the pass.
enum class OpErrorKind : uint8_t {
  UnknownNode,
  DuplicateNode,
  NotAChild,
  BadAnchor,
  Cycle,
  TooManyNodes,
  IdOutOfRange,
};
struct OpError {
  OpErrorKind kind = OpErrorKind::UnknownNode;
  uint64_t value = 0;  // the node id, count or id the failure names
};

// OpPass: the result of applying the op queue once: how many ops were taken
// and the failures to log, in order.
struct OpPass {
  uint64_t taken = 0;
  std::vector<OpError> failures;
};

// DeferredWork: work that the tree hands back between commit passes. The
// engine dispatches node events, hands component replies back to the tree
// and releases the rest.
namespace deferred {
struct NodeEvent {
  NodeId node = 0;
  uint8_t kind = 0;
  NodeEventPayload payload;
};
struct ComponentReply {
  NodeId node = 0;
  uint32_t call_id = 0;
  std::shared_ptr<void> value;
};
// NodeMessage: a message that could not be delivered; released.
struct NodeMessage {
  NodeId node = 0;
  std::optional<base::AnyBox> value;
};
struct Other {
  std::optional<base::AnyBox> value;
};
}  // namespace deferred
using DeferredWork = std::variant<deferred::NodeEvent, deferred::ComponentReply,
                                  deferred::NodeMessage, deferred::Other>;

// OutboxMessage: a value that runtime code addressed to a node.
struct OutboxMessage {
  NodeId node = 0;
  base::AnyBox value;
};

// HostPost: a text the tree addresses to the embedding host.
struct HostPost {
  uint32_t id = 0;
  std::string text;
};

// QueuedFetch: a fetch that component code queued for the engine, under the
// tree's request id. The grants have been checked when it is queued.
struct QueuedFetch {
  uint32_t id = 0;
  element::fetch::RequestRecord request;
};

// RootBuilder: makes the app's root element; called once at engine start.
using RootBuilder = std::move_only_function<element::Element()>;

// EngineTree: the component tree as the engine drives it.
class EngineTree {
 public:
  virtual ~EngineTree() = default;

  // --- Engine start -----------------------------------------------------------
  // mount_root: builds the app's root element with the runtime entered and
  // mounts it under node 1. A root that is not a component element is
  // logged and not mounted.
  virtual void mount_root(RootBuilder root) = 0;
  // set_wake_notifier: called by the component executor when a task wakes
  // (from any thread).
  virtual void set_wake_notifier(std::shared_ptr<element::task::WakeNotifier> notifier) = 0;

  // --- Dispatch -----------------------------------------------------------
  // enter_runtime / leave_runtime: make the tree's reactive runtime the
  // thread's current one and restore the previous one. Every dispatch and
  // outbox delivery below runs between the two.
  virtual void enter_runtime() = 0;
  virtual void leave_runtime() noexcept = 0;
  // dispatch_node_event: runs the node's handlers for the event. The payload
  // stays the caller's and is released after the call.
  virtual void dispatch_node_event(NodeId node, uint8_t kind, NodeEventPayload& payload) = 0;
  // take_outbox: the runtime's outbox, leaving it empty.
  virtual std::vector<OutboxMessage> take_outbox() = 0;
  // deliver_node_message: hands one outbox value to its node's readers, or
  // parks it as deferred work when the node takes none.
  virtual void deliver_node_message(NodeId node, base::AnyBox value) = 0;
  // deliver_component_reply: a component call's reply for its node.
  virtual void deliver_component_reply(NodeId node, uint32_t call_id,
                                       std::shared_ptr<void> value) = 0;

  // --- The frame step -------------------------------------------------------
  // run_timers_and_tasks: fires the timers due at `now` and polls the ready
  // component tasks.
  virtual void run_timers_and_tasks(Instant now) = 0;
  // next_timer: the earliest deadline of the executor's timer queue.
  virtual std::optional<Instant> next_timer() = 0;
  // begin_commit: a commit of the tree's changes starts.
  virtual void begin_commit() = 0;
  // apply_ops: takes the op queue and applies the ops in order. A stopped
  // script ends the ops of the pass: the calls among the rest are answered
  // with "the script stopped before the call ran", the others dropped. The
  // queue's storage is then trimmed to max(length, 16384) entries.
  virtual OpPass apply_ops() = 0;
  // take_mount_items: the mount operations of this pass (empty: none).
  virtual MountBatch take_mount_items() = 0;
  // take_viewport_updates: the parent-viewport updates of this pass, if any;
  // the engine keeps them until the next pass.
  virtual std::optional<base::AnyBox> take_viewport_updates() = 0;
  virtual std::vector<DeferredWork> take_deferred_work() = 0;
  virtual std::vector<HostPost> take_host_posts() = 0;
  // take_fetch_requests: the fetches queued since the last call, in order.
  virtual std::vector<QueuedFetch> take_fetch_requests() { return {}; }
  // collect_abandoned_fetches: appends the ids of queued or running fetches
  // whose requester is gone and forgets them.
  virtual void collect_abandoned_fetches(std::vector<uint32_t>& out) { (void)out; }
  // deliver_fetch_part: one part of the response of fetch `id` (head, body
  // chunk, end or failure); false when the fetch takes no more parts.
  virtual bool deliver_fetch_part(uint32_t id, components::ReplyEvent part) {
    (void)id;
    (void)part;
    return false;
  }
  // has_host_entry / hand_back_host_post: a post that no embedding host took
  // goes back to the tree's host entry of that id.
  virtual bool has_host_entry(uint32_t id) = 0;
  virtual void hand_back_host_post(uint32_t id, std::string text) = 0;
  // has_window_attributes_change / merge_window_attributes: a pending change
  // of the window's attributes, merged into (and taken by) an environment.
  virtual bool has_window_attributes_change() = 0;
  virtual void merge_window_attributes(SurfaceMetrics& record) = 0;
  // executor_has_deferred: the component executor has deferred work.
  virtual bool executor_has_deferred() = 0;
  // take_ui_tasks: callables to run on the user-interface thread.
  virtual std::vector<std::move_only_function<void()>> take_ui_tasks() = 0;
  // wants_frame_ticks: animation work needs paced frame ticks.
  virtual bool wants_frame_ticks() = 0;
  // advance_animations: a frame tick arrived at `now`.
  virtual void advance_animations(Instant now) = 0;
  virtual uint64_t node_count() = 0;

  // --- Quit listeners -------------------------------------------------------
  virtual std::size_t quit_listener_count() = 0;
  // fire_quit: calls every quit listener under the tree's runtime and spawns
  // their tasks on the executor.
  virtual void fire_quit() = 0;
  virtual std::size_t pending_quit_tasks() = 0;

  // --- Engine messages ------------------------------------------------------
  virtual void set_scroll_offset(NodeId node, float x, float y, uint32_t extra) = 0;
  virtual std::optional<ScrollMetrics> scroll_metrics(NodeId node) = 0;
  virtual void set_selection_nodes(std::span<const NodeId> nodes) = 0;
  // set_active: the window's active state changed.
  virtual void set_active(bool active) = 0;
  virtual void set_text_input_geometry(NodeId node, const std::array<float, 6>& geometry) = 0;
  virtual void set_node_value(NodeId node, uint32_t value) = 0;
  virtual void set_measured_size(NodeId node, float width, float height) = 0;
  // answer_wait: fills the wait registered under the id; unknown ids are
  // ignored.
  virtual void answer_wait(const QueryAnswer& answer) = 0;
  // set_root_size: lays the root out at the window's size.
  virtual void set_root_size(float width, float height) = 0;
  virtual void set_live_resize(bool on) = 0;
  virtual void set_displays(DisplayList displays) = 0;
  virtual void set_view_offset(NodeId node, float x, float y,
                               const std::array<float, 4>& extra) = 0;
  virtual void set_zoom_scale(NodeId node, bool set, float scale) = 0;
  virtual void set_interaction_state(NodeId node, uint8_t state) = 0;
  // set_input_modality: keyboard input (false) makes focus visible.
  virtual void set_input_modality(bool pointer) = 0;
  virtual void relayout_all() = 0;
  virtual void restyle_all() = 0;
  // register_font: registers font file bytes with the text engine.
  virtual std::expected<void, std::string> register_font(std::vector<uint8_t> bytes) = 0;
  virtual void set_node_text(NodeId node, std::string text, bool clear) = 0;
  // set_input_text: the node's edited text and its selection value, recorded
  // before a ChangeText event is dispatched.
  virtual void set_input_text(NodeId node, const std::string& text, uint32_t selection) = 0;
  virtual void apply_theme_override(std::optional<base::AnyBox> theme) = 0;
  // install_registry: the app's merged registry: its theme becomes the base
  // tokens and its registration callbacks run.
  virtual void install_registry(const element::script::ScriptModule& registry) { (void)registry; }
  // set_base_tokens: the compiled app's own theme.
  virtual void set_base_tokens(components::Tokens tokens) { (void)tokens; }
  // set_stats_present: whether a frame-statistics recorder is installed.
  virtual void set_stats_present(bool present) = 0;
  // page_position: the node's origin on the page, when the tree knows it.
  virtual std::optional<element::PointF> page_position(NodeId node) = 0;
  // overlays_outside: the overlay nodes that a press at the page point falls
  // outside of.
  virtual std::vector<NodeId> overlays_outside(NodeId node, element::PointF page_point) = 0;

  // --- The environment ------------------------------------------------------
  virtual float scale() = 0;
  // set_scale: takes the scale, re-resolves class styles, relays out.
  virtual void set_scale(float scale) = 0;
  // set_environment_flags: the appearance, input-capability, system-dark and
  // reduced-motion bytes, packed from the low byte up.
  virtual void set_environment_flags(uint32_t flags) = 0;
  virtual void mark_environment_changed() = 0;
  // set_environment: rebuilds the tree's environment record.
  virtual void set_environment(const SurfaceMetrics& record) = 0;
};

}  // namespace kiz_core::core
