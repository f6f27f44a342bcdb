// TreeEngine: the component tree as the engine thread drives it.
//
// It owns the tree together with the reactive runtime and the component
// executor that the tree's components run in, and maps every `EngineTree`
// call onto them: queued operations onto `ComponentTree::apply_from_engine`,
// a commit pass onto `run_pass` and its `platform_messages`, timers and
// tasks onto the executor's drain. The platform services that the engine
// start hands over (text measurer, font registration, HTTP transport,
// grants) are kept here and given to the layers that use them.
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_core/core/components/theme_tokens.hpp>
#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/fetch.hpp>
#include <kiz_core/element/task.hpp>

namespace kiz_core::core {

// FontRegistrar: registers font file bytes with the platform's text engine.
using FontRegistrar =
    std::function<std::expected<void, std::string>(std::span<const uint8_t> bytes)>;

// TreeEngineServices: what the engine start hands to the tree.
struct TreeEngineServices {
  // text_measurer: the engine thread's text engine; null lays text out as
  // zero-sized.
  std::shared_ptr<TextMeasurer> text_measurer;
  // register_font: absent answers every font with an error.
  FontRegistrar register_font;
  // fetch_transport: an HTTP client that serves component fetches in the
  // tree itself; absent (the engine's own fetches) keeps them waiting in the
  // tree's outgoing fetches for the engine.
  std::shared_ptr<element::fetch::FetchTransport> fetch_transport;
  // grants: the app's capability pair; null runs with the defaults.
  std::shared_ptr<const access::AccessGrants> grants;
  // platform: what the platform offers component requests (file dialogs,
  // a host channel, notifications ...); all clear offers nothing.
  components::PlatformDescription platform;
  // claimed_schemes: the URL schemes of the app's links, "file" among them
  // when the app declares file types.
  std::vector<std::string> claimed_schemes;
  // The size the tree starts with (the window's client area, DIPs).
  float width = 0.0f;
  float height = 0.0f;
};

inline constexpr std::string_view kNoFontRegistrar = "this host cannot register fonts";

class TreeEngine final : public EngineTree {
 public:
  explicit TreeEngine(TreeEngineServices services = {});
  ~TreeEngine() override;
  TreeEngine(const TreeEngine&) = delete;
  TreeEngine& operator=(const TreeEngine&) = delete;

  ComponentTree& tree() noexcept { return *tree_; }
  reactive::ReactiveRuntime& runtime() noexcept { return *runtime_; }
  const std::shared_ptr<element::task::ComponentExecutor>& executor() const noexcept {
    return executor_;
  }
  const TreeEngineServices& services() const noexcept { return services_; }
  // environment: the record last installed in the runtime.
  const element::ambient::Environment& environment() const noexcept { return environment_; }
  std::pair<float, float> root_size() const noexcept { return {width_, height_}; }

  // RuntimeScope: the tree's runtime is the thread's current one while it
  // lives (also while a panic passes through).
  class RuntimeScope {
   public:
    explicit RuntimeScope(TreeEngine& engine) : engine_(engine) { engine_.enter_runtime(); }
    ~RuntimeScope() { engine_.leave_runtime(); }
    RuntimeScope(const RuntimeScope&) = delete;
    RuntimeScope& operator=(const RuntimeScope&) = delete;

   private:
    TreeEngine& engine_;
  };

  // --- EngineTree -----------------------------------------------------------
  void mount_root(RootBuilder root) override;
  void set_wake_notifier(std::shared_ptr<element::task::WakeNotifier> notifier) override;
  void enter_runtime() override;
  void leave_runtime() noexcept override;
  void dispatch_node_event(NodeId node, uint8_t kind, NodeEventPayload& payload) override;
  std::vector<OutboxMessage> take_outbox() override;
  void deliver_node_message(NodeId node, base::AnyBox value) override;
  void deliver_component_reply(NodeId node, uint32_t call_id,
                               std::shared_ptr<void> value) override;

