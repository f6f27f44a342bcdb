// Content placement: anchors, the node ids that content places, inserting
// them into a node or a view, and a view's mounted-state report.
#include <kiz_core/core/components/view_record.hpp>

#include <algorithm>
#include <utility>

#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/reconcile.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using components::Anchor;
using components::ComponentChildEntry;
using components::NamedContent;
using components::ViewRecord;
namespace tag = components::child_tag;

namespace {

// first_of: the first id of a list, or none.
std::optional<uint32_t> first_of(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

}  // namespace

std::optional<uint32_t> ComponentTree::entry_first_node(const ComponentChildEntry& entry,
                                                        const ViewRecord* view) const {
  switch (entry.tag()) {
    case tag::kViewChildren:
      return view != nullptr ? first_of(view->child_ids) : std::nullopt;
    case tag::kInstance:
      return instance_first_node(std::get<components::child_kind::Instance>(entry.kind).id);
    case tag::kContentRef: {
      if (view == nullptr) return std::nullopt;
      const NamedContent* list = view->find_named(components::kind_name(entry.kind));
      if (list == nullptr) return std::nullopt;
      return first_of(content_node_ids(*list, 0, nullptr));
    }
    case tag::kFragment:
      return std::nullopt;
    default:
      if (entry.node_id != 0) return entry.node_id;
      return std::nullopt;
  }
}

std::optional<uint32_t> ComponentTree::instance_first_node(uint32_t instance) const {
  if (!view_state_) return std::nullopt;
  auto found = view_state_->instances.find(instance);
  if (found == view_state_->instances.end()) return std::nullopt;
  const ViewRecord* view = find_view(found->second.owner_view);
  for (const ComponentChildEntry& entry : found->second.entries) {
    if (std::optional<uint32_t> node = entry_first_node(entry, view)) return node;
  }
  return std::nullopt;
}

std::optional<uint32_t> ComponentTree::resolve_anchor(uint32_t kind, uint32_t id) const {
  // Each step moves to the anchor of an instance placed later, so the walk
  // ends; the bound keeps a damaged chain from looping.
  std::size_t steps = view_state_ ? view_state_->instances.size() + 1 : 1;
  while (kind == 2) {
    if (std::optional<uint32_t> node = instance_first_node(id)) return node;
    if (!view_state_ || steps-- == 0) return std::nullopt;
    auto found = view_state_->instances.find(id);
    if (found == view_state_->instances.end()) return std::nullopt;
    kind = found->second.anchor.kind;
    id = found->second.anchor.id;
  }
  if (kind == 1) return id;
  return std::nullopt;
}

Anchor ComponentTree::anchor_after(const std::vector<ComponentChildEntry>& entries,
                                   std::size_t position, const ViewRecord& view,
                                   Anchor fallback) const {
  for (std::size_t at = position + 1; at < entries.size(); ++at) {
    const ComponentChildEntry& next = entries[at];
    switch (next.tag()) {
      case tag::kInstance:
        return Anchor{2, std::get<components::child_kind::Instance>(next.kind).id};
      case tag::kContentRef: {
        const NamedContent* list = view.find_named(components::kind_name(next.kind));
        if (list == nullptr) break;
        const std::vector<uint32_t> ids = content_node_ids(*list, list->owner, &view);
        if (!ids.empty()) return Anchor{1, ids.front()};
        break;
      }
      case tag::kFragment:
        break;
      case tag::kViewChildren:
        if (!view.child_ids.empty()) return Anchor{1, view.child_ids.front()};
        break;
      default:
        if (next.node_id != 0) return Anchor{1, next.node_id};
        break;
    }
  }
  return fallback;
}

void ComponentTree::set_instance_anchors(const std::vector<ComponentChildEntry>& entries,
                                         const ViewRecord& view, Anchor fallback) {
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (entries[at].tag() != tag::kInstance) continue;
    const Anchor anchor = anchor_after(entries, at, view, fallback);
    const uint32_t id = std::get<components::child_kind::Instance>(entries[at].kind).id;
    if (!view_state_) continue;
    if (auto found = view_state_->instances.find(id); found != view_state_->instances.end()) {
      found->second.anchor = anchor;
    }
  }
}

