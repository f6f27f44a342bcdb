// Reactive bindings of a node; see bindings.hpp.
#include <kiz_core/core/components/bindings.hpp>

#include <memory>
#include <utility>

#include <kiz_core/core/components/updates.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core::components {

using element::ElementAttrs;
using element::ElementStyle;
using reactive::AnyRc;
using reactive::NodeKind;
using reactive::ReactiveRuntime;

std::optional<NodeReactiveParts> take_reactive_parts(element::Element& element) {
  if (element.text_source == nullptr && element.bindings.empty() &&
      element.style.bindings.empty()) {
    return std::nullopt;
  }
  NodeReactiveParts parts;
  parts.text = std::exchange(element.text_source, nullptr);
  parts.bindings = std::exchange(element.bindings, {});
  if (!element.style.bindings.empty()) {
    ElementStyle kept;
    kept.group_names = element.style.group_names;
    kept.rules = element.style.rules;
    parts.style = std::exchange(element.style, std::move(kept));
  }
  return parts;
}

ElementStyle resolve_style(const ElementStyle& style) {
  ElementStyle resolved;
  resolved.group_names = style.group_names;
  auto rules = std::make_shared<std::vector<element::StyleRule>>();
  rules->reserve((style.rules ? style.rules->size() : 0) + style.bindings.size());
  if (style.rules) *rules = *style.rules;
  resolved.rules = std::move(rules);
  // A binding may reach the style it came from; run copies of the list.
  const std::vector<element::StyleBinding> bindings = style.bindings;
  for (const element::StyleBinding& binding : bindings) {
    const element::StyleBinding call = binding;
    (*call)(resolved);
  }
  return resolved;
}

ElementAttrs apply_prop_bindings(const ElementAttrs& base,
                                 const std::vector<element::PropApplier>& bindings) {
  ElementAttrs attrs = base;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const element::PropApplier applier = bindings[i];
    (*applier)(attrs);
  }
  return attrs;
}

void resolve_reactive_parts_once(element::Element& element) {
  // 1. Nothing read below is tracked.
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const reactive::ObserverGuard untracked(runtime);
  // 2.
  if (element.text_source != nullptr) {
    const element::SharedFn<SharedStr()> text = std::exchange(element.text_source, nullptr);
    element.text = (*text)();
  }
  // 3.
  if (!element.bindings.empty()) {
    const std::vector<element::PropApplier> bindings = std::exchange(element.bindings, {});
    element.attrs = apply_prop_bindings(element.attrs, bindings);
  }
  // 4.
  if (!element.style.bindings.empty()) {
    ElementStyle resolved = resolve_style(element.style);
    element.style = std::move(resolved);
  }
  // 5. FIXME: payload appliers join with the payloads of element kinds 7 and 8.
}

namespace {

// BindingRun: the state of one node binding. `Eval` computes the value;
// the first run hands it to the builder through the cell, every later run
// queues it as an update of `Kind`.
template <class T, class Eval>
struct BindingRun {
  Eval eval;
  std::shared_ptr<BindingCell<T>> cell;
  std::shared_ptr<ViewUpdateQueue> queue;
  uint32_t view = 0;
  uint32_t node = 0;
  bool ran = false;

  std::optional<AnyRc> operator()() {
    // A first run that fails leaves the static value; later runs queue.
    const bool first = !ran;
    ran = true;
    T value = eval();
    if (first) {
      // The builder takes the first value right after the binding is made;
      // the cell is not needed after that.
      if (std::shared_ptr<BindingCell<T>> first = std::exchange(cell, nullptr)) {
        first->store(std::move(value));
      }
      return std::nullopt;
    }
    queue->push(to_update(std::move(value)));
    return std::nullopt;
  }

  ViewUpdate to_update(SharedStr text) { return view_update::Text{view, node, std::move(text)}; }
  ViewUpdate to_update(ElementAttrs attrs) {
    return view_update::Attrs{view, node, std::make_unique<ElementAttrs>(std::move(attrs))};
  }
  ViewUpdate to_update(ElementStyle style) {
    return view_update::Style{view, node, std::move(style)};
  }
};

// install: creates the binding (it runs at once) and takes its first value.
template <class T, class Eval>
std::optional<T> install(ReactiveRuntime& runtime, const std::shared_ptr<ViewUpdateQueue>& queue,
                         uint32_t view, uint32_t node, Eval eval) {
  auto cell = std::make_shared<BindingCell<T>>();
  runtime.create_computation(
      NodeKind::Binding,
      reactive::make_compute(BindingRun<T, Eval>{std::move(eval), cell, queue, view, node}));
  return cell->take();
}

}  // namespace
}  // namespace kiz_core::core::components

namespace kiz_core::core {

using components::SharedStr;
using element::ElementAttrs;
using element::ElementStyle;
using reactive::ReactiveRuntime;

void ComponentTree::install_node_bindings(uint32_t owner_node, uint32_t node,
                                          components::NodeReactiveParts parts,
                                          element::Element& element) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const std::shared_ptr<components::ViewUpdateQueue> queue = view_updates;
  // 1. Text.
  if (parts.text != nullptr) {
    std::optional<SharedStr> first = components::install<SharedStr>(
        runtime, queue, owner_node, node,
        [text = std::move(parts.text)] { return (*text)(); });
    if (first) element.text = std::move(*first);
  }
  // 2. Prop bindings over a copy of the current attributes.
  if (!parts.bindings.empty()) {
    std::optional<ElementAttrs> first = components::install<ElementAttrs>(
        runtime, queue, owner_node, node,
        [base = element.attrs, bindings = std::move(parts.bindings)] {
          return components::apply_prop_bindings(base, bindings);
        });
    if (first) element.attrs = std::move(*first);
  }
  // 3. Style bindings: every run resolves the whole style.
  if (parts.style) {
    std::optional<ElementStyle> first = components::install<ElementStyle>(
        runtime, queue, owner_node, node,
        [style = std::move(*parts.style)] { return components::resolve_style(style); });
    if (first) element.style = std::move(*first);
  }
  // 4. FIXME: payload appliers join with the payloads of element kinds 7 and 8.
}

}  // namespace kiz_core::core
