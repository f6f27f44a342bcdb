#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>

#include <kiz_base/rich_editor/js/rich_schema.hpp>
#include <kiz_base/rich_editor/js/schema_definition.hpp>

#include "../lib/test_host.hpp"

namespace kiz_base::rich_editor::js {
namespace {

using kiz_core::element::HostValueId;
using nlohmann::json;

Decoded<SchemaSpec> read(const json& def) { return SchemaSpec::from_host(def); }

// The first error of a definition, in reading order, with the message as scripts
// see it.
TEST(SchemaDefinitionTest, BadDefinitionsFailWithTheirMessage) {
  struct Case {
    json def;
    std::string error;
  };
  const Case cases[] = {
      {{{"topNode", 1}}, "topNode must be a string"},
      {{{"nodes", "doc"}}, "Expected an object or an array of [name, spec] pairs"},
      {{{"nodes", json::array({json::array({"doc"})})}}, "Expected [name, spec] pairs"},
      {{{"nodes", json::array({json::array({1, json::object()})})}}, "Expected [name, spec] pairs"},
      {{{"nodes", {{"p", {{"inline", 1}}}}}}, "inline must be a boolean"},
      {{{"nodes", {{"p", {{"content", 5}}}}}}, "content must be a string"},
      {{{"nodes", {{"p", {{"definingAsContext", "yes"}}}}}}, "definingAsContext must be a boolean"},
      // Keys are read in table order: "content" before "inline".
      {{{"nodes", {{"p", {{"inline", 1}, {"content", 5}}}}}}, "content must be a string"},
      // The marks' shape is only looked at once every node reads.
      {{{"nodes", {{"p", {{"group", 2}}}}}, {"marks", 3}}, "group must be a string"},
      {{{"nodes", {{"p", json::object()}}}, {"marks", 3}},
       "Expected an object or an array of [name, spec] pairs"},
      {{{"marks", {{"em", {{"inclusive", "no"}}}}}}, "inclusive must be a boolean"},
      {{{"marks", {{"em", {{"excludes", false}}}}}}, "excludes must be a string"},
      // Attributes.
      {{{"nodes", {{"h", {{"attrs", 3}}}}}}, "Expected an object or an array of [name, spec] pairs"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"validate", "integer"}}}}}}}}}},
       "Unknown attribute type integer"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"validate", 3}}}}}}}}}}, "validate must be a string"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"parseHTML", {{"attribute", "a"}, {"style", "b"}}}}}}}}}}}},
       R"(parseHTML must be {"attribute": name} or {"style": property})"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"parseHTML", {{"attribute", 1}}}}}}}}}}}},
       R"(parseHTML must be {"attribute": name} or {"style": property})"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"renderHTML", true}}}}}}}}}},
       "renderHTML must be a string or an object"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"keepOnSplit", "no"}}}}}}}}}}, "keepOnSplit must be a boolean"},
      {{{"nodes", {{"h", {{"attrs", {{"a", {{"rendered", 0}}}}}}}}}}, "rendered must be a boolean"},
      // Parse rules.
      {{{"nodes", {{"p", {{"parseDOM", {{"tag", "p"}}}}}}}}, "parseDOM must be an array"},
      {{{"nodes", {{"p", {{"parseDOM", {"p"}}}}}}}, "parseDOM rules must be objects"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"priority", 60.5}}}}}}}}}, "priority must be an integer"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"priority", 3000000000}}}}}}}}}, "priority must be an integer"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"priority", "60"}}}}}}}}}, "priority must be an integer"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"attrs", 1}}}}}}}}}, "attrs must be an object"},
      {{{"nodes", {{"a", {{"parseDOM", {{{"getAttrs", "href"}}}}}}}}}, "getAttrs must be an object"},
      {{{"nodes", {{"a", {{"parseDOM", {{{"getAttrs", {{"href", 1}}}}}}}}}}},
       "getAttrs values must be attribute names"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"preserveWhitespace", "pre"}}}}}}}}},
       R"(preserveWhitespace must be a boolean or "full")"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"tag", 1}}}}}}}}}, "tag must be a string"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"consuming", 1}}}}}}}}}, "consuming must be a boolean"},
      {{{"nodes", {{"p", {{"parseDOM", {{{"closeParent", "x"}}}}}}}}}, "closeParent must be a boolean"},
      // DOM output.
      {{{"nodes", {{"p", {{"toDOM", 1}}}}}}, R"(toDOM: expected a string, 0, an array or {"attr": name})"},
      {{{"nodes", {{"p", {{"toDOM", true}}}}}}, R"(toDOM: expected a string, 0, an array or {"attr": name})"},
      {{{"nodes", {{"p", {{"toDOM", 0.5}}}}}}, R"(toDOM: expected a string, 0, an array or {"attr": name})"},
      {{{"nodes", {{"p", {{"toDOM", json::array()}}}}}}, "toDOM: an element starts with its tag name"},
      {{{"nodes", {{"p", {{"toDOM", {0}}}}}}}, "toDOM: an element starts with its tag name"},
      {{{"nodes", {{"p", {{"toDOM", {{"attr", "a"}, {"x", 1}}}}}}}}, R"(toDOM: objects must be {"attr": name})"},
      {{{"nodes", {{"p", {{"toDOM", {"div", {{"class", {"a"}}}}}}}}}},
       R"(toDOM: attribute values are scalars or {"attr": name})"},
      // A child's error carries the prefix once.
      {{{"nodes", {{"p", {{"toDOM", {"div", {"span", json::array()}}}}}}}},
       "toDOM: an element starts with its tag name"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].def.dump());
    Decoded<SchemaSpec> got = read(cases[i].def);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), cases[i].error);
  }
}

