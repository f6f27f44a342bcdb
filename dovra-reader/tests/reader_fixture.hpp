// Test support: an engine-thread runtime with an executor, a manual clock,
// a Windows environment of a given width and an owner scope current.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace dovra_testing {

class ReaderFixture : public ::testing::Test {
 protected:
  kiz_core::reactive::ReactiveRuntime runtime;
  kiz_core::reactive::ReactiveRuntime* previous = nullptr;
  std::shared_ptr<kiz_core::element::task::ManualClock> clock =
      std::make_shared<kiz_core::element::task::ManualClock>();
  uint32_t scope = 0;

  void SetUp() override {
    runtime.executor = std::make_shared<kiz_core::element::task::ComponentExecutor>();
    previous = kiz_core::reactive::ReactiveRuntime::swap_current(&runtime);
    kiz_core::element::task::install_manual_clock(clock);
    resize(1180);
    scope = runtime.create_scope();
    runtime.owner = scope;
  }
  void TearDown() override {
    runtime.owner = kiz_core::reactive::kNoneIndex;
    runtime.dispose_node(scope);
    kiz_core::element::task::install_manual_clock(nullptr);
    kiz_core::reactive::ReactiveRuntime::set_current(previous);
  }

  // resize: the environment of a desktop window `width` wide; another
  // platform than Windows reports a phone.
  void resize(float width, kiz_core::element::ambient::PlatformKind platform =
                               kiz_core::element::ambient::PlatformKind::Windows) {
    namespace ambient = kiz_core::element::ambient;
    ambient::Environment environment = ambient::Environment::windows_default();
    environment.platform = platform;
    if (platform != ambient::PlatformKind::Windows) environment.device_class = ambient::DeviceClass::Phone;
    environment.viewport_size = {width, 700};
    ambient::set_environment(runtime, environment);
  }
};

}  // namespace dovra_testing
