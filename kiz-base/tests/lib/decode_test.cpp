#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/list.hpp>

namespace kiz_base::lib {
namespace {

using kiz_core::element::JsonHost;
using nlohmann::json;

class DecodeTest : public ::testing::Test {
 protected:
  HostValue v(const json& value) { return host_.push_copy(value); }
  HostValue undefined() { return HostValue(host_, host_.make_undefined()); }
  JsonHost host_;
};

TEST_F(DecodeTest, HostValueAccess) {
  EXPECT_TRUE(undefined().is_nullish());
  EXPECT_TRUE(v(nullptr).is_nullish());
  for (const json& j : {json(false), json(0), json("")}) EXPECT_FALSE(v(j).is_nullish()) << j;
  HostValue object = v(json{{"a", 1}});
  auto missing = object.get_property("b");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind(), kiz_core::element::HostValueKind::Undefined);
  EXPECT_EQ(missing->to_f64().error(), "expected a number, got undefined");
  EXPECT_EQ(v("3").to_f64().error(), "expected a number, got \"3\"");
  EXPECT_FALSE(v("3").as_number().has_value());
  EXPECT_EQ(v(-3).as_number(), -3.0);
  EXPECT_EQ(v(json(9007199254740993ull)).as_number(), 9007199254740992.0);
  EXPECT_EQ(*object.array_len(), std::nullopt);
  EXPECT_EQ(*v("ab").array_len(), std::nullopt);
  auto fn = host_.make_function([](kiz_core::element::ScriptHost& h) {
    return kiz_core::element::HostResult<kiz_core::element::HostValueId>(h.make_undefined());
  });
  ASSERT_TRUE(fn.has_value());
  EXPECT_EQ(HostValue(host_, *fn).describe(), "[Function]");
  EXPECT_EQ(from_f32(host_, 0.1f).as_number(), 0.10000000149011612);
  EXPECT_EQ(from_bool(host_, true).as_bool(), true);
}

TEST_F(DecodeTest, Scalars) {
  struct Case {
    json value;
    std::optional<uint32_t> expected;
    std::string error;
  };
  const Case u32[] = {
      {0, 0u, ""},
      {-0.0, 0u, ""},
      {4294967295.0, 4294967295u, ""},
      {4294967296.0, std::nullopt, "expected an integer that fits u32, got 4294967296.0"},
      {-1, std::nullopt, "expected an integer that fits u32, got -1"},
      {1.5, std::nullopt, "expected an integer that fits u32, got 1.5"},
      {"5", std::nullopt, "expected a number, got \"5\""},
  };
  for (const Case& c : u32) {
    SCOPED_TRACE(c.value.dump());
    auto got = v(c.value).to_u32();
    if (c.expected) {
      EXPECT_EQ(got, *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.error);
    }
  }
  EXPECT_TRUE(std::isinf(*v(1e300).to_f32()));
  for (const json& j : {json(0), json(1), json("true"), json(nullptr)}) {
    EXPECT_EQ(v(j).to_bool().error(), "expected a boolean, got " + j.dump());
  }
  auto empty = v("").to_shared_str();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->view().empty());
  for (const json& j : {json(3), json(nullptr), json{{"node", 1}}}) {
    EXPECT_EQ(to_node(v(j)).error(), "expected a node, got " + j.dump());
    EXPECT_FALSE(v(j).to_function().has_value());
  }
}

TEST_F(DecodeTest, BoolProperty) {
  HostValue object = v(json{{"on", true}, {"off", false}, {"nul", nullptr}, {"bad", "yes"}});
  EXPECT_EQ(bool_property(object, "missing", false), BoolProperty::Absent);
  EXPECT_EQ(bool_property(object, "on", false), BoolProperty::True);
  EXPECT_EQ(bool_property(object, "off", true), BoolProperty::False);
  EXPECT_EQ(bool_property(object, "nul", false), BoolProperty::Absent);
  EXPECT_EQ(bool_property(object, "nul", true), BoolProperty::Null);
  EXPECT_EQ(bool_property(object, "bad", false).error(),
            "`bad`: expected a boolean, got \"yes\"");
}

