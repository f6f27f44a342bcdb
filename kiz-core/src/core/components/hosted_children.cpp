// Children built for a node that an instance stands at: the fills among
// them become the instance's slots and the other views its passed
// children, which go into its content through the host layer.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/tree_utils.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

using components::ComponentChildEntry;
using components::ComponentInstance;
using components::NamedContent;
using components::NamedContentItem;
using components::Placement;
using components::ViewRecord;
namespace tag = components::child_tag;
namespace mode = components::outlet_mode;

namespace {

const NamedContent* instance_slot(const ComponentTree& tree, uint32_t node, std::string_view name) {
  const ComponentTree::HostState* hosts = tree.find_host_state();
  const ComponentInstance* instance = hosts != nullptr ? hosts->find(node) : nullptr;
  return instance != nullptr ? components::find_named(instance->slots, name) : nullptr;
}

// fill_items: the items of a fill's entries: an instance gives itself, a
// content reference its name, an entry with a node that node; an entry
// without a node gives nothing.
std::vector<NamedContentItem> fill_items(std::span<const ComponentChildEntry> entries) {
  std::vector<NamedContentItem> items;
  items.reserve(entries.size());
  for (const ComponentChildEntry& entry : entries) {
    if (entry.tag() == tag::kInstance) {
      items.push_back({1, std::get<components::child_kind::Instance>(entry.kind).id, {}});
    } else if (entry.tag() == tag::kContentRef) {
      items.push_back({2, 0, components::kind_name(entry.kind)});
    } else if (entry.node_id != 0) {
      items.push_back({0, entry.node_id, {}});
    }
  }
  return items;
}

bool same_items(const std::vector<NamedContentItem>& a, const std::vector<NamedContentItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const NamedContentItem& x, const NamedContentItem& y) {
                      if (x.tag != y.tag) return false;
                      return x.tag == 0 || x.tag == 1 ? x.id == y.id : x.name == y.name;
                    });
}

// forward_shown_lists: the owner's lists that `fill` shows further (through
// its nested outlets, and the outlets that its instances show for `host`)
// forward to the fill of that name at `node`.
void forward_shown_lists(const ComponentTree& tree, uint32_t node, uint32_t host, const NamedContent& fill,
                         ViewRecord& owner, std::vector<std::string_view>& shown) {
  shown.clear();
  for (const NamedContentItem& item : fill.items) {
    if (item.tag == 1) {
      components::collect_forwarded_slot_names(tree, item.id, host, shown);
    } else if (item.tag != 0) {
      shown.push_back(item.name);
    }
  }
  if (shown.empty()) return;
  for (NamedContent& list : owner.named_contents) {
    if (std::find(shown.begin(), shown.end(), list.name) != shown.end()) {
      list.forward = components::ContentForward{node, fill.name};
    }
  }
}

// Departure: a view that left a slot, and where the slot showed it.
struct Departure {
  uint32_t mode = 0;
  uint32_t node = 0;
  uint32_t view = 0;
};

// move_departed_views: the views of the slots in `old` that the instance at
// `node` no longer shows there leave where they were shown; the instance
// is marked dirty and every slot of it placed again.
void move_departed_views(ComponentTree& tree, uint32_t node, std::span<const NamedContent> old,
                         uint32_t host, const ViewRecord& owner) {
  std::vector<Departure> departures;
  for (const NamedContent& before : old) {
    // Where the old record showed its views; a kept slot shows there still.
    const Placement shown = tree.slot_placement(before);
    std::vector<uint32_t> kept;
    if (const NamedContent* now = instance_slot(tree, node, before.name)) {
      kept = tree.content_node_ids(*now, host, &owner);
    }
    for (const uint32_t view : tree.content_node_ids(before, host, &owner)) {
      if (std::find(kept.begin(), kept.end(), view) != kept.end() || !tree.lookup(view)) continue;
      departures.push_back({shown.kind, shown.target, view});
    }
  }
  for (const Departure& departure : departures) {
    tree.remove_hosted_child(departure.mode, departure.node, departure.view);
  }
  tree.mark_instance_dirty(node);
  const ComponentInstance* instance = tree.host_state().find(node);
  if (instance == nullptr) base::panic("no entry found for key");
  std::vector<std::string_view> names;
  names.reserve(instance->slots.size());
  for (const NamedContent& slot : instance->slots) names.push_back(slot.name);
  for (const std::string_view name : names) tree.place_slot_content(node, name, host, owner);
}

}  // namespace

