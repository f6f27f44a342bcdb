// Scoped row builds, list owner watches and the id-list flow element; see
// scoped_rows.hpp.
#include <kiz_core/core/components/scoped_rows.hpp>

#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/tree_utils.hpp>
#include <kiz_core/element/flow.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core::components {

using element::Element;
using reactive::NodeHandle;
using reactive::ObserverGuard;
using reactive::Owner;
using reactive::ReactiveRuntime;

namespace {

std::vector<Element> copy_elements(const std::vector<Element>& elements);

// kComponentNotCopied: the stop of a copy that meets a component object.
constexpr std::string_view kComponentNotCopied = "a component object belongs to one element and is not copied";

// copy_kind: the kind with its shared parts shared.
element::ElementKind copy_kind(const element::ElementKind& kind) {
  return std::visit(
      [](const auto& form) -> element::ElementKind {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, element::kind::Component>) {
          return std::visit(
              [](const auto& content) -> element::kind::Component {
                using Content = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Content, element::BoxedComponent>) {
                  if (content) base::panic(std::string(kComponentNotCopied));
                  return element::kind::Component{element::BoxedComponent()};
                } else {
                  return element::kind::Component{content};
                }
              },
              form.content);
        } else {
          return form;
        }
      },
      kind);
}

// copy_element: the element and its children, field by field.
Element copy_element(const Element& from) {
  Element copy;
  copy.key = from.key;
  copy.text = from.text;
  copy.attrs = from.attrs;
  copy.style = from.style;
  copy.handlers = from.handlers;
  copy.children = copy_elements(from.children);
  copy.kind = copy_kind(from.kind);
  copy.text_source = from.text_source;
  copy.bindings = from.bindings;
  copy.flag = from.flag;
  copy.builtin = from.builtin;
  return copy;
}

std::vector<Element> copy_elements(const std::vector<Element>& elements) {
  std::vector<Element> copies;
  copies.reserve(elements.size());
  for (const Element& element : elements) copies.push_back(copy_element(element));
  return copies;
}

// plain_with: a plain element holding `children` in order.
Element plain_with(std::vector<Element> children) {
  Element row;
  row.children = std::move(children);
  return row;
}

// row_element: the row's signals, then the builder's element in a plain
// element, with the separator beside it when `separated` and there is one.
// A failing builder gives its message.
RowOutcome row_element(RowBuild& build, bool separated) {
  RowInput unused;
  RowInput& slot = build.slot != nullptr ? *build.slot : unused;
  const RowSignals signals = row_input_signals(build.first, build.second, build.given, slot);
  const RowBuilder builder = build.builder;
  Element content;
  if (builder != nullptr) {
    try {
      content = (*builder)(signals);
    } catch (...) {
      return std::unexpected(base::describe_current_exception());
    }
  }
  std::vector<Element> children;
  if (!separated || build.separator == nullptr) {
    children.push_back(std::move(content));
    return plain_with(std::move(children));
  }
  Element separator = Element::from_closures(
      element::make_shared_fn<uint8_t()>([condition = PositionsNotConsecutive{signals.first, signals.second}] {
        return static_cast<uint8_t>(condition());
      }),
      build.separator);
  if (build.separator_first) {
    children.push_back(std::move(separator));
    children.push_back(std::move(content));
  } else {
    children.push_back(std::move(content));
    children.push_back(std::move(separator));
  }
  return plain_with(std::move(children));
}

// scoped_build: the row built under a new scope of the current owner. A
// failure other than the builder's takes the scope with it.
ScopedElement scoped_build(RowBuild build, bool separated) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t scope = runtime.create_scope();
  const Owner owner = Owner::from_index(scope);
  try {
    RowOutcome outcome =
        runtime.with_owner_batched(owner, [&build, separated] { return row_element(build, separated); });
    return ScopedElement{scope, std::move(outcome)};
  } catch (...) {
    NodeHandle::dispose_and_resume_unwind(owner.node, std::current_exception());
  }
}

ScopedRow scoped_render(const Owner& owner, RowBuild build, bool separated) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  ScopedElement built = runtime.with_owner_batched(
      owner, [&build, separated] { return scoped_build(std::move(build), separated); });
  return ScopedRow{Owner::from_index(built.scope), std::move(built.element)};
}

}  // namespace

ScopedElement build_row(RowBuild build) { return scoped_build(std::move(build), false); }

