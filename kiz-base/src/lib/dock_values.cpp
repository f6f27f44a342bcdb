#include <kiz_base/lib/dock_values.hpp>

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <kiz_base/lib/list.hpp>
#include <kiz_base/lib/property_readers.hpp>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostResult;

Decoded<uint64_t> u64(const HostValue& v) { return v.to_u64(); }
Decoded<std::string> string(const HostValue& v) { return v.to_string(); }

Decoded<dock_node::Tabs> read_tabs(const HostValue& value) {
  dock_node::Tabs tabs;
  KIZ_READ_TO(tabs.panels, required(plain_property<&to_shared_str_vec>(value, "panels"), "panels"));
  KIZ_READ_IF_GIVEN(tabs.active_index, read_usize_option(value, "activeIndex"));
  return tabs;
}

// read_children: `children`, each child read one level deeper. Anything but
// an array, a missing key included, is "`children`: " and "an array".
std::expected<void, std::string> read_children(const HostValue& value, uint32_t depth,
                                               std::vector<DockNode>& children) {
  HostResult<HostValue> array = value.get_property("children");
  if (!array) return std::unexpected(std::move(array.error()));
  HostResult<std::optional<uint64_t>> length = array->array_len();
  if (!length) return std::unexpected(std::move(length.error()));
  if (!*length) {
    return std::unexpected(kiz_core::element::prefix_property("children", array->type_error("an array")));
  }
  const uint64_t n = **length;
  children.reserve(static_cast<std::size_t>(std::min(n, kDockChildReserveCap)));
  for (uint64_t i = 0; i < n; ++i) {
    HostResult<HostValue> element = array->get_index(i);
    if (!element) return std::unexpected(std::move(element.error()));
    Decoded<DockNode> child = to_dock_node_at(*element, depth + 1);
    if (!child) return std::unexpected(fmt::format("`children`: [{}]: {}", i, child.error()));
    children.push_back(std::move(*child));
  }
  return {};
}

Decoded<dock_node::Split> read_split(const HostValue& value, uint32_t depth) {
  dock_node::Split split;
  KIZ_READ_TO(split.axis, required(plain_property<&to_orientation>(value, "axis"), "axis"));
  if (auto read = read_children(value, depth, split.children); !read) {
    return std::unexpected(std::move(read.error()));
  }
  KIZ_READ_IF_GIVEN(split.sizes, plain_property<&to_optional_f32_vec>(value, "sizes"));
  return split;
}

}  // namespace

namespace dock_node {
bool operator==(const Split& a, const Split& b) {
  return a.axis == b.axis && a.children == b.children && a.sizes == b.sizes;
}
}  // namespace dock_node

Decoded<DockNode> to_dock_node(const HostValue& value) { return to_dock_node_at(value, 0); }

Decoded<DockNode> to_dock_node_at(const HostValue& value, uint32_t depth) {
  // The limit bounds the recursion over a host object nested without end.
  if (depth > kDockNodeDepthLimit) {
    return std::unexpected(fmt::format("a DockNode nested deeper than {}", kDockNodeDepthLimit));
  }
  if (value.kind() != kiz_core::element::HostValueKind::Object) {
    return std::unexpected(value.type_error(kExpectDockNode));
  }
  DockNode out;
  KIZ_READ_TO(out.id, plain_property<&u64>(value, "id"));
  std::string type;
  KIZ_READ_TO(type, required(plain_property<&string>(value, "type"), "type"));
  if (type == "tabs") {
    KIZ_READ_TO(out.kind, read_tabs(value));
  } else if (type == "split") {
    KIZ_READ_TO(out.kind, read_split(value, depth));
  } else {
    return std::unexpected(
        fmt::format(R"(`type`: expected "split" or "tabs", got {})", nlohmann::json(type).dump()));
  }
  return out;
}

Decoded<SideDock> to_dock_side_panel(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  SideDock out;
  KIZ_READ_TO(out.layout, required(optional_dock_node_property(value, "layout"), "layout"));
  KIZ_READ_TO(out.size, optional_f32_property(value, "size"));
  KIZ_READ_TO(out.open, read_bool_option(value, "open"));
  KIZ_READ_TO(out.collapsible, read_bool_option(value, "collapsible"));
  return out;
}

Decoded<DockLayout> to_dock_layout(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  DockLayout out;
  KIZ_READ_TO(out.center, required(optional_dock_node_property(value, "center"), "center"));
  for (auto [name, side] : {std::pair{"left", &out.left}, std::pair{"right", &out.right},
                            std::pair{"bottom", &out.bottom}}) {
    // Null, like undefined, is no side region here.
    NullableRead<SideDock> read = optional_dock_side_property(value, name);
    if (!read) return std::unexpected(std::move(read.error()));
    *side = read->value();
  }
  return out;
}

Decoded<DockPanelSpec> to_dock_panel(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  DockPanelSpec out;
  KIZ_READ_TO(out.id, required(optional_string_property_3(value, "id"), "id"));
  KIZ_READ_TO(out.closable, read_bool_option(value, "closable"));
  KIZ_READ_TO(out.zoomable, read_bool_option(value, "zoomable"));
  KIZ_READ_TO(out.visible, read_bool_option(value, "visible"));
  return out;
}

Decoded<std::vector<DockPanelSpec>> to_dock_panel_vec(const HostValue& value) {
  return to_vec(value, &to_dock_panel);
}

}  // namespace kiz_base::lib
