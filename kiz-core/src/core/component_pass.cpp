// The component update pass; see component_pass.hpp.
#include <kiz_core/core/component_pass.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using reactive::NodeHandle;
using reactive::Owner;
using reactive::ReactiveRuntime;

std::string ComponentError::display() const {
  std::string out(name);
  out += kFailedInfix;
  out += message;
  return out;
}

namespace {

// RuntimeInstall: makes the tree's runtime the thread's current one and puts
// the previous one back on every exit. A tree without a runtime of its own
// runs under the thread's current one.
class RuntimeInstall {
 public:
  explicit RuntimeInstall(ReactiveRuntime* runtime) noexcept
      : previous_(*ReactiveRuntime::runtime_slot()) {
    if (runtime != nullptr) ReactiveRuntime::set_current(runtime);
  }
  RuntimeInstall(const RuntimeInstall&) = delete;
  RuntimeInstall& operator=(const RuntimeInstall&) = delete;
  ~RuntimeInstall() { ReactiveRuntime::set_current(previous_); }

 private:
  ReactiveRuntime* previous_;
};

// shows_view_children: whether the entries, at any depth, show the view's
// given children: their place, or one of the child ids.
bool shows_view_children(const std::vector<components::ComponentChildEntry>& entries) {
  for (const components::ComponentChildEntry& entry : entries) {
    if (entry.tag() == components::child_tag::kViewChildren ||
        entry.tag() == components::child_tag::kPlacedNode) {
      return true;
    }
    if (shows_view_children(entry.children)) return true;
  }
  return false;
}

// refresh_queued_views: takes the views waiting for a refresh and clears
// their flags; true when any waited. The conditional content of a view that
// shows the view's given children is built again, so that it shows the
// child ids as they are now; other content keeps its nodes and state, and
// content inside a named fragment is placed through its named content.
// Row views keep their nodes: rebuilding them needs the list's item
// builder. The root view builds once.
bool refresh_queued_views(ComponentTree& tree) {
  if (tree.refresh_queue.empty()) return false;
  // Views queued while these refresh wait for the next cycle.
  const std::vector<uint32_t> queued = std::exchange(tree.refresh_queue, {});
  std::vector<std::pair<uint32_t, NodeHandle>> rebuilds;
  for (uint32_t view : queued) {
    components::ViewRecord* record = tree.find_view(view);
    if (record == nullptr) continue;
    record->refresh_queued = 0;
    const components::ViewState* state = tree.find_view_state();
    if (state == nullptr) continue;
    for (const auto& [id, entry] : state->instances) {
      if (entry.owner_view != view || !entry.refresh_signal || entry.fragment_name) continue;
      if (shows_view_children(entry.entries)) rebuilds.emplace_back(id, *entry.refresh_signal);
    }
  }
  // In instance order, written after the tables are read: each write
  // renders at once.
  std::sort(rebuilds.begin(), rebuilds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, signal] : rebuilds) {
    if (!signal.is_alive()) continue;
    const element::reactive::Signal<uint64_t> refresh(signal);
    refresh.set(refresh.get_untracked() + 1);
  }
  return true;
}

// write_error: sets `signal` to a new shared `ComponentError`, running its
// readers.
void write_error(NodeHandle signal, ComponentError error) {
  ReactiveRuntime& rt = ReactiveRuntime::current();
  const uint32_t index = rt.checked_index(signal, "a signal");
  rt.set_value(index, reactive::make_value<ComponentError>(std::move(error)));
}

// BindingSource: the component instance a failed binding belongs to, and
// the name its error carries.
struct BindingSource {
  std::optional<uint32_t> instance;
  std::string_view name = kBindingName;
};

// binding_source: up the owner chain from `owner`, the first owner that is
// the scope of a component object's view. Among instances sharing a scope
// the lowest id wins.
BindingSource binding_source(ComponentTree& tree, const Owner& owner) {
  BindingSource source;
  const components::ViewState* state = tree.find_view_state();
  if (state == nullptr || state->instances.empty()) return source;
  // The component objects, taken out of the table before any of them is asked.
  std::vector<std::pair<uint32_t, std::shared_ptr<element::ComponentObject>>> objects;
  for (const auto& [id, entry] : state->instances) {
    if (entry.object) objects.emplace_back(id, entry.object);
  }
  std::optional<Owner> at = owner;
  while (at) {
    const std::pair<uint32_t, std::shared_ptr<element::ComponentObject>>* match = nullptr;
    for (const auto& candidate : objects) {
      if (match != nullptr && match->first < candidate.first) continue;
      if (candidate.second->view_scope() == at) match = &candidate;
    }
    if (match != nullptr) {
      source.instance = match->first;
      const std::string_view name = match->second->type_name();
      if (!name.empty()) source.name = name;
      return source;
    }
    at = at->parent();
  }
  return source;
}

}  // namespace