ScopedElement build_separated_row(RowBuild build) { return scoped_build(std::move(build), true); }

ScopedRow render_row(const Owner& owner, RowBuild build) {
  return scoped_render(owner, std::move(build), false);
}

ScopedRow render_separated_row(const Owner& owner, RowBuild build) {
  return scoped_render(owner, std::move(build), true);
}

std::pair<uint32_t, IndexSignal> count_signal_in_scope(uint64_t initial) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t scope = runtime.create_scope();
  const IndexSignal signal =
      runtime.with_owner_batched(Owner::from_index(scope), [initial] { return IndexSignal::new_(initial); });
  return {scope, signal};
}

void watch_list_owner(const Owner& owner, ListOwnerWatch watch) {
  ReactiveRuntime::current().with_owner_batched(owner, [&watch] {
    ReactiveRuntime::current().on_cleanup([watch = std::move(watch)]() mutable {
      // Both weak references go with this frame, whatever the outcome.
      const ListOwnerWatch taken = std::move(watch);
      const std::shared_ptr<const ListOwnerCell> cell = taken.cell.lock();
      if (cell == nullptr) return;
      const ListOwnerCell held = *cell;
      // Another owner stored since, or none: the rows are not this owner's.
      if (!held || *held != taken.owner) return;
      RowIndexTable::dispose_all(taken.rows);
    });
  });
}

Element id_list_element(element::reactive::Signal<std::vector<uint32_t>> items, IdListRender render) {
  using IdFlow = element::KeyedFlow<uint32_t, uint32_t>;
  IdFlow::ItemsFn source = element::make_shared_fn<std::vector<uint32_t>()>([items] { return items.get(); });
  IdFlow::RowBuilder rows =
      element::make_shared_fn<std::vector<Element>(IdFlow::ItemSignal, IdFlow::PositionSignal)>(
          [render = std::move(render)](IdFlow::ItemSignal key, IdFlow::PositionSignal index) {
            const uint32_t id = read_u32_signal_untracked(key);
            const IdListRender call = render;
            std::vector<Element> built;
            built.push_back(call != nullptr ? (*call)(id, IdListRow{index}) : Element());
            return built;
          });
  auto flow = std::make_shared<IdFlow>(std::move(source), [](const uint32_t& id) { return id; }, std::move(rows));
  element::KeyedList list;
  list.mount = element::make_shared_fn<void(element::FlowSink)>(
      [flow = std::move(flow)](element::FlowSink sink) { IdFlow::mount(flow, std::move(sink)); });
  return Element::new_(std::move(list));
}

ShownChildren shown_children_element(element::reactive::Signal<bool> shown, std::vector<Element> children) {
  return ShownChildren{children_copy(std::move(children)),
                       element::make_shared_fn<bool()>([shown] { return shown.get(); })};
}

element::SharedFn<std::vector<Element>()> children_copy(std::vector<Element> children) {
  return element::make_shared_fn<std::vector<Element>()>(
      [children = std::move(children)] { return copy_elements(children); });
}

element::SharedFn<std::vector<Element>()> single_child(element::SharedFn<Element()> builder) {
  return element::make_shared_fn<std::vector<Element>()>([builder = std::move(builder)] {
    const element::SharedFn<Element()> call = builder;
    std::vector<Element> one;
    one.push_back((*call)());
    return one;
  });
}

uint32_t read_u32_signal_untracked(element::reactive::Signal<uint32_t> signal) {
  return signal.get_untracked();
}

ListSources read_list_sources(const ListCount& count, const ListKeysSource& keys) {
  ListSources sources;
  if (const auto* computed = std::get_if<element::SharedFn<uint32_t()>>(&count)) {
    const element::SharedFn<uint32_t()> call = *computed;
    sources.count = call != nullptr ? (*call)() : 0;
  } else {
    sources.count = std::get<uint32_t>(count);
  }
  if (keys != nullptr) {
    const ListKeysSource call = keys;
    sources.keys = (*call)();
  }
  return sources;
}

ListSources read_list_sources_untracked(ListCount count, ListKeysSource keys) {
  ObserverGuard untracked(ReactiveRuntime::current());
  ListSources sources = read_list_sources(count, keys);
  // Released before the observer is restored.
  count = uint32_t{0};
  keys = nullptr;
  return sources;
}

}  // namespace kiz_core::core::components
