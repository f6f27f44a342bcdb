// Shared pieces of the input, hit-test and scroll tests: a surface with a
// small view tree, fake thread timers that the test fires by hand, and the
// engine messages the input code sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/view.hpp>

namespace input_testing {

namespace kpw = kiz_platform_windows;
using kiz_core::core::EventKind;
using kpw::view::View;
using kpw::view::ViewRef;

// FakeTimers: SetTimer stand-in; armed timers wait until the test fires them.
struct FakeTimers {
  struct Armed {
    uintptr_t id;
    uint32_t delay;
  };
  static inline std::vector<Armed> armed;
  static inline uintptr_t next_id = 100;
  static inline bool fail = false;
  kpw::input::TimerOps previous;

  FakeTimers() {
    armed.clear();
    fail = false;
    previous = kpw::input::set_timer_ops(
        {[](uint32_t delay) -> uintptr_t {
           if (fail) return 0;
           armed.push_back({++next_id, delay});
           return next_id;
         },
         [](uintptr_t id) {
           std::erase_if(armed, [id](const Armed& a) { return a.id == id; });
         }});
  }
  ~FakeTimers() {
    // Run what is left so that the thread's table does not keep callbacks
    // of this test's surfaces.
    while (!armed.empty()) kpw::input::run_timer(armed.front().id);
    kpw::input::set_timer_ops(previous);
  }
  // fire_delay: runs every armed timer of that delay.
  static size_t fire_delay(uint32_t delay) {
    std::vector<uintptr_t> ids;
    for (const Armed& a : armed) {
      if (a.delay == delay) ids.push_back(a.id);
    }
    for (uintptr_t id : ids) kpw::input::run_timer(id);
    return ids.size();
  }
  static bool has_delay(uint32_t delay) {
    return std::any_of(armed.begin(), armed.end(), [&](const Armed& a) { return a.delay == delay; });
  }
};

inline kpw::view::EventMask mask(std::initializer_list<EventKind> kinds) {
  kpw::view::EventMask m;
  for (EventKind k : kinds) m.set(static_cast<uint8_t>(k));
  return m;
}

// add_view: a child of `parent` with a frame (and listeners).
inline ViewRef add_view(const ViewRef& parent, uint32_t node, kpw::view::Frame frame,
                        std::initializer_list<EventKind> events = {}, uint8_t kind = 0) {
  ViewRef v = View::make(node, kind);
  {
    auto s = v->state_mut();
    s->frame = frame;
    s->events = mask(events);
  }
  View::insert_child(parent, v, nullptr);
  return v;
}

// set_paint: gives a view a paint record changed by `edit`.
template <class F>
void set_paint(const ViewRef& v, F edit) {
  auto style = std::make_shared<kiz_core::core::PaintStyle>();
  edit(*style);
  auto s = v->state_mut();
  s->paint->style = style;
  s->paint->pointer_events = style->pointer_events;
}

// Sent: the node events and other messages of a capture, as text:
// "Press 7", "scroll 3 0 120 seq 0", "state 4 1", "modality pointer".
inline std::vector<std::string> sent(const kpw::input::MessageCapture& capture) {
  namespace m = kiz_engine::message;
  std::vector<std::string> out;
  for (const kiz_engine::EngineMessage& msg : capture.messages) {
    if (const auto* e = std::get_if<m::NodeEvent>(&msg)) {
      out.push_back(fmt::format(
          "{} {}", kiz_core::core::event_kind_name(static_cast<EventKind>(e->kind)), e->node));
    } else if (const auto* s = std::get_if<m::ScrollOffset>(&msg)) {
      out.push_back(fmt::format("scroll {} {} {} seq {}", s->node, s->x, s->y, s->extra));
    } else if (const auto* i = std::get_if<m::InteractionState>(&msg)) {
      out.push_back(fmt::format("state {} {}", i->node, i->state));
    } else if (const auto* p = std::get_if<m::InputModality>(&msg)) {
      out.push_back(p->pointer ? "modality pointer" : "modality keyboard");
    }
  }
  return out;
}

// events_only: `sent` without the scroll positions, states and modality.
inline std::vector<std::string> events_only(const kpw::input::MessageCapture& capture) {
  std::vector<std::string> out = sent(capture);
  std::erase_if(out, [](const std::string& s) {
    return s.starts_with("scroll ") || s.starts_with("state ") || s.starts_with("modality");
  });
  return out;
}

// A surface whose root is 400 x 800.
inline std::shared_ptr<kpw::surface::Surface> make_surface() {
  auto s = kpw::surface::Surface::make();
  s->root_view->state_mut()->frame = {0, 0, 400, 800};
  return s;
}

}  // namespace input_testing
