// Engine message handling: what each engine message does to the engine
// state and the component tree, and the debounced window environment.
#include <cmath>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {

namespace {

using kiz_core::core::EventKind;
namespace payload = kiz_core::element::payload;
namespace field = kiz_core::element::payload::field;

// The touch phase of a moving contact.
constexpr uint8_t kTouchMovePhase = 1;

Instant clock_now() { return kiz_core::element::task::clock_now(); }

bool same_leading_except_geometry(const SurfaceMetrics& a, const SurfaceMetrics& b) {
  return a.kind == b.kind && (a.kind != 1 || a.handle == b.handle) && a.flags == b.flags &&
         a.scale == b.scale && a.attributes == b.attributes;
}

bool same_geometry(const SurfaceMetrics& a, const SurfaceMetrics& b) {
  for (int group = 0; group < 3; ++group) {
    if (a.geometry[group] != b.geometry[group]) return false;
  }
  return true;
}

void copy_leading(SurfaceMetrics& to, const SurfaceMetrics& from) {
  to.kind = from.kind;
  to.handle = from.handle;
  for (int group = 0; group < 3; ++group) to.geometry[group] = from.geometry[group];
  to.flags = from.flags;
  to.scale = from.scale;
  to.attributes = from.attributes;
}

const field::Rect* find_rect(const payload::Fields& object, std::string_view name) {
  for (const auto& member : object.fields) {
    if (member.name != name) continue;
    if (const auto* rect = std::get_if<field::Rect>(&member.value)) return rect;
  }
  return nullptr;
}

bool has_member(const payload::Fields& object, std::string_view name) {
  for (const auto& member : object.fields) {
    if (member.name == name) return true;
  }
  return false;
}

// add_page_bounds: "pageBounds" is "bounds" moved by the node's position on
// the page (unmoved when the tree does not know it).
void add_page_bounds(EngineTree& tree, NodeId node, payload::Fields& object) {
  const field::Rect* bounds = find_rect(object, "bounds");
  if (bounds == nullptr) return;
  field::Rect page = *bounds;
  if (std::optional<kiz_core::element::PointF> origin = tree.page_position(node)) {
    page.x += origin->x;
    page.y += origin->y;
  }
  object.fields.push_back(payload::Field{"pageBounds", page});
}

// prepare_payload: the per-kind normalisation before dispatch.
void prepare_payload(EngineTree& tree, NodeId node, EventKind kind, NodeEventPayload& event) {
  switch (kind) {
    case EventKind::CaretMove: {
      if (event.index() == 0) event = payload::Fields{};
      auto* object = std::get_if<payload::Fields>(&event);
      if (object == nullptr || has_member(*object, "pageBounds")) return;
      if (!has_member(*object, "bounds")) {
        object->fields.push_back(payload::Field{"bounds", field::Rect{0, 0, 0, 0}});
      }
      add_page_bounds(tree, node, *object);
      return;
    }
    case EventKind::SelectionChange: {
      auto* object = std::get_if<payload::Fields>(&event);
      if (object == nullptr || has_member(*object, "pageBounds")) return;
      add_page_bounds(tree, node, *object);
      return;
    }
    case EventKind::Paste: {
      if (event.index() == 0) {
        event = payload::Clipboard{};
        return;
      }
      auto* object = std::get_if<payload::Fields>(&event);
      if (object == nullptr) return;
      payload::Clipboard content;
      for (auto& member : object->fields) {
        auto* text = std::get_if<field::Text>(&member.value);
        if (text == nullptr) continue;
        if (member.name == "text") content.text = std::move(text->value);
        if (member.name == "html") content.html = std::move(text->value);
      }
      event = std::move(content);
      return;
    }
    case EventKind::ChangeText:
      if (const auto* edited = std::get_if<payload::Text>(&event)) {
        tree.set_input_text(node, edited->text, edited->selection);
      }
      return;
    default:
      return;
  }
}

}  // namespace

std::atomic<bool>& shader_failure_flag() noexcept {
  static std::atomic<bool> flag{false};
  return flag;
}

// --- The environment --------------------------------------------------------

SurfaceMetrics EnvironmentState::offer(SurfaceMetrics record, Instant now) {
  if (applied.kind == 2 || record.kind == 2 || !same_leading_except_geometry(applied, record) ||
      same_geometry(applied, record)) {
    pending.reset();
    deadline.reset();
    applied = record;
    return record;
  }
  // Only the geometry moved: it waits for the debounce. A pending record of
  // the same window and attributes keeps its deadline.
  const bool keeps_deadline = pending && deadline && pending->kind == record.kind &&
                              pending->handle == record.handle &&
                              pending->attributes == record.attributes &&
                              pending->geometry[2] == record.geometry[2];
  if (!keeps_deadline) deadline = instant_plus(now, kEnvironmentDebounce);
  pending = record;
  copy_leading(record, applied);
  applied = record;
  return record;
}

