// The host layer: component instances that stand in the node tree as nodes
// of their own, and the routing of the tree operations that move children
// under them.
//
// An instance node's children are not plain node data: the views inserted
// under it are its passed children, and the instance decides where they go:
// into one of its named slots, into a named render target, into a container
// node of its own (its children outlet), or nowhere. The engine's router
// (`ComponentTree::apply_from_engine`) offers every operation to
// `ComponentTree::route_op_through_hosts` while the tree has an instance,
// which consumes it, answers an outcome of its own, or hands back the
// operation to apply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/instance.hpp>
#include <kiz_core/core/components/row_index.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core {

namespace components {

// The kinds of an instance. A closure instance is a row of a virtual list,
// made from its container's row builder.
namespace instance_kind {
inline constexpr uint8_t kEmpty = 0;
inline constexpr uint8_t kObject = 1;
inline constexpr uint8_t kClosure = 2;
inline constexpr uint8_t kListRow = 3;
}  // namespace instance_kind

// The modes of a children outlet, as the kinds of the `Placement` that
// records where its views go (the view tree's named content lists use the
// same record).
namespace outlet_mode {
inline constexpr uint32_t kNotPlaced = placement::kNone;
// The views are children of the outlet's node.
inline constexpr uint32_t kDirect = placement::kNode;
// Claimed by the matching that met the outlet in the component's render.
inline constexpr uint32_t kClaimed = placement::kChildrenFlow;
// The views go into the content of the instance at the outlet's node.
inline constexpr uint32_t kHosted = placement::kView;
}  // namespace outlet_mode

// ComponentSpec: what a component declares; the host layer reads its slots.
struct ComponentSpec {
  std::vector<base::SharedStr> slots;

  bool declares_slot(std::string_view name) const noexcept;
};

// HostedNodeRecord: the element an instance's node shows when the node is a
// hosted element: its attributes and its style record pair (the element's
// own rules, then its class rules).
struct HostedNodeRecord {
  element::ElementAttrs attrs;
  StyleRecords classes;
};

// ComponentInstance: the record of one instance node.
struct ComponentInstance {
  // Set while the instance waits in the tree's dirty list.
  bool dirty = false;
  // The views passed to the instance, in operation order.
  std::vector<uint32_t> children_views;
  // The views the instance hosts in its named slots.
  std::vector<std::pair<base::SharedStr, uint32_t>> hosted_views;
  // The named slots that its owner's template fills: content lists of that
  // owner's view, whose items follow the view tree's rules.
  std::vector<NamedContent> slots;
  // Another instance to which this one forwards its node's inputs.
  std::optional<uint32_t> forward_target;
  uint8_t kind = instance_kind::kEmpty;
  // Kind 1: the component object, told to dispose when the instance goes.
  std::shared_ptr<element::ComponentObject> object;
  // Kind 2: the row value and the row builder it was made from.
  uint64_t value = 0;
  element::ListRowBuilder closure;
  // Where its children outlet puts its views: the mode, the node, and the
  // anchor they go before.
  Placement children_placement;
  std::shared_ptr<const ComponentSpec> spec;
  StyleRecord class_record;
  std::unique_ptr<element::ElementAttrs> attrs;
  bool attrs_dirty = false;
  // Present when the component observes `children_views`; it receives the
  // whole list at every change.
  std::optional<reactive::NodeHandle> children_signal;
  // Kinds 2 and 3: the position signal the last render left.
  std::optional<reactive::NodeHandle> value_signal;
  // The owner of what the last render made (kinds other than 1).
  std::optional<reactive::Owner> scope_owner;
  // The owner current when the instance was set up; preferred, while live,
  // over the scope when a child looks for its parent owner.
  std::optional<reactive::Owner> stored_owner;
  // Kind 3: the list node and the row's position in it.
  uint32_t list_node = 0;
  uint64_t row_index = 0;
  // Set when the instance, or one above it, was inserted somewhere new; the
  // update pass renders it once it is attached.
  bool wait_for_attach = false;
  // Present when the instance's node is a hosted element: the update pass
  // sends that element's style and props instead of rendering.
  std::unique_ptr<HostedNodeRecord> node_record;
  // The last values sent to a hosted element's node as props 93, 94 and 106.
  std::optional<std::array<float, 4>> sent_padding;
  std::optional<std::array<float, 4>> sent_margin;
  std::optional<base::SharedStr> sent_text_value;
};

// RenderRequest: a view that goes to a named render target of its instance
// instead of under it. `instance` is filled in when the view is inserted.
struct RenderRequest {
  base::SharedStr name;
  uint32_t instance = 0;
};

// RenderKey: a render target, named by its instance and its name.
struct RenderKey {
  uint32_t instance = 0;
  base::SharedStr name;

