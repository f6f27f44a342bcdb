// Building a node from an element (the node builder) and the builder's
// joins with the other layers of the component side. The attribute and text
// steps it takes are in tree_attrs.cpp and view_root.cpp.
#include <kiz_core/core/components/build.hpp>

#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/context.hpp>
#include <kiz_core/core/components/reconcile.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/virtual_list.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

using components::ChildKind;
using components::ComponentChildEntry;
using components::NativeProps;
using components::StyleRecords;
using components::TextResult;
using components::ViewRecord;
using element::Element;
using element::ElementAttrs;

ComponentChildEntry ComponentTree::build_node(std::optional<ComponentChildEntry> old, Element element,
                                              ChildKind kind, uint32_t owner_node, ViewRecord& view) {
  const std::size_t variant = element.kind.index();

  // A reactive text next to children becomes the first child.
  if (!element.children.empty() && element.text_source) {
    Element first;
    first.text = base::SharedStr::from_static("");
    first.text_source = std::move(element.text_source);
    element.text_source = nullptr;
    element.children.insert(element.children.begin(), std::move(first));
    element.text.reset();
  }

  // Text elements show their static text only.
  if (variant == 9) {
    base::SharedStr text = element.text.value_or(base::SharedStr::from_static(""));
    uint32_t id = 0;
    if (!old) {
      id = take_node_id();
      (void)apply(op::CreateText{text.to_string(), id});
      owner_map.insert_or_assign(id, owner_node);
    } else {
      id = old->node_id;
      if (!old->text || *old->text != text) (void)apply(op::SetText{text.to_string(), id});
      old.reset();
    }
    ComponentChildEntry entry = ComponentChildEntry::new_(id, components::child_kind::TextNode{});
    entry.text = std::move(text);
    entry.text_node = id;
    entry.node_type = element::builtin::kText;
    return entry;
  }

  std::optional<components::NodeReactiveParts> parts;
  if (variant != 10) parts = components::joins::take_reactive_parts(element);

  // Text next to children becomes a text child in front of them.
  if (!element.children.empty() && element.text) {
    base::SharedStr text = std::move(*element.text);
    element.text.reset();
    if (!text.empty()) {
      Element child;
      child.kind = element::kind::Text{};
      child.builtin = element::builtin::kText;
      child.text = std::move(text);
      element.children.insert(element.children.begin(), std::move(child));
    }
  }

  // Identity and the previous state.
  const bool is_new = !old.has_value();
  uint32_t id = 0;
  ElementAttrs prev_attrs;
  element::ElementStyle prev_style;
  StyleRecords prev_records;
  components::EventMask prev_mask;
  std::vector<ComponentChildEntry> prev_children;
  NativeProps prev_props;
  TextResult prev_text;
  if (is_new) {
    id = take_node_id();
    (void)apply(op::Create{id, element.builtin});
    owner_map.insert_or_assign(id, owner_node);
  } else {
    id = old->node_id;
    prev_attrs = std::move(old->attrs);
    prev_style = std::move(old->style);
    prev_records = std::move(old->style_records);
    prev_mask = old->event_mask;
    prev_children = std::move(old->children);
    prev_props = old->applied_payload;
    prev_text = TextResult{std::move(old->text), old->text_node};
    old.reset();
  }
  if (auto saved = view.saved_bases.find(id); saved != view.saved_bases.end()) {
    components::SavedNodeBase base = std::move(saved->second);
    view.saved_bases.erase(saved);
    if (!is_new) {
      prev_attrs = std::move(base.attrs);
      prev_style = std::move(base.style);
      prev_records = std::move(base.style_records);
      prev_text = std::move(base.text);
    }
  }

  if (variant == 10) {
    if (std::optional<ComponentChildEntry> entry = components::joins::build_view_node(
            *this, is_new, id, element, kind, owner_node, view, prev_children)) {
      return std::move(*entry);
    }
    parts = components::joins::take_reactive_parts(element);
  }

  // Reactive bindings: their first values replace the static parts.
  const bool reactive = parts.has_value();
  if (parts) components::joins::install_node_bindings(*this, owner_node, id, std::move(*parts), element);

  element::ElementKind taken = std::exchange(element.kind, element::kind::Empty{});
  std::optional<element::kind::List> list;
  if (auto* payload = std::get_if<element::kind::List>(&taken)) list = std::move(*payload);

  // Attributes, classes and style, text. The view's root node shows what
  // the view inherits, as its attribute updates do; the element and its
  // bindings keep the attributes as given.
  if (id == owner_node) {
    const ElementAttrs next =
        components::with_inherited(inherited_context(view), element.attrs);
    const ElementAttrs old = components::with_remembered(std::move(prev_attrs), view);
    components::remember_inherited(view, next);
    if (!components::joins::apply_slot_target_attrs(*this, id, next, old)) apply_attributes(id, next, old);
  } else if (!components::joins::apply_slot_target_attrs(*this, id, element.attrs, prev_attrs)) {
    apply_attributes(id, element.attrs, prev_attrs);
  }
  StyleRecords records = apply_classes_and_style(id, element.style, prev_style, std::move(prev_records),
                                                 element.attrs.class_text, nullptr);
  std::optional<base::SharedStr> text = std::exchange(element.text, std::nullopt);
  TextResult text_result = update_text_child(id, owner_node, std::move(text), std::move(prev_text));
  if (reactive) {
    components::joins::save_node_base(*this, view, id, element.attrs, element.style, records, text_result);
  }

  const components::EventMask mask = components::joins::install_handlers(*this, owner_node, id, element, prev_mask, view);

  std::vector<ComponentChildEntry> children = build_node_children(
      id, std::move(prev_children), std::exchange(element.children, {}), owner_node, view);

  NativeProps props;
  if (list) props = components::joins::apply_list(*this, id, owner_node, std::move(*list), prev_props);

  ComponentChildEntry entry = ComponentChildEntry::new_(id, std::move(kind));
  entry.key = std::move(element.key);
  entry.text = std::move(text_result.text);
  entry.text_node = text_result.text_node;
  entry.attrs = std::move(element.attrs);
  entry.style = std::move(element.style);
  entry.children = std::move(children);
  entry.style_records = std::move(records);
  entry.event_mask = mask;
  entry.applied_payload = props;
  entry.node_type = element.builtin;
  return entry;
}

}  // namespace kiz_core::core