std::optional<SurfaceMetrics> EnvironmentState::take_due(Instant now) {
  if (!pending || !deadline || now < *deadline) return std::nullopt;
  SurfaceMetrics due = std::move(*pending);
  pending.reset();
  deadline.reset();
  applied = due;
  return due;
}

void EnvironmentOverrides::apply(SurfaceMetrics& record) const {
  if (safe_area_insets) record.safe_area_insets = *safe_area_insets;
  if (appearance) record.appearance = *appearance;
  if (reduced_motion) record.reduced_motion = *reduced_motion;
  if (input_capabilities) record.input_capabilities = *input_capabilities;
}

void EngineState::apply_environment(SurfaceMetrics record) {
  // 2. A pending change of the window's attributes joins the record.
  if (tree->has_window_attributes_change()) tree->merge_window_attributes(record);
  // 3. A scale that is not finite and positive is 1.
  const float scale = std::isfinite(record.scale) && record.scale > 0.0f ? record.scale : 1.0f;
  if (scale != tree->scale()) tree->set_scale(scale);
  // 4.
  tree->set_environment_flags(uint32_t{record.appearance} |
                              (uint32_t{record.input_capabilities} << 8) |
                              (uint32_t{record.system_dark} << 16) |
                              (uint32_t{record.reduced_motion} << 24));
  // 5.
  if (record.safe_area_insets != safe_area_insets) {
    safe_area_insets = record.safe_area_insets;
    tree->mark_environment_changed();
  }
  // 1, 6.
  tree->set_environment(record);
}

// --- Messages ---------------------------------------------------------------

namespace {

struct Handler {
  EngineState& state;
  EngineTree& tree;

