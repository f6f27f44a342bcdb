// ViewProps: the view properties of a node that the props of built-in nodes
// set one by one and that reach the platform as a whole, in a snapshot that
// `TreeNode::view_props_snapshot` fills with the node state they depend on
// (pointer events, interaction and hide flags, the placed overlay entry,
// the axis of a list that scrolls with a parent viewport).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/element/style_value.hpp>

namespace kiz_core::core {

struct ViewProps {
  // pointer_events: 0 not set, 1 none (neither the node nor its
  // descendants are hit), 2 descendants only, 3 the node only. Kind 68.
  uint8_t pointer_events = 0;
  // hit_slop: kind 69, four numbers (top, right, bottom, left).
  std::optional<std::array<float, 4>> hit_slop;
  // interaction_flag: the node is in the interaction state of bit 3 of its
  // state flags.
  bool interaction_flag = false;
  // hidden: kind 70, or any hide flag of the node in a snapshot.
  bool hidden = false;
  // The placed overlay entry (snapshots only): its anchor view and the
  // index of its placement.
  std::optional<uint32_t> overlay_anchor_view;
  std::optional<uint32_t> overlay_placement;
  // parent_viewport_horizontal: the axis of a list that scrolls with a
  // parent's viewport.
  bool parent_viewport_horizontal = false;
  // values: the other view property kinds (71, 73, 98, 100, 101, 105 to
  // 110, 112 to 114), one value per slot, as the props gave them.
  std::vector<element::StyleValue> values;

  // value: the stored value of `kind` (and, for tagged kinds, its tag).
  const element::StyleValue* value(uint8_t kind) const noexcept;

  friend bool operator==(const ViewProps&, const ViewProps&) = default;
};

}  // namespace kiz_core::core
