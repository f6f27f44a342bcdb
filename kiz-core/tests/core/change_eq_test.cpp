// Change detection: the equality that decides whether a value changed, the
// same-form test and the reset values of style values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/core/change_eq.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/style_value.hpp>
#include <kiz_core/image/source.hpp>

namespace kiz_core::core::testing {
namespace {

namespace sv = element::style_value;
using element::StyleValue;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

StyleValue image_value(std::shared_ptr<const image::BytesProvider> bytes) {
  sv::ImageSource source;
  source.source.uri = base::SharedStr::from_static("img:a");
  source.source.bytes = std::move(bytes);
  source.form = 0;
  return StyleValue{18, source};
}

StyleValue json_value(nlohmann::json value) {
  return StyleValue{3, sv::Named{base::SharedStr::from_static("--x"), std::move(value)}};
}

TEST(ChangeEqTest, StyleValuesFollowTheEqualityRules) {
  const auto provider = image::bytes_provider({1, 2, 3});
  struct Case {
    const char* name;
    StyleValue a;
    StyleValue b;
    bool equal;
  };
  const Case cases[] = {
      {"a NaN never equals itself", StyleValue{24, sv::Number{kNaN}}, StyleValue{24, sv::Number{kNaN}},
       false},
      {"a NaN inside a list", StyleValue{35, sv::Numbers{{1.0f, kNaN}}},
       StyleValue{35, sv::Numbers{{1.0f, kNaN}}}, false},
      {"0 equals -0", StyleValue{24, sv::Number{0.0f}}, StyleValue{24, sv::Number{-0.0f}}, true},
      {"both numbers absent", StyleValue{29, sv::Number{std::nullopt}},
       StyleValue{29, sv::Number{std::nullopt}}, true},
      {"absent against present", StyleValue{29, sv::Number{std::nullopt}},
       StyleValue{29, sv::Number{0.0f}}, false},
      {"texts with other storage and the same bytes",
       StyleValue{1, sv::Text{base::SharedStr::from_static("label")}},
       StyleValue{1, sv::Text{base::SharedStr::from_string(std::string("label"))}}, true},
      {"texts of other bytes", StyleValue{1, sv::Text{base::SharedStr::from_static("label")}},
       StyleValue{1, sv::Text{base::SharedStr::from_static("labe1")}}, false},
      {"lists of other lengths", StyleValue{35, sv::Numbers{{1.0f}}},
       StyleValue{35, sv::Numbers{{1.0f, 2.0f}}}, false},
      {"other payload forms", StyleValue{22, sv::Flag{false}}, StyleValue{22, sv::Byte{0}}, false},
      {"image sources with one bytes provider", image_value(provider), image_value(provider), true},
      {"image sources with two providers of the same bytes", image_value(provider),
       image_value(image::bytes_provider({1, 2, 3})), false},
      {"JSON objects as maps", json_value(nlohmann::json::parse(R"({"a":1,"b":[true,null]})")),
       json_value(nlohmann::json::parse(R"({"b":[true,null],"a":1})")), true},
      {"JSON integers exactly", json_value(nlohmann::json(9007199254740993LL)),
       json_value(nlohmann::json(9007199254740992LL)), false},
      {"JSON NaN", json_value(nlohmann::json(std::nan(""))), json_value(nlohmann::json(std::nan(""))),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(ChangeEqTest, SameVariantReadsKindAndPayloadFormOnly) {
  struct Case {
    const char* name;
    StyleValue a;
    StyleValue b;
    bool same;
  };
  const Case cases[] = {
      {"other values of one form", StyleValue{24, sv::Number{1.0f}}, StyleValue{24, sv::Number{kNaN}},
       true},
      {"other forms", StyleValue{105, sv::Tagged{7, 1}}, StyleValue{105, sv::Byte{1}}, false},
      {"other kinds", StyleValue{24, sv::Number{1.0f}}, StyleValue{29, sv::Number{1.0f}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(change_eq::same_variant(c.a, c.b), c.same);
  }
}

TEST(ChangeEqTest, ResetValuesUndoAValue) {
  struct Case {
    const char* name;
    StyleValue value;
    std::optional<StyleValue> reset;
  };
  const Case cases[] = {
      {"a named property keeps its name and loses its value", json_value(nlohmann::json(3)),
       StyleValue{3, sv::Named{base::SharedStr::from_static("--x"), std::nullopt}}},
      {"a scale resets to its default", StyleValue{24, sv::Number{3.0f}},
       StyleValue{24, sv::Number{50.0f}}},
      {"a flag byte resets to 1", StyleValue{52, sv::Byte{0}}, StyleValue{52, sv::Byte{1}}},
      {"six numbers reset to zeros", StyleValue{35, sv::Numbers{{1, 2, 3, 4, 5, 6}}},
       StyleValue{35, sv::Numbers{std::vector<float>(6, 0.0f)}}},
      {"a kind without reset", StyleValue{200, sv::Plain{}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(change_eq::reset_value(c.value), c.reset);
  }
}

TEST(ChangeEqTest, CapabilitiesAndEnvironmentsCompareFieldByField) {
  access::Capabilities a;
  access::Capabilities b;
  EXPECT_EQ(a, b);
  b.host.push_back("example.com");
  EXPECT_NE(a, b);
  a.host.push_back(std::string("example") + ".com");
  EXPECT_EQ(a, b);

  element::ambient::Environment first;
  element::ambient::Environment second;
  EXPECT_EQ(first, second);
  second.text_scale = kNaN;
  EXPECT_NE(second, second) << "an environment holding a NaN always counts as changed";
}

}  // namespace
}  // namespace kiz_core::core::testing
