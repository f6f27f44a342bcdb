// Typed reactive handles and their accessors, the form in which components
// and widgets use the reactive runtime.
//
// `Signal<T>`, `Memo<T>` and `Prop<T>` are a `NodeHandle` and a value type,
// copied freely. Their accessors read with or without recording a dependency,
// tolerate a disposed handle (the try-forms) or hand the value by reference
// (the with-forms). Every accessor that checks its handle names the caller's
// source position when the handle is stale. `untrack` runs any closure with
// dependency recording switched off.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element::reactive {

using kiz_core::base::AnyRc;
using kiz_core::reactive::Compute;
using kiz_core::reactive::EqualityMode;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::ObserverGuard;
using kiz_core::reactive::ReactiveRuntime;
using kiz_core::reactive::ValueEquality;

// untrack: runs `f` with the observer set to none, so that nothing `f` reads
// is recorded; the observer is put back on every exit. Memos that `f` reads
// are still brought up to date. The current owner is not touched.
template <class F>
decltype(auto) untrack(F&& f) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  ObserverGuard untracked(runtime);
  return std::forward<F>(f)();
}

// SharedCell: the shared mutable cell that a shared-cell signal holds.
// Copies share the cell. Changes made through it notify nobody.
template <class T>
class SharedCell {
 public:
  using value_type = T;

  explicit SharedCell(T value) : state_(std::make_shared<State>(std::move(value))) {}

  // with: `f` with exclusive mutable access to the held value. Reaching the
  // same cell again from inside `f` stops the program.
  template <class F>
  decltype(auto) with(F&& f, std::source_location location = std::source_location::current()) const {
    State& state = *state_;
    if (state.borrow != 0) [[unlikely]] borrow_conflict(location);
    state.borrow = -1;
    struct Release {
      State& state;
      ~Release() { state.borrow = 0; }
    } release{state};
    return std::forward<F>(f)(state.value);
  }

 private:
  struct State {
    explicit State(T v) : value(std::move(v)) {}
    T value;
    // 0 free, -1 taken for exclusive use.
    int64_t borrow = 0;
  };

  [[noreturn]] static void borrow_conflict(std::source_location location);

  std::shared_ptr<State> state_;
};

template <class T>
struct is_shared_cell : std::false_type {};
template <class T>
struct is_shared_cell<SharedCell<T>> : std::true_type {};
template <class T>
inline constexpr bool is_shared_cell_v = is_shared_cell<T>::value;

// kCellBorrowed: the report of a nested exclusive use of one shared cell.
inline constexpr std::string_view kCellBorrowed = "a shared cell is used while it is already in use";

template <class T>
void SharedCell<T>::borrow_conflict(std::source_location location) {
  kiz_core::base::panic(std::string(kCellBorrowed), location);
}

// The accessor steps, once for every handle kind; `noun` names the kind in
// the stale-handle report.
namespace accessors {

template <class T>
[[gnu::always_inline]] inline T get(NodeHandle handle, std::string_view noun,
                                    std::source_location location) {
  ReactiveRuntime& runtime = ReactiveRuntime::current(location);
  if constexpr (std::is_trivially_copyable_v<T>) {
    // Copying runs no user code, so the value is read in place.
    const AnyRc& value =
        runtime.read_checked(handle, noun, kiz_core::base::type_id<T>(), location);
    return *static_cast<const T*>(value.data());
  } else {
    const AnyRc value = runtime.read_checked(handle, noun, kiz_core::base::type_id<T>(), location);
    return *static_cast<const T*>(value.data());
  }
}

template <class T>
std::optional<T> try_get(NodeHandle handle, std::string_view noun, std::source_location location) {
  ReactiveRuntime& runtime = ReactiveRuntime::current(location);
  if (!runtime.is_alive(handle)) return std::nullopt;
  return get<T>(handle, noun, location);
}

template <class T>
T get_untracked(NodeHandle handle, std::string_view noun, std::source_location location) {
  ObserverGuard untracked(ReactiveRuntime::current(location));
  return get<T>(handle, noun, location);
}

template <class T, class F>
decltype(auto) with_untracked(NodeHandle handle, std::string_view noun, F&& f,
                              std::source_location location) {
  ReactiveRuntime& runtime = ReactiveRuntime::current(location);
  ObserverGuard untracked(runtime);
  const uint32_t index = runtime.checked_index(handle, noun, location);
  // Held for the call: `f` may write or dispose the node meanwhile.
  const AnyRc value = runtime.read_value(index, true, kiz_core::base::type_id<T>());
  return std::forward<F>(f)(*static_cast<const T*>(value.data()));
}

}  // namespace accessors