TEST_F(DecodeTest, EnumeratedWords) {
  EXPECT_EQ(kOrientationWords.expected.size(), 32u);
  EXPECT_EQ(kAlignmentWords.expected.size(), 33u);
  EXPECT_EQ(kDockSideWords.expected.size(), 42u);
  EXPECT_EQ(kTimePrecisionWords.expected.size(), 26u);
  EXPECT_EQ(kHourCycleWords.expected.size(), 20u);
  EXPECT_EQ(kEntranceKindWords.expected.size(), 30u);
  EXPECT_EQ(kToastPlacementWords.expected.size(), 122u);
  EXPECT_EQ(kAccessibilityRoleWords.expected.size(), 548u);
  EXPECT_EQ(kOrientationWords.expected, R"(one of "vertical" | "horizontal")");

  EXPECT_EQ(to_orientation(v("horizontal")), Orientation::Horizontal);
  for (const json& j : {json("Horizontal"), json(" horizontal"), json("horizontal "), json(0),
                        json(nullptr)}) {
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(to_orientation(v(j)).error(),
              R"(expected one of "vertical" | "horizontal", got )" + j.dump());
  }
  EXPECT_EQ(to_orientation(undefined()).error(),
            R"(expected one of "vertical" | "horizontal", got undefined)");
  EXPECT_EQ(static_cast<int>(*to_accessibility_role(v("menuitemradio"))), 42);
  EXPECT_EQ(static_cast<int>(*to_accessibility_role(v("alertdialog"))), 44);
  EXPECT_FALSE(to_accessibility_role(v("menuitemRadio")).has_value());
  EXPECT_EQ(to_toast_placement(v("leftCenter")), ToastPlacement::LeftCenter);
  EXPECT_FALSE(to_toast_placement(v("center")).has_value());
  EXPECT_EQ(to_hour_cycle(v("h12")), HourCycle::H12);
  EXPECT_EQ(to_color_channel(v("alpha")), kiz_core::color::ColorChannel::Alpha);
  EXPECT_EQ(dock_side_text(DockSide::Right), "right");
}

TEST_F(DecodeTest, ListDecoders) {
  EXPECT_TRUE(to_shared_str_vec(v(json::array()))->empty());
  for (const json& j : {json(nullptr), json(3), json("ab"), json{{"0", "x"}}}) {
    SCOPED_TRACE(j.dump());
    EXPECT_EQ(to_shared_str_vec(v(j)).error(), "expected an array, got " + j.dump());
  }
  EXPECT_EQ(to_shared_str_vec(undefined()).error(), "expected an array, got undefined");
  EXPECT_EQ(to_shared_str_vec(v(json{"a", 1, 2})).error(), "[1]: expected a string, got 1");
  EXPECT_EQ(to_u32_vec(v(json{1, 2.5})).error(), "[1]: expected an integer that fits u32, got 2.5");
  auto sizes = to_optional_f32_vec(v(json{1.5, nullptr, 2}));
  ASSERT_TRUE(sizes.has_value());
  EXPECT_EQ(*sizes, (std::vector<std::optional<float>>{1.5f, std::nullopt, 2.0f}));
  json many = json::array();
  for (int i = 0; i < 3000; ++i) many.push_back(std::to_string(i));
  auto all = to_string_vec(v(many));
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 3000u);
  EXPECT_EQ(all->back(), "2999");
  // Nested lists put the prefixes from the outside in.
  auto nested = to_vec(v(json{json{"a"}, 5}), &to_shared_str_vec);
  EXPECT_EQ(nested.error(), "[1]: expected an array, got 5");
  auto inner = to_vec(v(json{json{"a"}, json{"b", 3}}), &to_shared_str_vec);
  EXPECT_EQ(inner.error(), "[1]: [1]: expected a string, got 3");
}

TEST_F(DecodeTest, ListEncoders) {
  const std::vector<std::string> items = {"a", "b"};
  auto array = from_string_list(items, host_);
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->to_json(), (json{"a", "b"}));
  auto empty = from_shared_str_list({}, host_);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->to_json(), json::array());
}

}  // namespace
}  // namespace kiz_base::lib
