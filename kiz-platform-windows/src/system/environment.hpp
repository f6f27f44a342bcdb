// The user's settings that shape how the app presents itself: locale,
// regional conventions, text scale, appearance, reduced motion, reading
// direction and the screen reader, read from Windows into one record.
//
// The record is read on the user-interface thread when a window is made
// and whenever its procedure sees a settings or theme change; the caller
// puts it into the window's ambient environment (`apply_to`). The rules
// that turn the raw query results into values are portable and below; the
// queries themselves are in environment_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_platform_windows/app_json.hpp>
#include <kiz_platform_windows/system/locale.hpp>

namespace kiz_platform_windows::system {

using locale::LanguageTag;
using locale::RegionalPreferences;

struct SystemEnvironment {
  LanguageTag locale = LanguageTag::of("en-US");
  float text_scale = 1.0f;  // 1.0 to 2.25
  RegionalPreferences regional;
  bool dark = false;
  bool reduced_motion = false;
  bool right_to_left = false;
  bool screen_reader = false;
  friend bool operator==(const SystemEnvironment&, const SystemEnvironment&) = default;
};

// text_scale_of: the "TextScaleFactor" value as a scale: value / 100 for
// 100 to 225, else 1.0 (also when it could not be read).
[[nodiscard]] float text_scale_of(std::optional<uint32_t> value) noexcept;

// first_weekday_of: LOCALE_IFIRSTDAYOFWEEK text (0 is Monday) as 1 (Monday)
// to 7, or none for text that is not 0 to 6 (a leading "+" is allowed).
[[nodiscard]] std::optional<uint8_t> first_weekday_of(std::string_view text) noexcept;

// measurement_of: LOCALE_IMEASURE text over the current system: "1" the US
// system; "0" metric only when the current value is US; else unchanged.
[[nodiscard]] uint8_t measurement_of(std::string_view text, uint8_t current) noexcept;

// reads_right_to_left: LOCALE_IREADINGLAYOUT text is "1" once trimmed.
[[nodiscard]] bool reads_right_to_left(std::string_view text) noexcept;

// dark_of: the dark flag: the app's own choice, or with `System` true only
// when "AppsUseLightTheme" was read and is 0.
[[nodiscard]] bool dark_of(app_json::Appearance appearance,
                           std::optional<uint32_t> apps_use_light_theme) noexcept;

// apply_to: the record's fields into an ambient environment (language,
// locale settings, text scale, dark, reduced motion, reading direction,
// screen reader). The time zone already in `environment` is kept: the
// caller owns it.
void apply_to(const SystemEnvironment& system, kiz_core::element::ambient::Environment& environment);

// set_appearance / appearance: the app's appearance preference
// (`appearance` of app.json), kept per user-interface thread.
void set_appearance(app_json::Appearance appearance) noexcept;
[[nodiscard]] app_json::Appearance appearance() noexcept;

// remember: keeps the settings last read, with the system time zone (at
// most 63 bytes are kept), for the windows of this thread.
void remember(const SystemEnvironment& system, std::string_view time_zone);

// ambient_record: the Windows default environment with the settings last
// read and the time zone applied; none before the first read.
[[nodiscard]] std::optional<kiz_core::element::ambient::Environment> ambient_record();

// fill_metrics: the settings last read into a surface's metrics record: the
// ambient record as its details, the dark and reduced-motion bytes. Nothing
// before the first read.
void fill_metrics(kiz_core::core::SurfaceMetrics& metrics);

// layout_direction: 1 when the settings in a surface's metrics record read
// right to left, else 0 (also before the first read).
[[nodiscard]] uint8_t layout_direction(const kiz_core::core::SurfaceMetrics& metrics) noexcept;

// read_environment: the user's current settings (Windows). Never fails:
// each query that fails leaves its default.
[[nodiscard]] SystemEnvironment read_environment();

}  // namespace kiz_platform_windows::system
