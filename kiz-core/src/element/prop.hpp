// Component props: the slot through which a component receives one input,
// as a plain value or as a binding, and the reactive node it reads.
//
// A props record holds one `PropSlot<T>` per prop. The parent fills it with
// defaults, then with values and bindings (`PropSlot::assign`). When the
// component's element is made, every slot passes once through the make step
// (`PropSlot::from_input`), which fixes the node the component reads for the
// rest of its life. After that new values reach the component only through
// that node. Every prop node compares values by the type's own equality
// (`value_eq_dyn`), so an unchanged value notifies nobody.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element::prop {

using base::AnyRc;
using element::reactive::Memo;
using element::reactive::Prop;
using element::reactive::Signal;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::ReactiveRuntime;

inline constexpr std::string_view kPropNoun = "a prop";
inline constexpr std::string_view kBindingAfterMade =
    "a component's prop takes a binding only when its element is made";

// value_eq_dyn: the comparator of every prop Signal and binding Memo of
// value type T: both values T, T's equality decides (floats by IEEE rules,
// texts by bytes, shared callables by identity); neither T, equal; exactly
// one T, unequal.
template <class T>
bool value_eq_dyn(const AnyRc& a, const AnyRc& b) {
  return kiz_core::reactive::compare_as<T>(a, b);
}

// PropBinding: a shared callable without arguments that computes a prop's
// value. The Memo made from it calls it again when what it read changes.
template <class T>
using PropBinding = std::shared_ptr<std::move_only_function<T()>>;

template <class T, class F>
PropBinding<T> make_binding(F f) {
  return std::make_shared<std::move_only_function<T()>>(std::move(f));
}

// PropInput: what a caller gives a slot: a plain value or a binding.
namespace input {
template <class T>
struct Value {
  T value;
};
template <class T>
struct Binding {
  PropBinding<T> binding;
};
}  // namespace input
template <class T>
using PropInput = std::variant<input::Value<T>, input::Binding<T>>;

template <class T>
PropInput<T> prop_value(T value) {
  return input::Value<T>{std::move(value)};
}
template <class T>
PropInput<T> prop_binding(PropBinding<T> binding) {
  return input::Binding<T>{std::move(binding)};
}

// PropState: where a slot's node came from.
enum class PropState : uint8_t {
  SignalBacked = 0,  // a Signal that plain values are written into
  Bound = 1,         // the Memo made from a binding
  Made = 2,          // the Signal that the made component reads
};

// differs_untracked: whether `prop`'s current value differs from
// `candidate`, read with the observer suspended (and put back, also when
// the read stops the program).
template <class T>
bool differs_untracked(Prop<T> prop, const T& candidate,
                       std::source_location location = std::source_location::current()) {
  ReactiveRuntime& runtime = ReactiveRuntime::current(location);
  kiz_core::reactive::ObserverGuard untracked(runtime);
  const uint32_t index = runtime.checked_index(prop.handle, kPropNoun, location);
  const AnyRc value = runtime.read_value(index, true, base::type_id<T>());
  return !(*static_cast<const T*>(value.data()) == candidate);
}

// BindingMemo: the Memo behind a slot given a binding.
template <class T>
struct BindingMemo {
  // new_: a Memo under the current owner computing `binding()`, compared by
  // `value_eq_dyn<T>`; it is computed at once (under a dead owner it is
  // disposed at once). Answers its handle.
  static NodeHandle new_(PropBinding<T> binding) {
    kiz_core::reactive::Compute compute = kiz_core::reactive::make_compute(
        [binding = std::move(binding)](const std::optional<AnyRc>&) -> std::optional<AnyRc> {
          return AnyRc(std::in_place_type<T>, (*binding)());
        });
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    const uint32_t index = runtime.create_memo(std::move(compute), std::nullopt,
                                               kiz_core::reactive::EqualityMode::Comparator,
                                               &value_eq_dyn<T>);
    return NodeHandle{index, ReactiveRuntime::current().generation_of(index)};
  }
};

// prop_signal: a Signal holding `value` under the current owner, compared
// by `value_eq_dyn<T>`.
template <class T>
NodeHandle prop_signal(T value) {
  return ReactiveRuntime::current().create_signal(AnyRc(std::in_place_type<T>, std::move(value)),
                                                  kiz_core::reactive::EqualityMode::Comparator,
                                                  &value_eq_dyn<T>);
}

// PropSlot: one prop of a props record: a node and the state that says
// where the node came from. A plain copyable value that owns nothing: the
// nodes it makes belong to the owner current when they are made.
template <class T>
struct PropSlot {
  NodeHandle node;
  PropState state = PropState::SignalBacked;

  friend constexpr bool operator==(const PropSlot&, const PropSlot&) noexcept = default;

