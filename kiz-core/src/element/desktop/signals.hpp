// The signals of one desktop window: its id once the platform opened it,
// the state and metrics the platform reports, its close requests and the
// attribute patch that changes it at run time.
//
// The five are made together when a window element is built and live with
// the owner that built it (or with the owner of the registry entry they were
// taken from). Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <kiz_core/element/element.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/window_options.hpp>

namespace kiz_core::element::task {
class ComponentExecutor;
}

namespace kiz_core::element::desktop {

using element::reactive::Signal;
using payload::WindowMetrics;
using payload::WindowStateRecord;

// WindowId: the value of a window id signal: a weak link to the component
// executor and the platform's id of the window. An id of 0 always means
// that the window is not open yet. Readers recognise an id signal by this
// type. It has no equality: every write of the id notifies.
struct WindowId {
  std::weak_ptr<task::ComponentExecutor> executor;
  uint32_t id = 0;
};

// CloseRequest: how many close requests the window had, and the reason
// byte of the last one.
struct CloseRequest {
  uint64_t count = 0;
  uint8_t reason = 0;
  friend bool operator==(const CloseRequest&, const CloseRequest&) = default;
};

// WindowSignals: the five signals of one window. All but `id` compare a
// written value with the held one and notify only on a change.
struct WindowSignals {
  Signal<WindowId> id;
  Signal<std::optional<WindowStateRecord>> state;
  Signal<WindowMetrics> metrics;
  Signal<CloseRequest> close_request;
  Signal<WindowAttributes> attributes;

  // make: the five under the current owner: id (the ambient executor, 0),
  // no state, zero metrics, (0, 0) and an empty patch. Stops the program
  // when the core set no executor.
  static WindowSignals make();
};

// CloseHandler: closes a window, given the reason byte.
using CloseHandler = SharedFn<void(uint8_t)>;

// signal_exists: the handle's slot holds the same generation and the node
// is not disposed. Writes driven by platform events test this first.
bool signal_exists(NodeHandle handle);

}  // namespace kiz_core::element::desktop
