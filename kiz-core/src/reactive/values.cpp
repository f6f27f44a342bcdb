// Signals, memos and computations: making the value-carrying nodes, the
// comparing write and the typed read.
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/reactive/slot_steps.hpp>

#include <string>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::reactive {

namespace {

// An absent value reads false, a bool its value, any other value true.
bool as_boolean(const std::optional<AnyRc>& value) {
  if (!value) return false;
  if (const bool* flag = value->try_get<bool>()) return *flag;
  return true;
}

}  // namespace

bool ValueEquality::unchanged(const std::optional<AnyRc>& current,
                              const std::optional<AnyRc>& next) const {
  switch (mode) {
    case EqualityMode::SameAllocation:
      if (!current || !next) return !current && !next;
      return same_allocation(*current, *next);
    case EqualityMode::Always:
      return false;
    case EqualityMode::Boolean:
      return as_boolean(current) == as_boolean(next);
    case EqualityMode::Comparator:
      if (!current || !next) return !current && !next;
      return comparator != nullptr && comparator(*current, *next);
  }
  return false;
}

NodeHandle ReactiveRuntime::create_signal(AnyRc initial, EqualityMode mode, Comparator comparator) {
  const uint32_t index = slot_steps::take_slot(*this, NodeKind::Signal);
  ReactiveNode& node = nodes[index];
  node.value = std::move(initial);
  node.equality = ValueEquality{mode, comparator};
  const uint32_t current_owner = owner;
  if (current_owner < kDeadIndex) {
    node.owner = current_owner;
    node.owner_generation = nodes[current_owner].generation;
    nodes[current_owner].children.push_back(index);
  }
  const uint32_t generation = nodes[index].generation;
  if (current_owner == kDeadIndex) dispose_node(index);
  return NodeHandle{index, generation};
}

// create_memo and create_computation are in flush.cpp, where their first run
// is inlined.

void ReactiveRuntime::set_value(uint32_t index, AnyRc value) {
  {
    const ReactiveNode& node = nodes[index];
    switch (node.equality.mode) {
      case EqualityMode::SameAllocation:
        if (node.value && same_allocation(*node.value, value)) return;
        break;
      case EqualityMode::Always:
        break;
      case EqualityMode::Boolean:
        if (as_boolean(node.value) == as_boolean(std::optional<AnyRc>(value))) return;
        break;
      case EqualityMode::Comparator:
        if (node.value && node.equality.comparator != nullptr) {
          // The comparator is given the stored value in the arena; one that
          // runs user code holds its own reference first (see `Comparator`).
          if (node.equality.comparator(*node.value, value)) return;  // `value` is released
        }
        break;
    }
  }
  store_changed(index, std::move(value));
}

void ReactiveRuntime::refresh_memo(uint32_t index) {
  if (nodes[index].state == NodeState::Dirty) {
    run_now(index);
  } else if (nodes[index].state == NodeState::Check) {
    check_sources_private_batch(index, kNoneIndex);
  }
}

void ReactiveRuntime::bad_read(uint32_t index, TypeId type) const {
  const std::optional<AnyRc>& value = nodes[index].value;
  if (!value) base::panic(std::string(kNoValue));
  static_cast<void>(type);
  base::panic(std::string(kWrongType));
}

AnyRc ReactiveRuntime::read_value(uint32_t index, bool track, TypeId type) {
  return read_value_ref(index, track, type);
}

}  // namespace kiz_core::reactive
