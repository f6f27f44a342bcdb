#include <kiz_engine/engine/channel.hpp>

namespace kiz_engine {

std::pair<EngineChannel, EngineReceiver> EngineChannel::create() {
  auto [sender, receiver] = kiz_core::base::channel<EngineMessage>();
  return {EngineChannel(std::move(sender), std::make_shared<std::atomic<uint8_t>>(0)),
          std::move(receiver)};
}

void EngineChannel::send_node_event(NodeId node, uint8_t kind, NodeEventPayload payload) const {
  send(message::NodeEvent{std::move(payload), node, kind});
}

void EngineChannel::send_scroll_offset(NodeId node, float x, float y, uint32_t extra) const {
  send(message::ScrollOffset{node, x, y, extra});
}

void EngineChannel::send_selection_nodes(std::vector<NodeId> nodes) const {
  send(message::SelectionNodes{std::move(nodes)});
}

void EngineChannel::send_text_input_geometry(NodeId node,
                                             const std::array<float, 6>& geometry) const {
  send(message::TextInputGeometry{node, geometry});
}

void EngineChannel::send_query_answers(std::vector<kiz_core::core::QueryAnswer> answers) const {
  send(message::QueryAnswers{std::move(answers)});
}

void EngineChannel::send_resize(float width, float height) const {
  send(message::Resize{width, height});
}

void EngineChannel::send_wake() const { send(message::Wake{}); }

void EngineChannel::send_surface_metrics(kiz_core::core::SurfaceMetrics record) const {
  send(message::SurfaceMetrics{
      std::make_unique<kiz_core::core::SurfaceMetrics>(std::move(record))});
}

void EngineChannel::send_shaders_unavailable() const { send(message::ShadersUnavailable{}); }

void EngineChannel::send_displays(std::vector<kiz_core::core::DisplayRecord> displays) const {
  send(message::Displays{std::make_shared<const std::vector<kiz_core::core::DisplayRecord>>(
      std::move(displays))});
}

void EngineChannel::send_view_offset(NodeId node, float x, float y,
                                     const std::array<float, 4>& extra) const {
  send(message::ViewOffset{node, x, y, extra});
}

void EngineChannel::send_frame_ready() const { send(message::FrameReady{}); }

void EngineChannel::send_interaction_state(NodeId node, uint32_t state) const {
  send(message::InteractionState{node, state});
}

void EngineChannel::send_input_modality(bool pointer) const {
  const uint8_t code = pointer ? 2 : 1;
  if (modality_->exchange(code, std::memory_order_acq_rel) == code) return;
  send(message::InputModality{pointer});
}

void EngineChannel::send_stats_recorder(std::shared_ptr<FrameStats> recorder) const {
  send(message::StatsRecorder{std::move(recorder)});
}

void EngineChannel::send_theme_override(std::optional<kiz_core::base::AnyBox> theme) const {
  send(message::ThemeOverride{std::move(theme)});
}

void EngineChannel::send_run_after_flush(std::move_only_function<void(bool)> callback) const {
  send(message::RunAfterFlush{std::move(callback)});
}

void EngineChannel::send_launch_urls(const std::vector<std::string>& urls) const {
  namespace payload = kiz_core::element::payload;
  constexpr uint8_t kUrlScheme = 73;
  for (const std::string& url : urls) {
    payload::Fields fields;
    fields.fields.push_back(payload::Field{"url", payload::field::Text{url}});
    send_node_event(1, kUrlScheme, std::move(fields));
  }
}

void EngineChannel::send_stop() const { send(message::Stop{}); }

void HttpResponseCallback::reply(HttpResult result) const {
  if (channel_) channel_->send(message::HttpResponse{std::move(result), requester_});
}

void HttpResponseCallback::reply_once(HttpResult result) && {
  reply(std::move(result));
  channel_.reset();
}

}  // namespace kiz_engine
