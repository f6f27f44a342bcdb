// The frame step: bring the component tree up to date and send at most one
// frame batch to the user-interface thread.
#include <algorithm>
#include <limits>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {

namespace {

using std::chrono::nanoseconds;
using kiz_core::core::EventKind;
namespace mount_op = kiz_core::core::mount_op;
namespace payload = kiz_core::element::payload;

constexpr uint64_t kNanosPerSecond = 1'000'000'000;

Instant clock_now() { return kiz_core::element::task::clock_now(); }

int64_t micros(nanoseconds duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

std::string_view op_error_name(kiz_core::core::OpErrorKind kind) {
  using kiz_core::core::OpErrorKind;
  switch (kind) {
    case OpErrorKind::UnknownNode: return "UnknownNode";
    case OpErrorKind::DuplicateNode: return "DuplicateNode";
    case OpErrorKind::NotAChild: return "NotAChild";
    case OpErrorKind::BadAnchor: return "BadAnchor";
    case OpErrorKind::Cycle: return "Cycle";
    case OpErrorKind::TooManyNodes: return "TooManyNodes";
    case OpErrorKind::IdOutOfRange: return "IdOutOfRange";
  }
  return "Unknown";
}

// The node of the keyed mount items (positions 7 to 12), else nothing.
std::optional<NodeId> keyed_node(const kiz_core::core::PlatformMessage& item) {
  const std::size_t index = item.index();
  if (index < 7 || index > 12) return std::nullopt;
  return std::visit(
      [](const auto& op) -> std::optional<NodeId> {
        if constexpr (requires { op.node; }) {
          return op.node;
        } else {
          return std::nullopt;
        }
      },
      item);
}

}  // namespace

Instant instant_plus(Instant at, nanoseconds by) {
  KIZ_ASSERT(by.count() >= 0, "overflow when adding duration to instant");
  const uint64_t total = static_cast<uint64_t>(by.count());
  const uint64_t nanos = at.nanoseconds + total % kNanosPerSecond;
  const uint64_t carry = nanos / kNanosPerSecond;
  const uint64_t seconds = total / kNanosPerSecond + carry;
  KIZ_ASSERT(at.seconds <= std::numeric_limits<uint64_t>::max() - seconds,
             "overflow when adding duration to instant");
  return Instant{at.seconds + seconds, static_cast<uint32_t>(nanos % kNanosPerSecond)};
}

nanoseconds instant_minus(Instant later, Instant earlier) {
  if (later <= earlier) return nanoseconds{0};
  uint64_t seconds = later.seconds - earlier.seconds;
  int64_t nanos = static_cast<int64_t>(later.nanoseconds) - earlier.nanoseconds;
  if (nanos < 0) {
    --seconds;
    nanos += static_cast<int64_t>(kNanosPerSecond);
  }
  constexpr uint64_t kMaxSeconds =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / kNanosPerSecond - 1;
  seconds = std::min(seconds, kMaxSeconds);
  return nanoseconds{static_cast<int64_t>(seconds * kNanosPerSecond) + nanos};
}

nanoseconds add_durations(nanoseconds a, nanoseconds b) {
  KIZ_ASSERT(b.count() <= std::numeric_limits<int64_t>::max() - a.count(),
             "overflow when adding durations");
  return a + b;
}

// --- Frame batches ----------------------------------------------------------

void frame_batch::append_pass(MountBatch& batch, MountBatch later) {
  const std::size_t first_new = batch.size();
  batch.reserve(batch.size() + later.size());
  for (auto& item : later) batch.push_back(std::move(item));
  for (std::size_t i = first_new; i < batch.size(); ++i) {
    const auto* size = std::get_if<mount_op::SetContentSize>(&batch[i]);
    if (size == nullptr) continue;
    for (std::size_t j = i; j-- > 0;) {
      if (auto* earlier = std::get_if<mount_op::SetContentSize>(&batch[j]);
          earlier != nullptr && earlier->node == size->node) {
        earlier->width = size->width;
        earlier->height = size->height;
        break;
      }
      if (const auto* offset = std::get_if<mount_op::SetScrollOffset>(&batch[j]);
          offset != nullptr && offset->node == size->node) {
        break;
      }
    }
  }
}

void frame_batch::dedupe(MountBatch& batch, std::unordered_map<uint64_t, std::size_t>& table) {
  table.clear();
  bool repeated = false;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::optional<NodeId> node = keyed_node(batch[i]);
    if (!node) continue;
    const uint64_t key = (uint64_t{batch[i].index()} << 32) | *node;
    auto [slot, inserted] = table.try_emplace(key, i);
    if (!inserted) {
      slot->second = i;
      repeated = true;
    }
  }
  if (!repeated) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::optional<NodeId> node = keyed_node(batch[i]);
    if (node && table.at((uint64_t{batch[i].index()} << 32) | *node) != i) continue;
    if (kept != i) batch[kept] = std::move(batch[i]);
    ++kept;
  }
  batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(kept), batch.end());
}

