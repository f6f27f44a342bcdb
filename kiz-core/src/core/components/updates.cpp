// The view update flush and the node attribute and style updates; see
// updates.hpp.
#include <kiz_core/core/components/updates.hpp>

#include <string>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/context.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using components::Insets;
using components::ViewUpdate;
using element::ElementAttrs;
using element::ElementStyle;
namespace vu = components::view_update;

namespace {

// same_class: both absent, or equal bytes (the same allocation included).
bool same_class(const std::optional<base::SharedStr>& a, const std::optional<base::SharedStr>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

// UpdateApplier: applies one view update by its kind. A missing target
// (view, saved base, record) drops the update with its payload.
struct UpdateApplier {
  ComponentTree& tree;

  // Kind 0.
  void operator()(vu::Text& u) {
    auto view = tree.view_state().views.find(u.view);
    if (view == tree.view_state().views.end()) return;
    auto base = view->second.saved_bases.find(u.node);
    if (base == view->second.saved_bases.end()) return;
    components::TextResult& text = base->second.text;
    if (!text.text || *text.text == u.text) return;
    const uint32_t text_node = text.text_node;
    std::string bytes(u.text.view());
    text.text = std::move(u.text);
    (void)tree.apply(op::SetText{std::move(bytes), text_node});
  }
  // Kinds 1 and 2.
  void operator()(vu::Attrs& u) { tree.apply_attrs_update(u.view, u.node, std::move(u.attrs)); }
  void operator()(vu::Style& u) { tree.apply_style_update(u.view, u.node, std::move(u.style)); }
  // Kind 3.
  void operator()(vu::Content& u) { tree.apply_content_update(u.instance, std::move(u.items)); }
  // Kind 4.
  void operator()(vu::Native& u) {
    auto found = tree.native_props.find(u.node);
    if (found == tree.native_props.end()) return;
    const components::NativeProps old = std::exchange(found->second, u.props);
    // The buffer is lent for the call: a nested call gets fresh storage.
    std::vector<StyleValue> values = std::exchange(tree.style_value_buffer, {});
    values.clear();
    components::NativeProps::diff(u.props, old, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].kind == 255) break;
      (void)tree.apply(op::SetProp{std::move(values[i]), u.node});
    }
    values.clear();
    tree.style_value_buffer = std::move(values);
  }
  // Kind 5.
  void operator()(vu::ViewStyle& u) {
    if (tree.find_view(u.view) == nullptr) return;
    // A style without bindings and static rules gives no record; group
    // names are not considered.
    const bool empty = u.style.bindings.empty() && (u.style.rules == nullptr || u.style.rules->empty());
    components::StyleRecord rules =
        empty ? nullptr : tree.view_state().style_cache.rules_for(u.style);
    components::ViewRecord* view = tree.find_view(u.view);
    if (view == nullptr) base::panic("host");
    if (view->rules == rules) return;
    view->rules = std::move(rules);
    tree.queue_view_refresh(u.view);
  }
  // Kind 6.
  void operator()(vu::ViewAttrs& u) {
    if (tree.find_view(u.view) == nullptr || u.attrs == nullptr) return;
    tree.set_view_attrs(u.view, std::move(*u.attrs));
  }
  // Kind 7.
  void operator()(vu::Rows& u) { tree.apply_rows_update(u.list, u.count, std::move(u.keys)); }
};

}  // namespace

// --- Saved bases ---------------------------------------------------------------

void ComponentTree::save_node_base(components::ViewRecord& view, uint32_t node,
                                   const ElementAttrs& attrs, const ElementStyle& style,
                                   const components::StyleRecords& style_records,
                                   const components::TextResult& text) {
  components::SavedNodeBase base{attrs, text, style, style_records};
  view.saved_bases.insert_or_assign(node, std::move(base));
}

// --- Insets -----------------------------------------------------------------------

Insets ComponentTree::effective_insets(uint32_t id) {
  Insets result = default_insets;
  const std::expected<uint32_t, TreeError> start = lookup(id);
  if (!start) return result;
  uint32_t at = *start;
  while (at != kNoIndex) {
    const TreeNode& n = node(at);
    if (const std::optional<std::array<float, 4>> reported = reported_insets(n.id)) {
      return Insets{*reported};
    }
    if (n.kind == TreeNodeKind::Page) {
      result.sides[0] = 0.0f;
      return result;
    }
    if (n.kind == TreeNodeKind::DesktopWindow) return result;
    at = n.parent;
  }
  return result;
}

// --- The flush --------------------------------------------------------------------

bool ComponentTree::flush_view_updates() {
  bool worked = false;
  for (;;) {
    // 1. Insets: every subscribed node's signal gets its effective insets.
    if (!insets_subscriptions.empty()) {
      std::vector<std::pair<uint32_t, reactive::NodeHandle>> subscribed(
          insets_subscriptions.begin(), insets_subscriptions.end());
      for (const auto& [id, handle] : subscribed) {
        const Insets insets = effective_insets(id);
        reactive::ReactiveRuntime& rt = reactive::ReactiveRuntime::current();
        const uint32_t index = rt.checked_index(handle, "a signal");
        rt.set_value(index, reactive::make_value<Insets>(insets));
      }
    }
    // 2. Outbox.
    components::deliver_outbox(*this);
    // 3. Queue.
    std::vector<ViewUpdate> updates = view_updates->take();
    // 4.
    if (updates.empty()) return worked;
    // 6. Updates queued while these apply land in the queue's new list and
    // are handled by the next cycle.
    for (ViewUpdate& update : updates) std::visit(UpdateApplier{*this}, update);
    // 7.
    worked = true;
  }
}

}  // namespace kiz_core::core

