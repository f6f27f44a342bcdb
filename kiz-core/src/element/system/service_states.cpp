#include <kiz_core/element/system/service_states.hpp>

namespace kiz_core::element::system {

void ServiceStates::reset_all() {
  // Walk by index: a reset may file a new state (appended, reset next time).
  for (std::size_t i = 0;; ++i) {
    std::shared_ptr<void> state;
    void (*reset)(void*) = nullptr;
    {
      task::BorrowFlag::Guard guard = flag_.borrow();
      if (i >= entries_.size()) return;
      state = entries_[i].state;
      reset = entries_[i].reset;
    }
    reset(state.get());
  }
}

}  // namespace kiz_core::element::system
