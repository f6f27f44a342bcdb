#include <kiz_engine/engine/sink.hpp>

namespace kiz_engine {

std::pair<PlatformSink, SinkDrain> PlatformSink::create(WakePoster poster) {
  auto [sender, receiver] = kiz_core::base::channel<SinkMessage>();
  auto shared = std::make_shared<SinkShared>();
  return {PlatformSink(std::move(sender), shared, poster),
          SinkDrain(std::move(receiver), std::move(shared))};
}

void PlatformSink::deliver(SinkMessage message) {
  // A closed queue hands the message back; it is released here, a task
  // without being called.
  (void)sender_.send(std::move(message));
  if (shared_->wake_pending.exchange(1, std::memory_order_acq_rel) != 0) return;
  const uintptr_t window = shared_->window.load(std::memory_order_acquire);
  if (window == 0) return;
  (void)poster_(window);  // a failed post leaves the flag set; the next drain takes the queue
}

void PlatformSink::send_frame(kiz_core::core::MountBatch batch) {
  deliver(sink_message::Frame{std::move(batch)});
}

void PlatformSink::report_text(std::string_view text) {
  deliver(sink_message::Text{std::string(text)});
}

void PlatformSink::request_tick() { deliver(sink_message::RequestTick{}); }

void PlatformSink::notify() { deliver(sink_message::Notify{}); }

void PlatformSink::post_task(std::move_only_function<void()> task) {
  deliver(sink_message::Task{std::move(task)});
}

void PlatformSink::report_resize(float width, float height) {
  deliver(sink_message::ResizeDone{width, height});
}

std::size_t SinkDrain::drain(const std::function<void(SinkMessage&)>& handle) {
  shared_->wake_pending.store(0, std::memory_order_release);
  std::vector<SinkMessage> taken = receiver_.drain();
  for (SinkMessage& message : taken) handle(message);
  return taken.size();
}

}  // namespace kiz_engine
