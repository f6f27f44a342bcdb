// Removing child entries that a build no longer returns, and handing back
// nodes that a build had given to another view.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/prune.hpp>
#include <kiz_core/core/components/release.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

using components::ComponentChildEntry;
using components::ViewRecord;
namespace child_kind = components::child_kind;
namespace child_tag = components::child_tag;
namespace joins = components::joins;

void ComponentTree::release_named_content(const ComponentChildEntry& entry, ViewRecord& view) {
  if (view.named_contents.empty()) return;
  switch (entry.tag()) {
    case child_tag::kInstance: {
      const uint32_t instance = std::get<child_kind::Instance>(entry.kind).id;
      for (std::size_t i = 0;; ++i) {
        const std::vector<ComponentChildEntry>* entries = joins::instance_entries(*this, instance);
        if (entries == nullptr || i >= entries->size()) return;
        release_named_content((*entries)[i], view);
      }
    }
    case child_tag::kContentRef: {
      const std::string_view name = components::kind_name(entry.kind);
      components::NamedContent* content = view.find_named(name);
      if (content == nullptr) return;
      const uint32_t kind = content->placement.kind;
      const uint32_t target = content->placement.target;
      content->placement.kind = components::placement::kNone;
      if (kind == components::placement::kNone) return;
      content = view.find_named(name);
      if (content == nullptr) base::panic("a fill");
      const std::vector<uint32_t> ids = joins::content_node_ids(*this, *content);
      for (const uint32_t id : ids) {
        if (kind == components::placement::kView && joins::has_view(*this, target)) {
          (void)joins::filter_node_op(*this, op::RemoveChild{target, id});
        } else {
          settle_node(id);
        }
      }
      return;
    }
    default:
      for (std::size_t i = 0; i < entry.children.size(); ++i) {
        release_named_content(entry.children[i], view);
      }
      return;
  }
}

void ComponentTree::dispose_entry(ComponentChildEntry entry) {
  // Dispose the node: its children first to last, its text node, itself.
  const auto dispose_node = [this](ComponentChildEntry& e) {
    std::vector<ComponentChildEntry> children = std::move(e.children);
    for (ComponentChildEntry& child : children) dispose_entry(std::move(child));
    if (e.text) {
      (void)remove_node(e.text_node);
      components::forget_node_tables(*this, e.text_node);
    }
    components::release_node(*this, e.node_id);
  };
  const uint32_t id = entry.node_id;
  switch (entry.tag()) {
    case child_tag::kNode:
      if (slot_nodes.erase(id) != 0) joins::remove_slot_target(*this, id);
      dispose_node(entry);
      break;
    case child_tag::kNamedNode:
      joins::remove_slot_target(*this, id);
      settle_node(id);
      break;
    case child_tag::kViewChildren:
      break;
    case child_tag::kViewNode: {
      std::vector<uint32_t> ids;
      for (const ComponentChildEntry& child : entry.children) child.append_node_ids(*this, ids);
      joins::unmount_view(*this, id, std::move(ids));
      dispose_node(entry);
      break;
    }
    case child_tag::kListNode:
      joins::release_list_node(*this, id);
      dispose_node(entry);
      break;
    case child_tag::kPlacedNode:
      settle_node(id);
      break;
    case child_tag::kTextNode:
      (void)remove_node(id);
      components::forget_node_tables(*this, id);
      break;
    case child_tag::kInstance:
      joins::dispose_instance(*this, std::get<child_kind::Instance>(entry.kind).id);
      break;
    case child_tag::kFragment: {
      std::vector<ComponentChildEntry> children = std::move(entry.children);
      for (ComponentChildEntry& child : children) dispose_entry(std::move(child));
      break;
    }
    default:  // ContentRef: released by the first pass
      break;
  }
}

void ComponentTree::settle_node(uint32_t id) {
  auto slab = lookup(id);
  if (!slab) return;
  const TreeNode& n = node(*slab);
  if (n.parent == kNoIndex) return;
  // FIXME: a pending programmatic scroll is applied here (and the node
  // queued in `pending_scroll_nodes`) once scroll records carry one.
  services->reapply_classes(*this, *slab);
}

void ComponentTree::release_view_child(uint32_t view, uint32_t child) {
  for (;;) {
    if (std::optional<base::SharedStr> name = joins::take_slot_name(*this, child)) {
      joins::remove_slot_target(*this, child);
      const std::optional<uint32_t> holder = joins::take_slot_owner(*this, child);
      if (!holder) return;
      if (ViewRecord* record = joins::find_view(*this, *holder)) {
        std::erase_if(record->slot_ids, [child](const auto& pair) { return pair.second == child; });
      }
      joins::queue_view_refresh(*this, *holder);
      return;
    }
    ViewRecord* record = joins::find_view(*this, view);
    if (record == nullptr) return;
    const std::size_t removed = std::erase(record->child_ids, child);
    if (removed == 0) return;
    if (record->children_signal) joins::write_child_ids(*this, *record->children_signal, record->child_ids);
    const uint32_t kind = record->placement.kind;
    const uint32_t target = record->placement.target;
    if (record->child_ids.empty()) {
      joins::queue_view_refresh(*this, view);
      if (kind != components::placement::kView) return;
    } else {
      if (kind == components::placement::kChildrenFlow) {
        joins::queue_view_refresh(*this, view);
        return;
      }
      if (kind != components::placement::kView) return;
    }
    if (joins::find_view(*this, target) == nullptr) return;
    view = target;  // the view that showed these children further lets go too
  }
}

}  // namespace kiz_core::core
