// ViewRecord: the record of one view mounted on a node, kept in the
// component tree's view table under the node's id, and the small records it
// holds (view types and instances, handler, extras and native entry records,
// saved node bases, named content lists, placements).
//
// A record that a computation needs together with mutable access to the
// tree is taken out of the view table, used and put back, so nothing here
// is ever referenced across user code.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/bindings.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/style.hpp>
#include <kiz_core/reactive/handles.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::element {
struct ElementExtras;
}

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::Owner;

// ViewType: the record shared by all views of one registered type name.
struct ViewType {
  std::string name;
  // 1 when views of the type report their mounted state (and get their
  // handed children packed behind a mounted signal).
  uint8_t places_children = 0;
};
using ViewTypeRef = std::shared_ptr<const ViewType>;

// ViewUpdateValue: the 16-byte value that a view element's update closure
// hands to its instance at every build.
using ViewUpdateValue = std::array<uint64_t, 2>;

// ViewInstance: the instance object of a view (its operation table).
class ViewInstance {
 public:
  virtual ~ViewInstance() = default;
  // mount: the view was mounted on `node`; `owner` is the owner current then.
  virtual void mount(ComponentTree& tree, uint32_t node, Owner owner) = 0;
  // update: the value of the view element's update closure.
  virtual void update(ComponentTree& tree, uint32_t node, ViewUpdateValue value) = 0;
};

struct RowWrapper;  // list rows

// ViewSource: what a view shows. Tag 1: an instance object; tags 2 and 3
// (the row modes of list rows): a row value, with the row wrapper (2) or the
// list id (3); 0 nothing.
struct ViewSource {
  uint32_t tag = 0;
  std::shared_ptr<ViewInstance> instance;
  uint32_t list = 0;
  uint64_t row_value = 0;
  std::shared_ptr<const RowWrapper> row_wrapper;

  static ViewSource none() { return {}; }
  static ViewSource of_instance(std::shared_ptr<ViewInstance> instance) {
    ViewSource source;
    source.tag = 1;
    source.instance = std::move(instance);
    return source;
  }
};

