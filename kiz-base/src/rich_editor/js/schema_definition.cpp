#include <kiz_base/rich_editor/js/schema_definition.hpp>

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace kiz_base::rich_editor::js {

namespace {

// given: the value under `key` of an object, or null for an absent key, a
// null value and a definition that is not an object.
const Json* given(const Json& def, std::string_view key) {
  if (!def.is_object()) return nullptr;
  auto it = def.find(key);
  if (it == def.end() || it->is_null()) return nullptr;
  return &*it;
}

Decoded<std::optional<std::string>> string_key(const Json& def, std::string_view key) {
  const Json* value = given(def, key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected(fmt::format("{} must be a string", key));
  return std::optional<std::string>(value->get<std::string>());
}

Decoded<std::optional<bool>> bool_key(const Json& def, std::string_view key) {
  const Json* value = given(def, key);
  if (value == nullptr) return std::optional<bool>();
  if (!value->is_boolean()) return std::unexpected(fmt::format("{} must be a boolean", key));
  return std::optional<bool>(value->get<bool>());
}

// Readers into a field: a string, an optional boolean, and a boolean that
// keeps the field's default when absent.
#define KIZ_DEF_STRING(field, def, key)                                 \
  do {                                                                    \
    auto read_ = string_key(def, key);                                   \
    if (!read_) return std::unexpected(std::move(read_.error()));         \
    (field) = std::move(*read_);                                          \
  } while (false)
#define KIZ_DEF_OPTIONAL_BOOL(field, def, key)                          \
  do {                                                                    \
    auto read_ = bool_key(def, key);                                     \
    if (!read_) return std::unexpected(std::move(read_.error()));         \
    (field) = *read_;                                                     \
  } while (false)
#define KIZ_DEF_BOOL(field, def, key)                                   \
  do {                                                                    \
    auto read_ = bool_key(def, key);                                     \
    if (!read_) return std::unexpected(std::move(read_.error()));         \
    if (*read_) (field) = **read_;                                        \
  } while (false)
#define KIZ_DEF_TRY(field, expr)                                         \
  do {                                                                    \
    auto read_ = (expr);                                                  \
    if (!read_) return std::unexpected(std::move(read_.error()));         \
    (field) = std::move(*read_);                                          \
  } while (false)

// unread_keys: the keys of an object definition outside `known`, nulls left out.
template <std::size_t N>
Extras unread_keys(const Json& def, const std::array<std::string_view, N>& known) {
  Extras out;
  if (!def.is_object()) return out;
  for (const auto& [key, value] : def.items()) {
    if (value.is_null()) continue;
    bool read = false;
    for (std::string_view k : known) read = read || k == key;
    if (!read) out.emplace(key, value);
  }
  return out;
}

constexpr std::array<std::string_view, 19> kNodeKeys = {
    "content",    "marks",      "group",  "inline",       "atom",
    "selectable", "isolating",  "code",   "defining",     "attrs",
    "leafText",   "whitespace", "definingAsContext",      "definingForContent",
    "draggable",  "linebreakReplacement", "parseDOM",     "toDOM",
    "renderText",
};
constexpr std::array<std::string_view, 9> kMarkKeys = {
    "attrs", "inclusive", "excludes", "group", "spanning", "parseDOM", "toDOM", "exitable",
    "keepOnSplit",
};

Decoded<std::optional<DomOutputSpec>> to_dom_key(const Json& def) {
  const Json* value = given(def, "toDOM");
  if (value == nullptr) return std::optional<DomOutputSpec>();
  Decoded<DomOutputSpec> dom = DomOutputSpec::from_json(*value);
  if (!dom) return std::unexpected(std::move(dom.error()));
  return std::optional<DomOutputSpec>(std::move(*dom));
}

// --- Attribute sources ---

Decoded<std::optional<HtmlAttrSource>> attr_source(const Json& def, std::string_view key) {
  const Json* value = given(def, key);
  if (value == nullptr) return std::optional<HtmlAttrSource>();
  if (value->is_boolean() && !value->get<bool>()) {
    return std::optional<HtmlAttrSource>(html_attr_source::Off{});
  }
  if (value->is_string()) {
    return std::optional<HtmlAttrSource>(html_attr_source::Attribute{value->get<std::string>()});
  }
  if (value->is_object()) {
    auto attribute = value->find("attribute");
    auto style = value->find("style");
    const bool has_attribute = attribute != value->end();
    const bool has_style = style != value->end();
    if (has_attribute && !has_style && attribute->is_string()) {
      return std::optional<HtmlAttrSource>(
          html_attr_source::Attribute{attribute->get<std::string>()});
    }
    if (has_style && !has_attribute && style->is_string()) {
      return std::optional<HtmlAttrSource>(html_attr_source::Style{style->get<std::string>()});
    }
    return std::unexpected(
        fmt::format(R"({} must be {{"attribute": name}} or {{"style": property}})", key));
  }
  return std::unexpected(fmt::format("{} must be a string or an object", key));
}

// --- DOM output ---

constexpr std::string_view kDomExpected =
    R"(toDOM: expected a string, 0, an array or {"attr": name})";
constexpr std::string_view kDomTag = "toDOM: an element starts with its tag name";
constexpr std::string_view kDomObject = R"(toDOM: objects must be {"attr": name})";
constexpr std::string_view kDomAttrValue =
    R"(toDOM: attribute values are scalars or {"attr": name})";

// attr_name: the name of an {"attr": name} object.
std::optional<std::string> attr_name(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto it = value.find("attr");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Decoded<DomOutputSpec> read_dom(const Json& value, std::size_t depth) {
  if (value.is_string()) return DomOutputSpec{dom_output::Text{value.get<std::string>()}};
  if (value.is_number()) {
    const bool zero = value.is_number_float() ? value.get<double>() == 0.0
                      : value.is_number_unsigned() ? value.get<uint64_t>() == 0
                                                   : value.get<int64_t>() == 0;
    if (zero) return DomOutputSpec{dom_output::Hole{}};
    return std::unexpected(std::string(kDomExpected));
  }
  if (value.is_object()) {
    if (std::optional<std::string> name = attr_name(value)) {
      return DomOutputSpec{dom_output::AttrText{std::move(*name)}};
    }
    return std::unexpected(std::string(kDomObject));
  }
  if (!value.is_array()) return std::unexpected(std::string(kDomExpected));
  if (value.empty() || !value[0].is_string()) return std::unexpected(std::string(kDomTag));
  if (depth >= kMaxDomDepth) {
    return std::unexpected(fmt::format("toDOM: elements nest deeper than {}", kMaxDomDepth));
  }
  dom_output::Element element;
  element.tag = value[0].get<std::string>();
  std::size_t first_child = 1;
  if (value.size() > 1 && value[1].is_object()) {
    first_child = 2;
    for (const auto& [key, attr] : value[1].items()) {
      if (attr.is_primitive()) {
        element.attrs.emplace_back(key, dom_output::AttrValue(attr));
      } else if (std::optional<std::string> name = attr_name(attr)) {
        element.attrs.emplace_back(key, dom_output::AttrRef{std::move(*name)});
      } else {
        return std::unexpected(std::string(kDomAttrValue));
      }
    }
  }
  for (std::size_t i = first_child; i < value.size(); ++i) {
    Decoded<DomOutputSpec> child = read_dom(value[i], depth + 1);
    if (!child) return std::unexpected(std::move(child.error()));
    element.children.push_back(std::move(*child));
  }
  return DomOutputSpec{std::move(element)};
}

}  // namespace

Decoded<NamedList> read_named_list(const Json* value) {
  NamedList out;
  if (value == nullptr || value->is_null()) return out;
  if (value->is_object()) {
    for (const auto& [key, def] : value->items()) out.emplace_back(key, def);
    return out;
  }
  if (!value->is_array()) return std::unexpected(std::string(kExpectNamedList));
  out.reserve(value->size());
  for (const Json& pair : *value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
      return std::unexpected(std::string(kExpectNamedPairs));
    }
    out.emplace_back(pair[0].get<std::string>(), pair[1]);
  }
  return out;
}

// --- Attributes ---

Decoded<std::vector<AttributeSpec>> AttributeSpec::collect(const Json* attrs) {
  Decoded<NamedList> list = read_named_list(attrs);
  if (!list) return std::unexpected(std::move(list.error()));
  std::vector<AttributeSpec> out;
  out.reserve(list->size());
  for (auto& [name, def] : *list) {
    Decoded<AttributeSpec> attr = from_json(std::move(name), def);
    if (!attr) return std::unexpected(std::move(attr.error()));
    out.push_back(std::move(*attr));
  }
  return out;
}

Decoded<AttributeSpec> AttributeSpec::from_json(std::string name, const Json& def) {
  AttributeSpec out;
  out.name = std::move(name);
  if (const Json* validate = given(def, "validate")) {
    if (!validate->is_string()) return std::unexpected(std::string("validate must be a string"));
    const std::string kind = validate->get<std::string>();
    if (kind == "any") {
      out.validation = AttrValidation::Any;
    } else if (kind == "string") {
      out.validation = AttrValidation::String;
    } else if (kind == "number") {
      out.validation = AttrValidation::Number;
    } else if (kind == "boolean") {
      out.validation = AttrValidation::Boolean;
    } else {
      return std::unexpected(fmt::format("Unknown attribute type {}", kind));
    }
  }
  // A present "default" is the default even when it is null.
  if (def.is_object()) {
    if (auto it = def.find("default"); it != def.end()) out.default_value = *it;
  }
  KIZ_DEF_TRY(out.parse_source, attr_source(def, "parseHTML"));
  KIZ_DEF_TRY(out.render_source, attr_source(def, "renderHTML"));
  KIZ_DEF_BOOL(out.keep_on_split, def, "keepOnSplit");
  KIZ_DEF_BOOL(out.rendered, def, "rendered");
  return out;
}

// --- Parse rules ---

Decoded<std::vector<ParseRule>> ParseRule::read_list(const Json& type_def) {
  std::vector<ParseRule> out;
  const Json* rules = given(type_def, "parseDOM");
  if (rules == nullptr) return out;
  if (!rules->is_array()) return std::unexpected(std::string("parseDOM must be an array"));
  out.reserve(rules->size());
  for (const Json& rule : *rules) {
    Decoded<ParseRule> read = from_json(rule);
    if (!read) return std::unexpected(std::move(read.error()));
    out.push_back(std::move(*read));
  }
  return out;
}

Decoded<ParseRule> ParseRule::from_json(const Json& rule) {
  if (!rule.is_object()) return std::unexpected(std::string("parseDOM rules must be objects"));
  ParseRule out;
  if (const Json* priority = given(rule, "priority")) {
    bool fits = false;
    if (priority->is_number_integer()) {
      if (priority->is_number_unsigned()) {
        fits = priority->get<uint64_t>() <=
               static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
      } else {
        const int64_t n = priority->get<int64_t>();
        fits = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
      }
    } else if (priority->is_number_float()) {
      // A whole number that arrived as a float still counts; NaN fails.
      const double n = priority->get<double>();
      fits = n >= std::numeric_limits<int32_t>::min() &&
             n <= std::numeric_limits<int32_t>::max() && std::trunc(n) == n;
    }
    if (!fits) return std::unexpected(std::string("priority must be an integer"));
    out.priority = priority->is_number_float() ? static_cast<int32_t>(priority->get<double>())
                                               : static_cast<int32_t>(priority->get<int64_t>());
  }
  if (const Json* attrs = given(rule, "attrs")) {
    if (!attrs->is_object()) return std::unexpected(std::string("attrs must be an object"));
    std::map<std::string, Json> copied;
    for (const auto& [key, value] : attrs->items()) copied.emplace(key, value);
    out.attrs = std::move(copied);
  }
  if (const Json* get_attrs = given(rule, "getAttrs")) {
    if (!get_attrs->is_object()) return std::unexpected(std::string("getAttrs must be an object"));
    std::map<std::string, std::string> table;
    for (const auto& [key, value] : get_attrs->items()) {
      if (!value.is_string()) {
        return std::unexpected(std::string("getAttrs values must be attribute names"));
      }
      table.emplace(key, value.get<std::string>());
    }
    out.get_attrs = std::move(table);
  }
  if (const Json* preserve = given(rule, "preserveWhitespace")) {
    if (preserve->is_boolean()) {
      out.preserve_whitespace =
          preserve->get<bool>() ? PreserveWhitespace::True : PreserveWhitespace::False;
    } else if (preserve->is_string() && preserve->get<std::string>() == "full") {
      out.preserve_whitespace = PreserveWhitespace::Full;
    } else {
      return std::unexpected(std::string(R"(preserveWhitespace must be a boolean or "full")"));
    }
  }
  KIZ_DEF_STRING(out.tag, rule, "tag");
  KIZ_DEF_STRING(out.style, rule, "style");
  KIZ_DEF_OPTIONAL_BOOL(out.consuming, rule, "consuming");
  KIZ_DEF_STRING(out.context, rule, "context");
  KIZ_DEF_STRING(out.node, rule, "node");
  KIZ_DEF_STRING(out.mark, rule, "mark");
  KIZ_DEF_BOOL(out.ignore, rule, "ignore");
  KIZ_DEF_BOOL(out.skip, rule, "skip");
  KIZ_DEF_BOOL(out.close_parent, rule, "closeParent");
  KIZ_DEF_STRING(out.content_element, rule, "contentElement");
  return out;
}

// --- DOM output ---

Decoded<DomOutputSpec> DomOutputSpec::from_json(const Json& value) { return read_dom(value, 0); }

// --- Node and mark types ---

Decoded<NodeSpec> NodeSpec::from_json(std::string name, const Json& def) {
  NodeSpec out;
  out.name = std::move(name);
  KIZ_DEF_STRING(out.content, def, "content");
  KIZ_DEF_STRING(out.marks, def, "marks");
  KIZ_DEF_STRING(out.group, def, "group");
  KIZ_DEF_BOOL(out.inline_, def, "inline");
  KIZ_DEF_BOOL(out.atom, def, "atom");
  KIZ_DEF_BOOL(out.selectable, def, "selectable");
  KIZ_DEF_BOOL(out.isolating, def, "isolating");
  KIZ_DEF_BOOL(out.code, def, "code");
  KIZ_DEF_BOOL(out.defining, def, "defining");
  KIZ_DEF_TRY(out.attrs, AttributeSpec::collect(given(def, "attrs")));
  KIZ_DEF_STRING(out.leaf_text, def, "leafText");
  KIZ_DEF_STRING(out.whitespace, def, "whitespace");
  KIZ_DEF_OPTIONAL_BOOL(out.defining_as_context, def, "definingAsContext");
  KIZ_DEF_OPTIONAL_BOOL(out.defining_for_content, def, "definingForContent");
  KIZ_DEF_BOOL(out.draggable, def, "draggable");
  KIZ_DEF_BOOL(out.linebreak_replacement, def, "linebreakReplacement");
  KIZ_DEF_TRY(out.parse_dom, ParseRule::read_list(def));
  KIZ_DEF_TRY(out.to_dom, to_dom_key(def));
  KIZ_DEF_STRING(out.render_text, def, "renderText");
  out.extras = unread_keys(def, kNodeKeys);
  return out;
}

Decoded<MarkSpec> MarkSpec::from_json(std::string name, const Json& def) {
  MarkSpec out;
  out.name = std::move(name);
  KIZ_DEF_TRY(out.attrs, AttributeSpec::collect(given(def, "attrs")));
  KIZ_DEF_BOOL(out.inclusive, def, "inclusive");
  KIZ_DEF_STRING(out.excludes, def, "excludes");
  KIZ_DEF_STRING(out.group, def, "group");
  KIZ_DEF_BOOL(out.spanning, def, "spanning");
  KIZ_DEF_TRY(out.parse_dom, ParseRule::read_list(def));
  KIZ_DEF_TRY(out.to_dom, to_dom_key(def));
  KIZ_DEF_BOOL(out.exitable, def, "exitable");
  KIZ_DEF_BOOL(out.keep_on_split, def, "keepOnSplit");
  KIZ_DEF_BOOL(out.code, def, "code");
  out.extras = unread_keys(def, kMarkKeys);
  return out;
}

Decoded<SchemaSpec> SchemaSpec::from_host(const Json& def) {
  SchemaSpec out;
  if (const Json* top = given(def, "topNode")) {
    if (!top->is_string()) return std::unexpected(std::string("topNode must be a string"));
    out.top_node = top->get<std::string>();
  }
  Decoded<NamedList> nodes = read_named_list(given(def, "nodes"));
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  out.nodes.reserve(nodes->size());
  for (auto& [name, node] : *nodes) {
    Decoded<NodeSpec> read = NodeSpec::from_json(std::move(name), node);
    if (!read) return std::unexpected(std::move(read.error()));
    out.nodes.push_back(std::move(*read));
  }
  Decoded<NamedList> marks = read_named_list(given(def, "marks"));
  if (!marks) return std::unexpected(std::move(marks.error()));
  out.marks.reserve(marks->size());
  for (auto& [name, mark] : *marks) {
    Decoded<MarkSpec> read = MarkSpec::from_json(std::move(name), mark);
    if (!read) return std::unexpected(std::move(read.error()));
    out.marks.push_back(std::move(*read));
  }
  return out;
}

// --- From the host ---

namespace {

// named_pairs: an object's properties as [name, JSON] pairs, host order.
Decoded<Json> named_pairs(const HostValue& object) {
  kiz_core::element::HostResult<std::vector<std::string>> names = object.keys();
  if (!names) return std::unexpected(std::move(names.error()));
  Json out = Json::array();
  for (const std::string& name : *names) {
    kiz_core::element::HostResult<HostValue> property = object.get_property(name);
    if (!property) return std::unexpected(std::move(property.error()));
    out.push_back(Json::array({name, property->to_json()}));
  }
  return out;
}

}  // namespace

Decoded<Json> read_schema_arg(const HostValue& value) {
  if (value.kind() != kiz_core::element::HostValueKind::Object) {
    return std::unexpected(value.type_error(kExpectSchemaObject));
  }
  kiz_core::element::HostResult<std::vector<std::string>> names = value.keys();
  if (!names) return std::unexpected(std::move(names.error()));
  Json out = Json::object();
  for (const std::string& name : *names) {
    kiz_core::element::HostResult<HostValue> property = value.get_property(name);
    if (!property) return std::unexpected(std::move(property.error()));
    if ((name == "nodes" || name == "marks") &&
        property->kind() == kiz_core::element::HostValueKind::Object) {
      Decoded<Json> pairs = named_pairs(*property);
      if (!pairs) return std::unexpected(std::move(pairs.error()));
      out[name] = std::move(*pairs);
    } else {
      out[name] = property->to_json();
    }
  }
  return out;
}

}  // namespace kiz_base::rich_editor::js