bool ComponentTree::places_hosted_children(uint32_t node, uint32_t host) const {
  return node != host && host_state_ != nullptr && host_state_->instances.contains(node);
}

void ComponentTree::place_hosted_children(uint32_t node, std::span<const ComponentChildEntry> entries,
                                          uint32_t host, ViewRecord& owner) {
  // The owner's lists forward to the node only while a fill shows them.
  for (NamedContent& list : owner.named_contents) {
    if (list.forward && list.forward->view == node) list.forward.reset();
  }
  std::vector<NamedContent> fills;
  std::vector<std::string_view> shown;
  for (const ComponentChildEntry& entry : entries) {
    if (entry.tag() != tag::kFragment) continue;
    NamedContent fill;
    fill.items = fill_items(entry.children);
    fill.name = components::kind_name(entry.kind);
    fill.owner = host;
    forward_shown_lists(*this, node, host, fill, owner, shown);
    fills.push_back(std::move(fill));
  }

  // The instance's slots are the fills now; a slot keeps where it shows.
  HostState& hosts = host_state();
  if (ComponentInstance* instance = hosts.find(node);
      instance != nullptr && !(instance->slots.empty() && fills.empty())) {
    std::vector<NamedContent> old = std::exchange(instance->slots, {});
    bool changed = old.size() != fills.size();
    for (NamedContent& fill : fills) {
      const NamedContent* before = components::find_named(old, fill.name);
      if (before == nullptr) {
        changed = true;
        continue;
      }
      fill.placement = before->placement;
      fill.forward = before->forward;
      changed = changed || !same_items(before->items, fill.items);
    }
    instance->slots = std::move(fills);
    if (changed) move_departed_views(*this, node, old, host, owner);
  }

  // The passed views: those that ask for a slot, then the others in order.
  const auto [requested, plain] = split_hosted_views(entries, host, owner);
  for (const uint32_t view : requested) {
    auto hosted = hosts.view_hosts.find(view);
    if (hosted != hosts.view_hosts.end() && hosted->second == node) continue;
    apply_through_hosts(op::Insert{false, 0, node, view});
  }
  if (const ComponentInstance* instance = hosts.find(node);
      instance != nullptr && instance->children_views == plain) {
    return;
  }
  insert_through_hosts(node, plain, std::nullopt);
}

void ComponentTree::insert_through_hosts(uint32_t parent, std::span<const uint32_t> views,
                                         std::optional<uint32_t> anchor) {
  for (std::size_t i = views.size(); i-- > 0;) {
    apply_through_hosts(op::Insert{anchor.has_value(), anchor.value_or(0), parent, views[i]});
    anchor = views[i];
  }
}

Placement ComponentTree::slot_placement(const NamedContent& slot) const {
  // Acyclic, the chain meets each slot once; a longer one came back round
  // and would never end.
  std::optional<std::size_t> steps;
  for (const NamedContent* at = &slot;;) {
    if (at->placement.kind != mode::kNotPlaced || !at->forward) return at->placement;
    if (!steps) {
      steps = 0;
      if (host_state_ != nullptr) {
        for (const auto& [id, instance] : host_state_->instances) *steps += instance->slots.size();
      }
    }
    if ((*steps)-- == 0) return {};
    at = instance_slot(*this, at->forward->view, at->forward->name);
    if (at == nullptr) return {};
  }
}

void ComponentTree::place_slot_content(uint32_t node, std::string_view name, uint32_t host,
                                       const ViewRecord& owner) {
  const NamedContent* slot = instance_slot(*this, node, name);
  if (slot == nullptr) return;
  const std::vector<uint32_t> views = content_node_ids(*slot, host, &owner);
  const Placement shown = slot_placement(*slot);
  if (shown.kind == mode::kDirect) {
    place_ids_in_node(views, shown.target, shown.anchor);
  } else if (shown.kind == mode::kHosted) {
    insert_through_hosts(shown.target, views, resolve_anchor(shown.anchor.kind, shown.anchor.id));
  }
}

}  // namespace kiz_core::core
