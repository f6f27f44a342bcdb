#include <kiz_base/lib/editor_values.hpp>

#include <kiz_base/lib/list.hpp>
#include <kiz_base/lib/property_readers.hpp>

namespace kiz_base::lib {

Decoded<EditorLocation> to_editor_location(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  EditorLocation out;
  KIZ_READ_TO(out.uri, optional_string_property(value, "uri"));
  KIZ_READ_TO(out.range, required(optional_editor_range_property(value, "range"), "range"));
  return out;
}

Decoded<CodeDescription> to_code_description(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  CodeDescription out;
  KIZ_READ_TO(out.href, required(optional_string_property_2(value, "href"), "href"));
  return out;
}

Decoded<RelatedInformation> to_related_information(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  RelatedInformation out;
  KIZ_READ_TO(out.location,
              required(optional_editor_location_property(value, "location"), "location"));
  KIZ_READ_TO(out.message, required(optional_string_property_2(value, "message"), "message"));
  return out;
}

Decoded<std::vector<RelatedInformation>> to_related_information_vec(const HostValue& value) {
  return to_vec(value, &to_related_information);
}

Decoded<std::vector<DiagnosticTag>> to_diagnostic_tag_vec(const HostValue& value) {
  return to_vec(value, &to_diagnostic_tag);
}

Decoded<Diagnostic> to_diagnostic(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  Diagnostic out;
  KIZ_READ_TO(out.range, required(optional_editor_range_property(value, "range"), "range"));
  KIZ_READ_IF_GIVEN(out.severity, optional_severity_property(value, "severity"));
  KIZ_READ_TO(out.message, required(optional_string_property_2(value, "message"), "message"));
  KIZ_READ_TO(out.source, optional_string_property(value, "source"));
  KIZ_READ_TO(out.code, optional_string_property(value, "code"));
  KIZ_READ_TO(out.code_description, optional_code_description_property(value, "codeDescription"));
  KIZ_READ_IF_GIVEN(out.tags, optional_diagnostic_tags_property(value, "tags"));
  KIZ_READ_IF_GIVEN(out.related_information,
                    optional_related_information_property(value, "relatedInformation"));
  return out;
}

Decoded<std::vector<Diagnostic>> to_diagnostic_vec(const HostValue& value) {
  return to_vec(value, &to_diagnostic);
}

Decoded<GutterMark> to_gutter_decoration(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  GutterMark out;
  KIZ_READ_IF_GIVEN(out.placement, optional_decoration_placement_property(value, "placement"));
  KIZ_READ_TO(out.class_, optional_string_property(value, "class"));
  KIZ_READ_TO(out.style, optional_style_property(value, "style"));
  return out;
}

Decoded<OverviewRulerMark> to_overview_ruler_decoration(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  OverviewRulerMark out;
  KIZ_READ_IF_GIVEN(out.lane, optional_ruler_lane_property(value, "lane"));
  KIZ_READ_TO(out.class_, optional_string_property(value, "class"));
  KIZ_READ_TO(out.style, optional_style_property(value, "style"));
  return out;
}

Decoded<EditorDecoration> to_editor_decoration(const HostValue& value) {
  if (auto e = object_error(value)) return std::unexpected(std::move(*e));
  EditorDecoration out;
  KIZ_READ_TO(out.range, required(optional_editor_range_property(value, "range"), "range"));
  KIZ_READ_TO(out.class_, optional_string_property(value, "class"));
  KIZ_READ_TO(out.style, optional_style_property(value, "style"));
  KIZ_READ_TO(out.line_class, optional_string_property(value, "lineClass"));
  KIZ_READ_TO(out.line_style, optional_style_property(value, "lineStyle"));
  KIZ_READ_TO(out.token, optional_highlight_token_property(value, "token"));
  KIZ_READ_TO(out.gutter, optional_gutter_decoration_property(value, "gutter"));
  KIZ_READ_TO(out.overview_ruler, optional_ruler_decoration_property(value, "overviewRuler"));
  return out;
}

Decoded<std::vector<EditorDecoration>> to_editor_decoration_vec(const HostValue& value) {
  return to_vec(value, &to_editor_decoration);
}

}  // namespace kiz_base::lib
