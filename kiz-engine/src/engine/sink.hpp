// The platform sink: the engine thread's one outlet to the user-interface
// thread.
//
// Every send puts a `SinkMessage` on a queue and wakes the window with the
// private message 0x8001, at most once until the user-interface thread has
// drained the queue: the sink sets the wake-pending flag when it posts, the
// drain clears it before it reads the queue, so a message sent during a drain
// is either taken by it or posts a new wake-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include <kiz_core/base/channel.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/platform_message.hpp>

namespace kiz_engine {

// kEngineOutputMessage: WM_APP + 1, posted with both parameters 0.
inline constexpr uint32_t kEngineOutputMessage = 0x8001;

namespace sink_message {
struct Frame {
  kiz_core::core::MountBatch batch;
};
struct Text {
  std::string text;
};
struct RequestTick {};
struct Notify {};
struct ResizeDone {
  float width = 0.0f;
  float height = 0.0f;
};
// Task: called once on the user-interface thread.
struct Task {
  std::move_only_function<void()> run;
};
}  // namespace sink_message
using SinkMessage =
    std::variant<sink_message::Frame, sink_message::Text, sink_message::RequestTick,
                 sink_message::Notify, sink_message::ResizeDone, sink_message::Task>;

// WakePoster: posts the wake message to a window handle; false on failure.
using WakePoster = bool (*)(uintptr_t window);

// post_wake_message: PostMessageW(window, 0x8001, 0, 0) on Windows; on other
// systems there is no window to post to and it answers false.
bool post_wake_message(uintptr_t window) noexcept;

// SinkShared: what the sink and its drain share.
struct SinkShared {
  std::atomic<uintptr_t> window{0};
  std::atomic<uint8_t> wake_pending{0};
};

class SinkDrain;

// PlatformSink: owned by the engine thread.
class PlatformSink {
 public:
  // create: a connected sink and the drain that the surface keeps.
  static std::pair<PlatformSink, SinkDrain> create(WakePoster poster = &post_wake_message);

  PlatformSink(PlatformSink&&) noexcept = default;
  PlatformSink& operator=(PlatformSink&&) noexcept = default;

  // The operations, in the order of the sink's table.
  void send_frame(kiz_core::core::MountBatch batch);
  bool query_1() const noexcept { return false; }
  bool query_2() const noexcept { return false; }
  void report_text(std::string_view text);
  // report_display: formats `value` with {fmt} and reports the text.
  template <class T>
  void report_display(const T& value) {
    std::string text;
    try {
      text = fmt::to_string(value);
    } catch (const fmt::format_error&) {
      kiz_core::base::panic("a Display implementation returned an error unexpectedly");
    }
    deliver(sink_message::Text{std::string(text.data(), text.size())});
  }
  void request_tick();
  void notify();
  void post_task(std::move_only_function<void()> task);
  void report_resize(float width, float height);
  void report_event_count(uint64_t) noexcept {}
  bool query_10() const noexcept { return false; }

 private:
  PlatformSink(kiz_core::base::Sender<SinkMessage> sender, std::shared_ptr<SinkShared> shared,
               WakePoster poster)
      : sender_(std::move(sender)), shared_(std::move(shared)), poster_(poster) {}

  void deliver(SinkMessage message);

  kiz_core::base::Sender<SinkMessage> sender_;
  std::shared_ptr<SinkShared> shared_;
  WakePoster poster_;
};

// SinkDrain: the user-interface thread's end.
class SinkDrain {
 public:
  SinkDrain(SinkDrain&&) noexcept = default;
  SinkDrain& operator=(SinkDrain&&) noexcept = default;

  // set_window: the window that receives the wake message (0: none).
  void set_window(uintptr_t window) noexcept {
    shared_->window.store(window, std::memory_order_release);
  }
  // drain: clears the wake-pending flag, takes the messages queued at this
  // moment and hands each, in order, to `handle`. Answers how many it took.
  std::size_t drain(const std::function<void(SinkMessage&)>& handle);

  bool wake_pending() const noexcept {
    return shared_->wake_pending.load(std::memory_order_acquire) != 0;
  }

 private:
  friend class PlatformSink;
  SinkDrain(kiz_core::base::Receiver<SinkMessage> receiver, std::shared_ptr<SinkShared> shared)
      : receiver_(std::move(receiver)), shared_(std::move(shared)) {}

  kiz_core::base::Receiver<SinkMessage> receiver_;
  std::shared_ptr<SinkShared> shared_;
};

}  // namespace kiz_engine
