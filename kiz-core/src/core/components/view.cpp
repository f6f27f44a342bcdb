// View records of the tree: the view table, mounting a view, node signals,
// the engine's entry for node events and the root component's view.
#include <kiz_core/core/components/view.hpp>

#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

using components::ViewRecord;
using components::ViewState;

namespace {

// RuntimeScope: the tree's runtime made current; the previous one comes
// back on every exit.
class RuntimeScope {
 public:
  explicit RuntimeScope(reactive::ReactiveRuntime* runtime)
      : previous_(reactive::ReactiveRuntime::swap_current(runtime)) {}
  ~RuntimeScope() { reactive::ReactiveRuntime::set_current(previous_); }
  RuntimeScope(const RuntimeScope&) = delete;
  RuntimeScope& operator=(const RuntimeScope&) = delete;

 private:
  reactive::ReactiveRuntime* previous_;
};

// current_runtime: the tree's runtime when it has one, else the thread's.
reactive::ReactiveRuntime* current_runtime(reactive::ReactiveRuntime* tree_runtime) {
  if (tree_runtime != nullptr) return tree_runtime;
  reactive::ReactiveRuntime** slot = reactive::ReactiveRuntime::runtime_slot();
  return slot != nullptr ? *slot : nullptr;
}

}  // namespace

void ComponentTree::ViewStateDeleter::operator()(ViewState* state) const noexcept { delete state; }

ViewState& ComponentTree::view_state() {
  if (!view_state_) view_state_.reset(new ViewState());
  return *view_state_;
}

ViewRecord* ComponentTree::find_view(uint32_t node) noexcept {
  if (!view_state_) return nullptr;
  auto found = view_state_->views.find(node);
  return found == view_state_->views.end() ? nullptr : &found->second;
}

const ViewRecord* ComponentTree::find_view(uint32_t node) const noexcept {
  if (!view_state_) return nullptr;
  auto found = view_state_->views.find(node);
  return found == view_state_->views.end() ? nullptr : &found->second;
}

std::optional<ViewRecord> ComponentTree::take_view(uint32_t node) {
  if (!view_state_) return std::nullopt;
  auto found = view_state_->views.find(node);
  if (found == view_state_->views.end()) return std::nullopt;
  std::optional<ViewRecord> record(std::move(found->second));
  view_state_->views.erase(found);
  return record;
}

void ComponentTree::put_view(uint32_t node, ViewRecord record) {
  // A record entered meanwhile is dropped after the table is consistent
  // again: dropping it may release shared values.
  std::optional<ViewRecord> displaced;
  auto& views = view_state().views;
  if (auto found = views.find(node); found != views.end()) {
    displaced.emplace(std::exchange(found->second, std::move(record)));
  } else {
    views.emplace(node, std::move(record));
  }
}

void ComponentTree::mount_view(uint32_t node, std::shared_ptr<const components::ViewType> view_type,
                               components::ViewSource source) {
  // 1. The node's own declarations; an empty list counts as none.
  std::optional<std::vector<style::StyleDecl>> own_decls;
  if (const std::expected<uint32_t, TreeError> slab = lookup(node)) {
    const TreeNode& target = this->node(*slab);
    if (!target.declarations.empty()) own_decls = target.declarations;
  }

  // 2. The instance learns where it is mounted.
  if (source.tag == 1 && source.instance) {
    const reactive::Owner owner = reactive::Owner::current_checked();
    const std::shared_ptr<components::ViewInstance> instance = source.instance;
    instance->mount(*this, node, owner);
  }

  // 3, 4.
  put_view(node, ViewRecord::make(std::move(source), std::move(view_type), {}, std::move(own_decls)));

  // 5.
  queue_view_refresh(node);

  // 6. A plain node with a layout node wraps the view's content in layout.
  if (const std::expected<uint32_t, TreeError> slab = lookup(node)) {
    const TreeNode& target = this->node(*slab);
    if (target.kind == TreeNodeKind::ComponentHost && target.layout_node) {
      layout.mark_wrapper(*target.layout_node);
      layout_dirty = true;
    }
  }
}

