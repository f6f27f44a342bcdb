#include <gtest/gtest.h>

#include <algorithm>

#include <kiz_base/lib/property_readers.hpp>

#include "test_host.hpp"

namespace kiz_base::lib {
namespace {

using kiz_core::element::HostResult;
using kiz_core::element::HostValueId;
using nlohmann::json;

class PropertyReaders : public ::testing::Test {
 protected:
  HostValue v(const json& value) { return host_.push_copy(value); }
  // object_with_undefined: `{ u: undefined, n: null, s: "text", x: 3 }`.
  HostValue object_with_undefined() {
    host_.undefined_property = "u";
    return v(json{{"u", 0}, {"n", nullptr}, {"s", "text"}, {"x", 3}});
  }
  testing::FaultyHost host_;
};

// What each mode makes of a property that is missing, undefined, null,
// given, or of the wrong type.
TEST_F(PropertyReaders, PlainAndNullableModes) {
  enum class Got { None, Null, Value, Error };
  struct Case {
    const char* key;
    Got plain;
    Got nullable;
  };
  const Case cases[] = {
      {"missing", Got::None, Got::None}, {"u", Got::None, Got::None},
      {"n", Got::None, Got::Null},       {"s", Got::Value, Got::Value},
      {"x", Got::Error, Got::Error},
  };
  HostValue object = object_with_undefined();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Plain<SharedStr> plain = optional_string_property_2(object, c.key);
    NullableRead<SharedStr> nullable = optional_string_property(object, c.key);
    const Got got_plain = !plain ? Got::Error : !*plain ? Got::None : Got::Value;
    const Got got_nullable = !nullable         ? Got::Error
                             : nullable->is_null() ? Got::Null
                             : nullable->is_absent() ? Got::None
                                                     : Got::Value;
    EXPECT_EQ(got_plain, c.plain);
    EXPECT_EQ(got_nullable, c.nullable);
    if (c.plain == Got::Value) {
      EXPECT_EQ((*plain)->view(), "text");
    }
    if (c.nullable == Got::Value) {
      EXPECT_EQ((*nullable)->view(), "text");
    }
    if (c.plain == Got::Error) {
      EXPECT_EQ(plain.error(), std::string("`") + c.key + "`: expected a string, got 3");
      EXPECT_EQ(nullable.error(), plain.error());
    }
    EXPECT_EQ(host_.open(), 0u);
  }
}

// Every nullable reader gives the explicit null for null, without asking
// its value decoder (which would refuse null).
TEST_F(PropertyReaders, EveryNullableReaderKeepsNull) {
  HostValue object = v(json{{"k", nullptr}});
  const std::pair<const char*, bool (*)(const HostValue&)> readers[] = {
      {"string", [](const HostValue& o) { return optional_string_property(o, "k")->is_null(); }},
      {"string map", [](const HostValue& o) { return optional_string_map_property(o, "k")->is_null(); }},
      {"style", [](const HostValue& o) { return optional_style_property(o, "k")->is_null(); }},
      {"part style", [](const HostValue& o) { return optional_part_style_property(o, "k")->is_null(); }},
      {"style map", [](const HostValue& o) { return optional_style_map_property(o, "k")->is_null(); }},
      {"schema", [](const HostValue& o) { return optional_schema_property(o, "k")->is_null(); }},
      {"f32", [](const HostValue& o) { return optional_f32_property(o, "k")->is_null(); }},
      {"u32", [](const HostValue& o) { return optional_nullable_u32_property(o, "k")->is_null(); }},
      {"dock side", [](const HostValue& o) { return optional_dock_side_property(o, "k")->is_null(); }},
      {"completion kind",
       [](const HostValue& o) { return optional_completion_kind_property(o, "k")->is_null(); }},
      {"completion range",
       [](const HostValue& o) { return optional_completion_range_property(o, "k")->is_null(); }},
      {"highlight token",
       [](const HostValue& o) { return optional_highlight_token_property(o, "k")->is_null(); }},
      {"gutter", [](const HostValue& o) { return optional_gutter_decoration_property(o, "k")->is_null(); }},
      {"ruler", [](const HostValue& o) { return optional_ruler_decoration_property(o, "k")->is_null(); }},
      {"code description",
       [](const HostValue& o) { return optional_code_description_property(o, "k")->is_null(); }},
  };
  for (const auto& [name, is_null] : readers) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_null(object));
  }
  EXPECT_EQ(host_.open(), 0u);
}

TEST_F(PropertyReaders, HostErrorsHaveNoPrefix) {
  host_.fail_property = "key";
  HostValue object = v(json{{"key", "k"}});
  EXPECT_EQ(optional_string_property_2(object, "key").error(), "host failed reading key");
  EXPECT_EQ(optional_string_property(object, "key").error(), "host failed reading key");
  EXPECT_EQ(to_data_table_column(object).error(), "host failed reading key");
}

