// Component instances: starting one from component content, its rendering
// computations, its disposal, and the re-render that takes its new content.
#include <kiz_core/core/components/instance.hpp>

#include <algorithm>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/prune.hpp>
#include <kiz_core/core/components/reconcile.hpp>
#include <kiz_core/core/components/text_value.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/flow.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using components::Anchor;
using components::ComponentChildEntry;
using components::InstanceContext;
using components::InstanceEntry;
using components::ViewRecord;
using element::Element;
using element::KeyedElement;
using reactive::NodeHandle;
using reactive::Owner;
using reactive::ReactiveRuntime;

namespace components {

element::ElementAttrs InstanceClassStyling::apply(const InstanceClassStyling& styling,
                                                  element::ElementAttrs attrs) {
  if (styling.extra_padding) attrs.extra_padding = styling.extra_padding;
  if (styling.extra_margin) attrs.extra_margin = styling.extra_margin;
  if (styling.text_value) {
    element::StyleValueList::upsert(
        attrs.style_values,
        element::StyleValue{kTextValueKind, element::style_value::Text{*styling.text_value}});
  }
  return attrs;
}

void InstanceContext::deliver(std::vector<KeyedElement> items) const {
  queue->push(view_update::Content{instance, std::move(items)});
}

}  // namespace components

namespace {

// fresh_scope: a new scope under the current owner whose disposal is tied to
// the owner: the owner's next clean disposes it. The dead owner gives dead.
Owner fresh_scope(ReactiveRuntime& runtime) {
  const uint32_t index = runtime.create_scope();
  const Owner scope = Owner::from_index(index);
  if (!scope.is_dead()) {
    runtime.on_cleanup([scope] { NodeHandle::dispose(scope.node); });
  }
  return scope;
}

// keyed: the elements paired with the scope of the run that built them.
std::vector<KeyedElement> keyed(std::vector<Element> elements, const Owner& scope) {
  std::vector<KeyedElement> items;
  items.reserve(elements.size());
  for (Element& element : elements) items.push_back(KeyedElement{std::move(element), scope});
  return items;
}

// start_conditional: the condition memo and the binding that renders the
// content while the condition holds, rebuilt only when its truth flips or
// the returned refresh signal is written.
NodeHandle start_conditional(ReactiveRuntime& runtime, element::ClosurePair pair,
                             InstanceContext context) {
  const element::reactive::Signal<uint64_t> refresh = element::reactive::Signal<uint64_t>::new_(0);
  const element::SharedFn<uint8_t()> condition = pair.condition;
  const element::reactive::Memo<bool> memo = element::reactive::Memo<bool>::new_([condition] {
    const element::SharedFn<uint8_t()> call = condition;
    return call != nullptr && (*call)() != 0;
  });
  runtime.create_computation(
      reactive::NodeKind::Binding,
      reactive::make_compute([memo, refresh, build = pair.build, fallback = pair.fallback,
                              context = std::move(context)](const std::optional<base::AnyRc>&) {
        // The only tracked reads of the run.
        const bool shown = memo.get();
        (void)refresh.get();
        ReactiveRuntime& rt = ReactiveRuntime::current();
        const Owner scope = fresh_scope(rt);
        std::vector<Element> elements;
        const element::SharedFn<Element()> call = shown ? build : fallback;
        if (call != nullptr && !scope.is_dead()) {
          elements.push_back(rt.with_owner_batched(scope, [&call] { return (*call)(); }));
        }
        context.deliver(keyed(std::move(elements), scope));
        return std::optional<base::AnyRc>();
      }));
  return refresh.handle;
}

// start_keyed_list: the flow's own start, with a sink into the instance.
void start_keyed_list(const element::KeyedList& list, InstanceContext context) {
  if (list.mount == nullptr) return;
  element::FlowSink sink = element::make_shared_fn<void(std::vector<KeyedElement>)>(
      [context = std::move(context)](std::vector<KeyedElement> items) {
        context.deliver(std::move(items));
      });
  const auto mount = list.mount;
  (*mount)(std::move(sink));
}

}  // namespace

