// The dock area's values that scripts hand over: the layout tree (tabs and
// split nodes under a center and up to three side regions) and the panel
// descriptions of the `panels` prop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>

#include <kiz_base/lib/decode.hpp>

namespace kiz_base::lib {

using kiz_core::base::SharedStr;

// kDockNodeDepthLimit: the deepest node accepted; the root is at depth 0.
inline constexpr uint32_t kDockNodeDepthLimit = 32;
// kDockChildReserveCap: at most this many children are reserved up front.
inline constexpr uint64_t kDockChildReserveCap = 64;

struct DockNode;

namespace dock_node {
struct Tabs {
  std::vector<SharedStr> panels;
  std::size_t active_index = 0;
  friend bool operator==(const Tabs&, const Tabs&) = default;
};
struct Split {
  Orientation axis = Orientation::Vertical;
  std::vector<DockNode> children;
  std::vector<std::optional<float>> sizes;
  friend bool operator==(const Split&, const Split&);
};
}  // namespace dock_node

// DockNode: a tabs node or a split node, with an optional id. Compared
// structurally.
struct DockNode {
  std::optional<uint64_t> id;
  std::variant<dock_node::Tabs, dock_node::Split> kind;
  friend bool operator==(const DockNode&, const DockNode&) = default;
};

// SideDock: a side region: its required `layout`, `size` (null kept apart
// from not given), `open` and `collapsible`.
struct SideDock {
  DockNode layout;
  kiz_core::element::Nullable<float> size;
  std::optional<bool> open;
  std::optional<bool> collapsible;
  friend bool operator==(const SideDock&, const SideDock&) = default;
};

// DockLayout: the required `center` and the optional side regions.
struct DockLayout {
  DockNode center;
  std::optional<SideDock> left;
  std::optional<SideDock> right;
  std::optional<SideDock> bottom;
  friend bool operator==(const DockLayout&, const DockLayout&) = default;
};

inline constexpr std::string_view kExpectDockNode = "a DockNode";

// to_dock_node: a node at depth 0 ("a DockNode"; `type` "tabs" or "split").
Decoded<DockNode> to_dock_node(const HostValue& value);
// to_dock_node_at: the node read at `depth`; beyond the limit "a DockNode
// nested deeper than 32".
Decoded<DockNode> to_dock_node_at(const HostValue& value, uint32_t depth);
Decoded<SideDock> to_dock_side_panel(const HostValue& value);
Decoded<DockLayout> to_dock_layout(const HostValue& value);

// DockPanelSpec: one element of `panels`.
struct DockPanelSpec {
  SharedStr id;
  std::optional<bool> closable;
  std::optional<bool> zoomable;
  std::optional<bool> visible;
  friend bool operator==(const DockPanelSpec&, const DockPanelSpec&) = default;
};
Decoded<DockPanelSpec> to_dock_panel(const HostValue& value);
Decoded<std::vector<DockPanelSpec>> to_dock_panel_vec(const HostValue& value);

}  // namespace kiz_base::lib
