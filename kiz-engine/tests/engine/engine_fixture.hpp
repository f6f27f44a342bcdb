// An engine state over a fake tree, a manual clock and a real sink.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_engine/engine/state.hpp>

#include "fake_tree.hpp"

namespace kiz_engine::testing {

inline bool no_post(uintptr_t) { return true; }

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() {
    clock->set(Instant{1000, 0});
    kiz_core::element::task::install_manual_clock(clock);
    auto [channel, rx] = EngineChannel::create();
    receiver.emplace(std::move(rx));
    auto [platform_sink, sink_drain] = PlatformSink::create(&no_post);
    drain.emplace(std::move(sink_drain));
    auto owned = std::make_unique<FakeTree>(log);
    tree = owned.get();
    state = std::make_unique<EngineState>(std::move(owned),
                                          std::make_shared<PlatformSink>(std::move(platform_sink)),
                                          channel);
  }
  ~EngineFixture() override {
    state.reset();
    kiz_core::element::task::install_manual_clock(nullptr);
  }

  void advance(std::chrono::milliseconds by) {
    clock->set(instant_plus(clock->now(), by));
  }
  Instant at(std::chrono::milliseconds after_start) const {
    return instant_plus(Instant{1000, 0}, after_start);
  }

  // sent: what the frame steps sent to the user-interface thread.
  std::vector<SinkMessage> sent() {
    std::vector<SinkMessage> out;
    drain->drain([&](SinkMessage& message) { out.push_back(std::move(message)); });
    return out;
  }
  std::vector<core::MountBatch> frames() {
    std::vector<core::MountBatch> out;
    for (auto& message : sent()) {
      if (auto* frame = std::get_if<sink_message::Frame>(&message)) {
        out.push_back(std::move(frame->batch));
      }
    }
    return out;
  }

  bool handle(EngineMessage message) { return state->handle_message(std::move(message)); }

  std::shared_ptr<kiz_core::element::task::ManualClock> clock =
      std::make_shared<kiz_core::element::task::ManualClock>();
  std::shared_ptr<TreeLog> log = std::make_shared<TreeLog>();
  FakeTree* tree = nullptr;
  std::optional<EngineReceiver> receiver;
  std::optional<SinkDrain> drain;
  std::unique_ptr<EngineState> state;
};

inline core::PlatformMessage frame_of(core::NodeId node, float x) {
  return core::mount_op::SetFrame{{x, 0, 10, 10}, node};
}

inline message::NodeEvent node_event(core::NodeId node, core::EventKind kind,
                                     core::NodeEventPayload event = {}) {
  return message::NodeEvent{std::move(event), node, static_cast<uint8_t>(kind)};
}

}  // namespace kiz_engine::testing