  void run_timers_and_tasks(Instant now) override;
  std::optional<Instant> next_timer() override;
  void begin_commit() override;
  OpPass apply_ops() override;
  MountBatch take_mount_items() override;
  std::optional<base::AnyBox> take_viewport_updates() override;
  std::vector<DeferredWork> take_deferred_work() override;
  std::vector<HostPost> take_host_posts() override;
  // The fetches of a tree without its own transport go through the engine.
  std::vector<QueuedFetch> take_fetch_requests() override;
  void collect_abandoned_fetches(std::vector<uint32_t>& out) override;
  bool deliver_fetch_part(uint32_t id, components::ReplyEvent part) override;
  bool has_host_entry(uint32_t id) override;
  void hand_back_host_post(uint32_t id, std::string text) override;
  bool has_window_attributes_change() override;
  void merge_window_attributes(SurfaceMetrics& record) override;
  bool executor_has_deferred() override;
  std::vector<std::move_only_function<void()>> take_ui_tasks() override;
  bool wants_frame_ticks() override;
  void advance_animations(Instant now) override;
  uint64_t node_count() override;

  std::size_t quit_listener_count() override;
  void fire_quit() override;
  std::size_t pending_quit_tasks() override;

  void set_scroll_offset(NodeId node, float x, float y, uint32_t extra) override;
  std::optional<ScrollMetrics> scroll_metrics(NodeId node) override;
  void set_selection_nodes(std::span<const NodeId> nodes) override;
  void set_active(bool active) override;
  void set_text_input_geometry(NodeId node, const std::array<float, 6>& geometry) override;
  void set_node_value(NodeId node, uint32_t value) override;
  void set_measured_size(NodeId node, float width, float height) override;
  void answer_wait(const QueryAnswer& answer) override;
  void set_root_size(float width, float height) override;
  void set_live_resize(bool on) override;
  void set_displays(DisplayList displays) override;
  void set_view_offset(NodeId node, float x, float y, const std::array<float, 4>& extra) override;
  void set_zoom_scale(NodeId node, bool set, float scale) override;
  void set_interaction_state(NodeId node, uint8_t state) override;
  void set_input_modality(bool pointer) override;
  void relayout_all() override;
  void restyle_all() override;
  std::expected<void, std::string> register_font(std::vector<uint8_t> bytes) override;
  void set_node_text(NodeId node, std::string text, bool clear) override;
  void set_input_text(NodeId node, const std::string& text, uint32_t selection) override;
  void apply_theme_override(std::optional<base::AnyBox> theme) override;
  void install_registry(const element::script::ScriptModule& registry) override;
  void set_base_tokens(components::Tokens tokens) override;
  void set_stats_present(bool present) override;
  std::optional<element::PointF> page_position(NodeId node) override;
  std::vector<NodeId> overlays_outside(NodeId node, element::PointF page_point) override;

  // tokens: the base, override and effective theme tokens.
  const components::TokenState& tokens() const noexcept { return tokens_; }

  float scale() override { return scale_; }
  void set_scale(float scale) override;
  void set_environment_flags(uint32_t flags) override;
  void mark_environment_changed() override;
  void set_environment(const SurfaceMetrics& record) override;

 private:
  // mount_beside_root: builds `element` under node 1 after the app's root,
  // into the root view and its scope.
  void mount_beside_root(element::Element element);
  // handle_command: one core command of the executor's drain.
  void handle_command(element::task::CoreCommand command);
  // install_environment: `environment_` with the current size, scale and
  // flags, written into the runtime's environment signal.
  void install_environment();

  // TokenHost: the tree's side of a change of the effective tokens.
  class TokenHost final : public components::ThemeTokenHost {
   public:
    explicit TokenHost(TreeEngine& engine) : engine_(engine) {}
    void publish_tokens(const components::SharedTokens& tokens) override;
    void queue_tokens_request(const components::SharedTokens& tokens) override;
    void resolve_text_styles() override;
    void retheme(const components::SharedTokens& tokens) override;
    void run_registration(const std::function<void()>& callback) override;

   private:
    TreeEngine& engine_;
  };

  TreeEngineServices services_;
  // Destroyed in reverse: the tree first, while the runtime and the
  // executor that its components hold handles into still exist.
  std::unique_ptr<reactive::ReactiveRuntime> runtime_;
  std::shared_ptr<element::task::ComponentExecutor> executor_;
  std::unique_ptr<ComponentTree> tree_;
  // The runtimes that `enter_runtime` replaced, innermost last.
  std::vector<reactive::ReactiveRuntime*> entered_;
  // Node messages that no reader took, released with the next deferred work.
  std::vector<deferred::NodeMessage> parked_;
  element::ambient::Environment environment_;
  float width_ = 0.0f;
  float height_ = 0.0f;
  float scale_ = 1.0f;
  uint32_t environment_flags_ = 0;
  bool active_ = false;
  bool live_resize_ = false;
  components::TokenState tokens_;
  TokenHost token_host_{*this};
};

}  // namespace kiz_core::core
