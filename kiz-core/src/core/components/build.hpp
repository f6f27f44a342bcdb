// Building nodes from elements: the points where the builder meets the
// other layers of the component side (views, instances, bindings, handlers,
// slots, lists). Each `joins` function is the builder's one call into that
// layer; until the layer's own operation is wired in, it does the least that
// keeps a build sound (noted at each definition in build.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/core/components/bindings.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree_op.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components::joins {

// Instances.
const std::vector<ComponentChildEntry>* instance_entries(const ComponentTree& tree, uint32_t instance);
ComponentChildEntry start_instance(ComponentTree& tree, element::ComponentContent content,
                                   uint32_t view_id, uint32_t parent);
void dispose_instance(ComponentTree& tree, uint32_t instance);

// Views.
bool has_view(const ComponentTree& tree, uint32_t node);
// find_view: the record in the view table under `node`, or null.
ViewRecord* find_view(ComponentTree& tree, uint32_t node);
// build_view_node: the view element branch of a node build; none when the
// element is not handled as a view (it is then built as a plain node).
std::optional<ComponentChildEntry> build_view_node(ComponentTree& tree, bool is_new, uint32_t node,
                                                   element::Element& element, ChildKind& kind,
                                                   uint32_t owner_node, ViewRecord& view,
                                                   std::vector<ComponentChildEntry>& old_children);
void unmount_view(ComponentTree& tree, uint32_t node, std::vector<uint32_t> child_ids);
void queue_view_refresh(ComponentTree& tree, uint32_t view);
std::vector<uint32_t> content_node_ids(ComponentTree& tree, NamedContent& content);
// children_flow_element: the component element that renders a view's
// children flow with `builder`; none while the flow cannot be made.
std::optional<element::Element> children_flow_element(ComponentTree& tree, ViewRecord& view,
                                                       element::LazyBuilder builder);
void write_child_ids(ComponentTree& tree, NodeHandle signal, const std::vector<uint32_t>& ids);

// Bindings.
std::optional<NodeReactiveParts> take_reactive_parts(element::Element& element);
void install_node_bindings(ComponentTree& tree, uint32_t owner_node, uint32_t node,
                           NodeReactiveParts parts, element::Element& element);
void save_node_base(ComponentTree& tree, ViewRecord& view, uint32_t node,
                    const element::ElementAttrs& attrs, const element::ElementStyle& style,
                    const StyleRecords& records, const TextResult& text);

// Handlers.
EventMask install_handlers(ComponentTree& tree, uint32_t owner_node, uint32_t node,
                           const element::Element& element, EventMask old_mask, ViewRecord& view);

// Slots and named nodes.
bool apply_slot_target_attrs(ComponentTree& tree, uint32_t node, const element::ElementAttrs& next,
                             const element::ElementAttrs& old);
ComponentChildEntry update_known_node(ComponentTree& tree, std::optional<ComponentChildEntry> old,
                                      uint32_t node, element::Element element, uint32_t view_id,
                                      ViewRecord& view);
void remove_slot_target(ComponentTree& tree, uint32_t node);
// take_slot_name / take_slot_owner: remove `node` from the slot-name and
// slot-owner maps, answering what they held.
std::optional<SharedStr> take_slot_name(ComponentTree& tree, uint32_t node);
std::optional<uint32_t> take_slot_owner(ComponentTree& tree, uint32_t node);
std::optional<TreeOp> filter_node_op(ComponentTree& tree, TreeOp op);

// Lists.
NativeProps apply_list(ComponentTree& tree, uint32_t node, uint32_t owner_node,
                       element::kind::List payload, const NativeProps& old);
void set_row_wrapper(ComponentTree& tree, uint32_t node, const std::optional<base::AnyRc>& wrapper);
void release_list_node(ComponentTree& tree, uint32_t node);

// Classes.
StyleRecord class_context_for(ComponentTree& tree, const SharedStr& class_string);
StyleRecord merge_class_context(ComponentTree& tree, const StyleRecord& parsed,
                                const StyleRecord& context);

}  // namespace kiz_core::core::components::joins
