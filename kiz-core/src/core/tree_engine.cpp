#include <kiz_core/core/tree_engine.hpp>

#include <cmath>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/element/ambient.hpp>
#include <kiz_core/element/desktop/opened_windows.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/system/context.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

namespace {

// The op queue keeps at most this much storage between passes.
constexpr std::size_t kOpQueueKeep = 16384;

// record_scroll_offset: the offset the platform shows a scroll view at,
// which scroll watches read. Nodes without a scroll state keep nothing.
void record_scroll_offset(ComponentTree& tree, uint32_t slab, float x, float y) {
  ScrollState* scroll = tree.node(slab).scroll.get();
  if (scroll == nullptr) return;
  scroll->offset_x = x;
  scroll->offset_y = y;
}

}  // namespace

TreeEngine::TreeEngine(TreeEngineServices services)
    : services_(std::move(services)),
      runtime_(std::make_unique<reactive::ReactiveRuntime>()),
      executor_(std::make_shared<element::task::ComponentExecutor>()),
      tree_(std::make_unique<ComponentTree>(false)),
      environment_(element::ambient::Environment::windows_default()),
      width_(services_.width),
      height_(services_.height) {
  runtime_->executor = executor_;
  tree_->runtime = runtime_.get();
  // [classes] The tree's class hooks reach the class core.
  tree_->services = std::make_shared<classes::ClassServices>();
  tree_->grants = services_.grants;
  tree_->fetch_transport = services_.fetch_transport.get();
  components::request_tables(*tree_).platform = services_.platform;
  components::request_tables(*tree_).claimed_schemes = services_.claimed_schemes;
  // Component code's theme is the app's own: the base tokens, and the tree
  // is laid out again.
  components::request_tables(*tree_).set_theme_tokens = [this](components::Tokens tokens) {
    tokens_.set_base_tokens(std::move(tokens), token_host_);
    tree_->layout_dirty = true;
  };
  // The fixed root, node 1: the platform's root view stands for it.
  if (!tree_->lookup(ComponentTree::kRootId)) {
    TreeResult made = tree_->apply(op::Create{ComponentTree::kRootId, 0});
    KIZ_ASSERT(made.has_value(), "the root node is made once");
  }
  tree_->set_text_measurer(services_.text_measurer);
  // Components may read the tokens before any theme arrives.
  element::ambient::set_tokens(*runtime_, tokens_.effective_tokens());
  if (width_ > 0.0f || height_ > 0.0f) tree_->set_window_size(width_, height_);
  install_environment();
}

TreeEngine::~TreeEngine() {
  // The tree and the executor's futures release reactive handles: they go
  // with the runtime current, and before it.
  RuntimeScope scope(*this);
  tree_.reset();
  runtime_->executor.reset();
  executor_.reset();
}

// --- Engine start ----------------------------------------------------------------

void TreeEngine::mount_root(RootBuilder root) {
  // The whole mounting runs in the tree's runtime, so that what the builder
  // makes (and a refused root's release) belongs to it. The builder only
  // makes the component element; the tree builds its view inside the
  // component's own scope.
  RuntimeScope scope(*this);
  element::Element made = root();
  if (!std::holds_alternative<element::kind::Component>(made.kind)) {
    KIZ_ERROR("kiz_core::core::components", "the root is not a component");
    return;
  }
  tree_->mount_root_view(
      [element = std::move(made)]() mutable -> element::Element { return std::move(element); });
  // Desktop platforms host the app's further windows beside its root.
  if (element::system::is_desktop_platform(static_cast<uint8_t>(element::ambient::platform()))) {
    mount_beside_root(element::desktop::desktop_windows_host_element());
  }
  // FIXME: the root-mounted flag and its node-1 value join with the tree's
  // root settings.
}

void TreeEngine::mount_beside_root(element::Element element) {
  // Built into the root view, after the app's root and in the root's scope,
  // so that it goes with the root.
  std::optional<components::ViewRecord> taken = tree_->take_view(ComponentTree::kRootId);
  if (!taken) return;
  components::ViewRecord view = std::move(*taken);
  struct PutBack {
    ComponentTree& tree;
    components::ViewRecord& view;
    ~PutBack() { tree.put_view(ComponentTree::kRootId, std::move(view)); }
  } put_back{*tree_, view};
  const reactive::Owner root_scope = tree_->view_state().root_scope;
  runtime_->with_owner_batched(root_scope, [&] {
    std::vector<element::Element> elements;
    elements.push_back(std::move(element));
    std::vector<components::ComponentChildEntry> built = tree_->build_node_children(
        ComponentTree::kRootId, {}, std::move(elements), ComponentTree::kRootId, view);
    if (!view.own_entry) return;
    for (components::ComponentChildEntry& entry : built) view.own_entry->children.push_back(std::move(entry));
  });
}

