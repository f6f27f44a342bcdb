// Record-shaped argument values: the target of a dock-area move, the motion
// settings of a scroll bar and the positions and ranges of the code editor's
// method arguments.
#pragma once

#include <cstdint>
#include <optional>

#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>

#include <kiz_base/lib/decode.hpp>

namespace kiz_base::lib {

// DockTarget: where a dock-area move puts a panel.
struct DockTarget {
  std::optional<std::size_t> index;
  std::optional<float> size;
  uint64_t group = 0;
  std::optional<bool> activate;
  std::optional<DockSide> side;
  friend bool operator==(const DockTarget&, const DockTarget&) = default;
};

// to_dock_target: an object with a required `group` and optional `side`
// (null is no side), `index`, `activate` and `size`.
Decoded<DockTarget> to_dock_target(const HostValue& value);

// to_scrollbar_motion: an object of optional `idle`, `enter`, `exit`,
// `entrance` and `thumbHoverEntrance`; absent and null take the defaults.
inline Decoded<kiz_core::element::ScrollbarMotion> to_scrollbar_motion(const HostValue& value) {
  return kiz_core::element::read_scrollbar_motion(value);
}

// EditorPosition: a place in the code editor's text, both parts from 0.
struct EditorPosition {
  uint32_t line = 0;
  uint32_t column = 0;
  friend bool operator==(const EditorPosition&, const EditorPosition&) = default;
};

// EditorRange: from `start` to `end`.
struct EditorRange {
  EditorPosition start;
  EditorPosition end;
  friend bool operator==(const EditorRange&, const EditorRange&) = default;
};

// to_editor_position: an object with the required whole numbers `line` and
// `column` ("`line` is missing"; a bad value "`line`: {message}").
Decoded<EditorPosition> to_editor_position(const HostValue& value);

// to_editor_range: an object with the required positions `start` and `end`,
// read in that order, with the same messages.
Decoded<EditorRange> to_editor_range(const HostValue& value);

}  // namespace kiz_base::lib
