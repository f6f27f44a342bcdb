#include <kiz_platform_windows/input_channel.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::input {

namespace {

constexpr std::string_view kTarget = "kiz::input";

thread_local MessageCapture* t_capture = nullptr;

// The surfaces of this thread with a frame request open.
thread_local std::unordered_set<uint64_t>* t_frame_requests = nullptr;

template <class Message>
void send(const surface::Surface& surface, Message message) {
  if (t_capture != nullptr) {
    t_capture->messages.emplace_back(std::move(message));
    return;
  }
  if (std::optional<kiz_engine::EngineChannel> link = surface.engine_link()) {
    link->send(std::move(message));
  }
}

}  // namespace

MessageCapture::MessageCapture() : previous_(std::exchange(t_capture, this)) {}
MessageCapture::~MessageCapture() { t_capture = previous_; }

void dispatch_node_event(const surface::Surface& surface, uint32_t node, EventKind kind,
                         NodeEventPayload payload) {
  send(surface,
       kiz_engine::message::NodeEvent{std::move(payload), node, static_cast<uint8_t>(kind)});
}

void send_scroll_position(const surface::Surface& surface, uint32_t node, float x, float y,
                          uint32_t sequence) {
  send(surface, kiz_engine::message::ScrollOffset{node, x, y, sequence});
}

void send_interaction_state(const surface::Surface& surface, uint32_t node, uint16_t states) {
  send(surface, kiz_engine::message::InteractionState{node, states});
}

void set_input_modality(const surface::Surface& surface, bool pointer) {
  if (t_capture != nullptr) {
    // The capture records every change, as the link's deduplication would.
    for (auto it = t_capture->messages.rbegin(); it != t_capture->messages.rend(); ++it) {
      if (const auto* m = std::get_if<kiz_engine::message::InputModality>(&*it)) {
        if (m->pointer == pointer) return;
        break;
      }
    }
    t_capture->messages.emplace_back(kiz_engine::message::InputModality{pointer});
    return;
  }
  if (std::optional<kiz_engine::EngineChannel> link = surface.engine_link()) {
    link->send_input_modality(pointer);
  }
}

bool has_engine_link(const surface::Surface& surface) {
  return t_capture != nullptr || surface.engine_link().has_value();
}

double surface_now_ms(const surface::Surface& surface) {
  const auto since = std::chrono::steady_clock::now() - surface.epoch;
  return std::chrono::duration<double, std::milli>(since).count();
}

void request_frame(surface::Surface& surface, double delay_ms) {
  if (t_frame_requests == nullptr) t_frame_requests = new std::unordered_set<uint64_t>();
  const uint64_t id = surface.id();
  if (!t_frame_requests->insert(id).second) return;
  const double d = std::isfinite(delay_ms) ? std::clamp(delay_ms, 1.0, 1000.0) : 16.0;
  const bool armed = schedule_once(static_cast<uint64_t>(d), [id] {
    t_frame_requests->erase(id);
    if (std::shared_ptr<surface::Surface> s = surface::Surface::lookup(id)) {
      surface::Surface::on_tick(s);
    }
  });
  if (!armed) {
    t_frame_requests->erase(id);
    KIZ_DEBUG(kTarget, "no frame for surface {}", id);
  }
}

}  // namespace kiz_platform_windows::input
