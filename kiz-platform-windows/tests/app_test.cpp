// The run loop's portable rules: the user-interface thread's flags and the
// restart request, exit codes, the composition request, the toast
// activator's identity, the accent palette and the registry hook.
#include <kiz_platform_windows/app.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace app = kiz_platform_windows::app;

// UiThreadFlags: sets the calling thread's flags for a test and clears them.
struct UiThreadFlags {
  explicit UiThreadFlags(bool on) { app::detail::set_on_ui_thread(on); }
  ~UiThreadFlags() {
    app::detail::set_on_ui_thread(false);
    app::detail::set_restart_requested(false);
  }
};

TEST(App, RestartIsTakenOnlyOnTheActiveUiThread) {
  {
    UiThreadFlags flags(false);
    EXPECT_FALSE(app::request_restart());
    EXPECT_FALSE(app::restart_requested());
  }
  UiThreadFlags flags(true);
  bool elsewhere = true;
  std::thread other([&] { elsewhere = app::request_restart(); });
  other.join();
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(app::restart_requested());
  EXPECT_TRUE(app::request_restart());
  EXPECT_TRUE(app::restart_requested());
}

TEST(App, AnyNonZeroLoopCodeIsAFailure) {
  EXPECT_FALSE(app::loop_failed(0));
  EXPECT_TRUE(app::loop_failed(3));
  EXPECT_TRUE(app::loop_failed(-1));
}

TEST(App, CompositionIsAskedForByTransparencyOrABackdrop) {
  using kiz_core::element::WindowBackdrop;
  kiz_core::element::WindowAttributes attributes;
  EXPECT_FALSE(app::composition_requested(attributes));
  attributes.transparent = false;
  attributes.backdrop = WindowBackdrop::None;
  EXPECT_FALSE(app::composition_requested(attributes));
  attributes.backdrop = WindowBackdrop::Sidebar;
  EXPECT_TRUE(app::composition_requested(attributes));
  attributes.backdrop.reset();
  attributes.transparent = true;
  EXPECT_TRUE(app::composition_requested(attributes));
}

TEST(App, Fnv1a128MatchesTheReferenceVectors) {
  struct Case {
    const char* text;
    uint64_t high, low;
  };
  for (const Case& c : {Case{"", 0x6c62272e07bb0142u, 0x62b821756295c58du},
                        Case{"a", 0xd228cb696f1a8cafu, 0x78912b704e4a8964u},
                        Case{"foobar", 0x343e1662793c64bfu, 0x6f0d3597ba446f18u}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(app::fnv1a_128(c.text), (std::array<uint64_t, 2>{c.high, c.low}));
  }
}

TEST(App, ToastActivatorIdIsAVersion4GuidOfTheNotificationAppId) {
  EXPECT_EQ(app::notification_app_id("com.pemsal.nostrel"), "kiz.notifications:com.pemsal.nostrel");
  // FNV-1a 128 of the notification app id: aa6e7957d411f42285b8a9a27d791771.
  const app::Guid guid = app::toast_activator_clsid("com.pemsal.nostrel");
  EXPECT_EQ(guid, (app::Guid{0xaa6e7957, 0xd411, 0x4422,
                             {0x85, 0xb8, 0xa9, 0xa2, 0x7d, 0x79, 0x17, 0x71}}));
  EXPECT_NE(app::toast_activator_clsid("com.pemsal.other"), guid);
}

TEST(App, AppIdLengthCountsUtf16Units) {
  EXPECT_EQ(app::utf16_length("com.example"), 11u);
  EXPECT_EQ(app::utf16_length("\xE6\x97\xA5"), 1u);          // U+65E5
  EXPECT_EQ(app::utf16_length("a\xF0\x9F\x98\x80"), 3u);     // U+1F600 takes two units
  EXPECT_EQ(app::kMaxNotificationAppId, 129u);
}

TEST(App, AccentPaletteNeedsTwentyFourBytes) {
  std::array<uint8_t, 32> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i + 1);
  const app::AccentColours colours = app::parse_accent_palette(palette.data(), 24);
  EXPECT_TRUE(colours.present);
  EXPECT_EQ(colours.first, 0x111213FFu);   // entry 4: bytes 16-18
  EXPECT_EQ(colours.second, 0x050607FFu);  // entry 1: bytes 4-6
  EXPECT_FALSE(app::parse_accent_palette(palette.data(), 23).present);
  EXPECT_FALSE(app::parse_accent_palette(nullptr, 32).present);
}

TEST(App, RegistryHookRunsWithTheConfig) {
  std::string seen;
  app::set_registry_hook([&](const app::AppConfig& config) { seen = config.id; });
  app::AppConfig config;
  config.id = "com.example.hook";
  app::call_registry_hook(config);
  EXPECT_EQ(seen, "com.example.hook");
  app::set_registry_hook(nullptr);
  seen.clear();
  app::call_registry_hook(config);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
