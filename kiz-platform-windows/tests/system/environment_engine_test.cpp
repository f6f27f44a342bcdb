// The user's settings on their way into the component tree's ambient
// environment: remembered on the user-interface thread, put into a surface's
// metrics record, and taken over by the tree engine.
#include <kiz_platform_windows/system/environment.hpp>

#include <gtest/gtest.h>

#include <kiz_core/core/tree_engine.hpp>

namespace {

namespace system_ = kiz_platform_windows::system;
namespace locale = kiz_platform_windows::locale;
using kiz_core::core::TreeEngine;

system_::SystemEnvironment german_reader_settings() {
  system_::SystemEnvironment read;
  read.locale = *locale::normalize_tag("de-DE");
  read.regional = locale::regional_from_locale("de-DE");
  read.regional.languages[1] = *locale::normalize_tag("en-GB");
  read.regional.language_count = 2;
  read.text_scale = 1.25f;
  read.dark = true;
  read.reduced_motion = true;
  read.right_to_left = false;
  read.screen_reader = true;
  return read;
}

TEST(SystemEnvironmentFeed, the_tree_environment_carries_the_users_settings) {
  system_::remember(german_reader_settings(), "W. Europe Standard Time");
  kiz_core::core::SurfaceMetrics metrics;
  EXPECT_EQ(system_::layout_direction(metrics), 0) << "nothing read yet";
  system_::fill_metrics(metrics);
  EXPECT_EQ(system_::layout_direction(metrics), 0);
  EXPECT_EQ(metrics.system_dark, 1);
  EXPECT_EQ(metrics.reduced_motion, 1);

  TreeEngine engine(kiz_core::core::TreeEngineServices{.width = 800.0f, .height = 600.0f});
  engine.set_environment_flags(uint32_t{metrics.system_dark} << 16 |
                               uint32_t{metrics.reduced_motion} << 24);
  engine.set_environment(metrics);
  const auto& environment = engine.environment();
  EXPECT_EQ(environment.language.text(), "de-DE");
  EXPECT_EQ(environment.locale.hour_cycle, locale::kH23);
  EXPECT_EQ(environment.locale.first_weekday, 1);
  EXPECT_EQ(environment.locale.measurement_system, locale::kMetric);
  EXPECT_EQ(environment.locale.temperature_unit, locale::kCelsius);
  ASSERT_EQ(environment.locale.language_count, 2);
  EXPECT_EQ(environment.locale.languages[1].text(), "en-GB");
  EXPECT_EQ(std::string_view(environment.locale.time_zone.data(), environment.locale.time_zone_length),
            "W. Europe Standard Time");
  EXPECT_EQ(environment.text_scale, 1.25f);
  EXPECT_TRUE(environment.dark);
  EXPECT_TRUE(environment.reduced_motion);
  EXPECT_FALSE(environment.right_to_left);
  EXPECT_TRUE(environment.screen_reader);
  EXPECT_EQ(environment.viewport_size.width, 800.0f) << "the window's own fields stay";

  // A settings change: read again, sent again, followed by the tree.
  system_::SystemEnvironment changed = german_reader_settings();
  changed.text_scale = 2.0f;
  changed.right_to_left = true;
  changed.locale = *locale::normalize_tag("ar-EG");
  changed.regional = locale::regional_from_locale("ar-EG");
  system_::remember(changed, "Egypt Standard Time");
  system_::fill_metrics(metrics);
  EXPECT_EQ(system_::layout_direction(metrics), 1) << "the surface's direction follows";
  engine.set_environment(metrics);
  EXPECT_EQ(engine.environment().language.text(), "ar-EG");
  EXPECT_EQ(engine.environment().locale.first_weekday, 6);
  EXPECT_EQ(engine.environment().text_scale, 2.0f);
  EXPECT_TRUE(engine.environment().right_to_left);
}

TEST(SystemEnvironmentFeed, time_zones_are_cut_at_a_character_boundary) {
  std::string long_zone(62, 'x');
  long_zone += "\xC3\xA9";  // 64 bytes, the last character two bytes long
  system_::remember(system_::SystemEnvironment{}, long_zone);
  const auto record = system_::ambient_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->locale.time_zone_length, 62);
}

}  // namespace