// The enumerated readers name the property before the decoder's "one of".
TEST_F(PropertyReaders, WordReadersNameTheProperty) {
  using Reader = std::optional<std::string> (*)(const HostValue&);
  struct Case {
    const char* what;
    Reader read;
    std::string error;
  };
#define KIZ_ERROR_OF(reader) \
  [](const HostValue& o) -> std::optional<std::string> { \
    auto r = reader(o, "k");                              \
    if (r) return std::nullopt;                           \
    return r.error();                                     \
  }
  const Case cases[] = {
      {"column pin", KIZ_ERROR_OF(optional_column_pin_property),
       R"(`k`: expected true, false, "left" or "right", got "middle")"},
      {"severity", KIZ_ERROR_OF(optional_severity_property),
       R"(`k`: expected one of "error" | "warning" | "info" | "hint", got "middle")"},
      {"action role", KIZ_ERROR_OF(optional_action_role_property),
       R"(`k`: expected one of "default" | "cancel" | "destructive", got "middle")"},
      {"presentation", KIZ_ERROR_OF(optional_presentation_property),
       R"(`k`: expected one of "alert" | "actionSheet", got "middle")"},
      {"diff side", KIZ_ERROR_OF(optional_diff_side_property),
       R"(`k`: expected one of "old" | "new", got "middle")"},
      {"alignment", KIZ_ERROR_OF(optional_alignment_property),
       R"(`k`: expected one of "start" | "center" | "end", got "middle")"},
      {"sort direction", KIZ_ERROR_OF(optional_sort_direction_property),
       R"(`k`: expected one of "ascending" | "descending", got "middle")"},
      {"text align", KIZ_ERROR_OF(optional_text_align_property),
       R"(`k`: expected one of "left" | "center" | "right", got "middle")"},
      {"placement", KIZ_ERROR_OF(optional_decoration_placement_property),
       R"(`k`: expected one of "lines" | "before", got "middle")"},
      {"lane", KIZ_ERROR_OF(optional_ruler_lane_property),
       R"(`k`: expected one of "left" | "center" | "right" | "full", got "middle")"},
      {"token", KIZ_ERROR_OF(optional_highlight_token_property),
       R"(`k`: expected one of "comment" | "keyword" | "string" | "number" | "title" | "attr" | )"
       R"("built" | "deletion", got "middle")"},
      {"entrance", KIZ_ERROR_OF(optional_entrance_property),
       R"(`k`: expected one of "fade" | "slideAndFade", got "middle")"},
      {"scrollbar mode", KIZ_ERROR_OF(optional_scrollbar_mode_property),
       R"(`k`: expected one of "scrolling" | "hover" | "always", got "middle")"},
      {"string map", KIZ_ERROR_OF(optional_string_map_property),
       R"(`k`: expected an object of strings, got "middle")"},
      {"dock node", KIZ_ERROR_OF(optional_dock_node_property),
       R"(`k`: expected a DockNode, got "middle")"},
      {"position", KIZ_ERROR_OF(optional_editor_position_property),
       R"(`k`: expected an object, got "middle")"},
  };
#undef KIZ_ERROR_OF
  HostValue object = v(json{{"k", "middle"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.read(object), c.error);
  }
  EXPECT_EQ(host_.open(), 0u);
}

TEST_F(PropertyReaders, WordsAndValuesDecode) {
  HostValue object = v(json{{"pin", true},
                            {"right", "right"},
                            {"token", "built"},
                            {"longer", "builtin"},
                            {"kind", "typeParameter"},
                            {"size", 1.5},
                            {"map", {{"b", "2"}, {"a", "1"}}},
                            {"bad map", {{"a", 1}}}});
  EXPECT_EQ(*optional_column_pin_property(object, "pin"), ColumnPin::Left);
  EXPECT_EQ(*optional_column_pin_property(object, "right"), ColumnPin::Right);
  EXPECT_EQ(**optional_highlight_token_property(object, "token"), HighlightToken::Built);
  EXPECT_FALSE(optional_highlight_token_property(object, "longer").has_value());
  EXPECT_EQ(static_cast<int>(**optional_completion_kind_property(object, "kind")), 24);
  EXPECT_EQ(**optional_f32_property(object, "size"), 1.5f);
  EXPECT_EQ(*optional_f64_property_2(object, "size"), 1.5);
  EXPECT_EQ(read_u32_option(object, "size").error(),
            "`size`: expected an integer that fits u32, got 1.5");
  EXPECT_EQ(**optional_string_map_property(object, "map"), (StringMap{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(optional_string_map_property(object, "bad map").error(),
            "`bad map`: expected a string, got 1");
}

// The two readers of the rich editor's tables and schema: not given, null,
// given, and a given value that does not decode.
TEST_F(PropertyReaders, StyleMapAndSchemaReadersKeepTheirModes) {
  host_.undefined_property = "u";
  const HostValue object =
      v(json{{"u", 0},
             {"n", nullptr},
             {"num", 3},
             {"styles", {{"b", {{"opacity", 0.5}}}, {"a", nullptr}}},
             {"spec", {{"topNode", "doc"}, {"nodes", {{"text", json::object()}, {"doc", {{"content", "text*"}}}}}}}});
  for (const char* key : {"missing", "u"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(optional_style_map_property(object, key)->is_absent());
    EXPECT_TRUE(optional_schema_property(object, key)->is_absent());
  }
  EXPECT_TRUE(optional_style_map_property(object, "n")->is_null());
  EXPECT_TRUE(optional_schema_property(object, "n")->is_null());

  NullableRead<StyleMap> styles = optional_style_map_property(object, "styles");
  ASSERT_TRUE(styles.has_value()) << styles.error();
  ASSERT_TRUE(styles->has_value());
  ASSERT_EQ((*styles)->size(), 2u);
  EXPECT_EQ((*styles)->at("a").rules, nullptr) << "a null style is the empty style";
  ASSERT_NE((*styles)->at("b").rules, nullptr);
  EXPECT_EQ((*styles)->at("b").rules->size(), 1u);
  // A value without property names is an empty table, not an error.
  NullableRead<StyleMap> number = optional_style_map_property(object, "num");
  ASSERT_TRUE(number.has_value() && number->has_value());
  EXPECT_TRUE((*number)->empty());

  NullableRead<rich_editor::js::RichSchema> schema = optional_schema_property(object, "spec");
  ASSERT_TRUE(schema.has_value()) << schema.error();
  ASSERT_TRUE(schema->has_value());
  const rich_editor::js::SchemaSpec& def = (*schema)->definition();
  EXPECT_EQ(def.top_node, std::optional<std::string>("doc"));
  ASSERT_EQ(def.nodes.size(), 2u);
  EXPECT_EQ(def.nodes[0].name, "doc");
  EXPECT_EQ(def.nodes[0].content, std::optional<std::string>("text*"));
  EXPECT_EQ(def.nodes[1].name, "text");
  EXPECT_EQ(host_.open(), 0u);
}

TEST_F(PropertyReaders, StyleMapAndSchemaErrors) {
  struct Case {
    const char* what;
    json object;
    void (*setup)(testing::FaultyHost&);
    bool schema;  // which reader
    std::string error;
  };
  const json styles = {{"k", {{"a", {{"opacity", 1}}}, {"b", json::object()}}}};
  const json def = {{"k", {{"nodes", {{"doc", json::object()}}}}}};
  const Case cases[] = {
      {"style map: the host fails reading the property", styles,
       [](testing::FaultyHost& h) { h.fail_property = "k"; }, false, "host failed reading k"},
      {"style map: the host fails reading a style", styles,
       [](testing::FaultyHost& h) { h.fail_property = "b"; }, false,
       "`k`: host failed reading b"},
      {"style map: the host fails listing names", styles,
       [](testing::FaultyHost& h) { h.fail_keys = true; }, false,
       "`k`: host failed listing keys"},
      {"schema: the host fails reading the property", def,
       [](testing::FaultyHost& h) { h.fail_property = "k"; }, true, "host failed reading k"},
      {"schema: the host fails inside the spec", def,
       [](testing::FaultyHost& h) { h.fail_property = "nodes"; }, true,
       "`k`: host failed reading nodes"},
      {"schema: the host fails reading a node type", def,
       [](testing::FaultyHost& h) { h.fail_property = "doc"; }, true,
       "`k`: host failed reading doc"},
      {"schema: the host fails listing names", def,
       [](testing::FaultyHost& h) { h.fail_keys = true; }, true,
       "`k`: host failed listing keys"},
      {"schema: not an object", json{{"k", 5}}, [](testing::FaultyHost&) {}, true,
       "`k`: expected a schema spec object, got 5"},
      {"schema: a bad spec", json{{"k", {{"nodes", {{"doc", {{"content", 5}}}}}}}},
       [](testing::FaultyHost&) {}, true, "`k`: content must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FaultyHost host;
    c.setup(host);
    {
      const HostValue object = host.push_copy(c.object);
      const std::string error = c.schema ? optional_schema_property(object, "k").error()
                                         : optional_style_map_property(object, "k").error();
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(host.open(), 0u);
  }
}

// RepeatingHost: lists the key "a" of an object a second time, and reads
// it as null the second time.
class RepeatingHost : public testing::FaultyHost {
 public:
  HostResult<std::vector<std::string>> keys(const HostValueId& v) override {
    HostResult<std::vector<std::string>> names = FaultyHost::keys(v);
    if (names && std::find(names->begin(), names->end(), "a") != names->end()) {
      names->push_back("a");
    }
    return names;
  }
  HostResult<HostValueId> get_property(const HostValueId& v, std::string_view name) override {
    if (name == "a" && reads_of_a_++ == 1) return make_null();
    return FaultyHost::get_property(v, name);
  }

 private:
  int reads_of_a_ = 0;
};

TEST_F(PropertyReaders, AStyleMapNameListedTwiceTakesTheLaterStyle) {
  RepeatingHost host;
  const HostValue object = host.push_copy(json{{"k", {{"a", {{"opacity", 1}}}}}});
  NullableRead<StyleMap> styles = optional_style_map_property(object, "k");
  ASSERT_TRUE(styles.has_value() && styles->has_value());
  ASSERT_EQ((*styles)->size(), 1u);
  EXPECT_EQ((*styles)->at("a").rules, nullptr) << "the second, null, style replaces the first";
}

}  // namespace
}  // namespace kiz_base::lib
