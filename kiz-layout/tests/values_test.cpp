// The engine's value types.
#include <gtest/gtest.h>

#include <kiz_layout/style.hpp>
#include <kiz_layout/tree.hpp>

namespace {

using namespace kiz_layout;

TEST(Dimension, resolves_lengths_and_percentages_only) {
  struct Case {
    const char* name;
    Dimension dimension;
    OptionalFloat reference;
    OptionalFloat expected;
  };
  const Case cases[] = {
      {"length", Dimension::length(12.5f), std::nullopt, 12.5f},
      {"percent", Dimension::percent(0.25f), 200.0f, 50.0f},
      {"percent of undefined", Dimension::percent(0.25f), std::nullopt, std::nullopt},
      {"auto", Dimension::auto_(), 200.0f, std::nullopt},
      {"min-content", Dimension::min_content(), 200.0f, std::nullopt},
      {"fraction", Dimension::fraction(1.0f), 200.0f, std::nullopt},
      {"fit-content length", Dimension::fit_content_length(40.0f), 200.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.dimension.resolve(c.reference), c.expected);
  }
  EXPECT_EQ(Dimension::percent(0.5f).resolve_or_zero(std::nullopt), 0.0f);
}

TEST(Dimension, is_read_from_style_value_parts) {
  EXPECT_EQ(Dimension::from_parts(1, 10.0f), Dimension::length(10.0f));
  EXPECT_EQ(Dimension::from_parts(5, 0.5f), Dimension::percent(0.5f));
  EXPECT_EQ(Dimension::from_parts(19, 2.0f), Dimension::fraction(2.0f));
  EXPECT_EQ(Dimension::from_parts(43, 30.0f), Dimension::fit_content_length(30.0f));
  EXPECT_EQ(Dimension::from_parts(15, 0.1f), Dimension::fit_content_percent(0.1f));
  EXPECT_EQ(Dimension::from_parts(59, 7.0f), Dimension::fit_content());
  EXPECT_EQ(Dimension::from_parts(2, 10.0f), Dimension::auto_());
  EXPECT_EQ(Dimension::fraction(-1.0f).value(), 0.0f);
  EXPECT_EQ(static_cast<std::uint32_t>(Dimension::max_content().kind()), 27u);
}

TEST(AvailableSpace, subtracts_only_from_definite_space) {
  EXPECT_EQ(AvailableSpace::definite(100.0f).minus(30.0f), AvailableSpace::definite(70.0f));
  EXPECT_EQ(AvailableSpace::min_content().minus(30.0f), AvailableSpace::min_content());
  EXPECT_EQ(AvailableSpace::max_content().minus(30.0f), AvailableSpace::max_content());
  EXPECT_EQ(AvailableSpace::from(std::nullopt), AvailableSpace::max_content());
  EXPECT_EQ(AvailableSpace::definite(5.0f).amount(), OptionalFloat(5.0f));
  EXPECT_EQ(AvailableSpace::min_content().amount(), std::nullopt);
}

TEST(CollapsibleMarginSet, keeps_the_largest_positive_and_most_negative) {
  const CollapsibleMarginSet set =
      CollapsibleMarginSet::from_margin(10.0f).collapse_with_margin(25.0f).collapse_with_margin(-5.0f).collapse_with_margin(-12.0f);
  EXPECT_EQ(set.resolve(), 13.0f);
  EXPECT_EQ(CollapsibleMarginSet::from_margin(-4.0f).collapse_with_set(CollapsibleMarginSet::from_margin(-9.0f)).resolve(),
            -9.0f);
}

TEST(Geometry, clamp_lets_the_minimum_win) {
  EXPECT_EQ(clamp_by(50.0f, 80.0f, 60.0f), 80.0f);
  EXPECT_EQ(clamp_by(50.0f, std::nullopt, 40.0f), 40.0f);
  EXPECT_EQ(clamp_by(OptionalFloat{}, 1.0f, 2.0f), std::nullopt);
}

}  // namespace
