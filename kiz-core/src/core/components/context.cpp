// Inherited view context and the memo of rule record merges.
#include <kiz_core/core/components/context.hpp>

#include <utility>

#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/text_value.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

using components::InheritedContext;
using components::StyleRecord;
using components::ViewRecord;

namespace components {

StyleRecord RuleMergeMemo::find(const StyleRecord& first, const StyleRecord& second) const {
  auto found = entries_.find(Key{first.get(), second.get()});
  return found == entries_.end() ? nullptr : found->second.merged;
}

void RuleMergeMemo::insert(StyleRecord first, StyleRecord second, StyleRecord merged) {
  const Key key{first.get(), second.get()};
  entries_.insert_or_assign(key, Entry{std::move(first), std::move(second), std::move(merged)});
}

void InheritedContext::absorb_attrs(std::vector<style::StyleDecl>&, InheritedContext& context,
                                    const element::ElementAttrs& attrs) {
  // 1.
  context.attrs_seen = 1;
  // 2, 3. FIXME: the attributes' shared declarations and rule entries join
  // once `ElementAttrs` carries them in the node tree's declaration form.
  // 4. An unset value leaves the context's.
  if (attrs.extra_padding) context.value_a = attrs.extra_padding;
  if (attrs.extra_margin) context.value_b = attrs.extra_margin;
  // 5.
  if (std::optional<base::SharedStr> text = text_value(attrs)) {
    context.shared_value = InheritedShared{std::move(*text)};
  }
}

element::ElementAttrs with_inherited(const InheritedContext& context, element::ElementAttrs attrs) {
  if (context.value_a) attrs.extra_padding = context.value_a;
  if (context.value_b) attrs.extra_margin = context.value_b;
  if (context.shared_value) {
    element::StyleValueList::upsert(
        attrs.style_values,
        element::StyleValue{kTextValueKind, element::style_value::Text{context.shared_value->text}});
  }
  return attrs;
}

element::ElementAttrs with_remembered(element::ElementAttrs attrs, const ViewRecord& view) {
  attrs.extra_padding = view.inherited_a;
  attrs.extra_margin = view.inherited_b;
  std::optional<base::SharedStr> shared;
  if (view.inherited_shared) shared = view.inherited_shared->text;
  return with_text_value(std::move(attrs), std::move(shared));
}

void remember_inherited(ViewRecord& view, const element::ElementAttrs& attrs) {
  view.inherited_a = attrs.extra_padding;
  view.inherited_b = attrs.extra_margin;
  view.inherited_shared.reset();
  if (std::optional<base::SharedStr> text = text_value(attrs)) {
    view.inherited_shared = InheritedShared{std::move(*text)};
  }
}

}  // namespace components

StyleRecord ComponentTree::merge_class_context(const StyleRecord& first, const StyleRecord& second) {
  // 1.
  if (!first) return second;
  if (!second) return first;
  components::RuleMergeMemo& memo = view_state().rule_memo;
  // 2.
  if (StyleRecord cached = memo.find(first, second)) return cached;
  // 3.
  if (memo.size() >= components::kRuleMemoLimit) memo.clear();
  // 4.
  StyleRecord merged = components::merge_rules(first, second);
  memo.insert(first, second, merged);
  return merged;
}

InheritedContext ComponentTree::inherited_context(const ViewRecord& view) {
  // 1, 2.
  InheritedContext context;
  context.rules = view.rules;
  if (view.hosted != 1 && !view.attrs) return context;
  // 3, 4.
  context.computed = 1;
  std::vector<style::StyleDecl> acc;
  if (view.attrs) {
    InheritedContext::absorb_attrs(acc, context, *view.attrs);
    if (view.attrs->class_text) {
      context.rules = merge_class_context(
          context.rules, components::joins::class_context_for(*this, *view.attrs->class_text));
    }
  }
  // 5.
  std::optional<std::vector<style::StyleDecl>> own = view.own_decls;
  // 6. Up the hosting chain; each step reads the host again, since the
  // merges may run the class machinery.
  uint32_t hosted = view.hosted;
  uint32_t host = view.host;
  std::size_t steps = view_state_ ? view_state_->views.size() : 0;
  while (hosted == 1 && steps-- > 0) {
    const ViewRecord* record = find_view(host);
    if (record == nullptr) break;
    const StyleRecord host_rules = record->rules;
    const std::optional<element::ElementAttrs> host_attrs = record->attrs;
    own = record->own_decls;
    context.host_events = record->events;
    hosted = record->hosted;
    host = record->host;
    if (host_attrs) InheritedContext::absorb_attrs(acc, context, *host_attrs);
    context.rules = merge_class_context(context.rules, host_rules);
    if (host_attrs && host_attrs->class_text) {
      context.rules = merge_class_context(
          context.rules, components::joins::class_context_for(*this, *host_attrs->class_text));
    }
  }
  // 7.
  if (own) acc.insert(acc.end(), own->begin(), own->end());
  // 8. FIXME: equal declarations are listed once when the node tree's
  // declarations can be compared.
  if (!acc.empty()) context.decls = std::move(acc);
  return context;
}

}  // namespace kiz_core::core
