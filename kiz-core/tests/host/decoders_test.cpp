// Decoders of host values: typed values, their fixed messages, and the
// property readers.
#include <limits>

#include <gtest/gtest.h>

#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/window_json.hpp>

#include "host/recording_host.hpp"

namespace kiz_core::element {
namespace {

using nlohmann::json;
using kiz_testing::RecordingHost;

// The outcome of a decoder as one text, for tables: the value or "error: …".
template <class T>
std::string outcome(const Decoded<T>& decoded) {
  if (!decoded) return "error: " + decoded.error();
  if constexpr (std::is_same_v<T, bool>) return *decoded ? "true" : "false";
  else return fmt::format("{}", *decoded);
}

struct IntegerCase {
  const char* json_text;
  const char* expected;
};

template <class Decode>
void check_integers(Decode decode, std::initializer_list<IntegerCase> cases) {
  JsonHost host;
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.json_text);
    HostValue v = host.push_copy(json::parse(c.json_text));
    EXPECT_EQ(outcome(decode(v)), c.expected);
  }
}

TEST(NumberDecoders, u32) {
  check_integers([](const HostValue& v) { return v.to_u32(); },
                 {
                     {"4294967295", "4294967295"},
                     {"4294967296", "error: expected an integer that fits u32, got 4294967296"},
                     {"1.5", "error: expected an integer that fits u32, got 1.5"},
                     {"-0.0", "0"},
                     {"-1", "error: expected an integer that fits u32, got -1"},
                     {"0", "0"},
                     {R"("5")", R"(error: expected a number, got "5")"},
                     {"null", "error: expected a number, got null"},
                     {"1e300", "error: expected an integer that fits u32, got 1e+300"},
                 });
}

TEST(NumberDecoders, i32_u16_u64_usize) {
  check_integers([](const HostValue& v) { return v.to_i32(); },
                 {
                     {"-2147483648", "-2147483648"},
                     {"2147483647", "2147483647"},
                     {"2147483648", "error: expected an integer that fits i32, got 2147483648"},
                     {"-2147483649", "error: expected an integer that fits i32, got -2147483649"},
                 });
  check_integers([](const HostValue& v) { return v.to_u16(); },
                 {
                     {"65535", "65535"},
                     {"65536", "error: expected an integer that fits u16, got 65536"},
                 });
  check_integers([](const HostValue& v) { return v.to_u64(); },
                 {
                     {"9007199254740993", "9007199254740992"},  // read as the nearest double
                     {"18446744073709551615", "error: expected an integer that fits u64, got 18446744073709551615"},
                     {"-1", "error: expected an integer that fits u64, got -1"},
                 });
  check_integers([](const HostValue& v) { return v.to_usize(); },
                 {
                     {"12", "12"},
                     {"0.5", "error: expected an integer that fits usize, got 0.5"},
                 });
}