  // with_default: a fresh slot: a Signal holding `value`, SignalBacked.
  static PropSlot with_default(T value) { return PropSlot{prop_signal(std::move(value))}; }

  Prop<T> prop() const noexcept { return Prop<T>(node); }

  // assign: gives the slot a value or a binding. True when the slot took
  // it (a new node, or a changed value written); false when the value was
  // unchanged or the binding refused (a Made slot takes no binding: that
  // is logged, and the slot keeps its node).
  bool assign(PropInput<T> given);

  // take_from: gives the slot what another slot of the same prop holds: a
  // SignalBacked one's current value (a snapshot, through `assign`); a
  // Bound or Made one's node and state, shared (false when it is the same
  // node already).
  bool take_from(const PropSlot& other);

  // from_input: the make step, run inside the component's new scope. A
  // SignalBacked slot keeps its Signal, a Made one stays as it is, a Bound
  // one gets a Signal of its own that a mirror computation keeps equal to
  // the Memo. The result is Made.
  static PropSlot from_input(const PropSlot& parent);

  // to_binding: a binding that reads this prop with tracking.
  PropBinding<T> to_binding() const;
};

// PropMirror: the computation that keeps a made Signal equal to the Memo of
// a bound slot. It does nothing once the source is gone.
template <class T>
struct PropMirror {
  NodeHandle target;
  PropSlot<T> source;

  std::optional<AnyRc> run(const std::optional<AnyRc>& /*previous*/) const {
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    if (!runtime.is_alive(source.node)) return std::nullopt;
    const uint32_t from = runtime.checked_index(source.node, kPropNoun);
    T value = runtime.read_value(from, true, base::type_id<T>()).template get<T>();
    ReactiveRuntime& after = ReactiveRuntime::current();
    const uint32_t to = after.checked_index(target, kPropNoun);
    after.set_value(to, AnyRc(std::in_place_type<T>, std::move(value)));
    return std::nullopt;
  }
};

template <class T>
bool PropSlot<T>::assign(PropInput<T> given) {
  if (auto* binding = std::get_if<input::Binding<T>>(&given)) {
    if (state == PropState::Made) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::element::prop", "{}", kBindingAfterMade);
      return false;
    }
    node = BindingMemo<T>::new_(std::move(binding->binding));
    state = PropState::Bound;
    return true;
  }
  T& value = std::get<input::Value<T>>(given).value;
  if (state == PropState::Bound) {
    node = prop_signal(std::move(value));
    state = PropState::SignalBacked;
    return true;
  }
  if (!differs_untracked(prop(), value)) return false;
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t index = runtime.checked_index(node, kPropNoun);
  runtime.set_value(index, AnyRc(std::in_place_type<T>, std::move(value)));
  return true;
}

template <class T>
bool PropSlot<T>::take_from(const PropSlot& other) {
  if (other.state == PropState::SignalBacked) {
    return assign(prop_value(other.prop().get_untracked()));
  }
  if (other.node == node) return false;
  *this = other;
  return true;
}

template <class T>
PropSlot<T> PropSlot<T>::from_input(const PropSlot& parent) {
  switch (parent.state) {
    case PropState::SignalBacked:
      return PropSlot{parent.node, PropState::Made};
    case PropState::Made:
      return parent;
    case PropState::Bound:
      break;
  }
  const NodeHandle made = prop_signal(parent.prop().get_untracked());
  ReactiveRuntime::current().create_computation(
      kiz_core::reactive::NodeKind::Binding,
      kiz_core::reactive::make_compute(
          [mirror = PropMirror<T>{made, parent}](const std::optional<AnyRc>& previous) {
            return mirror.run(previous);
          }));
  return PropSlot{made, PropState::Made};
}

template <class T>
PropBinding<T> PropSlot<T>::to_binding() const {
  return make_binding<T>([slot = *this] { return slot.prop().get(); });
}

// from_host: assigns a host value given by prop name: decoded with
// `decode` (a `Decoded<T>(const HostValue&)`), or the default of
// `make_default` when no value is given. Answers whether the prop changed,
// or the decode error prefixed with the prop's name ("`{name}`: {error}"),
// leaving the slot as it was.
template <class T, class MakeDefault, class Decode>
HostResult<bool> from_host(PropSlot<T>& slot, std::string_view name, std::optional<HostValue> value,
                           MakeDefault&& make_default, Decode&& decode) {
  if (!value) return slot.assign(prop_value<T>(make_default()));
  Decoded<T> decoded = std::invoke(decode, *value);
  value.reset();
  if (!decoded) return std::unexpected(fmt::format("`{}`: {}", name, decoded.error()));
  return slot.assign(prop_value<T>(std::move(*decoded)));
}

}  // namespace kiz_core::element::prop