ComponentChildEntry ComponentTree::start_instance(element::ComponentContent content,
                                                  uint32_t view_id, uint32_t parent) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  components::ViewState& state = view_state();
  const uint32_t id = state.next_instance++;

  InstanceEntry entry;
  if (current_fragment && current_fragment->first == parent) {
    entry.fragment_name = current_fragment->second;
  }
  entry.owner_view = view_id;
  entry.parent = parent;

  // The instance's scope: disposed with the instance, or when the owner
  // current now is cleaned.
  const uint32_t scope_index = runtime.create_scope();
  const Owner scope = Owner::from_index(scope_index);
  if (!scope.is_dead()) {
    entry.owner_cleanup = runtime.on_cleanup_guarded([scope] { NodeHandle::dispose(scope.node); });
  }
  entry.scope = scope;

  std::shared_ptr<element::ComponentObject> object;
  if (auto* boxed = std::get_if<element::BoxedComponent>(&content)) {
    if (*boxed) object = std::shared_ptr<element::ComponentObject>(boxed->release(), element::ComponentObjectDeleter{});
  }
  entry.object = object;
  {
    std::optional<InstanceEntry> displaced;
    auto& instances = view_state().instances;
    if (auto found = instances.find(id); found != instances.end()) {
      displaced.emplace(std::exchange(found->second, std::move(entry)));
    } else {
      instances.emplace(id, std::move(entry));
    }
  }

  // Content started under the dead owner is never rendered.
  if (!scope.is_dead()) {
    std::optional<NodeHandle> refresh;
    InstanceContext context{view_updates, id};
    runtime.with_owner_batched(scope, [&] {
      std::visit(
          [&](auto& form) {
            using Form = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<Form, element::ClosurePair>) {
              refresh = start_conditional(ReactiveRuntime::current(), std::move(form), context);
            } else if constexpr (std::is_same_v<Form, element::KeyedList>) {
              start_keyed_list(form, context);
            } else if (object) {
              // A boxed component renders its view once, in a scope that
              // it makes under the instance's scope.
              object->attach(parent, scope);
              std::vector<Element> elements;
              elements.push_back(object->view());
              context.deliver(keyed(std::move(elements), object->view_scope().value_or(scope)));
            }
          },
          content);
    });
    if (refresh) {
      auto& instances = view_state().instances;
      if (auto found = instances.find(id); found != instances.end()) found->second.refresh_signal = refresh;
    }
  }
  return ComponentChildEntry::new_instance(id);
}

void ComponentTree::dispose_instance(uint32_t instance) {
  if (!view_state_) return;
  auto found = view_state_->instances.find(instance);
  if (found == view_state_->instances.end()) return;
  InstanceEntry entry = std::move(found->second);
  view_state_->instances.erase(found);

  std::vector<ComponentChildEntry> entries = std::move(entry.entries);
  for (std::size_t i = 0; i < entries.size(); ++i) dispose_entry(std::move(entries[i]));
  entries.clear();

  // The rendering stops with the scope; the owner's cleanup is no longer needed.
  if (entry.object) {
    const std::shared_ptr<element::ComponentObject> object = std::move(entry.object);
    object->dispose();
  }
  if (ReactiveRuntime** slot = ReactiveRuntime::runtime_slot(); slot != nullptr && *slot != nullptr) {
    NodeHandle::dispose(entry.scope.node);
  }
}

const std::vector<ComponentChildEntry>* ComponentTree::instance_entries(uint32_t instance) const {
  if (!view_state_) return nullptr;
  auto found = view_state_->instances.find(instance);
  return found == view_state_->instances.end() ? nullptr : &found->second.entries;
}

