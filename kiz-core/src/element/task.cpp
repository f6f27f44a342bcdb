// The component task executor: wakes, the task table, the drain's passes,
// commands, failures, deferred callbacks and the timer queue.
#include <kiz_core/element/task.hpp>

#include <algorithm>

#include <kiz_core/element/watch.hpp>

namespace kiz_core::element::task {

std::expected<PollState, std::string> guarded_poll(Future& future, TaskContext& cx) {
  try {
    return future.poll(cx);
  } catch (...) {
    return std::unexpected(base::describe_current_exception());
  }
}

// --- ExecutorShared ---

void ExecutorShared::wake(uint64_t id) {
  {
    std::lock_guard lock(ready_lock_);
    ready_.push_back(id);
  }
  notify();
}

void ExecutorShared::notify() {
  std::shared_ptr<WakeNotifier> notifier;
  {
    std::lock_guard lock(notify_lock_);
    notifier = notifier_;
  }
  if (notifier != nullptr) notifier->notify();
}

void ExecutorShared::set_notifier(std::shared_ptr<WakeNotifier> notifier) {
  std::shared_ptr<WakeNotifier> previous;  // released after the lock
  std::lock_guard lock(notify_lock_);
  previous = std::exchange(notifier_, std::move(notifier));
}

std::vector<uint64_t> ExecutorShared::take_ready() {
  std::lock_guard lock(ready_lock_);
  return std::exchange(ready_, {});
}

// --- TimerQueue ---

TimerQueue::Registration TimerQueue::insert(Instant deadline, Waker waker) {
  Key key;
  {
    std::lock_guard lock(mutex_);
    key = Key{deadline, next_sequence_++};
    entries_.emplace(key, std::move(waker));
  }
  return Registration{key, weak_from_this()};
}

void TimerQueue::cancel(const Registration& registration) {
  std::shared_ptr<TimerQueue> queue = registration.queue.lock();
  if (queue == nullptr) return;
  std::optional<Waker> removed;  // released after the lock
  std::lock_guard lock(queue->mutex_);
  auto found = queue->entries_.find(registration.key);
  if (found == queue->entries_.end()) return;
  removed.emplace(std::move(found->second));
  queue->entries_.erase(found);
}

void TimerQueue::update_waker(const Registration& registration, const Waker& waker) {
  std::shared_ptr<TimerQueue> queue = registration.queue.lock();
  if (queue == nullptr) return;
  std::optional<Waker> previous;  // released after the lock
  std::lock_guard lock(queue->mutex_);
  auto found = queue->entries_.find(registration.key);
  if (found == queue->entries_.end() || found->second.will_wake(waker)) return;
  previous.emplace(std::exchange(found->second, waker));
}

std::optional<Instant> TimerQueue::next_deadline() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  return entries_.begin()->first.deadline;
}

std::vector<Waker> TimerQueue::take_due(Instant now) {
  std::vector<Waker> due;
  std::lock_guard lock(mutex_);
  while (!entries_.empty() && entries_.begin()->first.deadline <= now) {
    due.push_back(std::move(entries_.begin()->second));
    entries_.erase(entries_.begin());
  }
  return due;
}

// --- ComponentExecutor ---

ComponentExecutor::ComponentExecutor()
    : shared_(std::make_shared<ExecutorShared>()),
      timers_(std::make_shared<TimerQueue>()),
      watches_(std::make_shared<watch::WatchRegistry>()) {}

ComponentExecutor::~ComponentExecutor() {
  // Taken out first, so that a future's release code that reaches this
  // executor through some raw path finds the lists empty.
  std::unordered_map<uint64_t, TaskSlot> tasks = std::move(tasks_);
  tasks_.clear();
  tasks.clear();
  std::deque<CoreCommand> commands = std::move(commands_);
  commands_.clear();
  std::vector<DeferredCallback> incoming = std::move(incoming_);
  std::vector<DeferredCallback> pending = std::move(pending_);
  incoming_.clear();
  pending_.clear();
}

uint64_t ComponentExecutor::insert_task(uint32_t owner, BoxedFuture future) {
  uint64_t id;
  {
    BorrowFlag::Guard borrowed = queue_flag_.borrow();
    id = ++next_id_;
    tasks_.insert_or_assign(id, TaskSlot{std::move(future), owner});
  }
  shared_->wake(id);
  return id;
}

void ComponentExecutor::cancel(uint64_t id) {
  BoxedFuture released;
  {
    BorrowFlag::Guard borrowed = queue_flag_.borrow();
    auto found = tasks_.find(id);
    if (found == tasks_.end()) return;
    released = std::move(found->second.future);
    tasks_.erase(found);
  }
  // `released` runs its clean-up here, with nothing borrowed.
}

