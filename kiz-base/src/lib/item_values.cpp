#include <kiz_base/lib/item_values.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <kiz_base/lib/list.hpp>
#include <kiz_base/lib/property_readers.hpp>

namespace kiz_base::lib {

Decoded<StringMap> to_string_map(const HostValue& value) {
  if (value.kind() != kiz_core::element::HostValueKind::Object) {
    return std::unexpected(value.type_error(kExpectStringMap));
  }
  const nlohmann::json json = value.to_json();
  if (!json.is_object()) return std::unexpected(value.type_error(kExpectStringMap));
  StringMap out;
  for (const auto& [key, member] : json.items()) {
    if (!member.is_string()) {
      return std::unexpected(fmt::format("expected a string, got {}", member.dump()));
    }
    out.emplace(key, member.get<std::string>());
  }
  return out;
}

Decoded<HeaderGroup> to_header_group(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  HeaderGroup out;
  KIZ_READ_TO(out.label, required(optional_string_property_2(value, "label"), "label"));
  KIZ_READ_TO(out.span, read_u32_option(value, "span"));
  return out;
}

namespace {
Decoded<std::vector<HeaderGroup>> to_header_group_row(const HostValue& value) {
  return to_vec(value, &to_header_group);
}
}  // namespace

Decoded<std::vector<std::vector<HeaderGroup>>> to_header_group_rows(const HostValue& value) {
  return to_vec(value, &to_header_group_row);
}

Decoded<DataTableColumn> to_data_table_column(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  DataTableColumn out;
  KIZ_READ_TO(out.key, required(optional_string_property_2(value, "key"), "key"));
  KIZ_READ_TO(out.title, optional_string_property(value, "title"));
  KIZ_READ_TO(out.width, optional_f32_property(value, "width"));
  KIZ_READ_TO(out.min_width, optional_f32_property(value, "minWidth"));
  KIZ_READ_TO(out.max_width, optional_f32_property(value, "maxWidth"));
  KIZ_READ_TO(out.fit_padding, optional_f32_property(value, "fitPadding"));
  KIZ_READ_TO(out.align, optional_alignment_property(value, "align"));
  KIZ_READ_TO(out.sortable, read_bool_option(value, "sortable"));
  KIZ_READ_TO(out.fixed, optional_column_pin_property(value, "fixed"));
  KIZ_READ_TO(out.resizable, read_bool_option(value, "resizable"));
  KIZ_READ_TO(out.movable, read_bool_option(value, "movable"));
  KIZ_READ_TO(out.selectable, read_bool_option(value, "selectable"));
  KIZ_READ_TO(out.cell_class, optional_string_property(value, "cellClass"));
  KIZ_READ_TO(out.header_class, optional_string_property(value, "headerClass"));
  KIZ_READ_TO(out.positive_class, optional_string_property(value, "positiveClass"));
  KIZ_READ_TO(out.negative_class, optional_string_property(value, "negativeClass"));
  return out;
}

Decoded<std::vector<DataTableColumn>> to_data_table_column_vec(const HostValue& value) {
  return to_vec(value, &to_data_table_column);
}

Decoded<DialogAction> to_dialog_action(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  DialogAction out;
  KIZ_READ_TO(out.label, required(optional_string_property_2(value, "label"), "label"));
  KIZ_READ_IF_GIVEN(out.role, optional_action_role_property(value, "role"));
  KIZ_READ_TO(out.id, required(optional_string_property_2(value, "id"), "id"));
  return out;
}

Decoded<std::vector<DialogAction>> to_dialog_action_vec(const HostValue& value) {
  return to_vec(value, &to_dialog_action);
}

Decoded<AlertDialogOptions> read_alert_dialog_options(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  AlertDialogOptions out;
  KIZ_READ_TO(out.title, optional_string_property(value, "title"));
  KIZ_READ_TO(out.description, optional_string_property(value, "description"));
  KIZ_READ_TO(out.actions, required(optional_dialog_actions_property(value, "actions"), "actions"));
  KIZ_READ_IF_GIVEN(out.presentation, optional_presentation_property(value, "presentation"));
  KIZ_READ_TO(out.close_on_escape, read_bool_option(value, "closeOnEscape"));
  KIZ_READ_TO(out.close_on_backdrop_press, read_bool_option(value, "closeOnBackdropPress"));
  return out;
}

Decoded<std::vector<EmojiGroup>> to_emoji_group_vec(const HostValue& value) {
  return to_vec(value, &to_emoji_group);
}

Decoded<EmojiAnnotation> to_emoji_annotation(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  EmojiAnnotation out;
  KIZ_READ_TO(out.emoji, required(optional_string_property_2(value, "emoji"), "emoji"));
  KIZ_READ_TO(out.label, required(optional_string_property_2(value, "label"), "label"));
  KIZ_READ_IF_GIVEN(out.keywords, optional_shared_str_vec_property(value, "keywords"));
  return out;
}

Decoded<std::vector<EmojiAnnotation>> to_emoji_annotation_vec(const HostValue& value) {
  return to_vec(value, &to_emoji_annotation);
}

Decoded<DiffAnnotation> to_diff_annotation(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  DiffAnnotation out;
  KIZ_READ_TO(out.id, optional_string_property_2(value, "id"));
  KIZ_READ_TO(out.side, required(optional_diff_side_property(value, "side"), "side"));
  KIZ_READ_TO(out.line, required(read_u32_option(value, "line"), "line"));
  return out;
}

Decoded<std::vector<DiffAnnotation>> to_diff_annotation_vec(const HostValue& value) {
  return to_vec(value, &to_diff_annotation);
}

Decoded<TreeItem> to_tree_item(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  TreeItem out;
  KIZ_READ_TO(out.id, optional_string_property_2(value, "id"));
  KIZ_READ_TO(out.label, required(optional_string_property_2(value, "label"), "label"));
  KIZ_READ_IF_GIVEN(out.children, optional_tree_items_property(value, "children"));
  KIZ_READ_IF_GIVEN(out.disabled, read_bool_option(value, "disabled"));
  return out;
}

Decoded<std::vector<TreeItem>> to_tree_item_vec(const HostValue& value) {
  return to_vec(value, &to_tree_item);
}

Decoded<SelectItem> to_select_item(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  SelectItem out;
  KIZ_READ_TO(out.value, required(optional_string_property_2(value, "value"), "value"));
  KIZ_READ_TO(out.title, required(optional_string_property_2(value, "title"), "title"));
  KIZ_READ_IF_GIVEN(out.disabled, read_bool_option(value, "disabled"));
  KIZ_READ_TO(out.group, optional_string_property(value, "group"));
  return out;
}

Decoded<std::vector<SelectItem>> to_select_item_vec(const HostValue& value) {
  return to_vec(value, &to_select_item);
}

Decoded<CommandItem> to_command_item(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  CommandItem out;
  KIZ_READ_TO(out.id, optional_string_property_2(value, "id"));
  KIZ_READ_TO(out.label, required(optional_string_property_2(value, "label"), "label"));
  KIZ_READ_IF_GIVEN(out.keywords, optional_shared_str_vec_property(value, "keywords"));
  KIZ_READ_TO(out.group, optional_string_property(value, "group"));
  KIZ_READ_TO(out.shortcut, optional_string_property(value, "shortcut"));
  KIZ_READ_IF_GIVEN(out.disabled, read_bool_option(value, "disabled"));
  KIZ_READ_IF_GIVEN(out.checked, read_bool_option(value, "checked"));
  return out;
}

Decoded<std::vector<CommandItem>> to_command_item_vec(const HostValue& value) {
  return to_vec(value, &to_command_item);
}

Decoded<CodeBlockAction> to_code_block_action(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  CodeBlockAction out;
  KIZ_READ_TO(out.id, required(optional_string_property_2(value, "id"), "id"));
  KIZ_READ_TO(out.label, optional_string_property(value, "label"));
  return out;
}

Decoded<std::vector<CodeBlockAction>> to_code_block_action_vec(const HostValue& value) {
  return to_vec(value, &to_code_block_action);
}

}  // namespace kiz_base::lib