void ComponentTree::apply_content_update(uint32_t instance, std::vector<KeyedElement> content) {
  // 1.
  if (!view_state_) return;
  auto found = view_state_->instances.find(instance);
  if (found == view_state_->instances.end()) return;
  InstanceEntry entry = std::move(found->second);
  view_state_->instances.erase(found);

  // 2. Without its view the instance ends here; its rendering stops with it.
  const uint32_t view_id = entry.owner_view;
  const uint32_t parent = entry.parent;
  std::optional<ViewRecord> taken = take_view(view_id);
  if (!taken) {
    NodeHandle::dispose(entry.scope.node);
    return;
  }
  ViewRecord view = std::move(*taken);

  // 3.
  const uint32_t old_kind = view.placement.kind;
  const uint32_t old_target = view.placement.target;
  release_children_outlet(entry.entries, view);

  // 4.
  components::Reconciled built =
      reconcile_children(parent, std::exchange(entry.entries, {}), std::move(content), view_id, view);

  // 5. Records of nodes that no longer belong to the view go.
  components::retain_view_records(view, components::NodeScope{view_id, *this});

  // 6.
  if (view.placement.kind == components::placement::kView && !has_view(view.placement.target)) {
    view.placement.kind = components::placement::kNone;
  } else if (view.placement.kind == components::placement::kNode &&
             view.placement.target != view_id && !owner_map.contains(view.placement.target)) {
    view.placement.kind = components::placement::kNone;
  }

  // 7, 8.
  const bool parent_is_view = parent != view_id && has_view(parent);
  const uint32_t place_kind = parent_is_view ? components::placement::kView : components::placement::kNode;
  set_instance_anchors(built.entries, view, entry.anchor);

  // 9, 10.
  place_view_outlets(built, view, place_kind, parent, entry.anchor);

  // 11.
  std::vector<uint32_t> ids;
  for (const ComponentChildEntry& child : built.entries) {
    append_entry_ids(child, &view, view_id, &view, ids);
  }

  // 12, 13.
  update_view_mounted(view_id, view, old_kind, old_target);
  put_view(view_id, std::move(view));
  const Anchor own_anchor = entry.anchor;
  const std::optional<std::string_view> fragment_name = entry.fragment_name;
  entry.entries = std::move(built.entries);
  {
    std::optional<InstanceEntry> displaced;
    auto& instances = view_state().instances;
    if (auto again = instances.find(instance); again != instances.end()) {
      displaced.emplace(std::exchange(again->second, std::move(entry)));
    } else {
      instances.emplace(instance, std::move(entry));
    }
  }

  if (fragment_name) {
    // 15. The named content that shows the fragment is placed instead.
    queue_view_refresh(parent);
    place_named_content(parent, *fragment_name, 0, nullptr);
    return;
  }

  // 14.
  std::optional<uint32_t> anchor = resolve_anchor(own_anchor.kind, own_anchor.id);
  if (!parent_is_view) {
    if (const std::expected<uint32_t, TreeError> slab = lookup(parent)) {
      std::vector<uint32_t> children;
      for (const uint32_t child : node(*slab).children) children.push_back(node(child).id);
      std::optional<std::size_t> point = children.size();
      if (anchor) {
        auto at = std::find(children.begin(), children.end(), *anchor);
        point = at == children.end() ? std::nullopt
                                     : std::optional<std::size_t>(static_cast<std::size_t>(at - children.begin()));
      }
      if (point && *point >= ids.size() &&
          std::equal(ids.begin(), ids.end(), children.begin() + static_cast<std::ptrdiff_t>(*point - ids.size()))) {
        return;
      }
    }
  }
  for (std::size_t i = ids.size(); i-- > 0;) {
    const uint32_t child = ids[i];
    bool in_place = false;
    if (parent_is_view) {
      if (const ViewRecord* host = find_view(parent)) {
        const std::vector<uint32_t>& children = host->child_ids;
        auto at = std::find(children.begin(), children.end(), child);
        if (at != children.end()) {
          ++at;
          in_place = anchor ? (at != children.end() && *at == *anchor) : at == children.end();
        }
      }
    } else {
      in_place = child_in_place(parent, child, anchor);
    }
    if (!in_place) send_insert_child(parent, child, anchor);
    anchor = child;
  }
}

}  // namespace kiz_core::core