void ComponentExecutor::post_command(CoreCommand command) {
  {
    BorrowFlag::Guard borrowed = queue_flag_.borrow();
    commands_.push_back(std::move(command));
  }
  shared_->notify();
}

std::deque<CoreCommand> ComponentExecutor::take_commands() {
  BorrowFlag::Guard borrowed = queue_flag_.borrow();
  return std::exchange(commands_, {});
}

std::vector<FailedTask> ComponentExecutor::take_failed() {
  BorrowFlag::Guard borrowed = queue_flag_.borrow();
  return std::exchange(failed_, {});
}

std::size_t ComponentExecutor::task_count() {
  BorrowFlag::Guard borrowed = queue_flag_.borrow();
  return tasks_.size();
}

bool ComponentExecutor::run_ready() {
  std::vector<uint64_t> ids = shared_->take_ready();
  if (ids.empty()) return false;
  // Every id once, in the order the tasks were made, whatever the order of
  // their wakes. Wakes made while this runs land on a fresh list and wait
  // for the next call.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  std::optional<RuntimeHandle> runtime = runtime_handle();
  struct Entered {
    AsyncRuntime* runtime;
    ~Entered() {
      if (runtime != nullptr) runtime->leave();
    }
  } entered{nullptr};
  if (runtime && *runtime != nullptr) {
    (*runtime)->enter();
    entered.runtime = runtime->get();
  }
  for (const uint64_t id : ids) poll_one(id);
  return true;
}

void ComponentExecutor::poll_one(uint64_t id) {
  // 1. Take the future out; nothing stays borrowed while the task runs, so
  //    it may insert, cancel, post commands or defer callbacks.
  BoxedFuture future;
  {
    BorrowFlag::Guard borrowed = queue_flag_.borrow();
    auto found = tasks_.find(id);
    if (found == tasks_.end() || found->second.future == nullptr) return;
    future = std::move(found->second.future);
  }
  // 2. Poll once with a fresh waker; the task may keep clones of it.
  const Waker waker = ComponentWaker::make(shared_, id);
  TaskContext cx{waker};
  std::expected<PollState, std::string> outcome = guarded_poll(*future, cx);

  BoxedFuture released;  // released with nothing borrowed
  if (outcome && *outcome == PollState::Pending) {
    // 3. Back into its slot; a slot gone meanwhile means the task cancelled
    //    itself (or was cancelled) during the poll.
    BorrowFlag::Guard borrowed = queue_flag_.borrow();
    auto found = tasks_.find(id);
    if (found != tasks_.end()) {
      released = std::exchange(found->second.future, std::move(future));
    } else {
      released = std::move(future);
    }
    return;
  }
  // 4. Ready, or 5. failed: the slot goes; a failure is recorded for the
  //    owner when the task was still in the table.
  {
    BorrowFlag::Guard borrowed = queue_flag_.borrow();
    auto found = tasks_.find(id);
    if (found != tasks_.end()) {
      if (!outcome) failed_.push_back(FailedTask{found->second.owner, std::move(outcome.error())});
      released = std::move(found->second.future);
      tasks_.erase(found);
    }
  }
  released.reset();
  future.reset();
}

void ComponentExecutor::fire_timers(Instant now) {
  std::vector<Waker> due = timers_->take_due(now);
  for (Waker& waker : due) std::move(waker).wake();
}

void ComponentExecutor::set_notifier(std::shared_ptr<WakeNotifier> notifier) {
  shared_->set_notifier(std::move(notifier));
}

void ComponentExecutor::set_runtime_handle(RuntimeHandle handle) {
  std::optional<RuntimeHandle> previous;
  BorrowFlag::Guard borrowed = runtime_flag_.borrow();
  previous = std::exchange(runtime_handle_, std::move(handle));
}

std::optional<RuntimeHandle> ComponentExecutor::runtime_handle() {
  BorrowFlag::Guard borrowed = runtime_flag_.borrow();
  return runtime_handle_;
}

void ComponentExecutor::defer(std::move_only_function<void()> callback, Owner owner) {
  BorrowFlag::Guard borrowed = deferred_flag_.borrow();
  incoming_.push_back(DeferredCallback{std::move(callback), owner});
}

void ComponentExecutor::promote_deferred() {
  BorrowFlag::Guard borrowed = deferred_flag_.borrow();
  if (pending_.empty()) {
    pending_ = std::exchange(incoming_, {});
    return;
  }
  for (DeferredCallback& callback : incoming_) pending_.push_back(std::move(callback));
  incoming_.clear();
}

bool ComponentExecutor::has_pending_deferred() {
  BorrowFlag::Guard borrowed = deferred_flag_.borrow();
  return !pending_.empty();
}

std::vector<DeferredCallback> ComponentExecutor::take_pending_deferred() {
  BorrowFlag::Guard borrowed = deferred_flag_.borrow();
  return std::exchange(pending_, {});
}

}  // namespace kiz_core::element::task
