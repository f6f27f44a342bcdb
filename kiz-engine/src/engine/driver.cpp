// The driver entry: the manual-clock messages, then the message handler.
#include <algorithm>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {

namespace {

constexpr uint32_t kMaxClockRounds = 100000;
constexpr int kMaxSettleRounds = 64;

std::optional<Instant> earliest(std::optional<Instant> a, std::optional<Instant> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// drain_driven: every waiting message through the driver; false on `Stop`.
bool drain_driven(EngineState& state, EngineReceiver& receiver) {
  for (;;) {
    auto next = receiver.try_recv();
    if (!next) return true;
    if (!state.handle_driven(std::move(*next), receiver)) return false;
  }
}

// advance_clock: moves the manual clock forward by `by`, stopping at every
// deadline on the way to run what falls due. FIXME: frame ticks paced by
// the clock join once the clock can drive frames.
bool advance_clock(EngineState& state, std::chrono::nanoseconds by, EngineReceiver& receiver) {
  if (!state.manual_clock) {
    state.run_frame();
    return true;
  }
  auto& clock = *state.manual_clock;
  const Instant target = instant_plus(clock.now(), by);
  for (uint32_t rounds = 0;; ++rounds) {
    const std::optional<Instant> next = earliest(state.next_deadline(), state.tree->next_timer());
    const bool last = rounds >= kMaxClockRounds || !next || *next > target;
    if (rounds == kMaxClockRounds) {
      KIZ_WARN("kiz_engine",
               "the clock ran {} rounds of timers without getting there: a timer keeps "
               "scheduling another at once",
               kMaxClockRounds);
    }
    clock.set(std::max(clock.now(), last ? target : *next));
    if (!drain_driven(state, receiver)) return false;
    state.run_frame();
    if (last) return true;
  }
}

std::chrono::nanoseconds to_nanos(kiz_core::element::task::Duration by) {
  return std::chrono::seconds(by.seconds) + std::chrono::nanoseconds(by.nanoseconds);
}

}  // namespace

bool EngineState::handle_driven(EngineMessage message, EngineReceiver& receiver) {
  last_message_time = SteadyClock::now();
  if (auto* advance = std::get_if<message::AdvanceClock>(&message)) {
    const bool running = advance_clock(*this, to_nanos(advance->by), receiver);
    auto done = std::move(advance->done);
    if (done) done();
    return running;
  }
  if (auto* flush = std::get_if<message::RunAfterFlush>(&message)) {
    auto callback = std::move(flush->callback);
    std::optional<EngineMessage> waiting;
    for (int round = 0; round < kMaxSettleRounds; ++round) {
      if (waiting && !handle_driven(std::move(*std::exchange(waiting, std::nullopt)), receiver)) {
        if (callback) callback(false);
        return false;
      }
      if (!drain_driven(*this, receiver) || !advance_clock(*this, {}, receiver)) {
        if (callback) callback(false);
        return false;
      }
      auto next = receiver.try_recv();
      if (!next) break;
      waiting = std::move(*next);
    }
    const Instant now = kiz_core::element::task::clock_now();
    const std::optional<Instant> deadline = next_deadline();
    const std::optional<Instant> timer = tree->next_timer();
    const bool settled = !waiting && fetches.empty() && (!deadline || *deadline > now) &&
                         (!timer || *timer > now);
    if (callback) callback(settled);
    // A message taken to look whether the receiver was empty is handled now,
    // as the loop would have handled it next.
    if (waiting) return handle_driven(std::move(*waiting), receiver);
    return true;
  }
  return handle_message(std::move(message));
}

}  // namespace kiz_engine