  friend bool operator==(const RenderKey& a, const RenderKey& b) noexcept {
    return a.instance == b.instance && a.name.view() == b.name.view();
  }
};

struct RenderKeyHash {
  std::size_t operator()(const RenderKey& key) const noexcept {
    return std::hash<std::string_view>{}(key.name.view()) * 31u ^ key.instance;
  }
};

// RenderTarget: the candidate nodes of a render target and its occupant.
// The occupant id stays when the target is given up.
struct RenderTarget {
  std::vector<uint32_t> candidates;
  bool occupied = false;
  uint32_t occupant = 0;
};

// ClosureContainer: a virtual-list node: each child inserted under it
// becomes a closure instance made from `closure`; `value` is the item count.
struct ClosureContainer {
  element::ListRowBuilder closure;
  uint32_t value = 0;
  // The instance whose render made the list.
  uint32_t host = 0;
  // The owner the list's element came with; its rows are made under it.
  std::optional<reactive::Owner> owner;
  // The builder of the separator shown beside each row, and its side.
  element::SharedFn<element::Element()> separator;
  bool separator_first = false;
  // The rows' position signals and scopes.
  std::shared_ptr<RowIndexTable> rows = std::make_shared<RowIndexTable>();
};

// RefMethod: a ref method of a component: called with the component's
// registered instance value and the call's word; its answer goes to the
// reply node.
using RefMethod = element::SharedFn<base::AnyBox(const base::AnyRc& instance, uint64_t word)>;

// RefAnswer: what the reply node of a ref call receives: the method's
// answer, or why no call was made.
using RefAnswer = std::expected<base::AnyBox, std::string>;

// PendingRefCall: a ref method call, kept while its component has no scope.
struct PendingRefCall {
  uint32_t target = 0;
  uint32_t reply = 0;
  RefMethod payload;
  uint64_t word = 0;
};

// ElementRecord: the attributes of an element that hosted nodes show, the
// kinds it listens to by itself and those that operations set, and its
// owner instance.
struct ElementRecord {
  element::ElementAttrs attrs;
  EventMask fixed_kinds;
  EventMask op_kinds;
  uint32_t owner = 0;
};

// forget_host_tables: a node that leaves the tree leaves the host layer's
// tables: its instance is removed, its render candidacy and request
// withdrawn, its slot request and element record dropped, its host marked
// dirty and its container value signal disposed.
void forget_host_tables(ComponentTree& tree, uint32_t node);

// no_component_text: why a ref call for `node` was not made.
std::string no_component_text(uint32_t node);

// slot_views: the views placed for `slot`, in order: a view item gives
// itself, a component node the nodes it places, a nested outlet the views
// of the content list of that name of the slot's owner view.
std::vector<uint32_t> slot_views(const ComponentTree& tree, const NamedContent& slot);

// instance_class_styling: what a hosted instance sets over its element: the
// four-number groups and the text value of the instance node's own
// attributes, its compiled classes' rules, and the class rules of the
// nearest hosted element above it.
InstanceClassStyling instance_class_styling(const ComponentTree& tree, uint32_t node,
                                            const ComponentInstance& instance);

// resolve_instance_classes: `current` with its class rules resolved again
// from the class text and static class names of `attrs` over `parent`; the
// node's class registration follows the text.
StyleRecords resolve_instance_classes(ComponentTree& tree, uint32_t node,
                                      const element::ElementAttrs& attrs, StyleRecords current,
                                      const StyleRecord& parent);

// fail_ref_calls_for: the queued ref calls for `node` leave the queue (the
// others keep their order) and their callers are told that it hosts no
// component.
void fail_ref_calls_for(ComponentTree& tree, uint32_t node);

}  // namespace components

struct ComponentTree::HostState {
  // The instance registry; its emptiness decides whether the router offers
  // ordinary operations to the host layer. Boxed: a record stays where it
  // is while the layer calls itself for another instance.
  std::unordered_map<uint32_t, std::unique_ptr<components::ComponentInstance>> instances;
  // Instances whose component must read its inputs again, each once; taken
  // from the back.
  std::vector<uint32_t> dirty_instances;
  // Instances whose render waits until their node is attached under the
  // root, each once.
  std::vector<uint32_t> parked_instances;
  std::vector<components::PendingRefCall> pending_ref_calls;
  // View id to the slot it asks for in the instance it is inserted under.
  std::unordered_map<uint32_t, base::SharedStr> hosted_view_requests;
  // View id to the instance that hosts it in one of its slots.
  std::unordered_map<uint32_t, uint32_t> view_hosts;
  std::unordered_map<uint32_t, components::RenderRequest> render_requests;
  std::unordered_map<components::RenderKey, components::RenderTarget, components::RenderKeyHash>
      render_targets;
  // Node id to the render target it offers itself to.
  std::unordered_map<uint32_t, std::shared_ptr<const components::RenderKey>> render_candidates;
  // Render targets whose occupant must be placed again.
  std::vector<components::RenderKey> pending_render_placements;
  std::unordered_map<uint32_t, components::ClosureContainer> closure_containers;
  std::unordered_map<uint32_t, reactive::NodeHandle> container_value_signals;
  // Node id to the element whose attributes it shows, and the records.
  std::unordered_map<uint32_t, uint32_t> hosted_nodes;
  std::unordered_map<uint32_t, components::ElementRecord> element_records;

  components::ComponentInstance* find(uint32_t node) noexcept {
    auto found = instances.find(node);
    return found == instances.end() ? nullptr : found->second.get();
  }
  const components::ComponentInstance* find(uint32_t node) const noexcept {
    auto found = instances.find(node);
    return found == instances.end() ? nullptr : found->second.get();
  }
};

}  // namespace kiz_core::core