// --- Dispatch ---------------------------------------------------------------

namespace {
// RuntimeScope: the tree's runtime is current while it lives, also when a
// handler's panic passes through.
class RuntimeScope {
 public:
  explicit RuntimeScope(EngineTree& tree) : tree_(tree) { tree_.enter_runtime(); }
  ~RuntimeScope() { tree_.leave_runtime(); }
  RuntimeScope(const RuntimeScope&) = delete;
  RuntimeScope& operator=(const RuntimeScope&) = delete;

 private:
  EngineTree& tree_;
};
}  // namespace

void EngineState::deliver_outbox() {
  for (;;) {
    std::vector<kiz_core::core::OutboxMessage> outbox = tree->take_outbox();
    if (outbox.empty()) return;
    for (auto& message : outbox) tree->deliver_node_message(message.node, std::move(message.value));
  }
}

void EngineState::dispatch(NodeId node, uint8_t kind, NodeEventPayload& payload) {
  RuntimeScope scope(*tree);
  tree->dispatch_node_event(node, kind, payload);
  deliver_outbox();
}

void EngineState::flush_pointer_moves() {
  if (pending_pointer_moves.empty()) return;
  last_pointer_flush = clock_now();
  std::vector<PendingPointerMove> moves = std::exchange(pending_pointer_moves, {});
  for (PendingPointerMove& move : moves) {
    dispatch(move.node, static_cast<uint8_t>(EventKind::MouseMove), move.payload);
  }
}

void EngineState::emit_scroll_events() {
  std::erase_if(scroll_throttles,
                [&](const auto& entry) { return !tree->scroll_metrics(entry.first).has_value(); });
  if (scroll_throttles.empty()) return;
  // Collect first: a Scroll handler may scroll again, which touches the table.
  std::vector<NodeId> due;
  const Instant now = clock_now();
  for (auto& [node, throttle] : scroll_throttles) {
    if (!throttle.pending) continue;
    if (throttle.last_emitted && now < instant_plus(*throttle.last_emitted, throttle.interval)) {
      continue;
    }
    due.push_back(node);
  }
  std::sort(due.begin(), due.end());
  for (NodeId node : due) {
    auto found = scroll_throttles.find(node);
    if (found == scroll_throttles.end()) continue;
    ScrollThrottle& throttle = found->second;
    throttle.pending = false;
    throttle.last_emitted = now;
    using Field = payload::Field;
    namespace field = payload::field;
    payload::Fields fields;
    fields.fields.push_back(
        Field{"offset", field::Point{{throttle.offset_x, throttle.offset_y}}});
    fields.fields.push_back(
        Field{"contentSize", field::Size{{throttle.content_width, throttle.content_height}}});
    fields.fields.push_back(Field{"size", field::Size{{throttle.width, throttle.height}}});
    fields.fields.push_back(Field{"zoomScale", field::Number{double{throttle.zoom_scale}}});
    NodeEventPayload event(std::move(fields));
    dispatch(node, static_cast<uint8_t>(EventKind::Scroll), event);
  }
}

// --- The frame step ---------------------------------------------------------

void EngineState::run_frame() {
  // 1. Live resize ends 120 ms after the last resize.
  if (live_resize_deadline && clock_now() >= *live_resize_deadline) {
    live_resize_deadline.reset();
    tree->set_live_resize(false);
  }
  // 2. A geometry change whose debounce has passed.
  if (std::optional<SurfaceMetrics> due = environment.take_due(clock_now())) {
    apply_environment(std::move(*due));
  }
  // 3.
  const auto started = perf_logging ? SteadyClock::now() : SteadyClock::time_point{};
  // 4. Pointer moves at most every 8 ms.
  if (!pending_pointer_moves.empty() &&
      (!last_pointer_flush ||
       clock_now() >= instant_plus(*last_pointer_flush, kPointerMoveInterval))) {
    flush_pointer_moves();
  }
  // 5.
  emit_scroll_events();
  // 6. Kept values live until the end of this step.
  std::vector<message::KeepAlive> kept = std::exchange(keep_alive, {});
  // 7.
  tree->run_timers_and_tasks(clock_now());
  const auto tasks_done = perf_logging ? SteadyClock::now() : SteadyClock::time_point{};
  // 8, 9.
  if (std::optional<MountBatch> batch = commit()) {
    if (!quitting) {
      sink->send_frame(std::move(*batch));
      if (perf_logging) {
        const auto now = SteadyClock::now();
        KIZ_INFO("kiz::perf", "turn: {}µs (timers and tasks {}µs)", micros(now - started),
                 micros(tasks_done - started));
      }
    }
  }
  // 10 to 14.
  send_frame_notices();
  // 15.
  if (quit_listener_flag) {
    quit_listener_flag->store(tree->quit_listener_count() > 0, std::memory_order_release);
  }
  // 16. `kept` is released here.
}

