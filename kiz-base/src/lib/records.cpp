#include <kiz_base/lib/records.hpp>

#include <fmt/format.h>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostValueKind;

// required: property `name` of `object` decoded by `decode`; missing,
// undefined and null give "`{name}` is missing".
template <class F>
auto required(const HostValue& object, std::string_view name, F&& decode)
    -> Decoded<kiz_core::element::detail::decoded_value_t<F>> {
  auto member = object.optional_property(name, std::forward<F>(decode));
  if (!member) return std::unexpected(std::move(member.error()));
  if (!*member) return std::unexpected(missing_property(name));
  return std::move(**member);
}

}  // namespace

Decoded<DockTarget> to_dock_target(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  DockTarget out;
  Decoded<uint64_t> group = required(value, "group", [](const HostValue& v) { return v.to_u64(); });
  if (!group) return std::unexpected(std::move(group.error()));
  out.group = *group;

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

Decoded<EditorPosition> to_editor_position(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  auto to_u32 = [](const HostValue& v) { return v.to_u32(); };
  Decoded<uint32_t> line = required(value, "line", to_u32);
  if (!line) return std::unexpected(std::move(line.error()));
  Decoded<uint32_t> column = required(value, "column", to_u32);
  if (!column) return std::unexpected(std::move(column.error()));
  return EditorPosition{*line, *column};
}

Decoded<EditorRange> to_editor_range(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  Decoded<EditorPosition> start = required(value, "start", &to_editor_position);
  if (!start) return std::unexpected(std::move(start.error()));
  Decoded<EditorPosition> end = required(value, "end", &to_editor_position);
  if (!end) return std::unexpected(std::move(end.error()));
  return EditorRange{*start, *end};
}

}  // namespace kiz_base::lib
