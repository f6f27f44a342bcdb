#include <kiz_platform_windows/system/locale.hpp>

#include <algorithm>
#include <vector>

namespace kiz_platform_windows::locale {
namespace {

bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
char to_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char to_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool all_alpha(std::string_view s) noexcept { return std::all_of(s.begin(), s.end(), is_alpha); }
bool all_digit(std::string_view s) noexcept { return std::all_of(s.begin(), s.end(), is_digit); }

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) noexcept {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// split: the pieces of `s` between the separators (empty pieces kept).
template <class IsSeparator>
std::vector<std::string_view> split(std::string_view s, IsSeparator is_separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || is_separator(s[i])) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool tag_separator(char c) noexcept { return c == '_' || c == '-'; }

// Region tables (sorted; looked up by bisection).
constexpr std::string_view kH12Regions[] = {
    "419", "AE", "AG", "AL", "AR", "AS", "AU", "BB", "BD", "BH", "BM", "BN", "BO", "BS", "BT",
    "CA",  "CL", "CO", "CR", "CU", "CY", "DJ", "DM", "DO", "DZ", "EC", "EG", "EH", "ER", "ET",
    "FJ",  "FM", "GD", "GH", "GM", "GR", "GT", "GU", "GY", "HK", "HN", "IN", "IQ", "JM", "JO",
    "KH",  "KI", "KN", "KP", "KR", "KW", "KY", "LB", "LC", "LR", "LS", "LY", "MH", "MO", "MP",
    "MR",  "MW", "MX", "MY", "NA", "NI", "NZ", "OM", "PA", "PE", "PG", "PH", "PK", "PR", "PS",
    "PW",  "PY", "QA", "SA", "SB", "SD", "SG", "SL", "SO", "SS", "SV", "SY", "SZ", "TC", "TD",
    "TN",  "TO", "TT", "TW", "UM", "US", "UY", "VC", "VE", "VG", "VI", "VU", "WS", "YE", "ZM"};
static_assert(std::size(kH12Regions) == 105);

constexpr std::string_view kSundayRegions[] = {
    "AG", "AS", "BD", "BR", "BS", "BT", "BW", "BZ", "CA", "CO", "DM", "DO", "ET", "GT",
    "GU", "HK", "HN", "ID", "IL", "IN", "IS", "JM", "JP", "KE", "KH", "KR", "LA", "MH",
    "MM", "MO", "MT", "MX", "MZ", "NI", "NP", "PA", "PE", "PH", "PK", "PR", "PT", "PY",
    "SA", "SG", "SV", "TH", "TT", "TW", "UM", "US", "VE", "VI", "WS", "YE", "ZA", "ZW"};
static_assert(std::size(kSundayRegions) == 56);

constexpr std::string_view kSaturdayRegions[] = {"AF", "BH", "DJ", "DZ", "EG", "IQ", "IR",
                                                 "JO", "KW", "LY", "OM", "QA", "SD", "SY"};
static_assert(std::size(kSaturdayRegions) == 14);

template <std::size_t N>
bool in_table(const std::string_view (&table)[N], std::string_view region) noexcept {
  return std::binary_search(std::begin(table), std::end(table), region);
}

}  // namespace

LanguageTag default_tag() noexcept { return LanguageTag::of("en-US"); }

std::optional<LanguageTag> normalize_tag(std::string_view text) {
  const std::size_t cut = text.find_first_of("@.");
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  const std::vector<std::string_view> subtags = split(text, tag_separator);
  const std::string_view language = subtags.front();
  if (language.size() < 2 || language.size() > 3 || !all_alpha(language)) return std::nullopt;

  std::string out;
  for (char c : language) out.push_back(to_lower(c));
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    const std::string_view s = subtags[i];
    std::string piece;
    if (s.size() == 2 && all_alpha(s)) {
      for (char c : s) piece.push_back(to_upper(c));
    } else if (s.size() == 3 && all_digit(s)) {
      piece = s;
    } else if (s.size() == 4 && all_alpha(s)) {
      piece.push_back(to_upper(s[0]));
      for (char c : s.substr(1)) piece.push_back(to_lower(c));
    } else {
      break;
    }
    if (out.size() + 1 + piece.size() > LanguageTag{}.bytes.size()) break;
    out.push_back('-');
    out += piece;
  }
  return LanguageTag::of(out);
}

std::optional<std::string> region_of(const LanguageTag& tag) {
  const std::vector<std::string_view> subtags = split(tag.text(), tag_separator);
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    if (subtags[i].size() != 4) return std::string(subtags[i]);
  }
  return std::nullopt;
}

std::string_view language_of(const LanguageTag& tag) noexcept {
  const std::string_view text = tag.text();
  return text.substr(0, text.find('-'));
}

bool key_matches(std::string_view key, std::initializer_list<std::string_view> names) noexcept {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return equal_ignoring_case(key, name); });
}

