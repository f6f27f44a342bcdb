// ServiceStates: the per-runtime states of the services, one per state type.
//
// A service files its state the first time it needs it and finds the same
// state on every later call of the runtime. Each entry keeps a reset routine
// that a runtime reload may run (it drops listeners; the state stays filed).
#pragma once

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/element/task.hpp>
#include <memory>
#include <vector>

namespace kiz_core::element::system {

inline constexpr std::string_view kStateTypeMismatch = "the type it is filed under";

// A state type is default-constructible; it may give `void reset()`.
template <class S>
concept ServiceState = std::default_initializable<S>;

class ServiceStates {
 public:
  // get_or_insert: the runtime's state of type `S`, made with its default
  // value and filed on first use.
  template <ServiceState S>
  std::shared_ptr<S> get_or_insert();

  // reset_all: runs every entry's reset routine, in filing order.
  void reset_all();

  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<void> state;
    base::TypeId filed_as;
    base::TypeId actual;  // the stored value's own type
    void (*reset)(void* state);
  };

  template <class S>
  static void reset_state(void* state) {
    if constexpr (requires(S & s) { s.reset(); }) static_cast<S*>(state)->reset();
  }

  task::BorrowFlag flag_{"the service states"};
  std::vector<Entry> entries_;
};

template <ServiceState S>
std::shared_ptr<S> ServiceStates::get_or_insert() {
  const base::TypeId id = base::type_id<S>();
  {
    task::BorrowFlag::Guard guard = flag_.borrow();
    for (const Entry& entry : entries_) {
      if (entry.filed_as != id) continue;
      if (entry.actual != id) base::panic(std::string(kStateTypeMismatch));
      return std::static_pointer_cast<S>(entry.state);
    }
  }
  // Made outside the borrow: a default constructor may itself ask for states.
  auto state = std::make_shared<S>();
  task::BorrowFlag::Guard guard = flag_.borrow();
  entries_.push_back(Entry{state, id, id, &reset_state<S>});
  return state;
}

}  // namespace kiz_core::element::system
