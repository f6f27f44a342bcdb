#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {

EngineState::EngineState(std::unique_ptr<EngineTree> tree_, std::shared_ptr<PlatformSink> sink_,
                         EngineChannel own_sender_)
    : tree(std::move(tree_)),
      sink(std::move(sink_)),
      own_sender(std::move(own_sender_)),
      quit_listener_flag(std::make_shared<std::atomic<bool>>(false)) {}

// The kept values and queued payloads go before the tree that made them.
EngineState::~EngineState() {
  keep_alive.clear();
  pending_pointer_moves.clear();
  deferred_work.clear();
  viewport_updates.reset();
  fetches.clear();
  tree.reset();
}

}  // namespace kiz_engine
