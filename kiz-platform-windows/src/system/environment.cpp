#include <kiz_platform_windows/system/environment.hpp>

#include <algorithm>

namespace kiz_platform_windows::system {
namespace {

thread_local app_json::Appearance t_appearance = app_json::Appearance::System;

struct Remembered {
  SystemEnvironment system;
  std::array<char, 63> time_zone{};
  uint8_t time_zone_length = 0;
};
thread_local Remembered* t_remembered = nullptr;

std::string_view trim(std::string_view s) noexcept {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

float text_scale_of(std::optional<uint32_t> value) noexcept {
  if (!value || *value < 100 || *value > 225) return 1.0f;
  return static_cast<float>(*value) / 100.0f;
}

std::optional<uint8_t> first_weekday_of(std::string_view text) noexcept {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 255) return std::nullopt;  // not a u8
  }
  if (value > 6) return std::nullopt;
  return static_cast<uint8_t>(value + 1);
}

uint8_t measurement_of(std::string_view text, uint8_t current) noexcept {
  text = trim(text);
  if (text == "1") return locale::kUsSystem;
  if (text == "0" && current == locale::kUsSystem) return locale::kMetric;
  return current;
}

bool reads_right_to_left(std::string_view text) noexcept { return trim(text) == "1"; }

bool dark_of(app_json::Appearance appearance, std::optional<uint32_t> apps_use_light_theme) noexcept {
  switch (appearance) {
    case app_json::Appearance::Light: return false;
    case app_json::Appearance::Dark: return true;
    case app_json::Appearance::System: break;
  }
  return apps_use_light_theme && *apps_use_light_theme == 0;
}

void apply_to(const SystemEnvironment& system, kiz_core::element::ambient::Environment& environment) {
  const auto time_zone = environment.locale.time_zone;
  const uint8_t time_zone_length = environment.locale.time_zone_length;
  environment.language = system.locale;
  environment.locale = system.regional;
  environment.locale.time_zone = time_zone;
  environment.locale.time_zone_length = time_zone_length;
  environment.text_scale = system.text_scale;
  environment.dark = system.dark;
  environment.reduced_motion = system.reduced_motion;
  environment.right_to_left = system.right_to_left;
  environment.screen_reader = system.screen_reader;
}

void set_appearance(app_json::Appearance appearance) noexcept { t_appearance = appearance; }
app_json::Appearance appearance() noexcept { return t_appearance; }

void remember(const SystemEnvironment& system, std::string_view time_zone) {
  if (t_remembered == nullptr) t_remembered = new Remembered();
  t_remembered->system = system;
  // Cut at a character boundary.
  std::size_t n = std::min(time_zone.size(), t_remembered->time_zone.size());
  while (n > 0 && n < time_zone.size() && (static_cast<unsigned char>(time_zone[n]) & 0xC0) == 0x80) --n;
  t_remembered->time_zone.fill('\0');
  std::copy_n(time_zone.data(), n, t_remembered->time_zone.begin());
  t_remembered->time_zone_length = static_cast<uint8_t>(n);
}

std::optional<kiz_core::element::ambient::Environment> ambient_record() {
  if (t_remembered == nullptr) return std::nullopt;
  auto environment = kiz_core::element::ambient::Environment::windows_default();
  environment.locale.time_zone = t_remembered->time_zone;
  environment.locale.time_zone_length = t_remembered->time_zone_length;
  apply_to(t_remembered->system, environment);
  return environment;
}

void fill_metrics(kiz_core::core::SurfaceMetrics& metrics) {
  std::optional<kiz_core::element::ambient::Environment> record = ambient_record();
  if (!record) return;
  metrics.system_dark = record->dark ? 1 : 0;
  metrics.reduced_motion = record->reduced_motion ? 1 : 0;
  metrics.details = kiz_core::base::AnyRc(std::move(*record));
}

uint8_t layout_direction(const kiz_core::core::SurfaceMetrics& metrics) noexcept {
  if (!metrics.details) return 0;
  const auto* record = metrics.details->try_get<kiz_core::element::ambient::Environment>();
  return record != nullptr && record->right_to_left ? 1 : 0;
}

}  // namespace kiz_platform_windows::system
