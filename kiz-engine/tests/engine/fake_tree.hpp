// A component tree stand-in for the engine tests: it records what the
// engine asks of it as short texts and answers from plain fields.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/core/engine_tree.hpp>

namespace kiz_engine::testing {

namespace core = kiz_core::core;
namespace payload = kiz_core::element::payload;

// describe: a short text of a payload for the call log.
inline std::string describe(const core::NodeEventPayload& event) {
  if (const auto* fields = std::get_if<payload::Fields>(&event)) {
    std::string out = "{";
    for (const auto& member : fields->fields) {
      if (out.size() > 1) out += ",";
      out += member.name;
      if (const auto* n = std::get_if<payload::field::Number>(&member.value)) {
        out += fmt::format("={}", n->value);
      } else if (const auto* p = std::get_if<payload::field::Point>(&member.value)) {
        out += fmt::format("=({},{})", p->value.x, p->value.y);
      } else if (const auto* z = std::get_if<payload::field::Size>(&member.value)) {
        out += fmt::format("=({},{})", z->value.width, z->value.height);
      } else if (const auto* r = std::get_if<payload::field::Rect>(&member.value)) {
        out += fmt::format("=({},{},{},{})", r->x, r->y, r->width, r->height);
      } else if (const auto* t = std::get_if<payload::field::Text>(&member.value)) {
        out += "=" + t->value;
      }
    }
    return out + "}";
  }
  if (const auto* text = std::get_if<payload::Text>(&event)) return "text:" + text->text;
  if (const auto* point = std::get_if<payload::Point>(&event)) {
    return fmt::format("point:{},{}", point->value.x, point->value.y);
  }
  if (const auto* clip = std::get_if<payload::Clipboard>(&event)) {
    return fmt::format("clipboard:{}|{}|{}", clip->text, clip->html, clip->items.size());
  }
  return fmt::format("form{}", event.index());
}

struct TreeLog {
  std::vector<std::string> calls;
  int commits = 0;
  int passes = 0;
  int timer_runs = 0;

  // calls_with: the calls that start with `prefix`.
  std::vector<std::string> calls_with(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
      if (call.starts_with(prefix)) out.push_back(call);
    }
    return out;
  }
};

class FakeTree final : public core::EngineTree {
 public:
  explicit FakeTree(std::shared_ptr<TreeLog> log) : log_(std::move(log)) {}

  // Behaviour, set by the tests.
  // mount_items: the items of each pass, front first; empty when used up.
  std::deque<core::MountBatch> mount_items;
  // more_passes: passes that still report viewport updates.
  int more_passes = 0;
  std::vector<core::OpError> op_failures;
  uint64_t ops_per_pass = 0;
  std::map<core::NodeId, core::ScrollMetrics> metrics;
  std::optional<core::Instant> timer;
  bool frame_ticks = false;
  std::size_t quit_listeners = 0;
  // pending_quit: answers the pending quit task count.
  std::function<std::size_t()> pending_quit = [] { return std::size_t{0}; };
  std::vector<std::move_only_function<void()>> ui_tasks;
  // on_begin_commit: runs at the start of every commit.
  std::function<void()> on_begin_commit;
  // on_dispatch: runs inside a dispatch (the runtime is entered).
  std::function<void(FakeTree&, core::NodeId, uint8_t)> on_dispatch;
  std::vector<core::OutboxMessage> outbox;
  std::vector<core::DeferredWork> deferred_out;
  std::optional<kiz_core::element::PointF> page;
  std::vector<core::NodeId> overlays;
  // Fetches: the queue the engine takes, the ids collected as abandoned,
  // and whether a fetch still takes parts.
  std::vector<core::QueuedFetch> fetch_queue;
  std::vector<uint32_t> abandoned;
  bool takes_parts = true;
  float current_scale = 1.0f;
  bool font_fails = false;
  bool entered = false;

  void record(std::string call) { log_->calls.push_back(std::move(call)); }

