// Reconciling a list of child elements against the entries of the previous
// build, and building one element into a child entry.
#include <kiz_core/core/components/reconcile.hpp>

#include <algorithm>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

using components::ChildKind;
using components::ComponentChildEntry;
using components::ListBuild;
using components::Reconciled;
using components::ViewRecord;
namespace child_kind = components::child_kind;
namespace child_tag = components::child_tag;
using element::Element;

namespace {

constexpr std::string_view kPlacesOnce = "a view places its children once";

bool same_key(const std::optional<base::SharedStr>& a, const std::optional<base::SharedStr>& b) {
  return a.has_value() && b.has_value() && *a == *b;
}

// take_first: takes the first present old entry that `match` accepts.
template <class Match>
std::optional<ComponentChildEntry> take_first(ListBuild& state, Match match) {
  for (std::optional<ComponentChildEntry>& slot : state.old) {
    if (slot && match(*slot)) return std::exchange(slot, std::nullopt);
  }
  return std::nullopt;
}

std::optional<ComponentChildEntry> take_named(ListBuild& state, std::size_t tag, std::string_view name) {
  return take_first(state, [&](const ComponentChildEntry& e) {
    return e.tag() == tag && components::kind_name(e.kind) == name;
  });
}

std::optional<uint32_t> slot_node(const ViewRecord& view, std::string_view name) {
  for (const auto& [slot_name, node] : view.slot_ids) {
    if (slot_name == name) return node;
  }
  return std::nullopt;
}

// FragmentScope: sets the tree's current fragment and puts the previous
// one back on every exit.
struct FragmentScope {
  ComponentTree& tree;
  std::optional<std::pair<uint32_t, std::string_view>> saved;
  FragmentScope(ComponentTree& t, uint32_t parent, std::string_view name)
      : tree(t), saved(std::exchange(t.current_fragment, std::pair{parent, name})) {}
  ~FragmentScope() { tree.current_fragment = saved; }
};

}  // namespace

