// The surface layer of the application shell (`ports::Surface`): each main
// window gets a `Surface`, which starts its engine, applies its output and
// renders its frames.
#pragma once

#include <functional>
#include <memory>

#include <kiz_engine/engine/engine_main.hpp>
#include <kiz_platform_windows/launcher.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::app_window {
class AppWindow;
}

namespace kiz_platform_windows::surface {

// EngineStartBuilder: makes the engine's start record for a launch (the
// app's component tree and its options).
using EngineStartBuilder = std::function<kiz_engine::EngineStart(const launcher::AppLaunch&)>;

// make_engine_start: the start record of a compiled app: its root builder
// and id, the default grants, and a component tree with this platform's
// services (the DirectWrite text measurer and the WinHTTP client).
kiz_engine::EngineStart make_engine_start(const launcher::AppLaunch& launch);

// install_surface_port: makes this layer the shell's `ports::Surface`.
// `builder` makes each engine's start record; without one the engine runs
// no app.
void install_surface_port(EngineStartBuilder builder = make_engine_start);

// surface_of: the surface of an app window, if it has one.
std::shared_ptr<Surface> surface_of(const app_window::AppWindow& window);

}  // namespace kiz_platform_windows::surface