TEST(NumberDecoders, floats_take_any_number) {
  JsonHost host;
  EXPECT_EQ(*host.push_copy(0.1).to_f64(), 0.1);
  EXPECT_EQ(*host.push_copy(0.1).to_f32(), 0.1f);
  EXPECT_EQ(*host.push_copy(1e39).to_f32(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*host.push_copy(-1e39).to_f32(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(*host.push_copy(3.4028235e38).to_f32(), std::numeric_limits<float>::max());
  EXPECT_EQ(host.push_copy("1").to_f32().error(), R"(expected a number, got "1")");
  EXPECT_EQ(HostValue(host, host.make_undefined()).to_f64().error(), "expected a number, got undefined");
}

TEST(NarrowToF32, rounds_to_nearest_and_overflows_to_infinity) {
  EXPECT_EQ(narrow_to_f32(0x1.fffffefffffffp127), std::numeric_limits<float>::max());
  EXPECT_EQ(narrow_to_f32(0x1.ffffffp127), std::numeric_limits<float>::infinity());
  EXPECT_EQ(narrow_to_f32(-0x1.ffffffp127), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(narrow_to_f32(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(narrow_to_f32(1.0), 1.0f);
}

TEST(ScalarDecoders, bool_string_and_function_messages) {
  JsonHost host;
  EXPECT_EQ(*host.push_copy(true).to_bool(), true);
  EXPECT_EQ(host.push_copy(1).to_bool().error(), "expected a boolean, got 1");
  EXPECT_EQ(*host.push_copy("ab").to_string(), "ab");
  EXPECT_EQ(*host.push_copy("ab").to_shared_str(), "ab");
  EXPECT_EQ(host.push_copy(json::array({1})).to_string().error(), "expected a string, got [1]");
  EXPECT_EQ(host.push_copy(json{{"a", "b"}}).to_shared_str().error(),
            R"(expected a string, got {"a":"b"})");
  HostValue f(host, *host.make_function([](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; }));
  EXPECT_EQ(f.to_function().error(), "expected a function, got [Function]");
  EXPECT_EQ(host.push_copy(5).type_error("a node"), "expected a node, got 5");
}

TEST(PropertyReaders, required_f32_property_prefixes_type_errors_and_releases_the_property) {
  RecordingHost host;
  HostValue object = host.push_copy(json::parse(R"({"width": "12px", "height": 3})"));
  EXPECT_EQ(*object.required_f32_property("height"), 3.0f);
  EXPECT_EQ(object.required_f32_property("width").error(), R"(`width`: expected a number, got "12px")");
  EXPECT_EQ(object.required_f32_property("depth").error(), "`depth`: expected a number, got undefined");
  EXPECT_EQ(host.released.size(), host.made());  // every fetched property is released
}

TEST(PropertyReaders, nullable_property_keeps_null_apart_only_when_allowed) {
  RecordingHost host;
  HostValue object = host.push_copy(json::parse(R"({"n": null, "x": 2, "s": "a"})"));
  auto f32 = [](const HostValue& v) { return v.to_f32(); };

  auto null_off = object.nullable_property("n", false, f32);
  ASSERT_TRUE(null_off);
  EXPECT_TRUE(null_off->is_absent());
  auto null_on = object.nullable_property("n", true, f32);
  ASSERT_TRUE(null_on);
  EXPECT_TRUE(null_on->is_null());
  EXPECT_FALSE(null_on->is_absent());
  auto missing = object.nullable_property("m", true, f32);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->is_absent());
  auto present = object.nullable_property("x", true, f32);
  ASSERT_TRUE(present);
  EXPECT_EQ(**present, 2.0f);
  EXPECT_EQ(object.nullable_property("s", true, f32).error(), R"(`s`: expected a number, got "a")");
  EXPECT_EQ(host.released.size(), host.made());
}

TEST(PropertyReaders, optional_member_skips_the_decoder_for_nullish_values) {
  JsonHost host;
  int calls = 0;
  auto decode = [&](const HostValue& v) {
    ++calls;
    return v.to_f32();
  };
  for (HostValueId id : {host.make_null(), host.make_undefined()}) {
    HostValue v(host, id);
    auto absent = v.optional_member(decode);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(**host.push_copy(4).optional_member(decode), 4.0f);
  EXPECT_EQ(host.push_copy(true).optional_member(decode).error(), "expected a number, got true");
  EXPECT_EQ(calls, 2);
}

TEST(PropertyReaders, optional_string_property) {
  JsonHost host;
  HostValue object = host.push_copy(json::parse(R"({"a": "x", "n": null, "b": 1})"));
  EXPECT_EQ(**object.optional_string_property("a"), "x");
  EXPECT_FALSE(*object.optional_string_property("n"));
  EXPECT_FALSE(*object.optional_string_property("missing"));
  EXPECT_EQ(object.optional_string_property("b").error(), "`b`: expected a string, got 1");
}

TEST(WindowBoolMember, absent_boolean_or_prefixed_error) {
  const json no = "no";
  const json yes = true;
  EXPECT_FALSE(*window_json::read_bool_member("defaultVisible", nullptr));
  EXPECT_EQ(**window_json::read_bool_member("defaultVisible", &yes), true);
  EXPECT_EQ(window_json::read_bool_member("defaultVisible", &no).error(),
            R"("window.defaultVisible": expected a boolean, got "no")");
}

}  // namespace
}  // namespace kiz_core::element
