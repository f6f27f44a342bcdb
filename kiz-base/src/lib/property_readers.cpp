#include <kiz_base/lib/property_readers.hpp>

#include <kiz_base/lib/list.hpp>
#include <kiz_base/lib/widget_schemas.hpp>

namespace kiz_base::lib {

namespace {

Decoded<SharedStr> text(const HostValue& v) { return v.to_shared_str(); }
Decoded<bool> boolean(const HostValue& v) { return v.to_bool(); }
Decoded<float> f32(const HostValue& v) { return v.to_f32(); }
Decoded<double> f64(const HostValue& v) { return v.to_f64(); }
Decoded<uint32_t> u32(const HostValue& v) { return v.to_u32(); }
Decoded<std::size_t> usize(const HostValue& v) { return v.to_usize(); }

}  // namespace

// --- Nullable readers ---

NullableRead<SharedStr> optional_string_property(const HostValue& o, std::string_view name) {
  return nullable_property<&text>(o, name);
}
NullableRead<StringMap> optional_string_map_property(const HostValue& o, std::string_view name) {
  return nullable_property<&to_string_map>(o, name);
}
NullableRead<ElementStyle> optional_style_property(const HostValue& o, std::string_view name) {
  return nullable_property<&to_element_style>(o, name);
}
NullableRead<ElementStyle> optional_part_style_property(const HostValue& o,
                                                        std::string_view name) {
  return nullable_property<&to_element_style>(o, name);
}
NullableRead<StyleMap> optional_style_map_property(const HostValue& o, std::string_view name) {
  return nullable_property<&to_style_map>(o, name);
}
NullableRead<float> optional_f32_property(const HostValue& o, std::string_view name) {
  return nullable_property<&f32>(o, name);
}
NullableRead<uint32_t> optional_nullable_u32_property(const HostValue& o, std::string_view name) {
  return nullable_property<&u32>(o, name);
}
NullableRead<SideDock> optional_dock_side_property(const HostValue& o, std::string_view name) {
  return nullable_property<&to_dock_side_panel>(o, name);
}
NullableRead<rich_editor::js::RichSchema> optional_schema_property(const HostValue& o,
                                                                   std::string_view name) {
  // Null and undefined never reach the decoder, so its none case is not met.
  return nullable_property<&rich_editor::js::RichSchema::from_host>(o, name);
}
NullableRead<CompletionKind> optional_completion_kind_property(const HostValue& o,
                                                               std::string_view name) {
  return nullable_property<&to_completion_kind>(o, name);
}
NullableRead<EditorRange> optional_completion_range_property(const HostValue& o,
                                                             std::string_view name) {
  return nullable_property<&to_editor_range>(o, name);
}
NullableRead<HighlightToken> optional_highlight_token_property(const HostValue& o,
                                                               std::string_view name) {
  return nullable_property<&to_highlight_token>(o, name);
}
NullableRead<GutterMark> optional_gutter_decoration_property(const HostValue& o,
                                                             std::string_view name) {
  return nullable_property<&to_gutter_decoration>(o, name);
}
NullableRead<OverviewRulerMark> optional_ruler_decoration_property(const HostValue& o,
                                                                   std::string_view name) {
  return nullable_property<&to_overview_ruler_decoration>(o, name);
}
NullableRead<CodeDescription> optional_code_description_property(const HostValue& o,
                                                                 std::string_view name) {
  return nullable_property<&to_code_description>(o, name);
}

// --- Plain readers ---

Plain<SharedStr> optional_string_property_2(const HostValue& o, std::string_view name) {
  return plain_property<&text>(o, name);
}
Plain<SharedStr> optional_string_property_3(const HostValue& o, std::string_view name) {
  return plain_property<&text>(o, name);
}
Plain<bool> read_bool_option(const HostValue& o, std::string_view name) {
  return plain_property<&boolean>(o, name);
}
Plain<float> optional_f32_property_2(const HostValue& o, std::string_view name) {
  return plain_property<&f32>(o, name);
}
Plain<double> optional_f64_property_2(const HostValue& o, std::string_view name) {
  return plain_property<&f64>(o, name);
}
Plain<uint32_t> read_u32_option(const HostValue& o, std::string_view name) {
  return plain_property<&u32>(o, name);
}
Plain<std::size_t> read_usize_option(const HostValue& o, std::string_view name) {
  return plain_property<&usize>(o, name);
}
Plain<std::vector<SharedStr>> optional_shared_str_vec_property(const HostValue& o,
                                                               std::string_view name) {
  return plain_property<&to_shared_str_vec>(o, name);
}
Plain<std::vector<DialogAction>> optional_dialog_actions_property(const HostValue& o,
                                                                  std::string_view name) {
  return plain_property<&to_dialog_action_vec>(o, name);
}
Plain<std::vector<TreeItem>> optional_tree_items_property(const HostValue& o,
                                                          std::string_view name) {
  return plain_property<&to_tree_item_vec>(o, name);
}
Plain<std::vector<DiagnosticTag>> optional_diagnostic_tags_property(const HostValue& o,
                                                                    std::string_view name) {
  return plain_property<&to_diagnostic_tag_vec>(o, name);
}
Plain<std::vector<RelatedInformation>> optional_related_information_property(
    const HostValue& o, std::string_view name) {
  return plain_property<&to_related_information_vec>(o, name);
}
Plain<ElementStyle> optional_style_object_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_element_style>(o, name);
}
Plain<SecondaryStyle> optional_style_object_property_2(const HostValue& o,
                                                       std::string_view name) {
  return plain_property<&to_element_style_2>(o, name);
}
Plain<ColumnPin> optional_column_pin_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_column_pin>(o, name);
}
Plain<Alignment> optional_alignment_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_alignment>(o, name);
}
Plain<SortDirection> optional_sort_direction_property(const HostValue& o,
                                                      std::string_view name) {
  return plain_property<&to_sort_direction>(o, name);
}
Plain<DateTimeValue> optional_date_selection_property(const HostValue& o,
                                                      std::string_view name) {
  return plain_property<&to_date_selection>(o, name);
}
Plain<ActionRole> optional_action_role_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_action_role>(o, name);
}
Plain<DialogPresentation> optional_presentation_property(const HostValue& o,
                                                         std::string_view name) {
  return plain_property<&to_dialog_presentation>(o, name);
}
Plain<DiffSide> optional_diff_side_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_diff_side>(o, name);
}
Plain<kiz_core::element::ScrollbarMode> optional_scrollbar_mode_property(const HostValue& o,
                                                                         std::string_view name) {
  return plain_property<&to_scrollbar_mode>(o, name);
}
Plain<kiz_core::element::ScrollbarMotion> optional_scrollbar_motion_property(
    const HostValue& o, std::string_view name) {
  return plain_property<&to_scrollbar_motion>(o, name);
}
Plain<EntranceKind> optional_entrance_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_entrance_kind>(o, name);
}
Plain<DockNode> optional_dock_node_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_dock_node>(o, name);
}
Plain<TextAlign> optional_text_align_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_text_align>(o, name);
}
Plain<EditorRange> optional_editor_range_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_editor_range>(o, name);
}
Plain<EditorLocation> optional_editor_location_property(const HostValue& o,
                                                        std::string_view name) {
  return plain_property<&to_editor_location>(o, name);
}
Plain<EditorPosition> optional_editor_position_property(const HostValue& o,
                                                        std::string_view name) {
  return plain_property<&to_editor_position>(o, name);
}
Plain<GutterPlacement> optional_decoration_placement_property(const HostValue& o,
                                                              std::string_view name) {
  return plain_property<&to_decoration_placement>(o, name);
}
Plain<RulerLane> optional_ruler_lane_property(const HostValue& o, std::string_view name) {
  return plain_property<&to_ruler_lane>(o, name);
}
Plain<DiagnosticSeverity> optional_severity_property(const HostValue& o,
                                                     std::string_view name) {
  return plain_property<&to_severity>(o, name);
}

}  // namespace kiz_base::lib
