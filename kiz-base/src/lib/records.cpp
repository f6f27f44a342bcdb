#include <kiz_base/lib/records.hpp>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostValueKind;

constexpr std::string_view kExpectObject = "an object";

}  // namespace

Decoded<DockTarget> to_dock_target(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  DockTarget out;
  auto group = value.optional_property("group", [](const HostValue& v) { return v.to_u64(); });
  if (!group) return std::unexpected(std::move(group.error()));
  if (!*group) return std::unexpected(std::string("`group` is missing"));
  out.group = **group;

  auto side = value.nullable_property("side", true, [](const HostValue& v) { return to_dock_side(v); });
  if (!side) return std::unexpected(std::move(side.error()));
  if (side->has_value()) out.side = **side;
  auto index = value.optional_property("index", [](const HostValue& v) { return v.to_usize(); });
  if (!index) return std::unexpected(std::move(index.error()));
  out.index = *index;
  auto activate = value.optional_property("activate", [](const HostValue& v) { return v.to_bool(); });
  if (!activate) return std::unexpected(std::move(activate.error()));
  out.activate = *activate;
  auto size = value.optional_property("size", [](const HostValue& v) { return v.to_f32(); });
  if (!size) return std::unexpected(std::move(size.error()));
  out.size = *size;
  return out;
}

}  // namespace kiz_base::lib