// Signal: the handle of a written value of type T.
template <class T>
class Signal {
 public:
  static constexpr std::string_view kNoun = "a signal";

  NodeHandle handle;

  constexpr Signal() noexcept = default;
  constexpr explicit Signal(NodeHandle node) noexcept : handle(node) {}
  friend constexpr bool operator==(Signal, Signal) noexcept = default;

  // new_: a signal holding `initial` under the current owner, compared by
  // T's own equality when it has one (every write a change otherwise).
  static Signal new_(T initial, ValueEquality equality = ValueEquality::of<T>()) {
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    return Signal(runtime.create_signal(kiz_core::reactive::make_value<T>(std::move(initial)),
                                        equality.mode, equality.comparator));
  }

  // new_shared_cell: a signal whose value is a new shared cell holding
  // `initial`; every write of the signal is a change.
  template <class Cell = T>
    requires is_shared_cell_v<Cell>
  static Signal new_shared_cell(typename Cell::value_type initial) {
    return new_(T(std::move(initial)), ValueEquality::always());
  }

  bool is_alive() const { return handle.is_alive(); }

  // get: a copy of the value, read with tracking.
  [[gnu::always_inline]] T get(std::source_location location = std::source_location::current()) const {
    return accessors::get<T>(handle, kNoun, location);
  }
  // try_get: as `get`, or nothing for a stale handle.
  std::optional<T> try_get(std::source_location location = std::source_location::current()) const {
    return accessors::try_get<T>(handle, kNoun, location);
  }
  // get_untracked: a copy of the value; nothing is recorded.
  T get_untracked(std::source_location location = std::source_location::current()) const {
    return accessors::get_untracked<T>(handle, kNoun, location);
  }
  // with_untracked: `f` with a reference to the value; nothing is recorded.
  template <class F>
  decltype(auto) with_untracked(F&& f,
                                std::source_location location = std::source_location::current()) const {
    return accessors::with_untracked<T>(handle, kNoun, std::forward<F>(f), location);
  }

  // set: writes `value`; the signal's equality decides whether its readers
  // rerun (at once, or when the open batch ends).
  void set(T value, std::source_location location = std::source_location::current()) const {
    ReactiveRuntime& runtime = ReactiveRuntime::current(location);
    const uint32_t index = runtime.checked_index(handle, kNoun, location);
    if constexpr (std::is_scalar_v<T>) {
      runtime.set_scalar<T>(index, value);
    } else {
      runtime.set_value(index, kiz_core::reactive::make_value<T>(std::move(value)));
    }
  }

