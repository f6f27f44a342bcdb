// The opened-windows registry: one runtime-wide list of the desktop windows
// that elements currently describe, in the order they were registered, and
// `OpenedWindowsHost`, the built-in component that the engine mounts beside
// the app's root on desktop platforms to serve it.
//
// The list lives in a signal that no component owns, made on first use and
// found again by the type of its value. Each window element registers its
// window when it is built and the entry goes when the building owner is
// disposed. Entries are keyed by the identity of their label's shared text,
// so two windows with equal ids are two entries. Engine thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/desktop/signals.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/once.hpp>

namespace kiz_core::element::desktop {

// OpenedWindowEntry: one registered window: its close handler, its label
// (the `id` text of its options, a shared text whose identity keys the
// entry) and its five signals.
struct OpenedWindowEntry {
  CloseHandler close;
  base::SharedStr label;
  WindowSignals signals;
};

// OpenedWindowList: the registry's value; shared and never changed in
// place (a change writes a new list).
using OpenedWindowList = std::shared_ptr<const std::vector<OpenedWindowEntry>>;

// LinkedWindowEntry: an entry of the second runtime-wide list: a label and
// a shared reference.
struct LinkedWindowEntry {
  base::SharedStr label;
  std::shared_ptr<const void> target;
};
using LinkedWindowList = std::shared_ptr<const std::vector<LinkedWindowEntry>>;

// OpenedWindows: the operations of the registry. Without a reactive
// runtime on the thread each stops the program with `reactive::kNoRuntime`;
// a registry signal holding a value of another type stops it with
// `ambient::kSignalType`.
class OpenedWindows {
 public:
  // signal: the registry's signal; the first call makes it, empty, in a
  // root scope that no component owns (the current owner and observer are
  // put back afterwards, a disposed owner as the dead one).
  static Signal<OpenedWindowList> signal();

  // register_: appends an entry and registers its removal as a cleanup of
  // the current owner: when that owner is disposed and the registry still
  // exists, `remove` runs with the label. Under the dead owner the entry is
  // removed again at once; with no owner it stays.
  static void register_(CloseHandler close, base::SharedStr label, WindowSignals signals);

  // remove: removes every entry whose label is the very shared text
  // `label` (not merely equal text); the others keep their order. Nothing is
  // written when no entry matches.
  static void remove(const base::SharedStr& label);

  // read_second: a copy of the second list, read with tracking. Nothing adds
  // to that list, so it stays empty.
  static std::vector<LinkedWindowEntry> read_second();
};

// OpenedWindowsHost: the component that hosts the app's opened windows.
// FIXME: what it shows joins with the windows it hosts; until then its view
// places nothing.
struct OpenedWindowsHost {
  struct Props {};
  static constexpr std::string_view kTypeName = "kiz_core::element::desktop::OpenedWindowsHost";

  static void apply_props(Props&, Props) {}
  static HostResult<bool> bind_prop_by_name(Props&, std::string_view name, std::optional<HostValue>) {
    return unknown_prop(name);
  }
  static void make_props(Props&) {}
  static Element build_view(Props&, uint32_t node_id);

  // create: the boxed component that the host's element carries.
  static BoxedComponent create();
};

// desktop_windows_host_element: the component element of
// `OpenedWindowsHost`, which the root mounting places beside the app's root.
Element desktop_windows_host_element();

}  // namespace kiz_core::element::desktop