void TreeEngine::set_wake_notifier(std::shared_ptr<element::task::WakeNotifier> notifier) {
  executor_->set_notifier(std::move(notifier));
}

// --- Dispatch ------------------------------------------------------------------

void TreeEngine::enter_runtime() {
  entered_.push_back(reactive::ReactiveRuntime::swap_current(runtime_.get()));
}

void TreeEngine::leave_runtime() noexcept {
  if (entered_.empty()) return;
  reactive::ReactiveRuntime::set_current(entered_.back());
  entered_.pop_back();
}

void TreeEngine::dispatch_node_event(NodeId node, uint8_t kind, NodeEventPayload& payload) {
  const std::optional<EventKind> event = event_kind_from(kind);
  if (!event) return;
  (void)tree_->dispatch_node_event(node, *event, payload);
}

std::vector<OutboxMessage> TreeEngine::take_outbox() {
  std::vector<reactive::OutboxEntry> taken = runtime_->take_outbox();
  std::vector<OutboxMessage> out;
  out.reserve(taken.size());
  for (reactive::OutboxEntry& entry : taken) {
    out.push_back(OutboxMessage{entry.target, std::move(entry.value)});
  }
  return out;
}

void TreeEngine::deliver_node_message(NodeId node, base::AnyBox value) {
  // A node without a reader: the message is parked and released with the
  // next deferred work.
  const auto& readers = tree_->event_state().node_readers;
  if (!readers.contains(node)) {
    parked_.push_back(deferred::NodeMessage{node, std::move(value)});
    return;
  }
  // FIXME: a reader that is a keyed list row takes the value through its
  // reader entries once list rows exist; any other reader drops it.
  (void)value;
}

void TreeEngine::deliver_component_reply(NodeId, uint32_t, std::shared_ptr<void>) {
  // FIXME: component call replies join with the component side's calls.
}

// --- The frame step ------------------------------------------------------------

void TreeEngine::run_timers_and_tasks(Instant now) {
  RuntimeScope scope(*this);
  executor_->drain(
      now, [this](element::task::CoreCommand command) { handle_command(std::move(command)); },
      [](element::task::FailedTask failed) {
        KIZ_ERROR("kiz_engine", "a component task failed: {}", failed.message);
      });
}

void TreeEngine::handle_command(element::task::CoreCommand command) {
  // Fetches, opened addresses and the other requests of component code.
  tree_->handle_request(std::move(command));
}

std::optional<Instant> TreeEngine::next_timer() { return executor_->timers()->next_deadline(); }

void TreeEngine::begin_commit() {}

OpPass TreeEngine::apply_ops() {
  OpPass pass;
  std::vector<TreeOp> ops = std::exchange(tree_->op_queue, {});
  pass.taken = ops.size();
  {
    RuntimeScope scope(*this);
    // Ops queued while these apply wait in the tree's queue for the next
    // pass; `ops` is walked by index and not touched by the tree.
    for (std::size_t i = 0; i < ops.size(); ++i) {
      // The component side takes its part first (slot targets, view child
      // ids); what it lets through is applied.
      std::optional<TreeOp> next = components::joins::filter_node_op(*tree_, std::move(ops[i]));
      if (!next) continue;
      TreeResult result = tree_->apply_from_engine(std::move(*next));
      if (result) continue;
      pass.failures.push_back(result.error().op_error());
      if (result.error().stops_batch()) break;
    }
  }
  // Keep the storage for the next pass unless more was queued meanwhile.
  if (tree_->op_queue.empty()) {
    ops.clear();
    if (ops.capacity() > kOpQueueKeep) {
      ops.shrink_to_fit();
      ops.reserve(kOpQueueKeep);
    }
    tree_->op_queue = std::move(ops);
  }
  return pass;
}

MountBatch TreeEngine::take_mount_items() {
  MountBatch batch;
  {
    RuntimeScope scope(*this);
    batch = tree_->settle().value_or(MountBatch{});
  }
  // An appearance the app set during the turn changed the dark byte the
  // rules see; the components' environment follows it.
  const classes::TreeClasses* t = classes::find_tree_classes(*tree_);
  if (t != nullptr && (t->environment.dark != 0) != environment_.dark) install_environment();
  return batch;
}

std::optional<base::AnyBox> TreeEngine::take_viewport_updates() { return std::nullopt; }

std::vector<DeferredWork> TreeEngine::take_deferred_work() {
  std::vector<DeferredWork> work;
  std::vector<TreeRequest> events = std::exchange(tree_->node_events, {});
  work.reserve(events.size() + parked_.size());
  for (TreeRequest& event : events) {
    work.emplace_back(deferred::NodeEvent{event.node, static_cast<uint8_t>(event.kind),
                                          std::move(event.payload)});
  }
  for (deferred::NodeMessage& message : parked_) work.emplace_back(std::move(message));
  parked_.clear();
  return work;
}