void EngineState::send_frame_notices() {
  // 10.
  for (auto& task : tree->take_ui_tasks()) sink->post_task(std::move(task));
  // 11.
  if (resize_ack) {
    const auto [width, height] = *std::exchange(resize_ack, std::nullopt);
    sink->report_resize(width, height);
  }
  // 12.
  if (node_event_count != last_reported_count) {
    last_reported_count = node_event_count;
    sink->report_event_count(node_event_count);
  }
  // 13.
  service_host_requests();
  // 14.
  if (!tick_requested && tree->wants_frame_ticks()) {
    tick_requested = true;
    sink->request_tick();
  }
}

std::optional<MountBatch> EngineState::commit() {
  const auto start = SteadyClock::now();
  int passes = 0;
  uint64_t ops = 0;
  nanoseconds list_time{0};
  std::optional<MountBatch> batch;
  tree->begin_commit();
  for (int pass = 0; pass < kMaxCommitPasses; ++pass) {
    // 1.
    viewport_updates.reset();
    // 2. Deferred work; entries may queue more, which waits for the next pass.
    const auto list_start = SteadyClock::now();
    std::vector<kiz_core::core::DeferredWork> work = std::exchange(deferred_work, {});
    for (auto& entry : work) {
      std::visit(
          [&](auto& item) {
            using T = std::remove_cvref_t<decltype(item)>;
            if constexpr (std::is_same_v<T, kiz_core::core::deferred::NodeEvent>) {
              dispatch(item.node, item.kind, item.payload);
            } else if constexpr (std::is_same_v<T, kiz_core::core::deferred::ComponentReply>) {
              tree->deliver_component_reply(item.node, item.call_id, std::move(item.value));
            }
          },
          entry);
    }
    work.clear();
    // 3.
    list_time = add_durations(list_time, SteadyClock::now() - list_start);
    // 4, 5.
    kiz_core::core::OpPass applied = tree->apply_ops();
    ops += applied.taken;
    for (const auto& failure : applied.failures) {
      KIZ_ERROR("kiz_engine", "invalid op: {}({})", op_error_name(failure.kind), failure.value);
    }
    // 6.
    MountBatch items = tree->take_mount_items();
    if (!items.empty()) {
      ++passes;
      if (!batch) {
        batch = std::move(items);
      } else {
        frame_batch::append_pass(*batch, std::move(items));
      }
    }
    // 7, 8.
    viewport_updates = tree->take_viewport_updates();
    for (auto& entry : tree->take_deferred_work()) deferred_work.push_back(std::move(entry));
    // 9.
    bool post_left = false;
    for (auto& post : tree->take_host_posts()) {
      if (host != nullptr && host->offer_post(post.id, post.text)) continue;
      post_left = true;
      if (tree->has_host_entry(post.id)) tree->hand_back_host_post(post.id, std::move(post.text));
    }
    // 10.
    bool attributes_taken = false;
    if (tree->has_window_attributes_change()) {
      attributes_taken = true;
      apply_environment(environment.applied);
    }
    // 11, 12.
    const bool executor_deferred = tree->executor_has_deferred();
    if (!viewport_updates && !attributes_taken && deferred_work.empty() && !post_left &&
        !executor_deferred) {
      break;
    }
  }
  if (passes >= 2 && batch) frame_batch::dedupe(*batch, dedupe_table);
  const std::size_t items = batch ? batch->size() : 0;
  if (stats && (ops > 0 || batch)) {
    const nanoseconds spent = SteadyClock::now() - start;
    accumulators.commit =
        add_durations(accumulators.commit, spent > list_time ? spent - list_time : nanoseconds{0});
    accumulators.ops += static_cast<uint32_t>(ops);
    accumulators.mount_items += static_cast<uint32_t>(items);
  }
  if (perf_logging && (ops > 0 || batch)) {
    KIZ_INFO("kiz::perf", "commit: {} ops, {}µs (list js {}µs), {} mount items, {} nodes", ops,
             micros(SteadyClock::now() - start), micros(list_time), items, tree->node_count());
  }
  return batch;
}

std::optional<Instant> EngineState::next_deadline() {
  std::optional<Instant> earliest;
  const auto consider = [&](std::optional<Instant> candidate) {
    if (candidate && (!earliest || *candidate < *earliest)) earliest = candidate;
  };
  for (const auto& [node, throttle] : scroll_throttles) {
    if (throttle.pending && throttle.last_emitted) {
      consider(instant_plus(*throttle.last_emitted, throttle.interval));
    }
  }
  if (!pending_pointer_moves.empty()) {
    consider(last_pointer_flush ? instant_plus(*last_pointer_flush, kPointerMoveInterval)
                                : clock_now());
  }
  consider(tree->next_timer());
  consider(live_resize_deadline);
  consider(environment.deadline);
  return earliest;
}

}  // namespace kiz_engine