namespace component_pass {

std::optional<NodeHandle> find_error_signal(const Owner& owner) {
  if (!owner.node || owner.is_dead()) return std::nullopt;
  const ReactiveRuntime& rt = ReactiveRuntime::current();
  if (rt.error_signals.empty()) return std::nullopt;
  std::optional<Owner> at = owner;
  while (at && at->is_live()) {
    const auto hit = rt.error_signals.find(*at->node);
    if (hit != rt.error_signals.end()) return hit->second;
    at = at->parent();
  }
  return std::nullopt;
}

bool report_failed_bindings(ComponentTree& tree) {
  if (tree.runtime == nullptr || tree.runtime->failures.empty()) return false;
  std::vector<reactive::FailureReport> failures = tree.runtime->take_failures();
  for (reactive::FailureReport& failure : failures) {
    const BindingSource source = binding_source(tree, failure.owner);
    if (const std::optional<NodeHandle> signal = find_error_signal(failure.owner)) {
      write_error(*signal, ComponentError{std::move(failure.message), source.name});
    } else if (source.instance) {
      tree.report_component_error(*source.instance, std::move(failure.message));
    } else {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}{}",
                     kBindingFailed, failure.message);
    }
  }
  return true;
}

}  // namespace component_pass

void ComponentTree::report_component_error(uint32_t instance, std::string text) {
  std::string_view name = kListRowName;
  std::optional<Owner> owner;
  if (view_state_) {
    if (auto found = view_state_->instances.find(instance); found != view_state_->instances.end()) {
      owner = found->second.scope;
      if (const std::shared_ptr<element::ComponentObject> object = found->second.object) {
        const std::string_view type = object->type_name();
        if (!type.empty()) name = type;
        // The component's own scope once its view is made, else the scope
        // it was started under.
        if (const std::optional<Owner> scope = object->view_scope()) owner = *scope;
      }
    }
  }
  // An instance of the host layer: a component reports under its scope,
  // else the owner it was given; a row under the scope its render made.
  if (!owner && host_state_ != nullptr) {
    if (const components::ComponentInstance* found = host_state_->find(instance)) {
      if (found->kind == components::instance_kind::kObject && found->object) {
        const std::string_view type = found->object->type_name();
        if (!type.empty()) name = type;
        owner = found->object->child_owner();
      } else {
        owner = found->scope_owner;
      }
    }
  }
  if (owner) {
    if (const std::optional<NodeHandle> signal = component_pass::find_error_signal(*owner)) {
      write_error(*signal, ComponentError{std::move(text), name});
      return;
    }
  }
  KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}{}{}", name,
                 kFailedInfix, text);
}

void ComponentTree::update_components() {
  // 1. The tree's runtime is current for the whole pass.
  const RuntimeInstall install(runtime);
  // 2. Cycles until one finds nothing to do. Every step may run component
  // code, which queues more updates, refreshes and requests: each step takes
  // its list whole and leaves what arrives meanwhile to the next cycle.
  for (;;) {
    bool progress = false;
    // 2.1 Node bindings: the queued view updates.
    if (flush_view_updates()) progress = true;
    // 2.2 Deferred component requests; they alone are no progress.
    flush_deferred_requests();
    // 2.3 Views waiting for a refresh, and the dirty instances of the host
    // layer.
    if (refresh_queued_views(*this)) progress = true;
    if (render_dirty_instances()) progress = true;
    // 2.4 Failed bindings.
    if (component_pass::report_failed_bindings(*this)) progress = true;
    // Layouts owed to handlers added to nodes that were laid out already.
    if (components::answer_layouts(*this)) progress = true;
    // 2.5 Parked instances whose node is attached now.
    if (retry_parked_instances()) progress = true;
    // 2.6 Ref calls whose component has its scope now.
    if (deliver_ref_calls()) progress = true;
    if (!progress) break;
  }
  // 3. Renders whose targets changed.
  place_pending_renders();
  // Posted values that no reader took are released with the pass.
  if (view_state_ && !view_state_->parked_messages.empty()) {
    const std::vector<std::pair<uint32_t, base::AnyBox>> released =
        std::exchange(view_state_->parked_messages, {});
  }
}

}  // namespace kiz_core::core
