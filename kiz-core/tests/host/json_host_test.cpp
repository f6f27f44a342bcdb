// The JSON host: its answers to the host operations and the inline-style walk.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_testing/log_capture.hpp>

namespace kiz_core::element {
namespace {

using nlohmann::json;
namespace si = json_style::style_input;

json value_of(JsonHost& host, const HostValueId& id) { return host.to_json(id); }

TEST(JsonHost, kinds_of_entries) {
  JsonHost host;
  struct Case {
    const char* name;
    HostValueId v;
    HostValueKind kind;
  };
  const Case cases[] = {
      {"undefined", host.make_undefined(), HostValueKind::Undefined},
      {"null", host.make_null(), HostValueKind::Null},
      {"null alias", host.make_null_alias(), HostValueKind::Null},
      {"boolean", host.make_bool(true), HostValueKind::Boolean},
      {"unsigned", host.push(json_entry::Json{7u}), HostValueKind::Number},
      {"signed", host.push(json_entry::Json{-7}), HostValueKind::Number},
      {"float", host.push(json_entry::Json{1.5}), HostValueKind::Number},
      {"string", *host.make_string("s"), HostValueKind::String},
      {"array", *host.from_json(json::array()), HostValueKind::Array},
      {"object", *host.make_object(), HostValueKind::Object},
      {"function", *host.make_function([](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; }),
       HostValueKind::Function},
      {"this", host.this_value(), HostValueKind::Undefined},
      {"argument past the end", host.argument(0), HostValueKind::Undefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host.kind(c.v), c.kind);
  }
}

TEST(JsonHost, a_function_is_described_but_cannot_be_called_back) {
  JsonHost host;
  auto alive = std::make_shared<int>(0);
  HostResult<HostValueId> f =
      host.make_function([keep = alive](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; });
  ASSERT_TRUE(f);
  EXPECT_EQ(host.describe(*f), "[Function]");
  EXPECT_EQ(host.as_function(*f), nullptr);
  EXPECT_EQ(host.to_json(*f), json(nullptr));
  EXPECT_EQ(alive.use_count(), 2);  // the host keeps the callable until it is dropped
}

TEST(JsonHost, dropping_the_host_releases_its_functions) {
  auto alive = std::make_shared<int>(0);
  {
    JsonHost host;
    (void)host.make_function([keep = alive](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; });
  }
  EXPECT_EQ(alive.use_count(), 1);
}

TEST(JsonHost, make_number_stores_integers_floats_or_null) {
  JsonHost host;
  struct Case {
    const char* name;
    double x;
    json::value_t type;
    const char* text;
  };
  const Case cases[] = {
      {"fraction", 1.5, json::value_t::number_float, "1.5"},
      {"whole", 2.0, json::value_t::number_unsigned, "2"},
      {"negative zero", -0.0, json::value_t::number_unsigned, "0"},
      {"negative whole", -3.0, json::value_t::number_integer, "-3"},
      {"2^53 - 1", 9007199254740991.0, json::value_t::number_unsigned, "9007199254740991"},
      {"2^53", 9007199254740992.0, json::value_t::number_float, "9.007199254740992e+15"},
      {"-2^53", -9007199254740992.0, json::value_t::number_float, "-9.007199254740992e+15"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), json::value_t::null, "null"},
      {"infinity", std::numeric_limits<double>::infinity(), json::value_t::null, "null"},
      {"minus infinity", -std::numeric_limits<double>::infinity(), json::value_t::null, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostValueId id = host.make_number(c.x);
    EXPECT_EQ(value_of(host, id).type(), c.type);
    EXPECT_EQ(host.describe(id), c.text);
  }
  EXPECT_EQ(host.kind(host.make_number(std::numeric_limits<double>::quiet_NaN())), HostValueKind::Null);
}

TEST(JsonHost, as_number_reads_every_number_form) {
  JsonHost host;
  EXPECT_EQ(host.as_number(host.push(json_entry::Json{uint64_t{9007199254740993u}})), 9007199254740992.0);
  EXPECT_EQ(host.as_number(host.push(json_entry::Json{-3})), -3.0);
  EXPECT_EQ(host.as_number(host.push(json_entry::Json{0.25})), 0.25);
  EXPECT_EQ(host.as_number(*host.make_string("3")), std::nullopt);
  EXPECT_EQ(host.as_number(host.make_undefined()), std::nullopt);
}

TEST(JsonHost, as_bytes_takes_arrays_of_integers_from_0_to_255) {
  JsonHost host;
  struct Case {
    const char* text;
    std::optional<std::vector<uint8_t>> bytes;
  };
  const Case cases[] = {
      {"[1, 255]", std::vector<uint8_t>{1, 255}},
      {"[1, 256]", std::nullopt},
      {"[1.0]", std::nullopt},
      {"[-1]", std::nullopt},
      {"[]", std::vector<uint8_t>{}},
      {R"("ab")", std::nullopt},
      {"[[1]]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HostValueId id = *host.from_json(json::parse(c.text));
    EXPECT_EQ(host.as_bytes(id), c.bytes);
    EXPECT_EQ(host.as_buffer(id), c.bytes);
  }
}

TEST(JsonHost, make_bytes_and_make_date) {
  JsonHost host;
  const uint8_t bytes[] = {0, 7, 255};
  EXPECT_EQ(host.describe(*host.make_bytes(bytes)), "[0,7,255]");
  EXPECT_EQ(host.as_bytes(*host.make_bytes(bytes)), (std::vector<uint8_t>{0, 7, 255}));

  const HostValueId date = *host.make_date(0);
  EXPECT_EQ(host.describe(date), R"({"$date":0.0})");
  EXPECT_EQ(host.as_date(date), 0.0);
  EXPECT_EQ(host.describe(*host.make_date(std::numeric_limits<double>::quiet_NaN())),
            R"({"$date":null})");
}

TEST(JsonHost, as_date_needs_a_number_under_the_date_key) {
  JsonHost host;
  EXPECT_EQ(host.as_date(*host.from_json(json{{"$date", 0}})), 0.0);
  EXPECT_EQ(host.as_date(*host.from_json(json{{"$date", 5}, {"x", 1}})), 5.0);
  EXPECT_EQ(host.as_date(*host.from_json(json{{"$date", "x"}})), std::nullopt);
  EXPECT_EQ(host.as_date(*host.from_json(json::array({0}))), std::nullopt);
  EXPECT_EQ(host.object_class(*host.from_json(json{{"$date", 5}, {"x", 1}})), HostObjectClass::Date);
}

TEST(JsonHost, missing_elements_and_properties_read_as_undefined) {
  JsonHost host;
  HostValue array = host.push_copy(json::array({1, 2, 3}));
  HostValue object = host.push_copy(json{{"a", 1}});
  struct Case {
    const char* name;
    HostResult<HostValue> value;
    HostValueKind kind;
  };
  Case cases[] = {
      {"index in range", array.get_index(2), HostValueKind::Number},
      {"index past the end", array.get_index(5), HostValueKind::Undefined},
      {"index of an object", object.get_index(0), HostValueKind::Undefined},
      {"present property", object.get_property("a"), HostValueKind::Number},
      {"missing property", object.get_property("b"), HostValueKind::Undefined},
      {"property of an array", array.get_property("length"), HostValueKind::Undefined},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.value);
    EXPECT_EQ(c.value->kind(), c.kind);
  }
  EXPECT_EQ(*array.array_len(), 3u);
  EXPECT_EQ(*object.array_len(), std::nullopt);
}

TEST(JsonHost, keys_ascend_by_bytes) {
  JsonHost host;
  HostValue object = host.push_copy(json::parse(R"({"b":1,"a":2,"B":3,"é":4})"));
  EXPECT_EQ(*object.keys(), (std::vector<std::string>{"B", "a", "b", "é"}));
  HostValue array = host.push_copy(json::array({1}));
  EXPECT_TRUE(array.keys()->empty());
}

TEST(JsonHost, set_property_changes_only_its_own_entry) {
  JsonHost host;
  HostValue outer = host.push_copy(json::parse(R"({"inner": {"x": 1}})"));
  HostValue inner = *outer.get_property("inner");
  const HostValueId two = host.make_number(2);
  ASSERT_TRUE(host.set_property(inner.id(), "x", two));
  ASSERT_TRUE(host.set_property(inner.id(), "y", two));
  EXPECT_EQ(inner.describe(), R"({"x":2,"y":2})");
  EXPECT_EQ(outer.describe(), R"({"inner":{"x":1}})");  // the copy's source is unchanged

  // Undefined and functions set nothing; an existing member stays.
  ASSERT_TRUE(host.set_property(inner.id(), "x", host.make_undefined()));
  ASSERT_TRUE(host.set_property(
      inner.id(), "z",
      *host.make_function([](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; })));
  EXPECT_EQ(inner.describe(), R"({"x":2,"y":2})");

  // A target that is not an object is left alone.
  HostValue array = host.push_copy(json::array());
  ASSERT_TRUE(host.set_property(array.id(), "x", two));
  EXPECT_EQ(array.describe(), "[]");

  // Later changes of the object do not reach values read from it before.
  HostValue x_before = *inner.get_property("x");
  ASSERT_TRUE(host.set_property(inner.id(), "x", host.make_number(9)));
  EXPECT_EQ(x_before.describe(), "2");
}

TEST(JsonHost, make_array_copies_values_and_nulls_the_rest) {
  JsonHost host;
  std::vector<HostValueId> items{host.make_undefined(), host.make_number(7),
                                 *host.from_json(json{{"a", 1}})};
  EXPECT_EQ(host.describe(*host.make_array(std::move(items))), R"([null,7,{"a":1}])");
}

TEST(JsonHost, describe_is_compact_json_text) {
  JsonHost host;
  struct Case {
    json value;
    const char* text;
  };
  const Case cases[] = {
      {"ab", R"("ab")"},
      {json::parse(R"({"b":1,"a":[true,null]})"), R"({"a":[true,null],"b":1})"},
      {"quote \" and \\ and \n", R"("quote \" and \\ and \n")"},
      {json::array({1, 2}), "[1,2]"},
      {true, "true"},
      {0.1, "0.1"},
      {1e39, "1e+39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host.push_copy(c.value).describe(), c.text);
  }
  EXPECT_EQ(host.describe(host.make_undefined()), "undefined");
}

TEST(JsonHost, describe_survives_ill_formed_utf8) {
  JsonHost host;
  const HostValueId id = *host.make_string("a\xff");
  EXPECT_EQ(host.describe(id), "\"a\xEF\xBF\xBD\"");  // U+FFFD
  EXPECT_EQ(host.as_string(id), "a\xff");             // the bytes themselves are kept
}

TEST(JsonHost, values_that_json_lacks_are_normalized_on_the_way_in) {
  JsonHost host;
  json value = json::array({std::numeric_limits<double>::quiet_NaN(), 1.0,
                            json{{"inf", std::numeric_limits<double>::infinity()}}});
  HostValueId id = *host.from_json(value);
  EXPECT_EQ(host.describe(id), R"([null,1.0,{"inf":null}])");
  EXPECT_EQ(host.kind(*host.get_index(id, 0)), HostValueKind::Null);

  json binary = json::binary({1, 2});
  EXPECT_EQ(host.describe(host.push(json_entry::Json{binary})), "[1,2]");
}

TEST(JsonHost, classes_and_foreign_values_are_refused_or_absent) {
  JsonHost host;
  auto made = host.make_instance(base::AnyRc(5));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "the JSON host has no classes");
  auto alias = host.make_instance_alias(base::AnyRc(5));
  ASSERT_FALSE(alias);
  EXPECT_EQ(alias.error(), "the JSON host has no classes");

  const HostValueId v = *host.from_json(json{{"a", 1}});
  EXPECT_EQ(host.as_node(v), std::nullopt);
  EXPECT_EQ(host.as_native_object(v), std::nullopt);
  EXPECT_EQ(host.as_shared_handle(v), std::nullopt);
  EXPECT_EQ(host.as_imported_asset(v), std::nullopt);

  auto alive = std::make_shared<int>(0);
  host.accept_callback([keep = alive] {});
  EXPECT_EQ(alive.use_count(), 1);
}

// ---------------------------------------------------------------------------
// Style walk

struct Member {
  std::string key;
  json_style::JsonStyleInput input;
  friend bool operator==(const Member&, const Member&) = default;
};

std::vector<Member> walk(const json& value, uint8_t answer = json_style::kDone) {
  std::vector<Member> seen;
  walk_json_style(value, [&](std::string_view key, const json_style::JsonStyleInput& input) {
    seen.push_back({std::string(key), input});
    return answer;
  });
  return seen;
}

TEST(JsonStyleWalk, arrays_flatten_and_objects_walk_in_key_order) {
  EXPECT_EQ(walk(json::parse(R"([{"width": 10}, [{"height": "5px"}]])")),
            (std::vector<Member>{{"width", si::Number{10}}, {"height", si::Str{"5px"}}}));
  EXPECT_EQ(walk(json::parse(R"({"zIndex": 1, "color": null, "alpha": 2})")),
            (std::vector<Member>{{"alpha", si::Number{2}}, {"color", si::Null{}}, {"zIndex", si::Number{1}}}));
  EXPECT_EQ(walk(json::parse(R"([1, "x", [[{"a": 1}], 2], {"b": 2}])")),
            (std::vector<Member>{{"a", si::Number{1}}, {"b", si::Number{2}}}));
}

TEST(JsonStyleWalk, booleans_arrays_and_objects_as_member_values_are_skipped_silently) {
  kiz_testing::LogCapture capture;
  EXPECT_TRUE(walk(json::parse(R"({"visible": true, "list": [1], "obj": {"a": 1}})")).empty());
  EXPECT_TRUE(walk(json("width")).empty());
  EXPECT_TRUE(capture.records().empty());
}

TEST(JsonStyleWalk, numbers_are_narrowed_to_floats) {
  EXPECT_EQ(walk(json::parse(R"({"a": 0.1, "b": 1e39, "c": 18446744073709551615})")),
            (std::vector<Member>{{"a", si::Number{0.1f}},
                                 {"b", si::Number{std::numeric_limits<float>::infinity()}},
                                 {"c", si::Number{1.8446744e19f}}}));
}

TEST(JsonStyleWalk, rejected_members_are_logged_and_the_walk_goes_on) {
  struct Case {
    uint8_t answer;
    const char* member;
    const char* message;
  };
  const Case cases[] = {
      {json_style::kUnsupportedProperty, R"({"Width": 10})", "unsupported style property `Width`"},
      {json_style::kInvalidValue, R"({"width": 10})", "invalid value for style `width`: Number(10.0)"},
      {7, R"({"color": "re\"d"})", R"(invalid value for style `color`: Str("re\"d"))"},
      {json_style::kInvalidValue, R"({"color": null})", "invalid value for style `color`: Null"},
      {json_style::kInvalidValue, R"({"width": 1.5})", "invalid value for style `width`: Number(1.5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    kiz_testing::LogCapture capture;
    json value = json::array({json::parse(c.member), json{{"zz", 1}}});
    EXPECT_EQ(walk(value, c.answer).size(), 2u);  // the member after it is still walked
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, base::Level::Warn);
    EXPECT_EQ(records[0].target, "kiz_core::element::json_host");
    EXPECT_EQ(records[0].message, c.message);
  }
}

TEST(JsonStyleWalk, deeply_nested_arrays_do_not_exhaust_the_stack) {
  constexpr int kDepth = 100000;
  std::string text(kDepth, '[');
  text += R"({"width": 1})";
  text += std::string(kDepth, ']');
  const json value = json::parse(text);
  EXPECT_EQ(walk(value), (std::vector<Member>{{"width", si::Number{1}}}));
}

TEST(JsonStyleWalk, the_host_walks_a_copy_and_nothing_for_undefined) {
  JsonHost host;
  std::vector<std::string> keys;
  auto record = [&](std::string_view key, const json_style::JsonStyleInput&) {
    keys.emplace_back(key);
    return json_style::kDone;
  };
  host.walk_style(host.make_undefined(), record);
  host.walk_style(*host.make_function([](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; }),
                  record);
  EXPECT_TRUE(keys.empty());
  host.walk_style(*host.from_json(json{{"b", 1}, {"a", "x"}}), record);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace kiz_core::element
