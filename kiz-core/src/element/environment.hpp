// The environment: what components may know about the device, the window
// and the user's settings. The whole record lives in one signal; memos copy
// out single fields, so that a reader of one field reruns only when that
// field changes. The platform collects the record, the engine hands it to
// the component tree, and the tree installs it with `set_environment`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <kiz_core/element/ambient.hpp>
#include <kiz_core/element/reactive.hpp>

namespace kiz_core::element::ambient {

// LanguageTag: a canonical BCP 47 tag held inline (at most 15 bytes).
struct LanguageTag {
  std::array<char, 15> bytes{};
  uint8_t length = 0;

  static LanguageTag of(std::string_view text) noexcept;
  std::string_view text() const noexcept { return {bytes.data(), length}; }
  friend bool operator==(const LanguageTag&, const LanguageTag&) = default;
};

// LocaleSettings: regional settings. Defaults: Fahrenheit, US, h12, Sunday,
// the one language "en-US", time zone "UTC".
struct LocaleSettings {
  uint8_t temperature_unit = 1;    // 0 Celsius, 1 Fahrenheit
  uint8_t measurement_system = 1;  // 0 metric, 1 US, 2 UK
  uint8_t hour_cycle = 1;          // 0 h11, 1 h12, 2 h23, 3 h24
  uint8_t first_weekday = 7;       // 1 Monday .. 7 Sunday
  std::array<LanguageTag, 8> languages{LanguageTag::of("en-US")};
  uint8_t language_count = 1;
  std::array<char, 63> time_zone{'U', 'T', 'C'};
  uint8_t time_zone_length = 3;

  friend bool operator==(const LocaleSettings&, const LocaleSettings&) = default;
};

// MainWindowState: the main window's state on platforms with windows.
struct MainWindowState {
  std::array<float, 16> values{};
  std::array<uint8_t, 4> flags{};
  friend bool operator==(const MainWindowState&, const MainWindowState&) = default;
};

enum class PlatformKind : uint8_t { Ios = 0, Android = 1, MacOs = 2, Windows = 3, Linux = 4, Web = 5 };
enum class DeviceClass : uint8_t { Phone = 0, Tablet = 1, Other2 = 2, Other3 = 3, Desktop = 4, Terminal = 5 };

struct Size2 {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Size2&, const Size2&) = default;
};

// Environment: a plain record; floats compare numerically (0 equals -0,
// NaN equals nothing).
struct Environment {
  std::optional<MainWindowState> main_window;
  Size2 viewport_size;
  Rect4 safe_area_insets;  // x top, y right, width bottom, height left
  Rect4 keyboard_frame;
  std::optional<std::string_view> platform_text;
  LanguageTag language = LanguageTag::of("en-US");
  std::optional<Size2> cell_size;
  float keyboard_inset = 0.0f;
  float spare_metric = 250.0f;
  float text_scale = 1.0f;
  float display_scale = 1.0f;
  std::array<uint16_t, 2> os_version{};
  bool dark = false;
  bool right_to_left = false;
  bool reduced_motion = false;
  bool screen_reader = false;
  LocaleSettings locale;
  bool command_key_hint = false;
  bool meta_as_control = false;
  std::array<uint8_t, 10> features{0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  uint8_t activity = 0;
  PlatformKind platform = PlatformKind::Ios;
  DeviceClass device_class = DeviceClass::Phone;

  friend bool operator==(const Environment&, const Environment&) = default;

  // windows_default: the record the Windows platform layer starts from.
  static Environment windows_default() noexcept;
  // tree_initial: the component tree's record until the platform reports.
  static Environment tree_initial() noexcept;
};

// AmbientEnvironment: the environment signal and the memos of its fields.
struct AmbientEnvironment {
  reactive::Signal<Environment> environment;
  reactive::Memo<Size2> viewport_size;
  reactive::Memo<Rect4> safe_area_insets;
  reactive::Memo<Rect4> keyboard_frame;
  reactive::Memo<std::optional<MainWindowState>> main_window;
  reactive::Memo<float> keyboard_inset;
  reactive::Memo<float> spare_metric;
  reactive::Memo<bool> dark;
  reactive::Memo<float> text_scale;
  reactive::Memo<bool> right_to_left;
  reactive::Memo<bool> reduced_motion;
  reactive::Memo<bool> screen_reader;
  reactive::Memo<float> display_scale;
  reactive::Memo<LanguageTag> language;
  reactive::Memo<LocaleSettings> locale;
  reactive::Memo<uint8_t> activity;
  reactive::Memo<uint8_t> feature_2;
  reactive::Memo<uint8_t> feature_10;
};

inline constexpr std::string_view kNoEnvironment = "the core sets the environment";
inline constexpr std::string_view kNoEnvironmentMemo =
    "the core sets the environment before components run";

// set_environment: core entry point. Writes the record into the signal
// (its comparator decides what is notified) or, the first time, makes the
// signal and its memos with no owner.
void set_environment(ReactiveRuntime& runtime, const Environment& environment);

// Untracked readers of the record.
PlatformKind platform();
DeviceClass device_class();
bool is_desktop_or_terminal();
// Tracked readers of the memos.
Size2 viewport_size();
Rect4 safe_area_insets();
float keyboard_inset();
bool dark();
float text_scale();
bool right_to_left();
bool reduced_motion();
bool screen_reader();
float display_scale();
uint8_t environment_flag();  // the reduced-motion byte

// environment_size: the window size, tracked (the viewport memo).
std::pair<float, float> environment_size();
// environment_check: untracked: yes when the platform byte is 2, 3 or 4, or
// the device byte is 5, or the platform is 5 and the device 4.
bool environment_check();

}  // namespace kiz_core::element::ambient
