// Locale names to tags and regional preferences, and the rules that turn
// the Windows query results into environment values.
#include <kiz_platform_windows/system/environment.hpp>
#include <kiz_platform_windows/system/locale.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace locale = kiz_platform_windows::locale;
namespace system_ = kiz_platform_windows::system;
using kiz_platform_windows::app_json::Appearance;

TEST(LocaleTag, normalises_locale_names) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> tag;
  };
  const Case cases[] = {
      {"en-US", "en-US"},
      {"en_us.UTF-8@euro", "en-US"},
      {"ZH-hans-cn", "zh-Hans-CN"},
      {"es-419", "es-419"},
      {"sr-Latn-RS", "sr-Latn-RS"},
      {"de-DE-u-hc-h23", "de-DE"},       // the extension stops the tag
      {"fil-PH", "fil-PH"},
      {"en-US-x-private", "en-US"},
      {"zh-Hant-TW-123-ABCD", "zh-Hant-TW-123"},  // 15 bytes at most
      {"C", std::nullopt},
      {"", std::nullopt},
      {"e1-US", std::nullopt},
      {"engl-US", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::optional<locale::LanguageTag> tag = locale::normalize_tag(c.name);
    ASSERT_EQ(tag.has_value(), c.tag.has_value());
    if (tag) {
      EXPECT_EQ(tag->text(), *c.tag);
      EXPECT_LE(tag->text().size(), 15u);
    }
  }
}

TEST(LocaleTag, region_and_language_of_a_tag) {
  const locale::LanguageTag chinese = *locale::normalize_tag("zh-Hans-CN");
  EXPECT_EQ(locale::region_of(chinese), "CN");
  EXPECT_EQ(locale::language_of(chinese), "zh");
  EXPECT_EQ(locale::region_of(*locale::normalize_tag("zh-Hans")), std::nullopt);
  EXPECT_EQ(locale::region_of(*locale::normalize_tag("es-419")), "419");
  EXPECT_EQ(locale::language_of(*locale::normalize_tag("fr")), "fr");
}

struct Regional {
  uint8_t hour_cycle;
  uint8_t first_weekday;
  uint8_t measurement;
  uint8_t temperature;
};

TEST(LocaleRegional, locale_names_give_their_regions_conventions) {
  struct Case {
    std::string_view name;
    std::string_view tag;
    Regional expected;
  };
  using namespace locale;
  const Case cases[] = {
      {"en-US", "en-US", {kH12, 7, kUsSystem, kFahrenheit}},
      {"de-DE", "de-DE", {kH23, 1, kMetric, kCelsius}},
      {"en-GB", "en-GB", {kH23, 1, kUkSystem, kCelsius}},
      {"fr-CA", "fr-CA", {kH23, 7, kMetric, kCelsius}},  // CA is an h12 region, not for French
      {"en-CA", "en-CA", {kH12, 7, kMetric, kCelsius}},
      {"es-419", "es-419", {kH12, 1, kMetric, kCelsius}},
      {"ar-EG", "ar-EG", {kH12, 6, kMetric, kCelsius}},
      {"dv-MV", "dv-MV", {kH23, 5, kMetric, kCelsius}},
      {"my-MM", "my-MM", {kH23, 7, kUkSystem, kCelsius}},
      {"en-LR", "en-LR", {kH12, 1, kUsSystem, kCelsius}},
      {"ku-SY", "ku-SY", {kH23, 6, kMetric, kCelsius}},
      {"en", "en", {kH12, 1, kMetric, kCelsius}},  // region 001 with English
      {"ja", "ja", {kH23, 1, kMetric, kCelsius}},
      {"C", "en-US", {kH23, 1, kMetric, kCelsius}},
      {"  ", "en-US", {kH23, 1, kMetric, kCelsius}},
      {"en-US-u-hc-h23-fw-mon-ms-metric-mu-celsius", "en-US", {kH23, 1, kMetric, kCelsius}},
      {"de-DE-u-rg-uszzzz", "de-DE", {kH12, 7, kUsSystem, kFahrenheit}},
      {"de-DE-u-rg-gbzzzz", "de-DE", {kH23, 1, kUkSystem, kCelsius}},
      {"en_US.UTF-8@fw=sat;hc=h23", "en-US", {kH23, 6, kUsSystem, kFahrenheit}},
      {"en_US@ hours = h11 ; measure=uksystem;bad", "en-US", {kH11, 7, kUkSystem, kFahrenheit}},
      {"en-US-u-mu-fahrenhe-ms-bogus", "en-US", {kH12, 7, kUsSystem, kFahrenheit}},
      {"de-DE-u-hc-h12-h11", "de-DE", {kH12, 1, kMetric, kCelsius}},  // later values ignored
      {"de-DE-u-hc-x-fw-sun", "de-DE", {kH23, 1, kMetric, kCelsius}},  // "x" ends the extension
      {"C@rg=419", "en-US", {kH12, 1, kMetric, kCelsius}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const RegionalPreferences p = regional_from_locale(c.name);
    EXPECT_EQ(p.hour_cycle, c.expected.hour_cycle);
    EXPECT_EQ(p.first_weekday, c.expected.first_weekday);
    EXPECT_EQ(p.measurement_system, c.expected.measurement);
    EXPECT_EQ(p.temperature_unit, c.expected.temperature);
    EXPECT_EQ(p.language_count, 1);
    for (const LanguageTag& slot : p.languages) EXPECT_EQ(slot.text(), c.tag);
    EXPECT_EQ(std::string_view(p.time_zone.data(), p.time_zone_length), "UTC");
  }
}

TEST(LocaleRegional, preferences_ignore_values_that_do_not_fit) {
  locale::PendingOverrides pending;
  locale::apply_preference(pending, "HC", "H24");
  locale::apply_preference(pending, "fw", "someday");
  locale::apply_preference(pending, "rg", "u");
  locale::apply_preference(pending, "rg", "1x2");
  locale::apply_preference(pending, "colour", "red");
  EXPECT_EQ(pending.hour_cycle, locale::kH24);
  EXPECT_EQ(pending.first_weekday, 0);
  EXPECT_EQ(pending.region, std::nullopt);
  EXPECT_EQ(pending.measurement_system, 0xFF);
  EXPECT_EQ(pending.temperature_unit, 2);
}

TEST(LocaleTimeFormat, the_first_unquoted_hour_letter_decides) {
  struct Case {
    std::string_view format;
    std::optional<uint8_t> cycle;
  };
  const Case cases[] = {
      {"h:mm:ss tt", locale::kH12}, {"HH:mm", locale::kH23},       {"K:mm", locale::kH11},
      {"kk:mm", locale::kH24},      {"'h'H:mm", locale::kH23},     {"'o''clock' h", locale::kH12},
      {"mm:ss", std::nullopt},      {"'unterminated h", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format));
    EXPECT_EQ(locale::hour_cycle_of_time_format(c.format), c.cycle);
  }
}

