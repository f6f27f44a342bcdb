#include <kiz_core/element/timer.hpp>

#include <chrono>
#include <limits>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/ambient.hpp>

namespace kiz_core::element::task {

using reactive::NodeHandle;
using reactive::ReactiveRuntime;

namespace {

constexpr uint32_t kNanosPerSecond = 1'000'000'000;

thread_local std::shared_ptr<ManualClock> manual_clock;

// OwnedFuture: polls the wrapped future with its owner current, putting the
// previous owner and observer back afterwards, also on unwinding.
class OwnedFuture final : public Future {
 public:
  OwnedFuture(BoxedFuture inner, std::optional<NodeHandle> owner) noexcept
      : inner_(std::move(inner)), owner_(owner) {}

  PollState poll(TaskContext& cx) override {
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    reactive::OwnerObserverGuard restore(runtime);
    runtime.observer = reactive::kNoneIndex;
    if (owner_) {
      runtime.restore_owner(owner_->index, owner_->generation);
    } else {
      runtime.owner = reactive::kNoneIndex;
    }
    return inner_->poll(cx);
  }

 private:
  BoxedFuture inner_;
  std::optional<NodeHandle> owner_;
};

}  // namespace

TaskHandle spawn_boxed(BoxedFuture future) {
  std::shared_ptr<ComponentExecutor> executor = ambient::executor();
  const reactive::Owner owner = reactive::Owner::current_checked();
  const uint32_t owner_index = owner.resolve_index();
  const uint64_t id = executor->insert_task(
      owner_index, std::make_unique<OwnedFuture>(std::move(future), owner.node));
  reactive::ReactiveRuntime::current().on_cleanup(reactive::TaskCancelCleanup<ComponentExecutor>{
      std::weak_ptr<ComponentExecutor>(executor), id});
  return TaskHandle(executor, id);
}

Instant add(Instant at, Duration duration) {
  uint64_t nanos = uint64_t{at.nanoseconds} + duration.nanoseconds;
  uint64_t seconds = 0;
  if (__builtin_add_overflow(at.seconds, duration.seconds, &seconds)) {
    base::panic("overflow when adding duration to instant");
  }
  if (nanos >= kNanosPerSecond) {
    nanos -= kNanosPerSecond;
    if (__builtin_add_overflow(seconds, uint64_t{1}, &seconds)) {
      base::panic("overflow when adding duration to instant");
    }
  }
  return Instant{seconds, static_cast<uint32_t>(nanos)};
}

Instant clock_now() {
  if (manual_clock != nullptr) return manual_clock->now();
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const uint64_t total = nanos < 0 ? 0 : static_cast<uint64_t>(nanos);
  return Instant{total / kNanosPerSecond, static_cast<uint32_t>(total % kNanosPerSecond)};
}

void install_manual_clock(std::shared_ptr<ManualClock> clock) { manual_clock = std::move(clock); }

Delay Delay::new_(Duration duration) { return Delay(add(clock_now(), duration)); }

Delay::~Delay() {
  if (registration_) TimerQueue::cancel(*registration_);
}

std::optional<Unit> Delay::poll(TaskContext& cx) {
  if (clock_now() >= deadline_) {
    if (registration_) TimerQueue::cancel(std::exchange(registration_, std::nullopt).value());
    return Unit{};
  }
  if (registration_) {
    // Firing removes entries: a woken delay that is not yet due (a clock
    // that moved back) registers again.
    if (std::shared_ptr<TimerQueue> queue = registration_->queue.lock()) {
      TimerQueue::cancel(*registration_);
      registration_ = queue->insert(deadline_, cx.waker);
    }
    return std::nullopt;
  }
  registration_ = ambient::executor()->timers()->insert(deadline_, cx.waker);
  return std::nullopt;
}

}  // namespace kiz_core::element::task

namespace kiz_core::element::ambient {

using task::Delay;
using task::Duration;
using task::Instant;

namespace {

task::Task<void> run_interval(Instant first, Duration period,
                              std::shared_ptr<std::move_only_function<void()>> callback,
                              reactive::Owner owner) {
  Instant deadline = first;
  for (;;) {
    Delay delay(deadline);
    co_await delay;
    const Instant now = task::clock_now();
    const Instant next = task::add(deadline, period);
    deadline = next < now ? now : next;
    reactive::ReactiveRuntime::current().with_owner_batched(owner, [&] { (*callback)(); });
  }
}

}  // namespace

task::TaskHandle interval(Duration period, std::move_only_function<void()> callback) {
  const Instant first = task::add(task::clock_now(), period);
  return task::spawn(run_interval(
      first, period, std::make_shared<std::move_only_function<void()>>(std::move(callback)),
      reactive::Owner::current_checked()));
}

uint64_t on_back(std::move_only_function<bool()> handler) {
  std::shared_ptr<task::ComponentExecutor> owner_executor = executor();
  task::ComponentExecutor::BackHandlers& handlers = owner_executor->back_handlers();
  const uint64_t id = ++handlers.last_id;
  handlers.entries.emplace_back(
      id, std::make_shared<std::move_only_function<bool()>>(std::move(handler)));
  std::weak_ptr<task::ComponentExecutor> weak = owner_executor;
  reactive::ReactiveRuntime::current().on_cleanup([weak, id] {
    if (std::shared_ptr<task::ComponentExecutor> live = weak.lock()) {
      auto& entries = live->back_handlers().entries;
      std::erase_if(entries, [id](const auto& entry) { return entry.first == id; });
    }
  });
  return id;
}

bool dispatch_back() {
  std::shared_ptr<task::ComponentExecutor> owner_executor = executor();
  // A copy: a handler may register or remove handlers.
  const auto entries = owner_executor->back_handlers().entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if ((*it->second)()) return true;
  }
  return false;
}

}  // namespace kiz_core::element::ambient
