// A runtime with an executor for the desktop window tests, a scope that owns
// what a test builds, and small helpers to make descriptions and payloads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/desktop/desktop_window.hpp>
#include <kiz_core/element/desktop/opened_windows.hpp>
#include <kiz_core/element/task.hpp>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element::desktop::testing {

using kiz_core::reactive::testing::panic_message;

class DesktopTest : public kiz_core::reactive::testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    rt.executor = std::make_shared<task::ComponentExecutor>();
    scope = new_scope();
    rt.owner = scope.node->index;
  }
  void TearDown() override {
    rt.owner = kiz_core::reactive::kNoneIndex;
    RuntimeTest::TearDown();
  }

  // new_scope: a scope under the current owner.
  Owner new_scope() { return Owner::from_index(rt.create_scope()); }

  // under: runs `f` with `owner` current, then puts the previous owner back.
  template <class F>
  decltype(auto) under(Owner owner, F&& f) {
    const uint32_t saved = rt.owner;
    rt.owner = owner.node->index;
    struct Restore {
      kiz_core::reactive::ReactiveRuntime& rt;
      uint32_t saved;
      ~Restore() { rt.owner = saved; }
    } restore{rt, saved};
    return std::forward<F>(f)();
  }

  // description: a window `id` with a fresh closed flag and the given
  // callbacks recorded in `closes` and `close_requests`.
  DesktopWindowDescription description(std::string id) {
    DesktopWindowDescription made;
    WindowOptions base;
    base.id = std::move(id);
    made.base = std::make_shared<const WindowOptions>(std::move(base));
    made.closed = Signal<bool>::new_(false);
    made.on_close = make_shared_fn<void(WindowClosed)>(
        [closes = closes](WindowClosed closed) { closes->push_back(closed); });
    made.on_close_request = make_shared_fn<void(uint8_t)>(
        [requests = close_requests](uint8_t reason) { requests->push_back(reason); });
    return made;
  }

  // entries: the labels the registry lists, in order.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const OpenedWindowEntry& entry : *OpenedWindows::signal().get_untracked()) {
      out.emplace_back(entry.label.view());
    }
    return out;
  }

  // handler: the element's handler of `kind`.
  static const ElementHandler& handler(const Element& element, uint8_t kind) {
    for (const ElementHandler& entry : element.handlers) {
      if (entry.kind == kind) return entry;
    }
    ADD_FAILURE() << "no handler of kind " << int(kind);
    return element.handlers.front();
  }

  static NodeEventPayload window_event(uint8_t code, uint8_t reason = 0) {
    payload::Window event;
    event.code = code;
    event.reason = reason;
    return NodeEventPayload(std::in_place_type<payload::Window>, std::move(event));
  }

  Owner scope;
  std::shared_ptr<std::vector<WindowClosed>> closes = std::make_shared<std::vector<WindowClosed>>();
  std::shared_ptr<std::vector<uint8_t>> close_requests = std::make_shared<std::vector<uint8_t>>();
};

}  // namespace kiz_core::element::desktop::testing