void ComponentTree::build_element(ListBuild& state, Element element) {
  ViewRecord& view = *state.view;
  bool wrapper = false;

  // Named content rewrite.
  if (const auto* ref = std::get_if<element::kind::NamedRef>(&element.kind)) {
    const std::string_view name = ref->name;
    if (view.find_named(name) != nullptr) {
      if (element.is_plain()) {
        element.kind = element::kind::ResolvedRef{name};
      } else {
        Element bare;
        bare.kind = element::kind::ResolvedRef{name};
        element.kind = element::kind::Empty{};
        element.children.clear();
        element.children.push_back(std::move(bare));
        if (!element.key) element.key = base::SharedStr::from_string("slot:" + std::string(name));
        wrapper = true;
      }
    }
  }

  switch (element.kind.index()) {
    case 1: {  // a named node of the view
      const std::string_view name = std::get<element::kind::NamedRef>(element.kind).name;
      const std::optional<uint32_t> node = slot_node(view, name);
      if (!node) return;
      std::optional<ComponentChildEntry> old = take_first(state, [&](const ComponentChildEntry& e) {
        return e.tag() == child_tag::kNamedNode && e.node_id == *node;
      });
      state.out.push_back(components::joins::update_known_node(*this, std::move(old), *node,
                                                               std::move(element), state.view_id, view));
      return;
    }
    case 2: {  // a named fragment
      const std::string_view name = std::get<element::kind::Named>(element.kind).name;
      std::vector<ComponentChildEntry> old_children;
      if (std::optional<ComponentChildEntry> old = take_named(state, child_tag::kFragment, name)) {
        old_children = std::move(old->children);
      }
      std::vector<element::KeyedElement> items;
      items.reserve(element.children.size());
      for (Element& child : element.children) items.push_back({std::move(child), std::nullopt});
      element.children.clear();
      Reconciled nested;
      {
        const FragmentScope scope(*this, state.parent, name);
        nested = reconcile_children(state.parent, std::move(old_children), std::move(items),
                                    state.view_id, view);
      }
      ComponentChildEntry entry = ComponentChildEntry::new_(0, child_kind::Fragment{name});
      entry.children = std::move(nested.entries);
      state.out.push_back(std::move(entry));
      return;
    }
    case 3: {  // a named content reference
      const std::string_view name = std::get<element::kind::ResolvedRef>(element.kind).name;
      (void)take_named(state, child_tag::kContentRef, name);
      state.out.push_back(ComponentChildEntry::new_(0, child_kind::ContentRef{name}));
      return;
    }
    case 4: {  // the place of the view's own children
      if (state.placed || view.placement.kind != components::placement::kNone) {
        KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}", kPlacesOnce);
        return;
      }
      (void)take_first(state, [](const ComponentChildEntry& e) { return e.tag() == child_tag::kViewChildren; });
      state.placed = true;
      state.position = state.out.size();
      const reactive::Owner owner = reactive::Owner::current();
      view.child_owner = owner;
      state.out.push_back(ComponentChildEntry::new_(0, child_kind::ViewChildren{owner}));
      return;
    }
    case 5: {  // one of the view's child ids
      const uint32_t node = std::get<element::kind::Placed>(element.kind).node;
      (void)take_first(state, [&](const ComponentChildEntry& e) {
        return e.tag() == child_tag::kPlacedNode && e.node_id == node;
      });
      if (std::find(view.child_ids.begin(), view.child_ids.end(), node) != view.child_ids.end()) {
        state.out.push_back(ComponentChildEntry::new_(node, child_kind::PlacedNode{}));
      }
      return;
    }
    case 6:
      return;
    case 7: {  // a named list node with a row wrapper and native properties
      auto& named = std::get<element::kind::NamedList>(element.kind);
      const std::optional<uint32_t> node = slot_node(view, named.name);
      if (!node) return;
      std::optional<ComponentChildEntry> old = take_first(state, [&](const ComponentChildEntry& e) {
        return e.tag() == child_tag::kNamedNode && e.node_id == *node;
      });
      const components::NativeProps previous = old ? old->applied_payload : components::NativeProps{};
      const components::NativeProps next = named.props;
      std::optional<base::AnyRc> row_wrapper = std::move(named.row_wrapper);
      std::vector<StyleValue> buffer = std::exchange(style_value_buffer, {});
      components::NativeProps::diff(next, previous, buffer);
      for (StyleValue& value : buffer) (void)apply(op::SetProp{std::move(value), *node});
      buffer.clear();
      style_value_buffer = std::move(buffer);
      ComponentChildEntry entry = components::joins::update_known_node(
          *this, std::move(old), *node, std::move(element), state.view_id, view);
      entry.applied_payload = next;
      components::joins::set_row_wrapper(*this, *node, row_wrapper);
      state.out.push_back(std::move(entry));
      return;
    }
    case 11: {  // a component instance
      std::optional<base::SharedStr> key = std::move(element.key);
      auto& component = std::get<element::kind::Component>(element.kind);
      ComponentChildEntry entry = components::joins::start_instance(*this, std::move(component.content),
                                                                    state.view_id, state.parent);
      entry.key = std::move(key);
      state.out.push_back(std::move(entry));
      return;
    }
    case 12: {  // a kept row
      std::optional<ComponentChildEntry> kept;
      if (element.key) {
        kept = take_first(state, [&](const ComponentChildEntry& e) { return same_key(e.key, element.key); });
      }
      if (!kept) {
        KIZ_ERROR("kiz_core::core::components", "a kept row is gone");
        return;
      }
      state.out.push_back(std::move(*kept));
      return;
    }
    default:
      break;
  }

  // Kinds 0, 8, 9 and 10: a node, reused where the rules allow.
  const std::size_t variant = element.kind.index();
  ChildKind kind = child_kind::Node{};
  if (variant == 8) kind = child_kind::ListNode{};
  if (variant == 9) kind = child_kind::TextNode{};
  if (variant == 10) kind = child_kind::ViewNode{};
  const std::size_t tag = kind.index();
  // Text entries carry the text node type whatever the element's byte.
  const uint8_t node_type = variant == 9 ? element::builtin::kText : element.builtin;
  std::optional<ComponentChildEntry> reused;
  if (variant != 10) {
    if (!element.key) {
      for (std::size_t i = state.cursor; i < state.old.size(); ++i) {
        std::optional<ComponentChildEntry>& slot = state.old[i];
        if (slot && !slot->key && slot->node_type == node_type && slot->tag() == tag) {
          reused = std::exchange(slot, std::nullopt);
          state.cursor = i + 1;
          break;
        }
      }
    } else {
      reused = take_first(state, [&](const ComponentChildEntry& e) {
        return same_key(e.key, element.key) && e.node_type == node_type && e.tag() == tag;
      });
    }
  }

  if (!wrapper) {
    state.out.push_back(build_node(std::move(reused), std::move(element), std::move(kind), state.view_id, view));
    return;
  }

  // Wrapper path: a node holding one named content reference.
  uint32_t id = 0;
  std::vector<ComponentChildEntry> old_children;
  if (reused) {
    id = reused->node_id;
    old_children = std::move(reused->children);
  } else {
    id = take_node_id();
    (void)apply(op::Create{id, node_type});
    owner_map.insert_or_assign(id, state.view_id);
  }
  slot_nodes.insert(id);
  std::vector<ComponentChildEntry> children = build_node_children(
      id, std::move(old_children), std::exchange(element.children, {}), state.view_id, view);
  std::optional<base::SharedStr> key = element.key;
  ComponentChildEntry entry = components::joins::update_known_node(*this, std::move(reused), id,
                                                                   std::move(element), state.view_id, view);
  if (auto slab = lookup(id)) {
    if (const std::optional<uint32_t> layout_node = node(*slab).layout_node) {
      layout.invalidate(*layout_node);
      layout_dirty = true;
    }
  }
  entry.kind = child_kind::Node{};
  entry.key = std::move(key);
  entry.node_type = node_type;
  entry.children = std::move(children);
  state.out.push_back(std::move(entry));
}