std::vector<HostPost> TreeEngine::take_host_posts() { return {}; }

std::vector<QueuedFetch> TreeEngine::take_fetch_requests() {
  std::vector<components::OutgoingFetch> taken = tree_->take_outgoing_fetches();
  std::vector<QueuedFetch> out;
  out.reserve(taken.size());
  for (components::OutgoingFetch& fetch : taken) {
    out.push_back(QueuedFetch{fetch.id, std::move(fetch.request)});
  }
  return out;
}

void TreeEngine::collect_abandoned_fetches(std::vector<uint32_t>& out) {
  ComponentTree::EventState& state = tree_->event_state();
  if (state.fetch_handles.empty()) return;
  const std::size_t first = out.size();
  state.fetch_handles.collect_abandoned(out);
  // The tree's task that waits for each of them is answered and ends in the
  // next drain.
  RuntimeScope scope(*this);
  for (std::size_t i = first; i < out.size(); ++i) state.replies.abandon(out[i]);
}

bool TreeEngine::deliver_fetch_part(uint32_t id, components::ReplyEvent part) {
  // A finished reply wakes the task that waits for it.
  RuntimeScope scope(*this);
  return tree_->deliver_reply_event(id, std::move(part));
}
bool TreeEngine::has_host_entry(uint32_t) { return false; }
void TreeEngine::hand_back_host_post(uint32_t, std::string) {}
bool TreeEngine::has_window_attributes_change() { return false; }
void TreeEngine::merge_window_attributes(SurfaceMetrics&) {}
bool TreeEngine::executor_has_deferred() { return executor_->has_pending_deferred(); }
std::vector<std::move_only_function<void()>> TreeEngine::take_ui_tasks() {
  // The callbacks that `Defer` requests queued, for the platform to run.
  return components::take_deferred_callbacks(*tree_);
}
bool TreeEngine::wants_frame_ticks() { return false; }
void TreeEngine::advance_animations(Instant) {}
uint64_t TreeEngine::node_count() { return tree_->node_count(); }

// --- Quit listeners --------------------------------------------------------------

// FIXME: the app-events record with its quit listeners joins with the
// component side's application listeners.
std::size_t TreeEngine::quit_listener_count() { return 0; }
void TreeEngine::fire_quit() {}
std::size_t TreeEngine::pending_quit_tasks() { return 0; }

// --- Engine messages -------------------------------------------------------------

// FIXME: selection, text-input, query and overlay state join with
// the layers that keep them; until then these messages change nothing.
// [lists:begin] A list that scrolls itself takes the reported offset with
// the corrections the platform has not applied yet.
void TreeEngine::set_scroll_offset(NodeId node, float x, float y, uint32_t extra) {
  const auto slab = tree_->lookup(node);
  if (!slab) return;
  record_scroll_offset(*tree_, *slab, x, y);
  ListState* list = tree_->node(*slab).list.get();
  if (list != nullptr && !list->parent_viewport) {
    list->apply_scroll_report(list->horizontal ? x : y, extra);
  }
}
// [lists:end]
std::optional<ScrollMetrics> TreeEngine::scroll_metrics(NodeId node) {
  // Only a scroll view with a Scroll handler is tracked; its content size is
  // the one it was given, else its laid-out size, in zoomed units.
  const auto slab = tree_->lookup(node);
  if (!slab) return std::nullopt;
  const TreeNode& n = tree_->node(*slab);
  if (!n.scroll || !n.listeners.has(EventKind::Scroll)) return std::nullopt;
  const ScrollState& scroll = *n.scroll;
  ScrollMetrics metrics;
  metrics.content_width = (scroll.content_known ? scroll.content_width : n.frame.width) * scroll.zoom;
  metrics.content_height = (scroll.content_known ? scroll.content_height : n.frame.height) * scroll.zoom;
  metrics.width = n.frame.width;
  metrics.height = n.frame.height;
  metrics.zoom_scale = scroll.zoom;
  return metrics;
}
void TreeEngine::set_selection_nodes(std::span<const NodeId>) {}
void TreeEngine::set_active(bool active) { active_ = active; }
void TreeEngine::set_text_input_geometry(NodeId, const std::array<float, 6>&) {}
void TreeEngine::set_node_value(NodeId, uint32_t) {}
void TreeEngine::set_measured_size(NodeId, float, float) {}
void TreeEngine::answer_wait(const QueryAnswer& answer) {
  tree_->view_state().answer_waiters.deliver(components::Answer::from_query(answer));
}

