// Locale names to language tags and regional preferences.
//
// The regional rules follow the Unicode locale extension keys of BCP 47
// (`hc`, `fw`, `ms`, `mu`, `rg`, plus the POSIX modifier spellings "hours"
// and "measure"), with the defaults of a region taken from compiled-in
// region tables (CLDR supplemental data). Portable: the Windows queries that
// feed these functions live in environment_win.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/element/environment.hpp>

namespace kiz_platform_windows::locale {

using LanguageTag = kiz_core::element::ambient::LanguageTag;
// RegionalPreferences: temperature unit (0 Celsius, 1 Fahrenheit),
// measurement system (0 metric, 1 US, 2 UK), hour cycle (0 h11, 1 h12,
// 2 h23, 3 h24), first day of week (1 Monday .. 7 Sunday), up to eight
// preferred languages and the time zone.
using RegionalPreferences = kiz_core::element::ambient::LocaleSettings;

inline constexpr uint8_t kCelsius = 0;
inline constexpr uint8_t kFahrenheit = 1;
inline constexpr uint8_t kMetric = 0;
inline constexpr uint8_t kUsSystem = 1;
inline constexpr uint8_t kUkSystem = 2;
inline constexpr uint8_t kH11 = 0;
inline constexpr uint8_t kH12 = 1;
inline constexpr uint8_t kH23 = 2;
inline constexpr uint8_t kH24 = 3;

// PendingOverrides: the key values found in a locale name before they are
// merged with the region's defaults. Each field holds its unset marker
// until a key sets it.
struct PendingOverrides {
  uint8_t temperature_unit = 2;       // unset: 2
  uint8_t measurement_system = 0xFF;  // unset: 0xFF
  uint8_t hour_cycle = 0xFF;          // unset: 0xFF
  uint8_t first_weekday = 0;          // unset: 0
  std::optional<std::string> region;
};

// RegionDefaults: the four preference bytes of a language and region.
struct RegionDefaults {
  uint8_t hour_cycle = kH23;
  uint8_t first_weekday = 1;
  uint8_t measurement_system = kMetric;
  uint8_t temperature_unit = kCelsius;
  friend bool operator==(const RegionDefaults&, const RegionDefaults&) = default;
};

// PreferredLanguages: up to eight tags; slots beyond `count` hold "en-US".
struct PreferredLanguages {
  std::array<LanguageTag, 8> tags;
  uint8_t count = 0;
};

// default_tag: "en-US".
[[nodiscard]] LanguageTag default_tag() noexcept;

// normalize_tag: a locale name ("en_US.UTF-8@x", "zh-hans-cn", ...) as a
// canonical tag of at most 15 bytes, or none when its first subtag is not 2
// or 3 ASCII letters.
[[nodiscard]] std::optional<LanguageTag> normalize_tag(std::string_view text);

// region_of: the first subtag after the language that is not 4 long.
[[nodiscard]] std::optional<std::string> region_of(const LanguageTag& tag);

// language_of: the text before the first "-" (the whole tag without one).
[[nodiscard]] std::string_view language_of(const LanguageTag& tag) noexcept;

// key_matches: `key` equals one of `names`, ignoring ASCII case.
[[nodiscard]] bool key_matches(std::string_view key,
                               std::initializer_list<std::string_view> names) noexcept;

// apply_preference: one key and value onto the pending overrides; a key or
// value that does not fit is ignored.
void apply_preference(PendingOverrides& pending, std::string_view key, std::string_view value);

// region_defaults: the defaults of a language ("" when unknown) and region
// (two letters, three digits, or "001").
[[nodiscard]] RegionDefaults region_defaults(std::string_view language,
                                             std::string_view region) noexcept;

// regional_from_locale: the preferences that a locale name implies: its
// key values over its region's defaults, its tag as the one language and
// the time zone "UTC".
[[nodiscard]] RegionalPreferences regional_from_locale(std::string_view text);

// hour_cycle_of_time_format: the hour cycle of a Windows time format
// ("h:mm tt", "HH:mm:ss", quoted text skipped), or none.
[[nodiscard]] std::optional<uint8_t> hour_cycle_of_time_format(std::string_view format) noexcept;

// preferred_languages: a NUL-separated list of language names as distinct
// tags, at most eight; none when no name normalises.
[[nodiscard]] std::optional<PreferredLanguages> preferred_languages(std::string_view list);

}  // namespace kiz_platform_windows::locale
