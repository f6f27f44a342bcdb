// The code editor's records that scripts hand over as plain objects:
// locations, diagnostics with their related information and code
// descriptions, and decorations with their gutter and overview-ruler marks.
//
// Each decoder requires an object ("an object") and reads its keys in the
// order of the record's fields; a required key that is not given is
// "`{key}` is missing", a bad one "`{key}`: {message}".
#pragma once

#include <optional>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/style.hpp>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/records.hpp>

namespace kiz_base::lib {

using kiz_core::base::SharedStr;
using kiz_core::element::ElementStyle;
using kiz_core::element::Nullable;

// EditorLocation: `uri` and the required `range`.
struct EditorLocation {
  Nullable<SharedStr> uri;
  EditorRange range;
  friend bool operator==(const EditorLocation&, const EditorLocation&) = default;
};
Decoded<EditorLocation> to_editor_location(const HostValue& value);

// CodeDescription: the required `href`.
struct CodeDescription {
  SharedStr href;
  friend bool operator==(const CodeDescription&, const CodeDescription&) = default;
};
Decoded<CodeDescription> to_code_description(const HostValue& value);

// RelatedInformation: the required `location` and `message`.
struct RelatedInformation {
  EditorLocation location;
  SharedStr message;
  friend bool operator==(const RelatedInformation&, const RelatedInformation&) = default;
};
Decoded<RelatedInformation> to_related_information(const HostValue& value);
Decoded<std::vector<RelatedInformation>> to_related_information_vec(const HostValue& value);
Decoded<std::vector<DiagnosticTag>> to_diagnostic_tag_vec(const HostValue& value);

// Diagnostic: `range`, `severity` ("error" when not given), `message`,
// `source`, `code` (a text only), `codeDescription`, `tags`,
// `relatedInformation`.
struct Diagnostic {
  EditorRange range;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  SharedStr message;
  Nullable<SharedStr> source;
  Nullable<SharedStr> code;
  Nullable<CodeDescription> code_description;
  std::vector<DiagnosticTag> tags;
  std::vector<RelatedInformation> related_information;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};
Decoded<Diagnostic> to_diagnostic(const HostValue& value);
Decoded<std::vector<Diagnostic>> to_diagnostic_vec(const HostValue& value);

// GutterMark: `placement` ("lines" when not given), `class`, `style`.
struct GutterMark {
  GutterPlacement placement = GutterPlacement::Lines;
  Nullable<SharedStr> class_;
  Nullable<ElementStyle> style;
  friend bool operator==(const GutterMark&, const GutterMark&) = default;
};
Decoded<GutterMark> to_gutter_decoration(const HostValue& value);

// OverviewRulerMark: `lane` ("center" when not given), `class`, `style`.
struct OverviewRulerMark {
  RulerLane lane = RulerLane::Center;
  Nullable<SharedStr> class_;
  Nullable<ElementStyle> style;
  friend bool operator==(const OverviewRulerMark&, const OverviewRulerMark&) = default;
};
Decoded<OverviewRulerMark> to_overview_ruler_decoration(const HostValue& value);

// EditorDecoration: `range` (required), `class`, `style`, `lineClass`,
// `lineStyle`, `token`, `gutter`, `overviewRuler`.
struct EditorDecoration {
  EditorRange range;
  Nullable<SharedStr> class_;
  Nullable<ElementStyle> style;
  Nullable<SharedStr> line_class;
  Nullable<ElementStyle> line_style;
  Nullable<HighlightToken> token;
  Nullable<GutterMark> gutter;
  Nullable<OverviewRulerMark> overview_ruler;
  friend bool operator==(const EditorDecoration&, const EditorDecoration&) = default;
};
Decoded<EditorDecoration> to_editor_decoration(const HostValue& value);
Decoded<std::vector<EditorDecoration>> to_editor_decoration_vec(const HostValue& value);

}  // namespace kiz_base::lib