Reconciled ComponentTree::reconcile_children(uint32_t parent, std::vector<ComponentChildEntry> old,
                                             std::vector<element::KeyedElement> items, uint32_t view_id,
                                             ViewRecord& view) {
  // Kept rows in the same order: nothing to do.
  if (old.size() == items.size()) {
    bool kept = true;
    for (std::size_t i = 0; kept && i < items.size(); ++i) {
      const element::KeyedElement& item = items[i];
      kept = !item.companion && item.element.kind.index() == 12 && item.element.key && old[i].key &&
             *item.element.key == *old[i].key;
    }
    if (kept) return Reconciled{std::move(old), false, 0};
  }

  // The view's children flow.
  bool has_flow = false;
  for (const element::KeyedElement& item : items) has_flow = has_flow || item.element.kind.index() == 6;
  if (has_flow) {
    std::vector<element::KeyedElement> expanded;
    expanded.reserve(items.size() + view.child_ids.size());
    for (element::KeyedElement& item : items) {
      auto* lazy = std::get_if<element::kind::Lazy>(&item.element.kind);
      if (lazy == nullptr) {
        expanded.push_back(std::move(item));
        continue;
      }
      if (view.placement.kind != components::placement::kNone) {
        KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}", kPlacesOnce);
        continue;
      }
      view.placement.kind = components::placement::kChildrenFlow;
      if (std::optional<Element> flow =
              components::joins::children_flow_element(*this, view, std::move(lazy->builder))) {
        expanded.push_back({std::move(*flow), item.companion});
      }
    }
    items = std::move(expanded);
  }

  ListBuild state;
  state.parent = parent;
  state.view_id = view_id;
  state.view = &view;
  state.old.reserve(old.size());
  for (ComponentChildEntry& entry : old) state.old.emplace_back(std::move(entry));
  old.clear();
  state.out.reserve(items.size());

  for (element::KeyedElement& item : items) {
    if (!item.companion) {
      build_element(state, std::move(item.element));
      continue;
    }
    reactive::ReactiveRuntime& rt = reactive::ReactiveRuntime::current();
    const reactive::OwnerObserverGuard guard(rt);
    // A stale or disposed owner comes back as the dead owner.
    const reactive::Owner owner = *item.companion;
    if (owner.node) {
      rt.restore_owner(owner.node->index, owner.node->generation);
    } else {
      rt.restore_owner(reactive::kNoneIndex, 0);
    }
    rt.observer = reactive::kNoneIndex;
    build_element(state, std::move(item.element));
  }

  // Leftovers.
  const bool detach_each = parent != view_id && components::joins::has_view(*this, parent);
  for (std::optional<ComponentChildEntry>& slot : state.old) {
    if (!slot) continue;
    ComponentChildEntry entry = std::move(*slot);
    slot.reset();
    release_named_content(entry, view);
    if (detach_each) {
      if (entry.tag() == child_tag::kViewChildren) {
        for (std::size_t i = 0; i < view.child_ids.size(); ++i) {
          (void)components::joins::filter_node_op(*this, op::RemoveChild{parent, view.child_ids[i]});
        }
      } else {
        for (const uint32_t id : entry.node_ids(*this)) release_view_child(parent, id);
      }
    }
    dispose_entry(std::move(entry));
  }
  return Reconciled{std::move(state.out), state.placed, state.position};
}