  // root_element: what the root builder made, kept by `mount_root`.
  std::optional<kiz_core::element::Element> root_element;
  std::shared_ptr<kiz_core::element::task::WakeNotifier> notifier;

  void mount_root(core::RootBuilder root) override {
    record(fmt::format("mount_root{}", entered ? "" : " OUT"));
    root_element.emplace(root());
  }
  void set_wake_notifier(std::shared_ptr<kiz_core::element::task::WakeNotifier> n) override {
    notifier = std::move(n);
  }
  void enter_runtime() override { entered = true; }
  void leave_runtime() noexcept override { entered = false; }
  void dispatch_node_event(core::NodeId node, uint8_t kind,
                           core::NodeEventPayload& event) override {
    record(fmt::format("event {} {} {}{}", node, kind, describe(event), entered ? "" : " OUT"));
    if (on_dispatch) on_dispatch(*this, node, kind);
  }
  std::vector<core::OutboxMessage> take_outbox() override { return std::exchange(outbox, {}); }
  void deliver_node_message(core::NodeId node, kiz_core::base::AnyBox) override {
    record(fmt::format("message {}", node));
  }
  void deliver_component_reply(core::NodeId node, uint32_t call, std::shared_ptr<void>) override {
    record(fmt::format("reply {} {}", node, call));
  }
  void run_timers_and_tasks(core::Instant) override { ++log_->timer_runs; }
  std::optional<core::Instant> next_timer() override { return timer; }
  void begin_commit() override {
    ++log_->commits;
    if (on_begin_commit) on_begin_commit();
  }
  core::OpPass apply_ops() override {
    return core::OpPass{ops_per_pass, std::exchange(op_failures, {})};
  }
  core::MountBatch take_mount_items() override {
    ++log_->passes;
    if (mount_items.empty()) return {};
    core::MountBatch items = std::move(mount_items.front());
    mount_items.pop_front();
    return items;
  }
  std::optional<kiz_core::base::AnyBox> take_viewport_updates() override {
    if (more_passes <= 0) return std::nullopt;
    --more_passes;
    return kiz_core::base::AnyBox(1);
  }
  std::vector<core::DeferredWork> take_deferred_work() override {
    return std::exchange(deferred_out, {});
  }
  std::vector<core::HostPost> take_host_posts() override { return {}; }
  std::vector<core::QueuedFetch> take_fetch_requests() override {
    return std::exchange(fetch_queue, {});
  }
  void collect_abandoned_fetches(std::vector<uint32_t>& out) override {
    for (uint32_t id : std::exchange(abandoned, {})) out.push_back(id);
  }
  bool deliver_fetch_part(uint32_t id, kiz_core::core::components::ReplyEvent part) override {
    namespace reply = kiz_core::core::components::reply_event;
    std::string text = std::visit(
        [](auto& p) -> std::string {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, reply::Head>) {
            std::string out = fmt::format("head {} {}", p.head.status, p.head.url);
            for (const auto& [name, value] : p.head.headers) out += fmt::format(" {}={}", name, value);
            return out;
          } else if constexpr (std::is_same_v<T, reply::Chunk>) {
            return fmt::format("chunk {}", std::string(p.bytes.begin(), p.bytes.end()));
          } else if constexpr (std::is_same_v<T, reply::End>) {
            return "end";
          } else if constexpr (std::is_same_v<T, reply::Failure>) {
            return "error " + p.message;
          } else {
            return "none";
          }
        },
        part.kind);
    record(fmt::format("fetch {} {}", id, text));
    return takes_parts;
  }
  bool has_host_entry(uint32_t) override { return false; }
  void hand_back_host_post(uint32_t, std::string) override {}
  bool has_window_attributes_change() override { return false; }
  void merge_window_attributes(core::SurfaceMetrics&) override {}
  bool executor_has_deferred() override { return false; }
  std::vector<std::move_only_function<void()>> take_ui_tasks() override {
    return std::exchange(ui_tasks, {});
  }
  bool wants_frame_ticks() override { return frame_ticks; }
  void advance_animations(core::Instant) override { record("animations"); }
  uint64_t node_count() override { return 1; }
  std::size_t quit_listener_count() override { return quit_listeners; }
  void fire_quit() override { record("fire_quit"); }
  std::size_t pending_quit_tasks() override { return pending_quit(); }

  void set_scroll_offset(core::NodeId node, float x, float y, uint32_t extra) override {
    record(fmt::format("scroll_offset {} {} {} {}", node, x, y, extra));
  }
  std::optional<core::ScrollMetrics> scroll_metrics(core::NodeId node) override {
    auto found = metrics.find(node);
    if (found == metrics.end()) return std::nullopt;
    return found->second;
  }
  void set_selection_nodes(std::span<const core::NodeId> nodes) override {
    record(fmt::format("selection {}", nodes.size()));
  }
  void set_active(bool active) override { record(fmt::format("active {}", active)); }
  void set_text_input_geometry(core::NodeId node, const std::array<float, 6>& g) override {
    record(fmt::format("text_geometry {} {}", node, g[5]));
  }
  void set_node_value(core::NodeId node, uint32_t value) override {
    record(fmt::format("node_value {} {}", node, value));
  }
  void set_measured_size(core::NodeId node, float w, float h) override {
    record(fmt::format("measured {} {} {}", node, w, h));
  }
  void answer_wait(const core::QueryAnswer& answer) override {
    record(fmt::format("answer {} {}", answer.wait_id, answer.value));
  }
  void set_root_size(float w, float h) override { record(fmt::format("root_size {} {}", w, h)); }
  void set_live_resize(bool on) override { record(fmt::format("live_resize {}", on)); }
  void set_displays(core::DisplayList displays) override {
    record(fmt::format("displays {}", displays ? displays->size() : 0));
  }
  void set_view_offset(core::NodeId node, float x, float y, const std::array<float, 4>&) override {
    record(fmt::format("view_offset {} {} {}", node, x, y));
  }
  void set_zoom_scale(core::NodeId node, bool set, float scale) override {
    record(fmt::format("zoom {} {} {}", node, set, scale));
  }
  void set_interaction_state(core::NodeId node, uint8_t state) override {
    record(fmt::format("interaction {} {}", node, state));
  }
  void set_input_modality(bool pointer) override { record(fmt::format("modality {}", pointer)); }
  void relayout_all() override { record("relayout"); }
  void restyle_all() override { record("restyle"); }
  std::expected<void, std::string> register_font(std::vector<uint8_t> bytes) override {
    record(fmt::format("font {}", bytes.size()));
    if (font_fails) return std::unexpected(std::string("not a font"));
    return {};
  }
  void set_node_text(core::NodeId node, std::string text, bool clear) override {
    record(fmt::format("node_text {} {} {}", node, text, clear));
  }
  void set_input_text(core::NodeId node, const std::string& text, uint32_t selection) override {
    record(fmt::format("input_text {} {} {}", node, text, selection));
  }
  void apply_theme_override(std::optional<kiz_core::base::AnyBox> theme) override {
    record(fmt::format("theme {}", theme.has_value()));
  }
  void set_stats_present(bool present) override { record(fmt::format("stats {}", present)); }
  std::optional<kiz_core::element::PointF> page_position(core::NodeId) override { return page; }
  std::vector<core::NodeId> overlays_outside(core::NodeId, kiz_core::element::PointF) override {
    return overlays;
  }
  float scale() override { return current_scale; }
  void set_scale(float scale) override {
    current_scale = scale;
    record(fmt::format("scale {}", scale));
  }
  void set_environment_flags(uint32_t flags) override { record(fmt::format("flags {}", flags)); }
  void mark_environment_changed() override { record("environment_changed"); }
  void set_environment(const core::SurfaceMetrics& record_) override {
    record(fmt::format("environment {}", record_.geometry[0][0]));
  }

 private:
  std::shared_ptr<TreeLog> log_;
};

}  // namespace kiz_engine::testing
