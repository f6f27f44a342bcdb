#include <kiz_core/core/components/view_record.hpp>

#include <algorithm>

namespace kiz_core::core::components {

ViewRecord ViewRecord::make(ViewSource source, ViewTypeRef view_type, std::vector<uint32_t> child_ids,
                            std::optional<std::vector<style::StyleDecl>> own_decls) {
  ViewRecord record;
  record.child_ids = std::move(child_ids);
  record.own_decls = std::move(own_decls);
  record.source = std::move(source);
  record.view_type = std::move(view_type);
  return record;
}

const NamedContent* find_named(std::span<const NamedContent> lists, std::string_view name) noexcept {
  for (const NamedContent& list : lists) {
    if (list.name == name) return &list;
  }
  return nullptr;
}

NamedContent* ViewRecord::find_named(std::string_view name) noexcept {
  return const_cast<NamedContent*>(components::find_named(named_contents, name));
}

const NamedContent* ViewRecord::find_named(std::string_view name) const noexcept {
  return components::find_named(named_contents, name);
}

void ViewRecord::remove_node_records(uint32_t node) {
  std::erase_if(handlers, [node](const ViewHandlerRecord& record) { return record.node == node; });
  std::erase_if(extras, [node](const ViewExtrasRecord& record) { return record.node == node; });
  std::erase_if(native_entries,
                [node](const NativeEntryRecord& record) { return record.node == node; });
}

}  // namespace kiz_core::core::components