reactive::NodeHandle ComponentTree::node_signal(uint32_t node, uint64_t initial) {
  ViewState& state = view_state();
  if (auto found = state.node_signals.find(node); found != state.node_signals.end()) {
    return found->second;
  }
  reactive::ReactiveRuntime& runtime = reactive::ReactiveRuntime::current();
  // No owner: the signal lives as long as the runtime keeps it.
  const uint32_t saved_owner = runtime.owner;
  runtime.owner = reactive::kNoneIndex;
  struct Restore {
    reactive::ReactiveRuntime& runtime;
    uint32_t owner;
    ~Restore() { runtime.owner = owner; }
  } restore{runtime, saved_owner};
  const reactive::NodeHandle handle =
      runtime.create_signal(reactive::make_value<uint64_t>(initial), reactive::EqualityMode::Comparator,
                            &reactive::compare_as<uint64_t>);
  view_state().node_signals.emplace(node, handle);
  return handle;
}

bool ComponentTree::dispatch_node_event_entry(uint32_t node, EventKind kind,
                                              element::NodeEventPayload payload) {
  // 1.
  RuntimeScope installed(current_runtime(runtime));
  // 2.
  const bool consumed = dispatch_node_event(node, kind, payload);
  // 3.
  components::deliver_outbox(*this);
  // 4.
  return consumed;
}

void components::deliver_outbox(ComponentTree& tree) {
  for (;;) {
    // Read again each round: a delivery may change the current runtime.
    reactive::ReactiveRuntime* rt = current_runtime(tree.runtime);
    if (rt == nullptr) return;
    std::vector<reactive::OutboxEntry> taken = rt->take_outbox();
    if (taken.empty()) return;
    for (reactive::OutboxEntry& entry : taken) {
      deliver_node_message(tree, entry.target, std::move(entry.value));
    }
  }
}

void components::deliver_node_message(ComponentTree& tree, uint32_t node, base::AnyBox value) {
  tree.view_state().parked_messages.emplace_back(node, std::move(value));
}

void ComponentTree::mount_root_view(std::move_only_function<element::Element()> root) {
  RuntimeScope installed(current_runtime(runtime));
  reactive::ReactiveRuntime& rt = reactive::ReactiveRuntime::current();

  if (!lookup(kRootId)) (void)apply(op::Create{kRootId, 0});

  // The root component's own scope: everything its view makes belongs to it.
  ViewState& state = view_state();
  if (state.root_scope.is_live()) reactive::NodeHandle::dispose(state.root_scope.node);
  const uint32_t saved_owner = rt.owner;
  rt.owner = reactive::kNoneIndex;
  const uint32_t scope_index = rt.create_scope();
  rt.owner = saved_owner;
  const reactive::Owner scope = reactive::Owner::from_index(scope_index);
  view_state().root_scope = scope;

  auto view_type = std::make_shared<components::ViewType>();
  view_type->name = std::string(components::kRootViewType);
  mount_view(kRootId, std::move(view_type),
             components::ViewSource::of_instance(std::make_shared<components::RootView>()));

  // The root view is built right here, not by a refresh.
  std::erase(refresh_queue, kRootId);
  std::optional<ViewRecord> taken = take_view(kRootId);
  if (!taken) return;
  taken->refresh_queued = 0;
  ViewRecord view = std::move(*taken);
  struct PutBack {
    ComponentTree& tree;
    ViewRecord& view;
    ~PutBack() { tree.put_view(kRootId, std::move(view)); }
  } put_back{*this, view};

  rt.with_owner_batched(scope, [&] {
    components::build_own_content(*this, kRootId, view, root(), components::kRootViewType);
  });
}

void components::build_own_content(ComponentTree& tree, uint32_t node, ViewRecord& view,
                                   element::Element element, std::string_view type_name) {
  std::vector<element::Element> elements;
  elements.push_back(std::move(element));
  std::vector<ComponentChildEntry> old;
  if (view.own_entry) old = std::exchange(view.own_entry->children, {});
  std::vector<ComponentChildEntry> built =
      tree.build_node_children(node, std::move(old), std::move(elements), node, view);
  if (!view.own_entry) {
    view.own_entry.emplace(ComponentChildEntry::new_(node, child_kind::ViewNode{type_name}));
  }
  view.own_entry->children = std::move(built);
}

}  // namespace kiz_core::core
