// Builders that the component layer runs under reactive owners, so that
// what a builder makes is disposed with the part it built: the rows of a
// keyed list (each in a scope of its own, optionally with a separator), a
// node's count signal, the watch that disposes a list's rows with the
// list's owner, and the id-list flow element. Engine thread only, with the
// reactive runtime current.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/core/components/row_index.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/virtual_list.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core::components {

// RowBuilder: the app's row builder, given the row's two position signals.
using RowBuilder = element::ListRowBuilder;
// SeparatorBuilder: the builder of the separator shown beside a row.
using SeparatorBuilder = element::SharedFn<element::Element()>;

// RowOutcome: the row element, or the message of the builder's failure.
using RowOutcome = std::expected<element::Element, std::string>;

// ScopedElement: a row built in a new scope: the scope's index and the
// outcome.
struct ScopedElement {
  uint32_t scope = reactive::kNoneIndex;
  RowOutcome element;
};

// ScopedRow: a scoped row render's result: the row's scope as an owner and
// the outcome.
struct ScopedRow {
  reactive::Owner scope;
  RowOutcome element;
};

// RowBuild: what a keyed list hands to a row build. `slot` (not null)
// receives a newly made position signal when `given` carries one (see
// `row_input_signals`). The separator fields are read by the separated
// build only.
struct RowBuild {
  uint64_t first = 0;
  uint64_t second = 0;
  RowInput given;
  RowInput* slot = nullptr;
  RowBuilder builder;
  SeparatorBuilder separator;
  bool separator_first = false;
};

// build_row: under a new scope of the current owner (the dead owner under
// the dead owner), the row's position signals and the builder's element as
// the only child of a plain element. A failure of the builder is the
// outcome; any other failure disposes the scope and continues.
ScopedElement build_row(RowBuild build);
// build_separated_row: as `build_row`; with a separator, the plain element
// holds the separator and the builder's element (separator first when
// `separator_first`). The separator shows while the second position is not
// the first plus one.
ScopedElement build_separated_row(RowBuild build);

// render_row / render_separated_row: the build run under `owner` (no
// observer, inside a batch), its scope turned into an owner.
ScopedRow render_row(const reactive::Owner& owner, RowBuild build);
ScopedRow render_separated_row(const reactive::Owner& owner, RowBuild build);

// count_signal_in_scope: a position-compared signal holding `initial`, made
// under a new scope of the current owner; the scope's index and the signal.
std::pair<uint32_t, IndexSignal> count_signal_in_scope(uint64_t initial);

// ListOwnerCell: where a list keeps the owner its element came with;
// nothing while none is stored.
using ListOwnerCell = std::optional<reactive::Owner>;

// ListOwnerWatch: the cleanup registered with a list's owner. It disposes
// the list's rows when the list (its owner cell) still exists and still
// holds `owner`; it keeps neither alive.
struct ListOwnerWatch {
  std::weak_ptr<const ListOwnerCell> cell;
  std::weak_ptr<RowIndexTable> rows;
  reactive::Owner owner;
};

// watch_list_owner: registers `watch` as a cleanup of `owner` (run with
// `owner` current and no observer).
void watch_list_owner(const reactive::Owner& owner, ListOwnerWatch watch);

// IdListRow: what the render function of an id list gets besides the id:
// the row's position signal.
struct IdListRow {
  IndexSignal index;
};
using IdListRender = element::SharedFn<element::Element(uint32_t id, IdListRow row)>;

// id_list_element: children keyed by the ids `items` holds (read with
// tracking), one row per id built by `render` in a scope of its own. The
// rows are disposed when the owner current at mounting goes.
element::Element id_list_element(element::reactive::Signal<std::vector<uint32_t>> items,
                                 IdListRender render);

// ShownChildren: the two closures a group of children shown while a signal
// holds true is made from: the children (a fresh copy at every call) and
// the condition (read with tracking).
struct ShownChildren {
  element::SharedFn<std::vector<element::Element>()> children;
  element::SharedFn<bool()> shown;
};

// shown_children_element: the closures of `children` shown while `shown`
// holds true; every showing gets its own copy of the children.
ShownChildren shown_children_element(element::reactive::Signal<bool> shown,
                                     std::vector<element::Element> children);

// children_copy: a closure giving a copy of `children` at every call. Shared
// parts are shared, owned ones copied. A component object belongs to one
// element: copying an element that holds one stops the program.
element::SharedFn<std::vector<element::Element>()> children_copy(std::vector<element::Element> children);

// single_child: `builder` as a builder of a list of one element.
element::SharedFn<std::vector<element::Element>()> single_child(element::SharedFn<element::Element()> builder);

// read_u32_signal_untracked: the signal's value; nothing is recorded.
uint32_t read_u32_signal_untracked(element::reactive::Signal<uint32_t> signal);

// ListKeys, ListCount, ListKeysSource: a list element's item keys, item
// count and keys computation (element/virtual_list.hpp).
using element::ListCount;
using element::ListKeys;
using element::ListKeysSource;

// ListSources: a list's item count and keys as read now.
struct ListSources {
  uint32_t count = 0;
  ListKeys keys;
};

// read_list_sources: the count, then the keys, evaluated under the current
// observer (each computation is kept alive for its call).
ListSources read_list_sources(const ListCount& count, const ListKeysSource& keys);

// read_list_sources_untracked: the same with no observer; the computations are released before the observer is restored.
ListSources read_list_sources_untracked(ListCount count, ListKeysSource keys);

}  // namespace kiz_core::core::components