  // with_cell: `f` with exclusive mutable access to the shared cell's value.
  // Nothing is recorded, refreshed or notified.
  template <class F>
  decltype(auto) with_cell(F&& f, std::source_location location = std::source_location::current()) const
    requires is_shared_cell_v<T>
  {
    ReactiveRuntime& runtime = ReactiveRuntime::current(location);
    const uint32_t index = runtime.checked_index(handle, kNoun, location);
    const AnyRc value = runtime.read_value(index, false, kiz_core::base::type_id<T>());
    return static_cast<const T*>(value.data())->with(std::forward<F>(f), location);
  }
  // try_with_cell: as `with_cell`, or nothing (f uncalled) for a stale handle.
  template <class F>
  auto try_with_cell(F&& f, std::source_location location = std::source_location::current()) const
    requires is_shared_cell_v<T>
  {
    using R = std::invoke_result_t<F&&, typename T::value_type&>;
    ReactiveRuntime& runtime = ReactiveRuntime::current(location);
    if constexpr (std::is_void_v<R>) {
      if (!runtime.is_alive(handle)) return false;
      with_cell(std::forward<F>(f), location);
      return true;
    } else {
      if (!runtime.is_alive(handle)) return std::optional<R>{};
      return std::optional<R>(with_cell(std::forward<F>(f), location));
    }
  }
};

// Memo: the handle of a cached computation of type T.
template <class T>
class Memo {
 public:
  static constexpr std::string_view kNoun = "a memo";

  NodeHandle handle;

  constexpr Memo() noexcept = default;
  constexpr explicit Memo(NodeHandle node) noexcept : handle(node) {}
  friend constexpr bool operator==(Memo, Memo) noexcept = default;

  // new_: a memo under the current owner computing `f()`, compared by T's
  // equality; it has its first value when this returns.
  template <class F>
  static Memo new_(F f) {
    static_assert(std::equality_comparable<T>, "a memo compares its values");
    Compute compute;
    if constexpr (std::is_scalar_v<T>) {
      compute = kiz_core::reactive::make_scalar_compute<T>(std::move(f));
    } else {
      compute = kiz_core::reactive::make_compute(
          [f = std::move(f)]() mutable -> std::optional<AnyRc> {
            return kiz_core::reactive::make_value<T>(f());
          });
    }
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    const uint32_t index = runtime.create_memo(std::move(compute), std::nullopt,
                                               EqualityMode::Comparator,
                                               &kiz_core::reactive::compare_as<T>);
    ReactiveRuntime& after = ReactiveRuntime::current();
    return Memo(NodeHandle{index, after.nodes[index].generation});
  }

  bool is_alive() const { return handle.is_alive(); }

  [[gnu::always_inline]] T get(std::source_location location = std::source_location::current()) const {
    return accessors::get<T>(handle, kNoun, location);
  }
  std::optional<T> try_get(std::source_location location = std::source_location::current()) const {
    return accessors::try_get<T>(handle, kNoun, location);
  }
  T get_untracked(std::source_location location = std::source_location::current()) const {
    return accessors::get_untracked<T>(handle, kNoun, location);
  }
  template <class F>
  decltype(auto) with_untracked(F&& f,
                                std::source_location location = std::source_location::current()) const {
    return accessors::with_untracked<T>(handle, kNoun, std::forward<F>(f), location);
  }
};

// Prop: the handle of a component prop's node (a Signal or a Memo) of type T.
template <class T>
class Prop {
 public:
  static constexpr std::string_view kNoun = "a prop";

  NodeHandle handle;

  constexpr Prop() noexcept = default;
  constexpr explicit Prop(NodeHandle node) noexcept : handle(node) {}
  friend constexpr bool operator==(Prop, Prop) noexcept = default;

  bool is_alive() const { return handle.is_alive(); }

  [[gnu::always_inline]] T get(std::source_location location = std::source_location::current()) const {
    return accessors::get<T>(handle, kNoun, location);
  }
  std::optional<T> try_get(std::source_location location = std::source_location::current()) const {
    return accessors::try_get<T>(handle, kNoun, location);
  }
  T get_untracked(std::source_location location = std::source_location::current()) const {
    return accessors::get_untracked<T>(handle, kNoun, location);
  }
  template <class F>
  decltype(auto) with_untracked(F&& f,
                                std::source_location location = std::source_location::current()) const {
    return accessors::with_untracked<T>(handle, kNoun, std::forward<F>(f), location);
  }
};

}  // namespace kiz_core::element::reactive
