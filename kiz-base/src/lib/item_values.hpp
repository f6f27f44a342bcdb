// The records that scripts hand to the list widgets as plain objects: data
// table columns and header groups, alert dialog actions, emoji annotations,
// diff annotations, tree, select and command items, code-block actions; and
// their list decoders.
//
// Every record decoder first requires an object ("an object"), then reads its
// properties one by one in the order given here; a required property that is
// not given is "`{name}` is missing", a bad one "`{name}`: {message}".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>

#include <kiz_base/lib/decode.hpp>

namespace kiz_base::lib {

using kiz_core::base::SharedStr;
using kiz_core::element::Nullable;

// StringMap: a name-to-string table, ordered by name.
using StringMap = std::map<std::string, std::string>;
inline constexpr std::string_view kExpectStringMap = "an object of strings";
// to_string_map: an object whose property values are all strings.
Decoded<StringMap> to_string_map(const HostValue& value);

// HeaderGroup: `label` (required) and `span`.
struct HeaderGroup {
  SharedStr label;
  std::optional<uint32_t> span;
  friend bool operator==(const HeaderGroup&, const HeaderGroup&) = default;
};
Decoded<HeaderGroup> to_header_group(const HostValue& value);
// to_header_group_rows: an array of rows, each an array of header groups.
Decoded<std::vector<std::vector<HeaderGroup>>> to_header_group_rows(const HostValue& value);

// DataTableColumn: `key` (required); the nullable texts and numbers keep
// an explicit null apart from a property not given.
struct DataTableColumn {
  SharedStr key;
  Nullable<SharedStr> title;
  Nullable<float> width;
  Nullable<float> min_width;
  Nullable<float> max_width;
  Nullable<float> fit_padding;
  std::optional<Alignment> align;
  std::optional<bool> sortable;
  std::optional<ColumnPin> fixed;
  std::optional<bool> resizable;
  std::optional<bool> movable;
  std::optional<bool> selectable;
  Nullable<SharedStr> cell_class;
  Nullable<SharedStr> header_class;
  Nullable<SharedStr> positive_class;
  Nullable<SharedStr> negative_class;
  friend bool operator==(const DataTableColumn&, const DataTableColumn&) = default;
};
Decoded<DataTableColumn> to_data_table_column(const HostValue& value);
Decoded<std::vector<DataTableColumn>> to_data_table_column_vec(const HostValue& value);

// DialogAction: `label` and `id` required, `role` "default" when not given.
struct DialogAction {
  SharedStr label;
  ActionRole role = ActionRole::Default;
  SharedStr id;
  friend bool operator==(const DialogAction&, const DialogAction&) = default;
};
Decoded<DialogAction> to_dialog_action(const HostValue& value);
Decoded<std::vector<DialogAction>> to_dialog_action_vec(const HostValue& value);

// AlertDialogOptions: the options object of `AlertDialog.show`; `actions`
// is required.
struct AlertDialogOptions {
  Nullable<SharedStr> title;
  Nullable<SharedStr> description;
  std::vector<DialogAction> actions;
  DialogPresentation presentation = DialogPresentation::Alert;
  std::optional<bool> close_on_escape;
  std::optional<bool> close_on_backdrop_press;
  friend bool operator==(const AlertDialogOptions&, const AlertDialogOptions&) = default;
};
Decoded<AlertDialogOptions> read_alert_dialog_options(const HostValue& value);

Decoded<std::vector<EmojiGroup>> to_emoji_group_vec(const HostValue& value);

// EmojiAnnotation: `emoji` and `label` required, `keywords` empty when not
// given.
struct EmojiAnnotation {
  SharedStr emoji;
  SharedStr label;
  std::vector<SharedStr> keywords;
  friend bool operator==(const EmojiAnnotation&, const EmojiAnnotation&) = default;
};
Decoded<EmojiAnnotation> to_emoji_annotation(const HostValue& value);
Decoded<std::vector<EmojiAnnotation>> to_emoji_annotation_vec(const HostValue& value);

// DiffAnnotation: `id`, then the required `side` and `line`.
struct DiffAnnotation {
  std::optional<SharedStr> id;
  DiffSide side = DiffSide::Old;
  uint32_t line = 0;
  friend bool operator==(const DiffAnnotation&, const DiffAnnotation&) = default;
};
Decoded<DiffAnnotation> to_diff_annotation(const HostValue& value);
Decoded<std::vector<DiffAnnotation>> to_diff_annotation_vec(const HostValue& value);

// TreeItem: `id`, `label` (required), `children` (tree items, to any depth)
// and `disabled`.
struct TreeItem {
  std::optional<SharedStr> id;
  SharedStr label;
  std::vector<TreeItem> children;
  bool disabled = false;
  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};
Decoded<TreeItem> to_tree_item(const HostValue& value);
Decoded<std::vector<TreeItem>> to_tree_item_vec(const HostValue& value);

// SelectItem: `value` and `title` required, `disabled`, `group`.
struct SelectItem {
  SharedStr value;
  SharedStr title;
  bool disabled = false;
  Nullable<SharedStr> group;
  friend bool operator==(const SelectItem&, const SelectItem&) = default;
};
Decoded<SelectItem> to_select_item(const HostValue& value);
Decoded<std::vector<SelectItem>> to_select_item_vec(const HostValue& value);

// CommandItem: `id`, `label` (required), `keywords`, `group`, `shortcut`,
// `disabled` and `checked`.
struct CommandItem {
  std::optional<SharedStr> id;
  SharedStr label;
  std::vector<SharedStr> keywords;
  Nullable<SharedStr> group;
  Nullable<SharedStr> shortcut;
  bool disabled = false;
  bool checked = false;
  friend bool operator==(const CommandItem&, const CommandItem&) = default;
};
Decoded<CommandItem> to_command_item(const HostValue& value);
Decoded<std::vector<CommandItem>> to_command_item_vec(const HostValue& value);

// CodeBlockAction: `id` (required) and `label`.
struct CodeBlockAction {
  SharedStr id;
  Nullable<SharedStr> label;
  friend bool operator==(const CodeBlockAction&, const CodeBlockAction&) = default;
};
Decoded<CodeBlockAction> to_code_block_action(const HostValue& value);
Decoded<std::vector<CodeBlockAction>> to_code_block_action_vec(const HostValue& value);

}  // namespace kiz_base::lib
