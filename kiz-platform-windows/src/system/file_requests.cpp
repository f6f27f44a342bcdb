#include <kiz_platform_windows/system/file_requests.hpp>

#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::file_requests {
namespace {

using kiz_core::element::NodeEventPayload;

FileOps initial_ops() noexcept {
#if defined(_WIN32)
  return win32_ops();
#else
  // The host has no Shell: every request fails with that.
  return FileOps{
      [](const FileCommand&, uintptr_t) {
        return FileOutcome{{}, std::string("this host has no file dialogs")};
      },
      [](const char*, std::move_only_function<void()>) -> std::optional<std::string> {
        return std::string("this host starts no workers");
      },
  };
#endif
}

FileOps g_ops = initial_ops();

using Reply = std::move_only_function<void(NodeEventPayload)>;

// reply_path: the way back to the engine, made on this thread. A clone of
// the engine link may be used from any thread; a test's message capture
// belongs to this thread, so its answers are taken on it (its workers run
// at once).
std::optional<Reply> reply_path(const surface::Surface& surface) {
  if (std::optional<kiz_engine::EngineChannel> link = surface.engine_link()) {
    return Reply([link = std::move(*link)](NodeEventPayload payload) {
      link.send_node_event(view::kRootNodeId, kEventFileRequest, std::move(payload));
    });
  }
  if (!input::has_engine_link(surface)) return std::nullopt;
  return Reply([id = surface.id()](NodeEventPayload payload) {
    if (std::shared_ptr<surface::Surface> target = surface::Surface::lookup(id)) {
      input::dispatch_node_event(*target, view::kRootNodeId,
                                 static_cast<kiz_core::core::EventKind>(kEventFileRequest),
                                 std::move(payload));
    }
  });
}

}  // namespace

kiz_core::element::payload::FileAnswer answer(uint32_t id, FileOutcome outcome) {
  return {id, std::move(outcome.paths), std::move(outcome.error)};
}

const FileOps& ops() noexcept { return g_ops; }
FileOps set_ops(FileOps ops) noexcept { return std::exchange(g_ops, ops); }

std::vector<FilterType> filter_types(const std::vector<kiz_core::core::FileFilter>& filters) {
  std::vector<FilterType> types;
  types.reserve(filters.size());
  for (const kiz_core::core::FileFilter& filter : filters) {
    std::string pattern;
    for (std::size_t i = 0; i < filter.extensions.size(); ++i) {
      if (i > 0) pattern.push_back(';');
      pattern.append("*.");
      pattern.append(filter.extensions[i]);
    }
    types.push_back({filter.name + " (" + pattern + ")", std::move(pattern)});
  }
  return types;
}

void run(const surface::Surface& surface, uint32_t id, const FileCommand& command) {
  std::optional<Reply> reply = reply_path(surface);
  if (!reply) return;
  const uintptr_t owner = surface.window();
  std::optional<std::string> failed = g_ops.spawn(
      "kiz-paths", [execute = g_ops.execute, command, owner, id, reply = std::move(*reply)]() mutable {
        reply(answer(id, execute(command, owner)));
      });
  if (failed) KIZ_WARN(kTarget, "cannot carry out a file request: {}", *failed);
}

}  // namespace kiz_platform_windows::file_requests