TEST(SchemaDefinitionTest, ElementsNestOnlySoDeep) {
  json dom = "x";
  for (std::size_t i = 0; i < kMaxDomDepth; ++i) dom = json::array({"div", dom});
  EXPECT_TRUE(DomOutputSpec::from_json(dom).has_value());
  dom = json::array({"div", dom});
  EXPECT_EQ(DomOutputSpec::from_json(dom).error(), "toDOM: elements nest deeper than 256");
}

TEST(SchemaDefinitionTest, NodeAndMarkDefaultsAndOrder) {
  const json def = {
      {"nodes",
       {{"text", json::object()},
        {"paragraph", {{"content", "text*"}, {"inline", nullptr}, {"selectable", nullptr}}},
        {"doc", {{"content", "paragraph+"}}},
        {"cell", {{"tableRole", "cell"}, {"foo", {1}}, {"definingAsContext", false}, {"bar", nullptr}}},
        {"leaf", true}}},
      {"marks", json::array({json::array({"strong", json::object()}),
                             json::array({"code", {{"code", true}}})})},
  };
  Decoded<SchemaSpec> got = read(def);
  ASSERT_TRUE(got.has_value()) << got.error();
  std::vector<std::string> names;
  for (const NodeSpec& n : got->nodes) names.push_back(n.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cell", "doc", "leaf", "paragraph", "text"}))
      << "an object lists its keys in key order";
  EXPECT_EQ(got->top_node, std::nullopt);
  const NodeSpec& cell = got->nodes[0];
  EXPECT_EQ(cell.extras, (Extras{{"foo", json{1}}, {"tableRole", "cell"}}));
  EXPECT_EQ(cell.defining_as_context, std::optional<bool>(false));
  EXPECT_EQ(cell.defining_for_content, std::nullopt);
  const NodeSpec& paragraph = got->nodes[3];
  EXPECT_FALSE(paragraph.inline_);
  EXPECT_TRUE(paragraph.selectable);
  const NodeSpec& leaf = got->nodes[2];
  EXPECT_TRUE(leaf.extras.empty() && leaf.attrs.empty() && leaf.parse_dom.empty());
  EXPECT_FALSE(leaf.to_dom.has_value());
  ASSERT_EQ(got->marks.size(), 2u);
  EXPECT_EQ(got->marks[0].name, "strong") << "pairs keep their order";
  EXPECT_TRUE(got->marks[0].inclusive && got->marks[0].spanning && got->marks[0].keep_on_split);
  EXPECT_TRUE(got->marks[1].code);
  EXPECT_EQ(got->marks[1].extras, (Extras{{"code", true}}));

  // Pairs keep the script's order, repeats included.
  Decoded<SchemaSpec> pairs = read({{"topNode", "root"},
                                    {"nodes", json::array({json::array({"text", json::object()}),
                                                           json::array({"doc", {{"content", "text*"}}}),
                                                           json::array({"doc", json::object()})})}});
  ASSERT_TRUE(pairs.has_value()) << pairs.error();
  ASSERT_EQ(pairs->nodes.size(), 3u);
  EXPECT_EQ(pairs->nodes[0].name, "text");
  EXPECT_EQ(pairs->nodes[1].name, "doc");
  EXPECT_EQ(pairs->top_node, std::optional<std::string>("root"));
}

TEST(SchemaDefinitionTest, AttributesRulesAndOutput) {
  const json def = {
      {"nodes",
       {{"heading",
         {{"attrs",
           {{"level", {{"default", 1}, {"validate", "number"}, {"parseHTML", "data-level"}}},
            {"id", json::object()},
            {"align", {{"default", nullptr}, {"parseHTML", {{"style", "text-align"}}},
                       {"renderHTML", false}, {"keepOnSplit", false}}},
            {"bare", 5}}},
          {"parseDOM", {{{"tag", "h1"}, {"attrs", {{"level", 1}}}, {"priority", -5}},
                        {{"tag", "h2"}, {"getAttrs", {{"href", "href"}}}, {"preserveWhitespace", "full"},
                         {"ignore", nullptr}}}},
          {"toDOM", {"a", {{"href", {{"attr", "href"}}}, {"rel", "nofollow"}, {"width", 100}}, {"span", "x"}, 0}}}}}},
  };
  Decoded<SchemaSpec> got = read(def);
  ASSERT_TRUE(got.has_value()) << got.error();
  const NodeSpec& heading = got->nodes.at(0);
  ASSERT_EQ(heading.attrs.size(), 4u);
  const AttributeSpec& align = heading.attrs[0];
  EXPECT_EQ(align.name, "align");
  EXPECT_EQ(align.default_value, std::optional<json>(nullptr)) << "a null default is a default";
  EXPECT_EQ(align.parse_source, std::optional<HtmlAttrSource>(html_attr_source::Style{"text-align"}));
  EXPECT_EQ(align.render_source, std::optional<HtmlAttrSource>(html_attr_source::Off{}));
  EXPECT_FALSE(align.keep_on_split);
  EXPECT_TRUE(align.rendered);
  const AttributeSpec& bare = heading.attrs[1];
  EXPECT_EQ(bare, (AttributeSpec{"bare"})) << "a spec that is no object: required, both flags true";
  EXPECT_EQ(heading.attrs[2], (AttributeSpec{"id"}));
  const AttributeSpec& level = heading.attrs[3];
  EXPECT_EQ(level.default_value, std::optional<json>(1));
  EXPECT_EQ(level.validation, std::optional<AttrValidation>(AttrValidation::Number));
  EXPECT_EQ(level.parse_source, std::optional<HtmlAttrSource>(html_attr_source::Attribute{"data-level"}));

  ASSERT_EQ(heading.parse_dom.size(), 2u);
  EXPECT_EQ(heading.parse_dom[0].tag, std::optional<std::string>("h1"));
  EXPECT_EQ(heading.parse_dom[0].priority, std::optional<int32_t>(-5));
  ASSERT_TRUE(heading.parse_dom[0].attrs.has_value());
  EXPECT_EQ(*heading.parse_dom[0].attrs, (std::map<std::string, json>{{"level", 1}}));
  ASSERT_TRUE(heading.parse_dom[1].get_attrs.has_value());
  EXPECT_EQ(*heading.parse_dom[1].get_attrs, (std::map<std::string, std::string>{{"href", "href"}}));
  EXPECT_EQ(heading.parse_dom[1].preserve_whitespace,
            std::optional<PreserveWhitespace>(PreserveWhitespace::Full));
  EXPECT_FALSE(heading.parse_dom[1].ignore);

  ASSERT_TRUE(heading.to_dom.has_value());
  const auto* a = std::get_if<dom_output::Element>(&heading.to_dom->value);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag, "a");
  ASSERT_EQ(a->attrs.size(), 3u);
  EXPECT_EQ(a->attrs[0].first, "href");
  ASSERT_NE(std::get_if<dom_output::AttrRef>(&a->attrs[0].second), nullptr);
  EXPECT_EQ(std::get_if<dom_output::AttrRef>(&a->attrs[0].second)->name, "href");
  EXPECT_EQ(a->attrs[1].first, "rel");
  EXPECT_EQ(a->attrs[2].second, dom_output::AttrValue(json(100)));
  ASSERT_EQ(a->children.size(), 2u);
  EXPECT_NE(std::get_if<dom_output::Element>(&a->children[0].value), nullptr)
      << "an array second is a child, not attributes";
  EXPECT_NE(std::get_if<dom_output::Hole>(&a->children[1].value), nullptr);
}