std::vector<ComponentChildEntry> ComponentTree::build_node_children(uint32_t node,
                                                                    std::vector<ComponentChildEntry> old,
                                                                    std::vector<Element> children,
                                                                    uint32_t view_id, ViewRecord& view) {
  if (old.empty() && children.empty()) return {};
  // An instance at the node takes the children as its passed children; its
  // outlets are placed by each build of them.
  const bool hosted = places_hosted_children(node, view_id);
  if (hosted) release_children_outlet(old, view);
  std::vector<element::KeyedElement> items;
  items.reserve(children.size());
  for (Element& child : children) items.push_back({std::move(child), std::nullopt});
  Reconciled result = reconcile_children(node, std::move(old), std::move(items), view_id, view);
  // Instances insert their later content before the entries that follow them.
  set_instance_anchors(result.entries, view, components::Anchor{});
  if (hosted) {
    place_view_outlets(result, view, components::outlet_mode::kHosted, node, components::Anchor{});
    place_hosted_children(node, result.entries, view_id, view);
    return std::move(result.entries);
  }

  // Place the nodes in entry order, from the last one back, so that a node
  // already in place is not touched.
  std::vector<uint32_t> ids;
  for (const ComponentChildEntry& entry : result.entries) entry.append_node_ids(*this, ids);
  std::optional<uint32_t> anchor;
  for (std::size_t i = ids.size(); i-- > 0;) {
    const uint32_t child = ids[i];
    if (!child_in_place(node, child, anchor)) send_insert_child(node, child, anchor);
    anchor = child;
  }
  return std::move(result.entries);
}

bool ComponentTree::child_in_place(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor) const {
  auto parent_slab = lookup(parent);
  auto child_slab = lookup(child);
  if (!parent_slab || !child_slab) return false;
  const std::vector<uint32_t>& children = node(*parent_slab).children;
  auto at = std::find(children.begin(), children.end(), *child_slab);
  if (at == children.end()) return false;
  ++at;
  if (!anchor) return at == children.end();
  auto anchor_slab = lookup(*anchor);
  return anchor_slab && at != children.end() && *at == *anchor_slab;
}

void ComponentTree::send_insert_child(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor) {
  std::optional<TreeOp> next = components::joins::filter_node_op(
      *this, op::Insert{anchor.has_value(), anchor.value_or(0), parent, child});
  if (next) (void)apply(std::move(*next));
}

}  // namespace kiz_core::core
