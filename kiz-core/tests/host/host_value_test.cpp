// The script host interface: its default operations and the value handle.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/json_host.hpp>

#include "host/recording_host.hpp"

namespace kiz_core::element {
namespace {

using nlohmann::json;
using kiz_testing::RecordingHost;
namespace hp = host_primitive;

TEST(HostValueHandle, dropping_an_array_of_handles_releases_each_once_first_first) {
  RecordingHost host;
  std::vector<uint64_t> ids;
  {
    std::vector<HostValue> handles;
    for (int i = 0; i < 3; ++i) {
      handles.push_back(host.push_copy(i));
      ids.push_back(handles.back().id().words[0]);
    }
  }
  EXPECT_EQ(host.released, ids);
}

TEST(HostValueHandle, moved_and_given_up_handles_release_nothing_more) {
  RecordingHost host;
  {
    HostValue a = host.push_copy(1);
    HostValue b = std::move(a);
    HostValue c = host.push_copy(2);
    HostValueId given_up = std::move(c).into_id();
    EXPECT_EQ(given_up.words[0], 1u);
    b = host.push_copy(3);  // releases the value that b held
    EXPECT_EQ(host.released, (std::vector<uint64_t>{0}));
  }
  EXPECT_EQ(host.released, (std::vector<uint64_t>{0, 2}));
}

TEST(HostValueHandle, a_moved_from_handle_panics_when_used) {
  JsonHost host;
  HostValue a = host.push_copy(1);
  HostValue b = std::move(a);
  EXPECT_THROW((void)a.kind(), base::Panic);  // NOLINT: use after move is the point
  EXPECT_EQ(b.kind(), HostValueKind::Number);
}

TEST(HostValueMakers, from_number_and_from_str_make_values_in_the_host) {
  JsonHost host;
  HostValue n = HostValue::from_number(host, 2.0);
  EXPECT_EQ(n.describe(), "2");
  HostResult<HostValue> s = HostValue::from_str(host, base::SharedStr("ab"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->describe(), R"("ab")");
}

TEST(ScriptHostDefaults, same_value_follows_the_same_value_rules) {
  JsonHost host;
  struct Case {
    const char* name;
    HostValueId a;
    HostValueId b;
    bool same;
  };
  // JSON has no NaN; the NaN rule is tested with NanHost below.
  const Case cases[] = {
      {"two undefined", host.make_undefined(), host.make_undefined(), true},
      {"two nulls", host.make_null(), host.make_null(), true},
      {"null and undefined", host.make_null(), host.make_undefined(), false},
      {"true and true", host.make_bool(true), host.make_bool(true), true},
      {"true and false", host.make_bool(true), host.make_bool(false), false},
      {"+0 and -0", host.push(json_entry::Json{0.0}), host.push(json_entry::Json{-0.0}), false},
      {"1 and 1.0", host.make_number(1), host.push(json_entry::Json{1.0}), true},
      {"1 and 2", host.make_number(1), host.make_number(2), false},
      {"equal strings", *host.make_string("ab"), *host.make_string("ab"), true},
      {"different strings", *host.make_string("ab"), *host.make_string("ac"), false},
      {"number and string", host.make_number(1), *host.make_string("1"), false},
      {"equal arrays", *host.from_json(json::array({1})), *host.from_json(json::array({1})), false},
      {"equal objects", *host.make_object(), *host.make_object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host.same_value(c.a, c.b), c.same);
  }
}

// A host whose numbers are all NaN, to reach the NaN rule of `same_value`
// (JSON itself has no NaN).
class NanHost final : public ScriptHost {
 public:
  HostValueKind kind(const HostValueId&) override { return HostValueKind::Number; }
  std::optional<bool> as_bool(const HostValueId&) override { return std::nullopt; }
  std::optional<double> as_number(const HostValueId& v) override {
    if (v.words[0] == 0) return std::numeric_limits<double>::quiet_NaN();
    return 1.0;
  }
  std::optional<std::string> as_string(const HostValueId&) override { return std::nullopt; }
  std::optional<std::vector<uint8_t>> as_bytes(const HostValueId&) override { return std::nullopt; }
  HostResult<std::optional<uint64_t>> array_len(const HostValueId&) override { return std::nullopt; }
  HostResult<HostValueId> get_index(const HostValueId&, uint64_t) override { return HostValueId{}; }
  HostResult<HostValueId> get_property(const HostValueId&, std::string_view) override {
    return HostValueId{};
  }
  HostResult<std::vector<std::string>> keys(const HostValueId&) override {
    return std::vector<std::string>{};
  }
  std::optional<double> as_date(const HostValueId&) override { return std::nullopt; }
  std::optional<std::vector<uint8_t>> as_buffer(const HostValueId&) override { return std::nullopt; }
  nlohmann::json to_json(const HostValueId&) override { return nullptr; }
  std::string describe(const HostValueId&) override { return "NaN"; }
  HostResult<style::StyleDecls> to_style(const HostValueId&) override { return style::StyleDecls{}; }
  std::optional<uint32_t> as_node(const HostValueId&) override { return std::nullopt; }
  HostValueId make_null_alias() override { return {}; }
  std::optional<base::AnyRc> as_native_object(const HostValueId&) override { return std::nullopt; }
  std::shared_ptr<HostFunction> as_function(const HostValueId&) override { return nullptr; }
  std::optional<base::AnyRc> as_shared_handle(const HostValueId&) override { return std::nullopt; }
  void release(const HostValueId&) override {}
  HostValueId make_undefined() override { return {}; }
  HostValueId make_null() override { return {}; }
  HostValueId make_bool(bool) override { return {}; }
  HostValueId make_number(double) override { return {}; }
  HostResult<HostValueId> make_string(std::string_view) override { return HostValueId{}; }
  HostResult<HostValueId> make_bytes(std::span<const uint8_t>) override { return HostValueId{}; }
  HostResult<HostValueId> make_date(double) override { return HostValueId{}; }
  HostResult<HostValueId> make_array(std::vector<HostValueId>) override { return HostValueId{}; }
  HostResult<HostValueId> make_object() override { return HostValueId{}; }
  HostResult<void> set_property(const HostValueId&, std::string_view, const HostValueId&) override {
    return {};
  }
  HostResult<HostValueId> from_json(const nlohmann::json&) override { return HostValueId{}; }
  HostResult<HostValueId> make_function(NativeFunction) override { return HostValueId{}; }
  HostResult<HostValueId> make_instance(base::AnyRc) override { return HostValueId{}; }
  HostValueId argument(uint64_t) override { return {}; }
  HostValueId this_value() override { return {}; }
  HostResult<HostValueId> make_instance_alias(base::AnyRc) override { return HostValueId{}; }
  void accept_callback(HostCallback) override {}
  std::optional<base::SharedStr> as_imported_asset(const HostValueId&) override {
    return std::nullopt;
  }
};

TEST(ScriptHostDefaults, same_value_of_nan_and_nan_is_true) {
  NanHost host;
  const HostValueId nan{{0, 0}};
  const HostValueId one{{1, 0}};
  EXPECT_TRUE(host.same_value(nan, nan));
  EXPECT_FALSE(host.same_value(nan, one));
  EXPECT_FALSE(host.same_value(one, nan));
}

TEST(ScriptHostDefaults, object_class_by_kind) {
  JsonHost host;
  struct Case {
    const char* name;
    HostValueId v;
    std::optional<HostObjectClass> expected;
  };
  const Case cases[] = {
      {"undefined", host.make_undefined(), std::nullopt},
      {"null", host.make_null(), std::nullopt},
      {"boolean", host.make_bool(false), std::nullopt},
      {"number", host.make_number(3), std::nullopt},
      {"string", *host.make_string("x"), std::nullopt},
      {"array", *host.from_json(json::array()), HostObjectClass::Array},
      {"function", *host.make_function([](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; }),
       HostObjectClass::Function},
      {"date", *host.make_date(5), HostObjectClass::Date},
      {"object with a date", *host.from_json(json{{"$date", 5}, {"x", 1}}), HostObjectClass::Date},
      {"plain object", *host.from_json(json{{"x", 1}}), HostObjectClass::PlainObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host.object_class(c.v), c.expected);
  }
}

TEST(ScriptHostDefaults, array_primitives_reads_each_element_and_releases_it) {
  RecordingHost host;
  HostValue array = host.push_copy(json::parse(R"([true, 2.5, "s", null, [1], {"$date": 7}, {"a": 1}])"));
  auto primitives = host.array_primitives(array.id());
  ASSERT_TRUE(primitives);
  ASSERT_TRUE(*primitives);
  const std::vector<HostPrimitive> expected{hp::Bool{true}, hp::Number{2.5}, hp::String{"s"},
                                            hp::Other{},    hp::Other{},     hp::Date{7},
                                            hp::Other{}};
  EXPECT_EQ(**primitives, expected);
  EXPECT_EQ(host.released.size(), 7u);

  HostValue object = host.push_copy(json{{"a", 1}});
  auto none = host.array_primitives(object.id());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);  // not an array: none, not an error
}

TEST(ScriptHostDefaults, object_primitives_follow_the_key_order) {
  RecordingHost host;
  HostValue object = host.push_copy(json::parse(R"({"b": "x", "a": 1, "c": [2]})"));
  auto pairs = host.object_primitives(object.id());
  ASSERT_TRUE(pairs);
  const std::vector<std::pair<std::string, HostPrimitive>> expected{
      {"a", hp::Number{1}}, {"b", hp::String{"x"}}, {"c", hp::Other{}}};
  EXPECT_EQ(*pairs, expected);
  EXPECT_EQ(host.released.size(), 3u);

  HostValue number = host.push_copy(5);
  auto empty = host.object_primitives(number.id());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ScriptHostDefaults, array_items_gives_the_element_ids_in_order) {
  JsonHost host;
  HostValue array = host.push_copy(json::array({10, 20, 30}));
  auto items = host.array_items(array.id());
  ASSERT_TRUE(items);
  ASSERT_TRUE(*items);
  ASSERT_EQ((*items)->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.as_number((**items)[i]), 10.0 * static_cast<double>(i + 1));
  }
  HostValue text = host.push_copy("x");
  auto none = host.array_items(text.id());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(ScriptHostDefaults, call_by_name_and_make_file_refuse) {
  JsonHost host;
  HostValue v = host.push_copy(json::object());
  auto called = host.call_by_name(v.id(), "open");
  ASSERT_FALSE(called);
  EXPECT_EQ(called.error(), "`open` cannot be called here");
  auto file = host.make_file(HostFile{"/tmp/a.txt", "a.txt", "text/plain", 1, 2});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "a `File` cannot be made here");
}

TEST(ScriptHostDefaults, register_callback_drops_the_callable_and_returns_a_no_op) {
  JsonHost host;
  auto alive = std::make_shared<int>(0);
  int calls = 0;
  HostCallback handle = host.register_callback([keep = alive, &calls] { ++calls; });
  EXPECT_EQ(alive.use_count(), 1);  // the callable is gone
  ASSERT_TRUE(handle);
  handle();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kiz_core::element
