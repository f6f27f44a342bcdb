// The start record of a compiled app on Windows: the component tree with the
// DirectWrite text measurer and the WinHTTP client behind component fetches.
#include <kiz_platform_windows/surface_port.hpp>

#include <kiz_core/core/tree_engine.hpp>
#include <kiz_engine/engine/fetch_transport.hpp>
#include <kiz_engine/engine/start_record.hpp>
#include <kiz_engine/net.hpp>
#include <kiz_platform_windows/text/context.hpp>

namespace kiz_platform_windows::surface {

namespace {

using kiz_core::core::TreeEngine;
using kiz_core::core::TreeEngineServices;

// make_tree: runs on the engine thread, so the text context is that
// thread's.
std::unique_ptr<kiz_core::core::EngineTree> make_tree(const kiz_engine::EngineStart& start) {
  TreeEngineServices services;
  services.text_measurer = text::make_text_measurer(
      start.font_family ? *start.font_family : std::string("Segoe UI"));
  services.grants = kiz_engine::capabilities_for_start(start);
  services.width = static_cast<float>(start.window_size[0]);
  services.height = static_cast<float>(start.window_size[1]);
  auto tree = std::make_unique<TreeEngine>(std::move(services));

  // A finished request wakes the engine loop through the executor's
  // notifier; its callback then runs before the next timers and tasks.
  std::weak_ptr<kiz_core::element::task::ExecutorShared> wake = tree->executor()->shared();
  auto transport = std::make_shared<kiz_engine::NetFetchTransport>(
      kiz_engine::net::http_backend(), [wake] {
        if (auto shared = wake.lock()) shared->notify();
      });
  tree->install_fetch_transport(transport, [transport] { (void)transport->deliver(); });
  return tree;
}

}  // namespace

kiz_engine::EngineStart make_engine_start(const launcher::AppLaunch& launch) {
  kiz_engine::EngineStart start;
  const launcher::LaunchDescription& app = std::get<launcher::CompiledApp>(launch).app;
  kiz_engine::CompiledApp compiled;
  compiled.app_id = app.app_id;
  if (app.root_builder && app.root_builder->make) {
    compiled.app.root = [builder = app.root_builder] { return builder->make(); };
  }
  start.app = std::move(compiled);
  start.registries = launcher::registry::installed();
  start.make_tree = make_tree;
  return start;
}

}  // namespace kiz_platform_windows::surface