// --- Attribute and style updates ------------------------------------------------------

namespace kiz_core::core {

namespace {

// ViewPutBack: puts a view record that was taken out of the table back on
// every exit.
struct ViewPutBack {
  ComponentTree& tree;
  uint32_t view;
  components::ViewRecord& record;
  ~ViewPutBack() { tree.put_view(view, std::move(record)); }
};

// root_context: the inherited context of view `view_id` for its root node;
// none for any other node and for a view that is not in the table. The
// record is out of the view table while the context is computed.
std::optional<components::InheritedContext> root_context(ComponentTree& tree, uint32_t view_id,
                                                         uint32_t node) {
  if (node != view_id) return std::nullopt;
  std::optional<components::ViewRecord> taken = tree.take_view(view_id);
  if (!taken) return std::nullopt;
  const ViewPutBack put_back{tree, view_id, *taken};
  return tree.inherited_context(*taken);
}

}  // namespace

void ComponentTree::apply_attrs_update(uint32_t view_id, uint32_t node,
                                       std::unique_ptr<ElementAttrs> attrs) {
  // 1.
  const std::optional<components::InheritedContext> context = root_context(*this, view_id, node);
  // 2.
  auto view = view_state().views.find(view_id);
  if (view == view_state().views.end()) return;
  // 3. The declarations of the attribute step: the context's for a hosted
  // view or one with attributes of its own, else the view's own.
  std::optional<std::vector<style::StyleDecl>> decls;
  if (context) decls = context->computed != 0 ? context->decls : view->second.own_decls;
  // 4.
  auto entry = view->second.saved_bases.find(node);
  if (entry == view->second.saved_bases.end()) return;
  // 5.
  ElementAttrs next = std::move(*attrs);
  attrs.reset();
  ElementAttrs old = std::exchange(entry->second.attrs, next);
  // 6. The style inputs for step 9, taken before anything runs.
  const bool class_changed = !same_class(old.class_text, next.class_text);
  std::optional<ElementStyle> style;
  components::StyleRecords records;
  if (class_changed) {
    style = entry->second.style;
    records = entry->second.style_records;
  }
  // 7. The root node shows what its view inherits: `old` is what it was
  // last given, `next` takes the context's values, and the view keeps them
  // for the next diff.
  if (context) {
    old = components::with_remembered(std::move(old), view->second);
    next = components::with_inherited(*context, std::move(next));
    components::remember_inherited(view->second, next);
  }
  // 8. A slot node keeps its own part and forwards the rest to its target;
  // a slot's target takes its attributes under the slot's.
  // FIXME: `decls` goes to the attribute step once it takes declarations.
  if (slot_nodes.contains(node)) {
    update_slot_holder_attrs(node, view_id, next, old);
  } else if (!apply_slot_target_attrs(node, next, old)) {
    apply_attributes(node, next, old);
  }
  // 9. The root node is styled in its view's inherited rules.
  if (class_changed) {
    components::StyleRecord rules = context ? context->rules : nullptr;
    components::StyleRecords fresh = apply_classes_and_style(node, *style, *style, std::move(records),
                                                             next.class_text, std::move(rules));
    auto again = view_state().views.find(view_id);
    if (again == view_state().views.end()) return;
    auto saved = again->second.saved_bases.find(node);
    if (saved == again->second.saved_bases.end()) return;
    saved->second.style_records = std::move(fresh);
  }
}

void ComponentTree::apply_style_update(uint32_t view_id, uint32_t node, ElementStyle style) {
  // 1. The root node of a view is styled in the view's inherited rules.
  components::StyleRecord rules;
  if (std::optional<components::InheritedContext> context = root_context(*this, view_id, node)) {
    rules = std::move(context->rules);
  }
  // 2.
  auto view = view_state().views.find(view_id);
  if (view == view_state().views.end()) return;
  auto entry = view->second.saved_bases.find(node);
  if (entry == view->second.saved_bases.end()) return;
  // 3. The saved base shares the new style's bindings and rules.
  ElementStyle previous = std::exchange(entry->second.style, style);
  // 4.
  components::StyleRecords records = entry->second.style_records;
  const std::optional<base::SharedStr> class_string = entry->second.attrs.class_text;
  // 5.
  components::StyleRecords fresh =
      apply_classes_and_style(node, style, previous, std::move(records), class_string, std::move(rules));
  // 6.
  auto again = view_state().views.find(view_id);
  if (again == view_state().views.end()) return;
  auto saved = again->second.saved_bases.find(node);
  if (saved == again->second.saved_bases.end()) return;
  saved->second.style_records = std::move(fresh);
}

void ComponentTree::set_view_attrs(uint32_t view_id, ElementAttrs attrs) {
  components::ViewRecord* view = find_view(view_id);
  if (view == nullptr) return;
  if (view->attrs && *view->attrs == attrs) return;
  // The previous attributes are released after the record is consistent.
  const std::optional<ElementAttrs> previous = std::exchange(view->attrs, std::move(attrs));
  queue_view_refresh(view_id);
}

}  // namespace kiz_core::core
