// Child entries: construction and the node ids an entry places.
#include <kiz_core/core/components/entry.hpp>

#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::components {

std::string_view kind_name(const ChildKind& kind) noexcept {
  if (const auto* view = std::get_if<child_kind::ViewNode>(&kind)) return view->name;
  if (const auto* fragment = std::get_if<child_kind::Fragment>(&kind)) return fragment->name;
  if (const auto* content = std::get_if<child_kind::ContentRef>(&kind)) return content->name;
  return {};
}

ComponentChildEntry ComponentChildEntry::new_(uint32_t node_id, ChildKind kind) {
  ComponentChildEntry entry;
  entry.kind = std::move(kind);
  entry.node_id = node_id;
  return entry;
}

ComponentChildEntry ComponentChildEntry::new_instance(uint32_t instance) {
  return new_(0, child_kind::Instance{instance});
}

std::vector<uint32_t> ComponentChildEntry::node_ids(const ComponentTree& tree) const {
  std::vector<uint32_t> out;
  append_node_ids(tree, out);
  return out;
}

void ComponentChildEntry::append_node_ids(const ComponentTree& tree, std::vector<uint32_t>& out) const {
  switch (kind.index()) {
    case child_tag::kInstance: {
      const uint32_t id = std::get<child_kind::Instance>(kind).id;
      if (const std::vector<ComponentChildEntry>* entries = joins::instance_entries(tree, id)) {
        for (const ComponentChildEntry& entry : *entries) entry.append_node_ids(tree, out);
      }
      return;
    }
    case child_tag::kFragment:
      for (const ComponentChildEntry& child : children) child.append_node_ids(tree, out);
      return;
    case child_tag::kContentRef:
      return;
    default:
      out.push_back(node_id);
      return;
  }
}

}  // namespace kiz_core::core::components
