// EngineChannel: the sending end of the engine channel, one per sender.
//
// The channel is an unbounded multi-producer queue of `EngineMessage` whose
// receiver can be cloned (the host channel holds a second one). Sends never
// block and never report failure: a message sent after the engine's receiver
// is gone is released silently, payload included.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/channel.hpp>
#include <kiz_engine/engine/engine_message.hpp>

namespace kiz_engine {

using EngineReceiver = kiz_core::base::Receiver<EngineMessage>;

class EngineChannel {
 public:
  // create: a new queue, its first sender and the engine's receiver.
  static std::pair<EngineChannel, EngineReceiver> create();

  // Copies share the queue and the input-modality deduplication.
  EngineChannel(const EngineChannel&) = default;
  EngineChannel& operator=(const EngineChannel&) = default;
  EngineChannel(EngineChannel&&) noexcept = default;
  EngineChannel& operator=(EngineChannel&&) noexcept = default;

  // send: puts any message on the queue; a closed queue releases it.
  void send(EngineMessage message) const { (void)sender_.send(std::move(message)); }

  void send_node_event(NodeId node, uint8_t kind, NodeEventPayload payload) const;
  void send_scroll_offset(NodeId node, float x, float y, uint32_t extra) const;
  void send_selection_nodes(std::vector<NodeId> nodes) const;
  void send_text_input_geometry(NodeId node, const std::array<float, 6>& geometry) const;
  void send_query_answers(std::vector<kiz_core::core::QueryAnswer> answers) const;
  void send_resize(float width, float height) const;
  void send_wake() const;
  void send_surface_metrics(kiz_core::core::SurfaceMetrics record) const;
  void send_shaders_unavailable() const;
  void send_displays(std::vector<kiz_core::core::DisplayRecord> displays) const;
  void send_view_offset(NodeId node, float x, float y, const std::array<float, 4>& extra) const;
  void send_frame_ready() const;
  void send_interaction_state(NodeId node, uint32_t state) const;
  // send_input_modality: sends only when the value differs from the last one
  // sent through any copy of this channel.
  void send_input_modality(bool pointer) const;
  void send_stats_recorder(std::shared_ptr<FrameStats> recorder) const;
  void send_theme_override(std::optional<kiz_core::base::AnyBox> theme) const;
  void send_run_after_flush(std::move_only_function<void(bool)> callback) const;
  // send_launch_urls: each URL the app was launched with, as a UrlScheme
  // node event to node 1 with the one member "url", in order.
  void send_launch_urls(const std::vector<std::string>& urls) const;
  // send_stop: the caller holds the host channel's lock.
  void send_stop() const;

  const kiz_core::base::Sender<EngineMessage>& sender() const noexcept { return sender_; }

 private:
  EngineChannel(kiz_core::base::Sender<EngineMessage> sender,
                std::shared_ptr<std::atomic<uint8_t>> modality)
      : sender_(std::move(sender)), modality_(std::move(modality)) {}

  kiz_core::base::Sender<EngineMessage> sender_;
  // 0 none sent yet, 1 keyboard, 2 pointer.
  std::shared_ptr<std::atomic<uint8_t>> modality_;
};

// HttpResponseCallback: the reply target of one fetch for the network stack.
// Each reply sends `HttpResponse` {result, requester}; releasing it without a
// reply sends nothing.
class HttpResponseCallback {
 public:
  HttpResponseCallback(EngineChannel channel, RequestId requester)
      : channel_(std::move(channel)), requester_(requester) {}

  void reply(HttpResult result) const;
  // reply_once: replies, then releases the sender.
  void reply_once(HttpResult result) &&;

 private:
  std::optional<EngineChannel> channel_;
  RequestId requester_;
};

}  // namespace kiz_engine
