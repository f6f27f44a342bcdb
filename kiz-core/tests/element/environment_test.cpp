// The environment signal, its field memos and getters.
#include <gtest/gtest.h>

#include <cmath>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/environment.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace {

namespace ambient = kiz_core::element::ambient;
using ambient::Environment;
using kiz_core::element::reactive::Memo;

class EnvironmentTest : public ::testing::Test {
 protected:
  kiz_core::reactive::ReactiveRuntime runtime;
  kiz_core::reactive::ReactiveRuntime* previous = nullptr;
  void SetUp() override { previous = kiz_core::reactive::ReactiveRuntime::swap_current(&runtime); }
  void TearDown() override { kiz_core::reactive::ReactiveRuntime::set_current(previous); }
};

TEST_F(EnvironmentTest, GettersStopBeforeTheCoreSetsTheEnvironment) {
  try {
    (void)ambient::viewport_size();
    FAIL();
  } catch (const kiz_core::base::Panic& panic) {
    EXPECT_EQ(std::string(panic.what()), ambient::kNoEnvironmentMemo);
  }
  try {
    (void)ambient::environment_check();
    FAIL();
  } catch (const kiz_core::base::Panic& panic) {
    EXPECT_EQ(std::string(panic.what()), ambient::kNoEnvironment);
  }
}

TEST_F(EnvironmentTest, ReadersRerunOnlyWhenTheirFieldChanges) {
  ambient::set_environment(runtime, Environment::windows_default());
  int size_runs = 0;
  int dark_runs = 0;
  const Memo<float> width = Memo<float>::new_([&] {
    ++size_runs;
    return ambient::environment_size().first;
  });
  const Memo<bool> dark = Memo<bool>::new_([&] {
    ++dark_runs;
    return ambient::dark();
  });
  EXPECT_EQ(width.get(), 0.0f);
  EXPECT_FALSE(dark.get());
  Environment next = Environment::windows_default();
  next.viewport_size = {1180.0f, 760.0f};
  ambient::set_environment(runtime, next);
  EXPECT_EQ(width.get(), 1180.0f);
  EXPECT_FALSE(dark.get());
  EXPECT_EQ(size_runs, 2);
  EXPECT_EQ(dark_runs, 1) << "a resize does not rerun a dark-mode reader";
  next.viewport_size.width = -0.0f;
  ambient::set_environment(runtime, next);
  next.viewport_size.width = 0.0f;
  ambient::set_environment(runtime, next);
  EXPECT_EQ(width.get(), 0.0f);
  EXPECT_EQ(size_runs, 3) << "0 and -0 are one width";
}

TEST_F(EnvironmentTest, EnvironmentCheckByPlatformAndDeviceClass) {
  struct Case {
    ambient::PlatformKind platform;
    ambient::DeviceClass device;
    bool yes;
  };
  using P = ambient::PlatformKind;
  using D = ambient::DeviceClass;
  const Case cases[] = {
      {P::Windows, D::Desktop, true}, {P::Ios, D::Phone, false},     {P::Android, D::Tablet, false},
      {P::MacOs, D::Phone, true},     {P::Linux, D::Phone, true},    {P::Ios, D::Terminal, true},
      {P::Web, D::Desktop, true},     {P::Web, D::Phone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform) * 10 + static_cast<int>(c.device));
    Environment environment = Environment::tree_initial();
    environment.platform = c.platform;
    environment.device_class = c.device;
    ambient::set_environment(runtime, environment);
    EXPECT_EQ(ambient::environment_check(), c.yes);
  }
}

TEST_F(EnvironmentTest, StartingRecords) {
  const Environment windows = Environment::windows_default();
  EXPECT_EQ(windows.platform, ambient::PlatformKind::Windows);
  EXPECT_EQ(windows.device_class, ambient::DeviceClass::Desktop);
  EXPECT_EQ(windows.features, (std::array<uint8_t, 10>{0, 0, 1, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(windows.spare_metric, 250.0f);
  EXPECT_EQ(Environment::tree_initial().spare_metric, 0.0f);
  EXPECT_EQ(windows.language.text(), "en-US");
  EXPECT_EQ(windows.locale.first_weekday, 7);
}

}  // namespace