void apply_preference(PendingOverrides& pending, std::string_view key, std::string_view value) {
  auto is = [&](std::string_view v) { return equal_ignoring_case(value, v); };
  if (key_matches(key, {"hc", "hours"})) {
    if (is("h11")) pending.hour_cycle = kH11;
    else if (is("h12")) pending.hour_cycle = kH12;
    else if (is("h23")) pending.hour_cycle = kH23;
    else if (is("h24")) pending.hour_cycle = kH24;
  } else if (key_matches(key, {"fw"})) {
    constexpr std::string_view kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    for (uint8_t d = 0; d < 7; ++d) {
      if (is(kDays[d])) pending.first_weekday = static_cast<uint8_t>(d + 1);
    }
  } else if (key_matches(key, {"ms", "measure"})) {
    if (is("metric")) pending.measurement_system = kMetric;
    else if (is("ussystem")) pending.measurement_system = kUsSystem;
    else if (is("uksystem")) pending.measurement_system = kUkSystem;
  } else if (key_matches(key, {"mu"})) {
    if (is("celsius")) pending.temperature_unit = kCelsius;
    else if (is("fahrenheit") || is("fahrenhe")) pending.temperature_unit = kFahrenheit;
  } else if (key_matches(key, {"rg"})) {
    if (value.size() < 2) return;
    if (value.size() >= 3 && all_digit(value.substr(0, 3))) {
      pending.region = std::string(value.substr(0, 3));
    } else if (all_alpha(value.substr(0, 2))) {
      pending.region = std::string{to_upper(value[0]), to_upper(value[1])};
    }
  }
}

RegionDefaults region_defaults(std::string_view language, std::string_view region) noexcept {
  RegionDefaults out;
  if ((language == "fr" && region == "CA") || (language == "ku" && region == "SY")) {
    out.hour_cycle = kH23;
  } else if (region == "001" && (language == "ar" || language == "en")) {
    out.hour_cycle = kH12;
  } else {
    out.hour_cycle = in_table(kH12Regions, region) ? kH12 : kH23;
  }
  out.first_weekday = in_table(kSundayRegions, region)     ? 7
                      : in_table(kSaturdayRegions, region) ? 6
                      : region == "MV"                     ? 5
                                                           : 1;
  const bool two_letters = region.size() == 2 && all_alpha(region);
  out.measurement_system = !two_letters                        ? kMetric
                           : region == "LR" || region == "US" ? kUsSystem
                           : region == "GB" || region == "MM" ? kUkSystem
                                                              : kMetric;
  out.temperature_unit = two_letters && (region == "BS" || region == "BZ" || region == "KY" ||
                                         region == "PR" || region == "PW" || region == "US")
                             ? kFahrenheit
                             : kCelsius;
  return out;
}

RegionalPreferences regional_from_locale(std::string_view text) {
  text = trim(text);
  PendingOverrides pending;

  // POSIX modifiers after "@": "key=value" items separated by ";".
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    for (std::string_view item : split(text.substr(at + 1), [](char c) { return c == ';'; })) {
      const std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) continue;
      apply_preference(pending, trim(item.substr(0, eq)), trim(item.substr(eq + 1)));
    }
  }

  // The "-u-" extension of the tag.
  std::string_view base = text.substr(0, at);
  base = base.substr(0, base.find('.'));
  bool in_extension = false;
  std::optional<std::string_view> key;
  for (std::string_view subtag : split(base, tag_separator)) {
    if (subtag.size() == 1) {
      in_extension = subtag[0] == 'u' || subtag[0] == 'U';
      key.reset();
      continue;
    }
    if (!in_extension) continue;
    if (subtag.size() == 2) {
      key = subtag;
    } else if (key) {
      apply_preference(pending, *key, subtag);
      key.reset();
    }
  }

  const std::optional<LanguageTag> tag = normalize_tag(text);
  std::string language;
  std::string region = "001";
  if (tag) {
    language = std::string(language_of(*tag));
    if (pending.region) {
      region = *pending.region;
    } else if (std::optional<std::string> own = region_of(*tag)) {
      region = std::move(*own);
    }
  } else if (pending.region) {
    region = *pending.region;
  }
  const RegionDefaults defaults = region_defaults(language, region);

  RegionalPreferences out;
  out.temperature_unit =
      pending.temperature_unit != 2 ? pending.temperature_unit : defaults.temperature_unit;
  out.measurement_system = pending.measurement_system != 0xFF ? pending.measurement_system
                                                              : defaults.measurement_system;
  out.hour_cycle = pending.hour_cycle != 0xFF ? pending.hour_cycle : defaults.hour_cycle;
  out.first_weekday = pending.first_weekday != 0 ? pending.first_weekday : defaults.first_weekday;
  const LanguageTag only = tag ? *tag : default_tag();
  out.languages.fill(only);
  out.language_count = 1;
  out.time_zone = {'U', 'T', 'C'};
  out.time_zone_length = 3;
  return out;
}

std::optional<uint8_t> hour_cycle_of_time_format(std::string_view format) noexcept {
  bool quoted = false;
  for (char c : format) {
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    switch (c) {
      case 'H': return kH23;
      case 'K': return kH11;
      case 'h': return kH12;
      case 'k': return kH24;
      default: break;
    }
  }
  return std::nullopt;
}

std::optional<PreferredLanguages> preferred_languages(std::string_view list) {
  PreferredLanguages out;
  out.tags.fill(default_tag());
  for (std::string_view piece : split(list, [](char c) { return c == '\0'; })) {
    if (out.count == out.tags.size()) break;
    const std::optional<LanguageTag> tag = normalize_tag(piece);
    if (!tag) continue;
    if (std::find(out.tags.begin(), out.tags.begin() + out.count, *tag) !=
        out.tags.begin() + out.count) {
      continue;
    }
    out.tags[out.count++] = *tag;
  }
  if (out.count == 0) return std::nullopt;
  return out;
}

}  // namespace kiz_platform_windows::locale