TEST(LocalePreferredLanguages, distinct_tags_at_most_eight) {
  using namespace std::string_literals;
  const std::optional<locale::PreferredLanguages> two =
      locale::preferred_languages("fr-FR\0en-US\0fr-FR\0!!\0\0"s);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->count, 2);
  EXPECT_EQ(two->tags[0].text(), "fr-FR");
  EXPECT_EQ(two->tags[1].text(), "en-US");
  EXPECT_EQ(two->tags[2].text(), "en-US");

  const std::optional<locale::PreferredLanguages> nine =
      locale::preferred_languages("de\0en\0fr\0it\0es\0pt\0nl\0sv\0da"s);
  ASSERT_TRUE(nine);
  ASSERT_EQ(nine->count, 8);
  EXPECT_EQ(nine->tags[7].text(), "sv");

  EXPECT_EQ(locale::preferred_languages("\0C\0"s), std::nullopt);
}

TEST(SystemEnvironmentRules, query_results_to_values) {
  EXPECT_EQ(system_::text_scale_of(99), 1.0f);
  EXPECT_EQ(system_::text_scale_of(226), 1.0f);
  EXPECT_EQ(system_::text_scale_of(150), 1.5f);
  EXPECT_EQ(system_::text_scale_of(225), 2.25f);
  EXPECT_EQ(system_::text_scale_of(std::nullopt), 1.0f);

  EXPECT_EQ(system_::first_weekday_of(" 0 "), 1);
  EXPECT_EQ(system_::first_weekday_of("+6"), 7);
  EXPECT_EQ(system_::first_weekday_of("7"), std::nullopt);
  EXPECT_EQ(system_::first_weekday_of("-1"), std::nullopt);
  EXPECT_EQ(system_::first_weekday_of("256"), std::nullopt);

  EXPECT_EQ(system_::measurement_of("1", locale::kMetric), locale::kUsSystem);
  EXPECT_EQ(system_::measurement_of("0", locale::kUsSystem), locale::kMetric);
  EXPECT_EQ(system_::measurement_of("0", locale::kUkSystem), locale::kUkSystem);
  EXPECT_EQ(system_::measurement_of("x", locale::kUsSystem), locale::kUsSystem);

  EXPECT_TRUE(system_::reads_right_to_left(" 1\n"));
  EXPECT_FALSE(system_::reads_right_to_left("0"));

  EXPECT_TRUE(system_::dark_of(Appearance::System, 0));
  EXPECT_FALSE(system_::dark_of(Appearance::System, 1));
  EXPECT_FALSE(system_::dark_of(Appearance::System, std::nullopt));
  EXPECT_TRUE(system_::dark_of(Appearance::Dark, 1));
  EXPECT_FALSE(system_::dark_of(Appearance::Light, 0));
}

TEST(SystemEnvironmentRules, apply_to_fills_the_ambient_record_and_keeps_the_time_zone) {
  system_::SystemEnvironment read;
  read.locale = *locale::normalize_tag("he-IL");
  read.regional = locale::regional_from_locale("he-IL");
  read.text_scale = 1.5f;
  read.dark = true;
  read.reduced_motion = true;
  read.right_to_left = true;
  read.screen_reader = true;

  auto environment = kiz_core::element::ambient::Environment::windows_default();
  const char zone[] = "Europe/Berlin";
  std::copy(zone, zone + 13, environment.locale.time_zone.begin());
  environment.locale.time_zone_length = 13;
  system_::apply_to(read, environment);

  EXPECT_EQ(environment.language.text(), "he-IL");
  EXPECT_EQ(environment.locale.hour_cycle, read.regional.hour_cycle);
  EXPECT_EQ(environment.locale.first_weekday, 7);
  EXPECT_EQ(environment.locale.languages[0].text(), "he-IL");
  EXPECT_EQ(std::string_view(environment.locale.time_zone.data(), environment.locale.time_zone_length),
            "Europe/Berlin");
  EXPECT_EQ(environment.text_scale, 1.5f);
  EXPECT_TRUE(environment.dark);
  EXPECT_TRUE(environment.reduced_motion);
  EXPECT_TRUE(environment.right_to_left);
  EXPECT_TRUE(environment.screen_reader);
}

}  // namespace