void TreeEngine::set_root_size(float width, float height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  tree_->set_window_size(width, height);
  install_environment();
}

void TreeEngine::set_live_resize(bool on) {
  live_resize_ = on;
  tree_->set_live_resize(on);
}
void TreeEngine::set_displays(DisplayList) {}
void TreeEngine::set_view_offset(NodeId node, float x, float y, const std::array<float, 4>&) {
  // A view that focus navigation scrolled: its scroll state takes the offset.
  // The further values describe the revealed area, which nothing reads yet.
  if (const auto slab = tree_->lookup(node)) record_scroll_offset(*tree_, *slab, x, y);
}
void TreeEngine::set_zoom_scale(NodeId node, bool set, float scale) {
  // The zoom of a scroll view; an unset zoom (or a zero scale) is 1.
  const auto slab = tree_->lookup(node);
  if (!slab) return;
  ScrollState* scroll = tree_->node(*slab).scroll.get();
  if (scroll == nullptr) return;
  const float zoom = set && std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  if (zoom == scroll->zoom) return;
  scroll->zoom = zoom;
  mark_environment_changed();
}
void TreeEngine::set_interaction_state(NodeId node, uint8_t state) {
  // The view's pressed (1), hovered (2) and focused (4) bits, for a node
  // that still exists.
  if (!tree_->lookup(node)) return;
  tree_->set_interaction_states(node, state);
}
void TreeEngine::set_input_modality(bool) {}
void TreeEngine::relayout_all() { tree_->layout_dirty = true; }
void TreeEngine::restyle_all() {}

std::expected<void, std::string> TreeEngine::register_font(std::vector<uint8_t> bytes) {
  if (!services_.register_font) return std::unexpected(std::string(kNoFontRegistrar));
  return services_.register_font(bytes);
}

void TreeEngine::set_node_text(NodeId node, std::string text, bool) {
  TreeResult result = tree_->apply(op::SetText{std::move(text), node});
  if (!result) KIZ_ERROR("kiz_engine", "invalid op: {}", result.error().debug());
}

void TreeEngine::set_input_text(NodeId, const std::string&, uint32_t) {}
void TreeEngine::set_stats_present(bool present) {
  element::ambient::set_frame_stats(*runtime_, present);
}
std::optional<element::PointF> TreeEngine::page_position(NodeId) { return std::nullopt; }
std::vector<NodeId> TreeEngine::overlays_outside(NodeId, element::PointF) { return {}; }

// --- The environment ---------------------------------------------------------------

void TreeEngine::set_scale(float scale) {
  scale_ = scale;
  tree_->display_scale = scale;
  tree_->layout_dirty = true;
  install_environment();
}

void TreeEngine::set_environment_flags(uint32_t flags) {
  if (flags == environment_flags_) return;
  environment_flags_ = flags;
  install_environment();
}

void TreeEngine::mark_environment_changed() { install_environment(); }

void TreeEngine::set_environment(const SurfaceMetrics& record) {
  if (std::isfinite(record.scale) && record.scale > 0.0f) scale_ = record.scale;
  // The user's settings as the platform read them, carried as an environment
  // record: its preference fields replace the tree's.
  if (record.details) {
    if (const auto* user = record.details->try_get<element::ambient::Environment>()) {
      environment_.language = user->language;
      environment_.locale = user->locale;
      environment_.text_scale = user->text_scale;
      environment_.right_to_left = user->right_to_left;
      environment_.screen_reader = user->screen_reader;
    }
  }
  install_environment();
}

void TreeEngine::install_environment() {
  // The packed flags: appearance, input capabilities, system dark and
  // reduced motion, from the low byte up.
  const uint8_t appearance = environment_flags_ & 0xFF;
  const bool system_dark = ((environment_flags_ >> 16) & 0xFF) != 0;
  const bool dark = appearance == 2 || (appearance == 0 && system_dark);
  const bool reduced_motion = ((environment_flags_ >> 24) & 0xFF) != 0;
  // The class rules match the same environment; they and the components see
  // the appearance the app chose over the window's.
  uint8_t matched_dark = 0;
  {
    RuntimeScope scope(*this);
    const classes::WindowEnvironment window{
        static_cast<uint8_t>(dark ? 1 : 0), static_cast<uint8_t>(reduced_motion ? 1 : 0),
        static_cast<uint8_t>((environment_flags_ >> 8) & 0xFF)};
    matched_dark = classes::apply_window_environment(*tree_, window);
  }
  environment_.viewport_size = {width_, height_};
  environment_.display_scale = scale_;
  environment_.dark = matched_dark != 0;
  environment_.reduced_motion = reduced_motion;
  element::ambient::set_environment(*runtime_, environment_);
}

}  // namespace kiz_core::core
