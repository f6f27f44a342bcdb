#include <kiz_core/css/transform_props.hpp>

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::css {
namespace {

using transform::TransformComponent;
using transform::TransformKind;
using Components = std::vector<TransformComponent>;

struct Case {
  std::string_view text;
  std::optional<Components> expected;
};

TEST(CssTransformProps, rotate_texts) {
  const Case cases[] = {
      {"45deg", Components{{45, TransformKind::Rotate}}},
      {"x 90deg", Components{{90, TransformKind::RotateX}}},
      {"y 1turn", Components{{360, TransformKind::RotateY}}},
      {"z 10deg", Components{{10, TransformKind::Rotate}}},
      {"0", Components{{0, TransformKind::Rotate}}},
      {" none ", Components{}},
      {"45", std::nullopt}, {"1 0 0 45deg", std::nullopt}, {"X 90deg", std::nullopt},
      {"", std::nullopt}, {"x", std::nullopt}, {"w 1deg", std::nullopt},
      {"nandeg", std::nullopt}, {"1e39deg", std::nullopt}, {"NONE", std::nullopt},
      {"90deg\xC2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rotate_property(c.text), c.expected);
  }
}

TEST(CssTransformProps, translate_texts) {
  const Case cases[] = {
      {"10px", Components{{10, TransformKind::TranslateX}}},
      {"50% 2rem", Components{{0.5f, TransformKind::TranslateXPercent},
                              {32, TransformKind::TranslateY}}},
      {"1px 50%", Components{{1, TransformKind::TranslateX},
                             {0.5f, TransformKind::TranslateYPercent}}},
      {"none", Components{}},
      {"1px 2px 3px", std::nullopt}, {"", std::nullopt}, {"10em", std::nullopt},
      {"%", std::nullopt}, {"inf%", std::nullopt}, {"1px,2px", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_translate_property(c.text), c.expected);
  }
}

}  // namespace
}  // namespace kiz_core::css
