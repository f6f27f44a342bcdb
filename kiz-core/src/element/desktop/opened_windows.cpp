#include <kiz_core/element/desktop/opened_windows.hpp>

#include <string>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/ambient.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::element::desktop {

namespace {

using kiz_core::reactive::EqualityMode;
using kiz_core::reactive::OwnerObserverGuard;
using kiz_core::reactive::ReactiveRuntime;

// find_list_signal: the runtime-wide signal of value type `List`, when it
// was made.
template <class List>
std::optional<NodeHandle> find_list_signal(const ReactiveRuntime& runtime) {
  const auto found = runtime.root_signals.find(base::type_id<List>());
  if (found == runtime.root_signals.end()) return std::nullopt;
  return found->second;
}

// list_signal: the runtime-wide signal of value type `List`, made empty on
// first use in a root scope that no component owns. Every write notifies.
template <class List>
NodeHandle list_signal() {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (std::optional<NodeHandle> found = find_list_signal<List>(runtime)) return *found;
  NodeHandle made;
  {
    OwnerObserverGuard restore(runtime);
    runtime.owner = kiz_core::reactive::kNoneIndex;
    runtime.observer = kiz_core::reactive::kNoneIndex;
    runtime.owner = runtime.create_scope();
    using Entry = typename List::element_type::value_type;
    made = runtime.create_signal(
        kiz_core::reactive::make_value<List>(std::make_shared<const std::vector<Entry>>()),
        EqualityMode::Always, nullptr);
  }
  // Making the signal may have grown the arena: the runtime is read again.
  ReactiveRuntime::current().root_signals.insert_or_assign(base::type_id<List>(), made);
  return made;
}

// read_list: the list a registry signal holds; a value of another type
// stops the program.
template <class List>
List read_list(NodeHandle handle, bool track) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t index = runtime.checked_index(handle, Signal<List>::kNoun);
  if (track) runtime.record_read(index);
  const std::optional<base::AnyRc>& value = runtime.nodes[index].value;
  if (!value || !value->is<List>()) base::panic(std::string(ambient::kSignalType));
  return value->get<List>();
}

bool same_text(const base::SharedStr& a, const base::SharedStr& b) noexcept {
  return a.data() == b.data() && a.size() == b.size();
}

}  // namespace

Signal<OpenedWindowList> OpenedWindows::signal() {
  return Signal<OpenedWindowList>(list_signal<OpenedWindowList>());
}

void OpenedWindows::register_(CloseHandler close, base::SharedStr label, WindowSignals signals) {
  const Signal<OpenedWindowList> registry = signal();
  // The held list may be shared with its readers: a change writes a copy.
  const OpenedWindowList current = read_list<OpenedWindowList>(registry.handle, false);
  auto next = std::make_shared<std::vector<OpenedWindowEntry>>(*current);
  next->push_back(OpenedWindowEntry{std::move(close), label, signals});
  registry.set(std::move(next));

  ReactiveRuntime::current().on_cleanup([label = std::move(label)] {
    const std::optional<NodeHandle> handle =
        find_list_signal<OpenedWindowList>(ReactiveRuntime::current());
    if (handle && signal_exists(*handle)) remove(label);
  });
}

void OpenedWindows::remove(const base::SharedStr& label) {
  const Signal<OpenedWindowList> registry = signal();
  const OpenedWindowList current = read_list<OpenedWindowList>(registry.handle, false);
  auto next = std::make_shared<std::vector<OpenedWindowEntry>>();
  next->reserve(current->size());
  for (const OpenedWindowEntry& entry : *current) {
    if (!same_text(entry.label, label)) next->push_back(entry);
  }
  if (next->size() == current->size()) return;
  registry.set(std::move(next));
}

std::vector<LinkedWindowEntry> OpenedWindows::read_second() {
  return *read_list<LinkedWindowList>(list_signal<LinkedWindowList>(), true);
}

// --- The host -------------------------------------------------------------------

Element OpenedWindowsHost::build_view(Props&, uint32_t) {
  // A component without content: it places no node.
  return Element::new_(KeyedList{});
}

BoxedComponent OpenedWindowsHost::create() { return make_once_component<OpenedWindowsHost>(Props{}); }

Element desktop_windows_host_element() { return Element::new_(OpenedWindowsHost::create()); }

}  // namespace kiz_core::element::desktop
