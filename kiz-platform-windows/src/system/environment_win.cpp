#include <kiz_platform_windows/system/environment.hpp>

#include <windows.h>

#include <string>
#include <vector>

#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::system {
namespace {

std::optional<uint32_t> read_dword(const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(data);
}

// user_locale_info: one value of the user default locale, when the call
// gives more than its terminator.
std::optional<std::string> user_locale_info(LCTYPE type) {
  wchar_t buffer[80] = {};
  const int n = GetLocaleInfoEx(nullptr, type, buffer, 80);
  if (n <= 1) return std::nullopt;
  return wide::narrow(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)));
}

bool right_to_left_ui() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(GetUserDefaultUILanguage(), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return false;
  }
  wchar_t layout[4] = {};
  const int n = GetLocaleInfoEx(name, LOCALE_IREADINGLAYOUT, layout, 4);
  if (n <= 0) return false;
  return reads_right_to_left(wide::narrow(std::wstring_view(layout, static_cast<std::size_t>(n - 1))));
}

std::optional<locale::PreferredLanguages> ui_languages() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return std::nullopt;
  }
  std::vector<wchar_t> buffer(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) {
    return std::nullopt;
  }
  return locale::preferred_languages(wide::narrow(std::wstring_view(buffer.data(), buffer.size())));
}

}  // namespace

SystemEnvironment read_environment() {
  SystemEnvironment out;
  // 1. Locale.
  std::string name;
  wchar_t locale_name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = GetUserDefaultLocaleName(locale_name, LOCALE_NAME_MAX_LENGTH);
  if (length >= 2) {
    name = wide::narrow(std::wstring_view(locale_name, static_cast<std::size_t>(length - 1)));
    if (std::optional<LanguageTag> tag = locale::normalize_tag(name)) out.locale = *tag;
  }
  // 2. Appearance.
  const app_json::Appearance preference = appearance();
  out.dark = dark_of(preference,
                     preference == app_json::Appearance::System
                         ? read_dword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme")
                         : std::nullopt);
  // 3. Text scale.
  out.text_scale =
      text_scale_of(read_dword(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor"));
  // 4. Reduced motion.
  BOOL animation = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animation, 0)) {
    out.reduced_motion = !animation;
  }
  // 5. Reading direction.
  out.right_to_left = right_to_left_ui();
  // 6. Screen reader.
  BOOL reader = FALSE;
  if (SystemParametersInfoW(SPI_GETSCREENREADER, 0, &reader, 0)) out.screen_reader = reader != FALSE;
  // 7. Regional preferences of the locale name.
  out.regional = locale::regional_from_locale(name);
  // 8. Preferred languages.
  if (std::optional<locale::PreferredLanguages> languages = ui_languages()) {
    out.regional.languages = languages->tags;
    out.regional.language_count = languages->count;
  }
  // 9. Hour cycle.
  if (std::optional<std::string> format = user_locale_info(LOCALE_STIMEFORMAT)) {
    if (std::optional<uint8_t> cycle = locale::hour_cycle_of_time_format(*format)) {
      out.regional.hour_cycle = *cycle;
    }
  }
  // 10. First day of week.
  if (std::optional<std::string> day = user_locale_info(LOCALE_IFIRSTDAYOFWEEK)) {
    if (std::optional<uint8_t> weekday = first_weekday_of(*day)) out.regional.first_weekday = *weekday;
  }
  // 11. Measurement.
  if (std::optional<std::string> measure = user_locale_info(LOCALE_IMEASURE)) {
    out.regional.measurement_system = measurement_of(*measure, out.regional.measurement_system);
  }
  return out;
}

}  // namespace kiz_platform_windows::system
