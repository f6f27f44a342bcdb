// Reactive bindings of a node: the reactive parts of an element (a text
// closure, prop appliers, style bindings) become Binding computations when
// the node is built. Each runs once at once, so that the node is made with
// its current values, and again whenever a signal it read changes; every
// later run queues a `ViewUpdate` instead of touching the node.
//
// Also the saved base that a view keeps for each node with bindings: what
// later updates of the node diff against. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/element/borrow.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::core::components {

using base::SharedStr;

// NodeReactiveParts: what `take_reactive_parts` moves out of an element.
// FIXME: the `NativeProps` base and the payload appliers join once element
// kinds 7 and 8 carry their payloads.
struct NodeReactiveParts {
  std::vector<element::PropApplier> bindings;
  // The whole style, bindings included; absent when it has none.
  std::optional<element::ElementStyle> style;
  // The reactive text closure; null when absent.
  element::SharedFn<SharedStr()> text;
};

// take_reactive_parts: nothing, and the element unchanged, when it has no
// text closure, prop bindings or style bindings. Otherwise the closure and
// the binding list are moved out, and a style with bindings moves into the
// record while the element keeps a static copy (same group names, same
// shared rule list, no bindings).
std::optional<NodeReactiveParts> take_reactive_parts(element::Element& element);

// resolve_reactive_parts_once: evaluates the reactive parts in place, once
// and untracked (view elements). Without a runtime on the thread the
// program stops with `reactive::kNoRuntime`.
void resolve_reactive_parts_once(element::Element& element);

// resolve_style: a copy of `style` whose bindings have run: its rules in a
// fresh list, its group names, no bindings; then each binding runs on the
// copy, in order.
element::ElementStyle resolve_style(const element::ElementStyle& style);

// apply_prop_bindings: a copy of `base` with every applier run on it, in
// list order.
element::ElementAttrs apply_prop_bindings(const element::ElementAttrs& base,
                                          const std::vector<element::PropApplier>& bindings);

// BindingCell: the one-slot cell through which a binding's first value
// reaches the builder. The binding holds one reference, the builder the
// other; taking while it is borrowed is a double borrow and stops the
// program.
template <class T>
class BindingCell {
 public:
  BindingCell() : flag_("a binding cell") {}

  void store(T value) {
    const element::BorrowFlag::Guard guard = flag_.borrow();
    value_ = std::move(value);
  }
  std::optional<T> take() {
    const element::BorrowFlag::Guard guard = flag_.borrow();
    return std::exchange(value_, std::nullopt);
  }

 private:
  element::BorrowFlag flag_;
  std::optional<T> value_;
};

// SavedNodeBase: what a view keeps for a node that has bindings, keyed by
// node id: the attributes, the text result (text and text node id), the
// style and the two style records as last applied.
struct SavedNodeBase {
  element::ElementAttrs attrs;
  TextResult text;
  element::ElementStyle style;
  StyleRecords style_records;
};

}  // namespace kiz_core::core::components