  bool operator()(message::NodeEvent& event) {
    ++state.node_event_count;
    const std::optional<EventKind> kind = kiz_core::core::event_kind_from(event.kind);
    if (state.perf_logging) {
      KIZ_INFO("kiz::perf", "event {} on view {}",
               kind ? kiz_core::core::event_kind_name(*kind) : std::string_view("?"),
               event.node);
    }
    if (kind == EventKind::MouseMove) {
      for (PendingPointerMove& move : state.pending_pointer_moves) {
        if (move.node == event.node) {
          move.payload = std::move(event.payload);
          return true;
        }
      }
      state.pending_pointer_moves.push_back({event.node, std::move(event.payload)});
      return true;
    }
    const auto* touches = std::get_if<payload::Touches>(&event.payload);
    const bool touch_move =
        touches != nullptr && touches->record && touches->record->phase == kTouchMovePhase;
    if (!touch_move) state.flush_pointer_moves();
    if (kind) prepare_payload(tree, event.node, *kind, event.payload);
    if (const auto* press = std::get_if<payload::PointerPress>(&event.payload);
        press != nullptr && press->exclude == 0) {
      for (NodeId overlay : tree.overlays_outside(event.node, press->page_position)) {
        NodeEventPayload outside = *press;
        state.dispatch(overlay, static_cast<uint8_t>(EventKind::PressOutside), outside);
      }
    }
    state.dispatch(event.node, event.kind, event.payload);
    return true;
  }
  bool operator()(message::ScrollOffset& scroll) {
    tree.set_scroll_offset(scroll.node, scroll.x, scroll.y, scroll.extra);
    if (std::optional<kiz_core::core::ScrollMetrics> metrics = tree.scroll_metrics(scroll.node)) {
      ScrollThrottle& throttle = state.scroll_throttles[scroll.node];
      throttle.node = scroll.node;
      throttle.offset_x = scroll.x;
      throttle.offset_y = scroll.y;
      throttle.content_width = metrics->content_width;
      throttle.content_height = metrics->content_height;
      throttle.width = metrics->width;
      throttle.height = metrics->height;
      throttle.zoom_scale = metrics->zoom_scale;
      throttle.interval = std::chrono::milliseconds(metrics->throttle_ms);
      throttle.pending = true;
    }
    return true;
  }
  bool operator()(message::SelectionNodes& selection) {
    state.selection_nodes = std::move(selection.nodes);
    tree.set_selection_nodes(state.selection_nodes);
    return true;
  }
  bool operator()(message::SetActive& set) {
    if (set.active != state.active) {
      state.active = set.active;
      tree.set_active(set.active);
    }
    return true;
  }
  bool operator()(message::TextInputGeometry& geometry) {
    tree.set_text_input_geometry(geometry.node, geometry.geometry);
    return true;
  }
  bool operator()(message::NodeValue& value) {
    tree.set_node_value(value.node, value.value);
    return true;
  }
  bool operator()(message::NodeSize& size) {
    tree.set_measured_size(size.node, size.width, size.height);
    return true;
  }
  bool operator()(message::QueryAnswers& answers) {
    for (const auto& answer : answers.answers) tree.answer_wait(answer);
    return true;
  }
  bool operator()(message::Resize& resize) {
    if (!state.manual_clock) {
      const Instant now = clock_now();
      if (state.live_resize_deadline && now < *state.live_resize_deadline) {
        tree.set_live_resize(true);
      }
      state.live_resize_deadline = instant_plus(now, kLiveResizeWindow);
    }
    tree.set_root_size(resize.width, resize.height);
    state.resize_ack = std::pair{resize.width, resize.height};
    return true;
  }
  bool operator()(message::Wake&) { return true; }
  bool operator()(message::SurfaceMetrics& metrics) {
    if (!metrics.record) return true;
    SurfaceMetrics record = std::move(*metrics.record);
    state.overrides.apply(record);
    if (state.shaders_unavailable || record.renderer != 0 || shader_failure_flag().load()) {
      record.shader_effects = 0;
    }
    state.apply_environment(state.environment.offer(std::move(record), clock_now()));
    return true;
  }
  bool operator()(message::ShadersUnavailable&) {
    state.shaders_unavailable = true;
    if (state.environment.applied.shader_effects != 0) {
      SurfaceMetrics copy = state.environment.applied;
      copy.shader_effects = 0;
      state.apply_environment(std::move(copy));
    }
    return true;
  }
  bool operator()(message::Displays& displays) {
    tree.set_displays(std::move(displays.displays));
    return true;
  }
  bool operator()(message::ViewOffset& offset) {
    tree.set_view_offset(offset.node, offset.x, offset.y, offset.extra);
    return true;
  }
  bool operator()(message::ZoomScale& zoom) {
    const bool set =
        zoom.set != 0 && (zoom.scale == 0.0f || (std::isfinite(zoom.scale) && zoom.scale > 0.0f));
    tree.set_zoom_scale(zoom.node, set, zoom.scale);
    return true;
  }
  bool operator()(message::FrameReady&) {
    state.tick_requested = false;
    tree.advance_animations(clock_now());
    return true;
  }
  bool operator()(message::InteractionState& interaction) {
    tree.set_interaction_state(interaction.node, static_cast<uint8_t>(interaction.state & 0xFF));
    return true;
  }
  bool operator()(message::InputModality& modality) {
    state.pointer_input = modality.pointer;
    tree.set_input_modality(modality.pointer);
    return true;
  }
  bool operator()(message::Relayout&) {
    tree.relayout_all();
    return true;
  }
  bool operator()(message::Restyle&) {
    tree.restyle_all();
    return true;
  }
  bool operator()(message::HttpResponse& response) {
    state.deliver_http(response.requester, std::move(response.result));
    return true;
  }
  bool operator()(message::HttpBlockingResult& result) {
    state.on_blocking_result(result.requester, std::move(result.outcome),
                             std::move(result.request));
    return true;
  }
  bool operator()(message::KeepAlive& keep) {
    state.keep_alive.push_back(std::move(keep));
    return true;
  }
  bool operator()(message::Ignored&) { return true; }
  bool operator()(message::StatsRecorder& recorder) {
    state.stats = std::move(recorder.recorder);
    tree.set_stats_present(state.stats != nullptr);
    state.accumulators = {};
    return true;
  }
  bool operator()(message::ThemeOverride& theme) {
    tree.apply_theme_override(std::move(theme.theme));
    return true;
  }
  bool operator()(message::RegisterFont& font) {
    std::expected<void, std::string> registered = tree.register_font(std::move(font.bytes));
    if (!registered) KIZ_ERROR("kiz_engine", "font failed: {}", registered.error());
    return true;
  }
  bool operator()(message::HostEvent&) { return true; }
  bool operator()(message::HostReply&) { return true; }
  bool operator()(message::NodeText& text) {
    tree.set_node_text(text.node, std::move(text.text), text.clear);
    return true;
  }
  [[noreturn]] bool operator()(message::AdvanceClock&) { unreachable_driver(); }
  [[noreturn]] bool operator()(message::RunAfterFlush&) { unreachable_driver(); }
  bool operator()(message::Stop&) { return false; }

  [[noreturn]] static void unreachable_driver() {
    kiz_core::base::panic("internal error: entered unreachable code: the driver moves the clock");
  }
};

}  // namespace

bool EngineState::handle_message(EngineMessage message) {
  return std::visit(Handler{*this, *tree}, message);
}

}  // namespace kiz_engine
