// What the input and scroll code tells the engine thread: node events, scroll
// positions, interaction states and the input modality, each through the
// surface's engine link (dropped when the surface has none). Also the frame
// requests of the input code's tickers, and a capture of the messages for
// tests.
#pragma once

#include <cstdint>
#include <vector>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_engine/engine/engine_message.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::input {

using kiz_core::core::EventKind;
using kiz_core::element::NodeEventPayload;

// dispatch_node_event: delivers a node event of the window to the engine.
// Callers check first that the node listens to the kind.
void dispatch_node_event(const surface::Surface& surface, uint32_t node, EventKind kind,
                         NodeEventPayload payload);

// send_scroll_position: the reported offset of a scroll view and its request
// sequence.
void send_scroll_position(const surface::Surface& surface, uint32_t node, float x, float y,
                          uint32_t sequence);

// send_interaction_state: a node's interaction state bits (bit 0 pressed,
// bit 1 hovered).
void send_interaction_state(const surface::Surface& surface, uint32_t node, uint16_t states);

// set_input_modality: pointer (true) or keyboard; the engine hears of it
// only when it changes.
void set_input_modality(const surface::Surface& surface, bool pointer);

// has_engine_link: messages of this surface reach an engine (or a capture).
bool has_engine_link(const surface::Surface& surface);

// surface_now_ms: the surface's clock: milliseconds since its start.
double surface_now_ms(const surface::Surface& surface);

// request_frame: asks for a frame step of the surface (its deferred tasks
// run) in about `delay_ms`; one request per surface is open at a time.
void request_frame(surface::Surface& surface, double delay_ms = 16.0);

// MessageCapture: while alive, the messages of every surface of this thread
// go into `messages` instead of the engine link (tests).
class MessageCapture {
 public:
  MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  ~MessageCapture();
  std::vector<kiz_engine::EngineMessage> messages;

 private:
  MessageCapture* previous_;
};

}  // namespace kiz_platform_windows::input