// --- Joins -------------------------------------------------------------------

namespace kiz_core::core::components::joins {

using element::Element;

const std::vector<ComponentChildEntry>* instance_entries(const ComponentTree& tree, uint32_t instance) {
  return tree.instance_entries(instance);
}

ComponentChildEntry start_instance(ComponentTree& tree, element::ComponentContent content,
                                   uint32_t view_id, uint32_t parent) {
  return tree.start_instance(std::move(content), view_id, parent);
}

void dispose_instance(ComponentTree& tree, uint32_t instance) { tree.dispose_instance(instance); }

// joins with the view element branch (`ComponentTree::mount_view` and the
// building steps of view elements).
std::optional<ComponentChildEntry> build_view_node(ComponentTree&, bool, uint32_t, Element&, ChildKind&,
                                                   uint32_t, ViewRecord&,
                                                   std::vector<ComponentChildEntry>&) {
  return std::nullopt;
}

bool has_view(const ComponentTree& tree, uint32_t node) { return tree.has_view(node); }

ViewRecord* find_view(ComponentTree& tree, uint32_t node) { return tree.find_view(node); }

// unmount_view: joins.cpp.

void queue_view_refresh(ComponentTree& tree, uint32_t view) { tree.queue_view_refresh(view); }

// With no building view.
std::vector<uint32_t> content_node_ids(ComponentTree& tree, NamedContent& content) {
  return tree.content_node_ids(content, 0, nullptr);
}

// joins with `ComponentTree::children_flow_element`.
std::optional<Element> children_flow_element(ComponentTree&, ViewRecord&, element::LazyBuilder) {
  return std::nullopt;
}

// joins with `Signal::set_u32_list`.
void write_child_ids(ComponentTree&, NodeHandle, const std::vector<uint32_t>&) {}

std::optional<NodeReactiveParts> take_reactive_parts(Element& element) {
  return components::take_reactive_parts(element);
}

void install_node_bindings(ComponentTree& tree, uint32_t owner_node, uint32_t node,
                           NodeReactiveParts parts, Element& element) {
  tree.install_node_bindings(owner_node, node, std::move(parts), element);
}

void save_node_base(ComponentTree& tree, ViewRecord& view, uint32_t node, const element::ElementAttrs& attrs,
                    const element::ElementStyle& style, const StyleRecords& records,
                    const TextResult& text) {
  tree.save_node_base(view, node, attrs, style, records, text);
}

EventMask install_handlers(ComponentTree& tree, uint32_t owner_node, uint32_t node, const Element& element,
                           EventMask old_mask, ViewRecord& view) {
  return tree.install_handlers(owner_node, node, element, old_mask, view);
}

// A slot's target takes the forwarded attributes merged over its own.
bool apply_slot_target_attrs(ComponentTree& tree, uint32_t node, const element::ElementAttrs& next,
                             const element::ElementAttrs& old) {
  return tree.apply_slot_target_attrs(node, next, old);
}

// update_known_node, remove_slot_target: joins.cpp.

// take_slot_name, take_slot_owner, filter_node_op: joins.cpp.

// joins with `ComponentTree::apply_list`: the payload's native properties;
// a virtual list's sources update the list node.
NativeProps apply_list(ComponentTree& tree, uint32_t node, uint32_t owner_node, element::kind::List payload,
                       const NativeProps&) {
  if (payload.source != nullptr) tree.update_list_node(node, owner_node, *payload.source);
  return payload.props;
}

// joins with `ComponentTree::set_row_wrapper` and the row-wrapper table.
void set_row_wrapper(ComponentTree&, uint32_t, const std::optional<base::AnyRc>&) {}

void release_list_node(ComponentTree& tree, uint32_t node) { tree.release_list_node(node); }

// joins with the class parse cache (`ComponentTree::class_context_for`):
// no utility classes resolve yet.
StyleRecord class_context_for(ComponentTree&, const SharedStr&) { return nullptr; }

// joins with `ComponentTree::merge_class_context`.
StyleRecord merge_class_context(ComponentTree&, const StyleRecord& parsed, const StyleRecord& context) {
  if (parsed && context) return merge_rules(context, parsed);
  return parsed ? parsed : context;
}

}  // namespace kiz_core::core::components::joins