void ComponentTree::release_children_outlet(std::span<const ComponentChildEntry> old, ViewRecord& view) {
  for (const ComponentChildEntry& entry : old) {
    if (entry.tag() == tag::kViewChildren) {
      view.placement.kind = components::placement::kNone;
      return;
    }
  }
}

void ComponentTree::place_view_outlets(const components::Reconciled& built, ViewRecord& view,
                                       uint32_t kind, uint32_t target, Anchor fallback) const {
  if (built.placed) {
    view.placement = components::Placement{
        kind, target, anchor_after(built.entries, static_cast<std::size_t>(built.position), view, fallback)};
  }
  for (std::size_t at = 0; at < built.entries.size(); ++at) {
    if (built.entries[at].tag() != tag::kContentRef) continue;
    NamedContent* list = view.find_named(components::kind_name(built.entries[at].kind));
    if (list == nullptr) continue;
    list->placement = components::Placement{kind, target, anchor_after(built.entries, at, view, fallback)};
  }
}

void ComponentTree::append_entry_ids(const ComponentChildEntry& entry, const ViewRecord* view,
                                     uint32_t building_view, const ViewRecord* building,
                                     std::vector<uint32_t>& out) const {
  switch (entry.tag()) {
    case tag::kInstance:
      instance_node_ids(std::get<components::child_kind::Instance>(entry.kind).id, building_view,
                        building, out);
      return;
    case tag::kFragment:
      for (const ComponentChildEntry& child : entry.children) {
        append_entry_ids(child, view, building_view, building, out);
      }
      return;
    case tag::kContentRef: {
      if (view == nullptr) return;
      const NamedContent* list = view->find_named(components::kind_name(entry.kind));
      if (list == nullptr) return;
      const std::vector<uint32_t> ids = content_node_ids(*list, building_view, building);
      out.insert(out.end(), ids.begin(), ids.end());
      return;
    }
    case tag::kViewChildren:
      // The view's own children are placed through its placement.
      return;
    default:
      if (entry.node_id != 0) out.push_back(entry.node_id);
      return;
  }
}

void ComponentTree::instance_node_ids(uint32_t instance, uint32_t building_view,
                                      const ViewRecord* building, std::vector<uint32_t>& out) const {
  if (!view_state_) return;
  auto found = view_state_->instances.find(instance);
  if (found == view_state_->instances.end()) return;
  const uint32_t owner_view = found->second.owner_view;
  const ViewRecord* view =
      building != nullptr && owner_view == building_view ? building : find_view(owner_view);
  for (const ComponentChildEntry& entry : found->second.entries) {
    append_entry_ids(entry, view, building_view, building, out);
  }
}

std::vector<uint32_t> ComponentTree::content_node_ids(const NamedContent& list,
                                                      uint32_t building_view,
                                                      const ViewRecord* building) const {
  std::vector<uint32_t> out;
  for (const components::NamedContentItem& item : list.items) {
    if (item.tag == 0) {
      out.push_back(item.id);
    } else if (item.tag == 1) {
      instance_node_ids(item.id, building_view, building, out);
    } else {
      const ViewRecord* owner =
          building != nullptr && list.owner == building_view ? building : find_view(list.owner);
      if (owner == nullptr) continue;
      const NamedContent* named = owner->find_named(item.name);
      if (named == nullptr) continue;
      const std::vector<uint32_t> ids = content_node_ids(*named, building_view, building);
      out.insert(out.end(), ids.begin(), ids.end());
    }
  }
  return out;
}

void ComponentTree::append_entry_views(const ComponentChildEntry& entry, uint32_t owner_id,
                                       const ViewRecord& owner, std::vector<uint32_t>& out) const {
  switch (entry.tag()) {
    case tag::kViewChildren:
      out.insert(out.end(), owner.child_ids.begin(), owner.child_ids.end());
      return;
    case tag::kFragment:
      return;
    default:
      // Content references, instances and plain entries as they are placed.
      append_entry_ids(entry, &owner, owner_id, &owner, out);
      return;
  }
}