// NativeHost: a JSON host whose value `"native"` stands for a script
// object holding a schema.
class NativeHost : public testing::FaultyHost {
 public:
  std::optional<kiz_core::base::AnyRc> native;
  std::optional<kiz_core::base::AnyRc> as_native_object(const HostValueId& v) override {
    if (to_json(v) == json("native")) return native;
    return std::nullopt;
  }
};

TEST(SchemaDefinitionTest, SchemaValuesFromTheHost) {
  NativeHost host;
  const RichSchema defined(std::make_shared<const SchemaSpec>());
  host.native = kiz_core::base::AnyRc(defined);
  EXPECT_EQ(*to_rich_schema(host.push_copy("native")), std::optional<RichSchema>(defined))
      << "a schema object gives its own schema";
  EXPECT_EQ(*to_rich_schema(host.push_copy(nullptr)), std::nullopt);
  EXPECT_EQ(*to_rich_schema(kiz_core::element::HostValue(host, host.make_undefined())), std::nullopt);
  host.native = kiz_core::base::AnyRc(3);
  EXPECT_EQ(to_rich_schema(host.push_copy("native")).error(),
            R"(expected a schema spec object, got "native")")
      << "a native object of another type is no schema";

  // Objects under "nodes" and "marks" become pairs in the host's order.
  Decoded<json> arg = read_schema_arg(
      host.push_copy({{"nodes", {{"b", 1}, {"a", 2}}}, {"marks", {1}}, {"other", {{"x", 1}}}}));
  ASSERT_TRUE(arg.has_value()) << arg.error();
  json want = json::object();
  want["nodes"] = json::array({json::array({"a", 2}), json::array({"b", 1})});
  want["marks"] = json::array({1});
  want["other"] = json{{"x", 1}};
  EXPECT_EQ(*arg, want);
  EXPECT_EQ(read_schema_arg(host.push_copy(json::array())).error(),
            "expected a schema spec object, got []");

  Decoded<std::optional<RichSchema>> one = to_rich_schema(host.push_copy({{"nodes", {{"doc", json::object()}}}}));
  Decoded<std::optional<RichSchema>> two = to_rich_schema(host.push_copy({{"nodes", {{"doc", json::object()}}}}));
  ASSERT_TRUE(one.has_value() && two.has_value());
  EXPECT_NE(**one, **two) << "schemas compare by identity";
  EXPECT_EQ(host.open(), 0u);
}

}  // namespace
}  // namespace kiz_base::rich_editor::js
