// The schema definition: the plain value by which a script defines the node and
// mark types of a rich editor schema, read from its JSON form.
//
// Throughout the definition a key whose value is null counts as absent (a host
// turns undefined into null when it makes JSON). Every reader stops at the
// first error and returns its message; nothing of a failed definition is kept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/element/host_value.hpp>

namespace kiz_base::rich_editor::js {

using kiz_core::element::Decoded;
using kiz_core::element::HostValue;
using Json = nlohmann::json;

// NamedList: the (name, definition) pairs of "nodes", "marks" or "attrs", in order.
using NamedList = std::vector<std::pair<std::string, Json>>;

inline constexpr std::string_view kExpectNamedList =
    "Expected an object or an array of [name, spec] pairs";
inline constexpr std::string_view kExpectNamedPairs = "Expected [name, spec] pairs";

// read_named_list: absent gives no pairs; an object one pair per key in key
// order; an array of [string, value] pairs keeps its order and repeats.
Decoded<NamedList> read_named_list(const Json* value);

// --- Attributes ---

enum class AttrValidation : uint8_t { Any = 0, String = 1, Number = 2, Boolean = 3 };

// HtmlAttrSource: where HTML import reads an attribute and output writes it.
namespace html_attr_source {
struct Attribute {
  std::string name;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};
struct Style {
  std::string property;
  friend bool operator==(const Style&, const Style&) = default;
};
// Off: the script gave false.
struct Off {
  friend bool operator==(const Off&, const Off&) = default;
};
}  // namespace html_attr_source
using HtmlAttrSource =
    std::variant<html_attr_source::Attribute, html_attr_source::Style, html_attr_source::Off>;

struct AttributeSpec {
  std::string name;
  // default_value: none makes the attribute required; a JSON null is a
  // default like any other.
  std::optional<Json> default_value;
  std::optional<AttrValidation> validation;
  std::optional<HtmlAttrSource> parse_source;
  std::optional<HtmlAttrSource> render_source;
  bool keep_on_split = true;
  bool rendered = true;

  friend bool operator==(const AttributeSpec&, const AttributeSpec&) = default;

  // collect: the attributes of an "attrs" value, in list order.
  static Decoded<std::vector<AttributeSpec>> collect(const Json* attrs);
  // from_json: one pair; a definition that is not an object has every key absent.
  static Decoded<AttributeSpec> from_json(std::string name, const Json& def);
};

// --- Parse rules ---

enum class PreserveWhitespace : uint8_t { False = 0, True = 1, Full = 2 };

struct ParseRule {
  std::optional<int32_t> priority;
  std::optional<std::map<std::string, Json>> attrs;
  // get_attrs: attribute name to the element attribute that supplies it.
  std::optional<std::map<std::string, std::string>> get_attrs;
  std::optional<PreserveWhitespace> preserve_whitespace;
  std::optional<std::string> tag;
  std::optional<std::string> style;
  std::optional<bool> consuming;
  std::optional<std::string> context;
  std::optional<std::string> node;
  std::optional<std::string> mark;
  bool ignore = false;
  bool skip = false;
  bool close_parent = false;
  std::optional<std::string> content_element;

  friend bool operator==(const ParseRule&, const ParseRule&) = default;

  // read_list: the rules under "parseDOM" of a node or mark definition object.
  static Decoded<std::vector<ParseRule>> read_list(const Json& type_def);
  static Decoded<ParseRule> from_json(const Json& rule);
};

// --- DOM output ---

// kMaxDomDepth: how deep element definitions may nest.
inline constexpr std::size_t kMaxDomDepth = 256;

struct DomOutputSpec;

namespace dom_output {
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
// Hole: where the content goes.
struct Hole {
  friend bool operator==(const Hole&, const Hole&) = default;
};
// AttrText: the text of the node's or mark's attribute `name`.
struct AttrText {
  std::string name;
  friend bool operator==(const AttrText&, const AttrText&) = default;
};
// AttrRef: an element attribute taking the value of the attribute `name`.
struct AttrRef {
  std::string name;
  friend bool operator==(const AttrRef&, const AttrRef&) = default;
};
// AttrValue: a JSON scalar or an attribute reference.
using AttrValue = std::variant<Json, AttrRef>;
struct Element {
  std::string tag;
  std::vector<std::pair<std::string, AttrValue>> attrs;  // in key order
  std::vector<DomOutputSpec> children;
};
}  // namespace dom_output

struct DomOutputSpec {
  std::variant<dom_output::Text, dom_output::Hole, dom_output::AttrText, dom_output::Element>
      value;

  // from_json: a string, the integer 0, {"attr": name} or [tag, attrs?,
  // ...children]; every message starts with "toDOM: ".
  static Decoded<DomOutputSpec> from_json(const Json& value);
};

// --- Node and mark types ---

// Extras: the keys of a type definition that no field reads, in key order.
using Extras = std::map<std::string, Json>;

struct NodeSpec {
  std::string name;
  std::optional<std::string> content;
  std::optional<std::string> marks;
  std::optional<std::string> group;
  bool inline_ = false;
  bool atom = false;
  bool selectable = true;
  bool isolating = false;
  bool code = false;
  bool defining = false;
  std::vector<AttributeSpec> attrs;
  std::optional<std::string> leaf_text;
  std::optional<std::string> whitespace;
  std::optional<bool> defining_as_context;
  std::optional<bool> defining_for_content;
  bool draggable = false;
  bool linebreak_replacement = false;
  std::vector<ParseRule> parse_dom;
  std::optional<DomOutputSpec> to_dom;
  std::optional<std::string> render_text;
  Extras extras;

  static Decoded<NodeSpec> from_json(std::string name, const Json& def);
};

struct MarkSpec {
  std::string name;
  std::vector<AttributeSpec> attrs;
  bool inclusive = true;
  std::optional<std::string> excludes;
  std::optional<std::string> group;
  bool spanning = true;
  std::vector<ParseRule> parse_dom;
  std::optional<DomOutputSpec> to_dom;
  bool exitable = false;
  bool keep_on_split = true;
  bool code = false;
  Extras extras;  // "code" stays among them

  static Decoded<MarkSpec> from_json(std::string name, const Json& def);
};

// SchemaSpec: the node types and mark types in definition order and the top node
// (none: "doc").
struct SchemaSpec {
  std::vector<NodeSpec> nodes;
  std::vector<MarkSpec> marks;
  std::optional<std::string> top_node;

  // from_host: the JSON form of a definition: "topNode", then every node, then
  // every mark. Other keys are ignored.
  static Decoded<SchemaSpec> from_host(const Json& def);
};

inline constexpr std::string_view kExpectSchemaObject = "a schema spec object";

// read_schema_arg: the JSON form of a host's schema definition object, property by
// property in the host's order; an object under "nodes" or "marks" becomes
// [name, definition] pairs in the host's order. Host errors pass unchanged; a
// value that is not an object is "a schema spec object".
Decoded<Json> read_schema_arg(const HostValue& value);

}  // namespace kiz_base::rich_editor::js