// Anchor: where nodes are inserted. Kind 0: appended; 1: before node `id`;
// 2: before the first node that component instance `id` places (that
// instance's own anchor when it places nothing).
struct Anchor {
  uint32_t kind = 0;
  uint32_t id = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

namespace placement {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kNode = 1;
inline constexpr uint32_t kChildrenFlow = 2;
inline constexpr uint32_t kView = 3;
}  // namespace placement

// Placement: where a view's own children (or a named content list) go.
struct Placement {
  uint32_t kind = placement::kNone;
  uint32_t target = 0;
  Anchor anchor;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// NamedContentItem: one item of a named content list. Tag 0: a node id; 1: a
// component instance id; any other tag: the named content list `name`.
struct NamedContentItem {
  uint32_t tag = 0;
  uint32_t id = 0;
  std::string_view name;
};

// ContentForward: the named list of another view that shows a list further.
struct ContentForward {
  uint32_t view = 0;
  std::string_view name;
};

// NamedContent: one named content list of a view.
struct NamedContent {
  std::vector<NamedContentItem> items;
  // Kind 1 (into a node) or 3 (into a view); other kinds are not placed.
  Placement placement;
  std::string_view name;
  std::optional<ContentForward> forward;
  // The view whose lists hold this one.
  uint32_t owner = 0;
};

// find_named: the first of `lists` named `name` (byte for byte), or null.
const NamedContent* find_named(std::span<const NamedContent> lists, std::string_view name) noexcept;

// ViewHandlerRecord: a handler that the view's build registered for a node.
struct ViewHandlerRecord {
  uint32_t node = 0;
  element::ElementHandler handler;
};

// ViewExtrasRecord: the extras of an element built inside the view.
struct ViewExtrasRecord {
  uint32_t node = 0;
  std::shared_ptr<const element::ElementExtras> extras;
};

// NativeEntry: one native entry of a view element; what its closure does
// with an event is the view type's business.
struct NativeEntry {
  element::SharedFn<void(const element::NodeEventPayload&)> callback;
};

// NativeEntryRecord: a native entry of a view element built inside the view.
struct NativeEntryRecord {
  uint32_t node = 0;
  NativeEntry entry;
};

// InheritedValue: an inherited optional value of `ElementAttrs` (four f32).
using InheritedValue = std::optional<std::array<float, 4>>;

// InheritedShared: the shared inherited value, the text of the attribute
// value of kind 106.
struct InheritedShared {
  base::SharedStr text;
  friend bool operator==(const InheritedShared&, const InheritedShared&) = default;
};

// [viewroot:begin]
// RootState: what a view's root is. Root kind 3: a component root, the
// instance `instance` mounted under node id `component_id` (an alias of the
// view node) for the component type `type_name`. Root kinds 0 (element) and
// 4 (list): `entry` keeps what the last render applied to the view node
// itself (attributes, style, text child, children, event set, list
// properties), and `code` the element's root kind code.
struct RootState {
  uint32_t root_kind = 0;
  std::string type_name;
  uint32_t component_id = 0;
  uint32_t instance = 0;
  std::optional<ComponentChildEntry> entry;
  uint8_t code = 0;
};
// [viewroot:end]

// ViewRecord: see the file comment. Fields in their declared order.
struct ViewRecord {
  std::optional<ComponentChildEntry> own_entry;
  // Ids of the nodes placed as the view's own children.
  std::vector<uint32_t> child_ids;
  // The view's named nodes.
  std::vector<std::pair<std::string_view, uint32_t>> slot_ids;
  std::vector<ViewHandlerRecord> handlers;
  std::vector<NativeEntryRecord> native_entries;
  std::vector<ViewExtrasRecord> extras;
  std::vector<NamedContent> named_contents;
  // The declarations of the node the view is mounted on, copied at mount
  // time; absent when the node had none.
  std::optional<std::vector<style::StyleDecl>> own_decls;
  // Whether the view is hosted by another view, and that view's id.
  uint32_t hosted = 0;
  uint32_t host = 0;
  // The inherited values last merged into the view's root node attributes
  // (with `inherited_shared`).
  InheritedValue inherited_a;
  InheritedValue inherited_b;
  ViewSource source;
  Placement placement;
  std::unordered_map<uint32_t, SavedNodeBase> saved_bases;
  ViewTypeRef view_type;
  // The rule record made from the style given to the view.
  StyleRecord rules;
  EventMask events;
  std::optional<element::ElementAttrs> attrs;
  std::optional<InheritedShared> inherited_shared;
  std::optional<NodeHandle> children_signal;
  uint32_t list_binding = 0;
  NodeHandle row_signal;
  // The signal receiving the view's mounted state (one byte).
  std::optional<NodeHandle> mounted_signal;
  std::optional<Owner> row_owner;
  // The cached owner of the view's handed children, and its kind byte.
  std::optional<Owner> child_owner;
  uint8_t child_owner_kind = 0;
  uint8_t reported_mounted = 0;
  uint8_t refresh_queued = 0;
  // Used only by the tree's update pass.
  std::vector<uint32_t> pass_list;
  std::array<uint64_t, 2> pass_words{1, 0};
  uint8_t pass_flag = 0;
  // [viewroot:begin]
  // The view's current root (`ComponentTree::set_view_root`); none before
  // the first render and after a refused component mount.
  std::optional<RootState> root_state;
  // The node id of the component root, once one was mounted or kept.
  std::optional<uint32_t> root_component;
  // Set until the first element root is applied.
  bool first_render = true;
  // The view's base class string and the classes added to it, and the
  // interned class list made from them (`refresh_view_classes`).
  SharedStr base_classes;
  std::vector<SharedStr> added_classes;
  std::optional<SharedStr> class_list;
  // [viewroot:end]

  ViewRecord() = default;
  ViewRecord(ViewRecord&&) noexcept = default;
  ViewRecord& operator=(ViewRecord&&) noexcept = default;

  // make: a fresh record with that source, view type, child ids and own
  // declarations; every other field at its made value.
  static ViewRecord make(ViewSource source, ViewTypeRef view_type, std::vector<uint32_t> child_ids,
                         std::optional<std::vector<style::StyleDecl>> own_decls);

  // find_named: the named content list `name` (byte for byte), or null.
  NamedContent* find_named(std::string_view name) noexcept;
  const NamedContent* find_named(std::string_view name) const noexcept;

  // remove_node_records: drops every handler, extras and native entry
  // record of `node`, keeping the order of the others.
  void remove_node_records(uint32_t node);
};

}  // namespace kiz_core::core::components