std::vector<uint32_t> ComponentTree::entry_views(std::span<const ComponentChildEntry> entries,
                                                 uint32_t owner_id, const ViewRecord& owner) const {
  std::vector<uint32_t> out;
  for (const ComponentChildEntry& entry : entries) append_entry_views(entry, owner_id, owner, out);
  return out;
}

void ComponentTree::place_named_content(uint32_t view, std::string_view name,
                                        uint32_t building_view, const ViewRecord* building) {
  // 1.
  const ViewRecord* record =
      building != nullptr && view == building_view ? building : find_view(view);
  if (record == nullptr) return;
  const NamedContent* list = record->find_named(name);
  if (list == nullptr) return;
  // 2.
  std::vector<uint32_t> ids = content_node_ids(*list, building_view, building);
  const components::Placement placement = list->placement;
  const std::optional<components::ContentForward> forward = list->forward;
  // 3. `record` and `list` are not used past this point.
  if (forward) {
    queue_view_refresh(forward->view);
    place_named_content(forward->view, forward->name, building_view, building);
  }
  // 4.
  const uint32_t target = placement.target;
  if (placement.kind == components::placement::kNode) {
    place_ids_in_node(ids, target, placement.anchor);
  } else if (placement.kind == components::placement::kView) {
    std::optional<uint32_t> anchor = resolve_anchor(placement.anchor.kind, placement.anchor.id);
    for (std::size_t i = ids.size(); i-- > 0;) {
      const uint32_t child = ids[i];
      bool in_place = false;
      if (const ViewRecord* host = find_view(target)) {
        const std::vector<uint32_t>& children = host->child_ids;
        auto at = std::find(children.begin(), children.end(), child);
        if (at != children.end()) {
          ++at;
          in_place = anchor ? (at != children.end() && *at == *anchor) : at == children.end();
        }
      }
      if (!in_place) send_insert_child(target, child, anchor);
      anchor = child;
    }
  }
}

void ComponentTree::place_ids_in_node(std::span<const uint32_t> ids, uint32_t target, Anchor at) {
  std::optional<uint32_t> anchor = resolve_anchor(at.kind, at.id);
  if (anchor) {
    const std::expected<uint32_t, TreeError> host = lookup(target);
    const std::expected<uint32_t, TreeError> slab = lookup(*anchor);
    if (!host || !slab || node(*slab).parent != *host) anchor.reset();
  }
  for (std::size_t i = ids.size(); i-- > 0;) {
    const uint32_t child = ids[i];
    if (!child_in_place(target, child, anchor)) {
      (void)apply(op::Insert{anchor.has_value(), anchor.value_or(0), target, child});
    }
    anchor = child;
  }
  if (slot_nodes.contains(target)) components::slots::resolve_target(*this, target);
}

void ComponentTree::update_view_mounted(uint32_t view, ViewRecord& record, uint32_t old_kind,
                                        uint32_t old_target) {
  const bool placed = record.placement.kind != components::placement::kNone;
  if (!placed) {
    // 1.1 Children that lost their place.
    if (old_kind != components::placement::kNone && !record.child_ids.empty()) {
      const std::vector<uint32_t> children = record.child_ids;
      if (old_kind == components::placement::kView && has_view(old_target)) {
        for (const uint32_t child : children) {
          (void)components::joins::filter_node_op(*this, op::RemoveChild{old_target, child});
        }
      } else {
        for (const uint32_t child : children) settle_node(child);
      }
    }
    // 1.2
    if (record.reported_mounted == 0) return;
  } else if (record.reported_mounted != 0) {
    // 2.
    return;
  }
  // 3. Only views whose type places its children report.
  if (!record.view_type || record.view_type->places_children != 1) return;
  record.reported_mounted = placed ? 1 : 0;
  if (owner_map.contains(view)) {
    if (record.mounted_signal && reactive::ReactiveRuntime::current().is_alive(*record.mounted_signal)) {
      const element::reactive::Signal<uint8_t> signal(*record.mounted_signal);
      signal.set(placed ? 1 : 0);
    }
  }
  // A view outside the owner map has its state reported by the tree's
  // request list, which does not carry view states yet.
}

}  // namespace kiz_core::core
