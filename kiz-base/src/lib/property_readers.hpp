// Readers of one named property of a host object, one per value type.
//
// A reader tells a property that is not given (missing or undefined) apart
// from a given one and decodes a given value, prefixing a decode error with
// "`{name}`: ". Host errors pass unchanged. Each reader has one mode:
//   plain     null is not given either: the result is an optional;
//   nullable  null is a given value, the explicit null of `Nullable`.
// The readers do not check that the value is an object; the record
// decoders do that first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>
#include <kiz_core/element/style.hpp>

#include <kiz_base/lib/dates.hpp>
#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/dock_values.hpp>
#include <kiz_base/lib/editor_values.hpp>
#include <kiz_base/lib/item_values.hpp>
#include <kiz_base/lib/prop_values.hpp>
#include <kiz_base/lib/records.hpp>
#include <kiz_base/rich_editor/js/rich_schema.hpp>

namespace kiz_base::lib {

using kiz_core::base::SharedStr;
using kiz_core::element::ElementStyle;
using kiz_core::element::Nullable;

template <class T>
using Plain = Decoded<std::optional<T>>;
template <class T>
using NullableRead = Decoded<Nullable<T>>;

// plain_property<F>: property `name` decoded by F; missing, undefined and
// null give none.
template <auto F>
auto plain_property(const HostValue& object, std::string_view name) {
  return object.optional_property(name, F);
}

// nullable_property<F>: property `name` decoded by F; missing and undefined
// give not given, null the explicit null without calling F.
template <auto F>
auto nullable_property(const HostValue& object, std::string_view name) {
  return object.nullable_property(name, true, F);
}

// required: the value of a plain read, or "`{name}` is missing" when the
// property was not given.
template <class T>
Decoded<T> required(Plain<T> read, std::string_view name) {
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::unexpected(missing_property(name));
  return std::move(**read);
}

// The record decoders' steps: KIZ_READ_TO stores the read's result in
// `out`; KIZ_READ_IF_GIVEN stores a plain read's value only when the
// property was given, keeping `out`'s default otherwise. An error returns it.
#define KIZ_READ_TO(out, expr)                                               \
  do {                                                                       \
    auto kiz_read_ = (expr);                                                 \
    if (!kiz_read_) return std::unexpected(std::move(kiz_read_.error()));    \
    (out) = std::move(*kiz_read_);                                           \
  } while (false)
#define KIZ_READ_IF_GIVEN(out, expr)                                         \
  do {                                                                       \
    auto kiz_read_ = (expr);                                                 \
    if (!kiz_read_) return std::unexpected(std::move(kiz_read_.error()));    \
    if (*kiz_read_) (out) = std::move(**kiz_read_);                          \
  } while (false)

// --- Nullable readers ---
NullableRead<SharedStr> optional_string_property(const HostValue& object, std::string_view name);
NullableRead<StringMap> optional_string_map_property(const HostValue& object,
                                                     std::string_view name);
NullableRead<ElementStyle> optional_style_property(const HostValue& object, std::string_view name);
NullableRead<ElementStyle> optional_part_style_property(const HostValue& object,
                                                        std::string_view name);
NullableRead<StyleMap> optional_style_map_property(const HostValue& object,
                                                   std::string_view name);
NullableRead<float> optional_f32_property(const HostValue& object, std::string_view name);
NullableRead<uint32_t> optional_nullable_u32_property(const HostValue& object,
                                                      std::string_view name);
NullableRead<SideDock> optional_dock_side_property(const HostValue& object, std::string_view name);
// optional_schema_property: a rich editor schema (a `RichSchema` object or
// a schema definition); null is the explicit null.
NullableRead<rich_editor::js::RichSchema> optional_schema_property(const HostValue& object,
                                                                   std::string_view name);
NullableRead<CompletionKind> optional_completion_kind_property(const HostValue& object,
                                                               std::string_view name);
NullableRead<EditorRange> optional_completion_range_property(const HostValue& object,
                                                             std::string_view name);
NullableRead<HighlightToken> optional_highlight_token_property(const HostValue& object,
                                                               std::string_view name);
NullableRead<GutterMark> optional_gutter_decoration_property(const HostValue& object,
                                                             std::string_view name);
NullableRead<OverviewRulerMark> optional_ruler_decoration_property(const HostValue& object,
                                                                   std::string_view name);
NullableRead<CodeDescription> optional_code_description_property(const HostValue& object,
                                                                 std::string_view name);

// --- Plain readers ---
Plain<SharedStr> optional_string_property_2(const HostValue& object, std::string_view name);
Plain<SharedStr> optional_string_property_3(const HostValue& object, std::string_view name);
Plain<bool> read_bool_option(const HostValue& object, std::string_view name);
Plain<float> optional_f32_property_2(const HostValue& object, std::string_view name);
Plain<double> optional_f64_property_2(const HostValue& object, std::string_view name);
Plain<uint32_t> read_u32_option(const HostValue& object, std::string_view name);
Plain<std::size_t> read_usize_option(const HostValue& object, std::string_view name);
Plain<std::vector<SharedStr>> optional_shared_str_vec_property(const HostValue& object,
                                                               std::string_view name);
Plain<std::vector<DialogAction>> optional_dialog_actions_property(const HostValue& object,
                                                                  std::string_view name);
Plain<std::vector<TreeItem>> optional_tree_items_property(const HostValue& object,
                                                          std::string_view name);
Plain<std::vector<DiagnosticTag>> optional_diagnostic_tags_property(const HostValue& object,
                                                                    std::string_view name);
Plain<std::vector<RelatedInformation>> optional_related_information_property(
    const HostValue& object, std::string_view name);
Plain<ElementStyle> optional_style_object_property(const HostValue& object, std::string_view name);
Plain<SecondaryStyle> optional_style_object_property_2(const HostValue& object,
                                                       std::string_view name);
Plain<ColumnPin> optional_column_pin_property(const HostValue& object, std::string_view name);
Plain<Alignment> optional_alignment_property(const HostValue& object, std::string_view name);
Plain<SortDirection> optional_sort_direction_property(const HostValue& object,
                                                      std::string_view name);
Plain<DateTimeValue> optional_date_selection_property(const HostValue& object,
                                                      std::string_view name);
Plain<ActionRole> optional_action_role_property(const HostValue& object, std::string_view name);
Plain<DialogPresentation> optional_presentation_property(const HostValue& object,
                                                         std::string_view name);
Plain<DiffSide> optional_diff_side_property(const HostValue& object, std::string_view name);
Plain<kiz_core::element::ScrollbarMode> optional_scrollbar_mode_property(const HostValue& object,
                                                                         std::string_view name);
Plain<kiz_core::element::ScrollbarMotion> optional_scrollbar_motion_property(
    const HostValue& object, std::string_view name);
Plain<EntranceKind> optional_entrance_property(const HostValue& object, std::string_view name);
Plain<DockNode> optional_dock_node_property(const HostValue& object, std::string_view name);
Plain<TextAlign> optional_text_align_property(const HostValue& object, std::string_view name);
Plain<EditorRange> optional_editor_range_property(const HostValue& object, std::string_view name);
Plain<EditorLocation> optional_editor_location_property(const HostValue& object,
                                                        std::string_view name);
Plain<EditorPosition> optional_editor_position_property(const HostValue& object,
                                                        std::string_view name);
Plain<GutterPlacement> optional_decoration_placement_property(const HostValue& object,
                                                              std::string_view name);
Plain<RulerLane> optional_ruler_lane_property(const HostValue& object, std::string_view name);
Plain<DiagnosticSeverity> optional_severity_property(const HostValue& object,
                                                     std::string_view name);

}  // namespace kiz_base::lib
