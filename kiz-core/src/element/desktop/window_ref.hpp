// Readers of other windows' id signals: small function objects that option
// sources call to refer to another window (a parent, a pair of windows)
// once the platform has opened it.
//
// Each reads the captured id signals with tracking, so a description that
// uses one is recomputed when the other window opens. A signal that is gone,
// or a window id of 0, counts as no window; a signal that holds a value of
// another type than `WindowId` stops the program with `ambient::kSignalType`.
#pragma once

#include <cstdint>
#include <optional>

#include <kiz_core/element/desktop/signals.hpp>

namespace kiz_core::element::desktop {

// WindowRef: what `window_ref::tagged` and `window_ref::pair` answer: a tag
// and up to two window ids (0 where the tag carries none).
struct WindowRef {
  static constexpr uint8_t kNone = 0;       // no window
  static constexpr uint8_t kFirstOnly = 1;  // `first`: only the first window is open
  static constexpr uint8_t kWindow = 4;     // `first`: the window
  static constexpr uint8_t kBoth = 5;       // `first` and `second`

  uint8_t tag = kNone;
  uint32_t first = 0;
  uint32_t second = 0;

  friend bool operator==(const WindowRef&, const WindowRef&) = default;
};

namespace window_ref {

// read_id: the window id that `signal` holds, tracked; none for a signal
// that is gone and for id 0.
std::optional<uint32_t> read_id(NodeHandle signal);

struct IdReader {
  NodeHandle signal;
  std::optional<uint32_t> operator()() const { return read_id(signal); }
};

struct TaggedReader {
  NodeHandle signal;
  WindowRef operator()() const;
};

struct PairReader {
  NodeHandle first;
  NodeHandle second;
  WindowRef operator()() const;
};

// id: that window's id, or none.
inline IdReader id(NodeHandle signal) { return IdReader{signal}; }
// tagged: `kWindow` with that window's id, or `kNone`.
inline TaggedReader tagged(NodeHandle signal) { return TaggedReader{signal}; }
// pair: `kNone` while the first window has no id; `kFirstOnly` with its id
// when only it has one; `kBoth` with both ids when both have one.
inline PairReader pair(NodeHandle first, NodeHandle second) { return PairReader{first, second}; }

}  // namespace window_ref

}  // namespace kiz_core::element::desktop
