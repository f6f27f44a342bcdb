// The host layer: the instance registry and the rules for the operations
// that move children under instances (InsertChild, RemoveChild and
// RemoveNode). Every other operation passes through unchanged.
#include <kiz_core/core/components/host_layer.hpp>

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using components::ComponentInstance;
using components::RenderKey;
namespace mode = components::outlet_mode;

namespace {

constexpr std::string_view kTarget = "kiz_core::core::components";

bool listed(std::span<const uint32_t> ids, uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

HostAnswer no_such_node(uint32_t id) {
  return host_answer::Failed{TreeError{tree_error::UnknownNode{id}}};
}

// consumed_unless_failed: the answer for an operation the layer applied
// itself: its failure, else consumed.
HostAnswer consumed_unless_failed(TreeResult result) {
  if (!result) return host_answer::Failed{std::move(result.error())};
  return host_answer::Handled{};
}

// has_parent_viewport: the node is a list that follows a scroll view above it.
bool has_parent_viewport(const TreeNode& node) {
  return node.list != nullptr && node.list->parent_viewport;
}

bool has_runtime() {
  reactive::ReactiveRuntime** slot = reactive::ReactiveRuntime::runtime_slot();
  return slot != nullptr && *slot != nullptr;
}

// dispose_handle: disposes a reactive node that the layer owns; without a
// runtime (a tree torn down after it) there is nothing left to dispose.
void dispose_handle(std::optional<reactive::NodeHandle> handle) {
  if (handle && has_runtime()) reactive::NodeHandle::dispose(handle);
}

// drop_container_signal: the node's container value signal leaves the
// table and is disposed.
void drop_container_signal(ComponentTree::HostState& hosts, uint32_t node) {
  auto signal = hosts.container_value_signals.find(node);
  if (signal == hosts.container_value_signals.end()) return;
  const reactive::NodeHandle handle = signal->second;
  hosts.container_value_signals.erase(signal);
  dispose_handle(handle);
}

// publish_children: the whole list of passed children to the component
// that observes it.
void publish_children(const ComponentInstance& instance) {
  if (!instance.children_signal) return;
  reactive::ReactiveRuntime& runtime = reactive::ReactiveRuntime::current();
  const uint32_t index = runtime.checked_index(*instance.children_signal, "a signal");
  runtime.set_value(index, reactive::make_value<std::vector<uint32_t>>(instance.children_views));
}

// mark_wait_for_attach: every instance at or below `view`; the walk goes
// through the children of plain nodes and stops at each instance.
void mark_wait_for_attach(ComponentTree& tree, uint32_t view) {
  ComponentTree::HostState& hosts = tree.host_state();
  auto slab = tree.lookup(view);
  if (!slab) return;
  std::vector<uint32_t> stack{*slab};
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    const TreeNode& node = tree.node(at);
    if (ComponentInstance* instance = hosts.find(node.id)) {
      instance->wait_for_attach = true;
      continue;
    }
    stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
  }
}

// unhost_view: `view` leaves its host's slots; the host is marked dirty.
// A host missing from the registry is a broken invariant.
void unhost_view(ComponentTree& tree, uint32_t view) {
  ComponentTree::HostState& hosts = tree.host_state();
  auto found = hosts.view_hosts.find(view);
  if (found == hosts.view_hosts.end()) return;
  const uint32_t host = found->second;
  hosts.view_hosts.erase(found);
  ComponentInstance* instance = hosts.find(host);
  if (instance == nullptr) base::panic("no entry found for key");
  std::erase_if(instance->hosted_views, [view](const auto& entry) { return entry.second == view; });
  tree.mark_instance_dirty(host);
}

// detach_placed: step 10 of the instance removal: a view with a parent is
// detached; a missing view or one without a parent is left alone.
void detach_placed(ComponentTree& tree, uint32_t view) {
  auto slab = tree.lookup(view);
  if (!slab || tree.node(*slab).parent == kNoIndex) return;
  tree.detach_view(view);
}

// --- The three rules ---------------------------------------------------------

std::optional<HostAnswer> route_insert(ComponentTree& tree, const op::Insert& insert) {
  ComponentTree::HostState& hosts = tree.host_state();
  const uint32_t p = insert.parent;
  const uint32_t c = insert.child;
  ComponentInstance* parent = hosts.find(p);

  // 1. A view for a render target of the instance.
  if (parent != nullptr) {
    if (auto request = hosts.render_requests.find(c); request != hosts.render_requests.end()) {
      request->second.instance = p;
      const RenderKey key{p, request->second.name};
      std::optional<uint32_t> target;
      std::optional<uint32_t> displaced;
      if (auto found = hosts.render_targets.find(key); found != hosts.render_targets.end()) {
        target = tree.pick_render_target(found->second.candidates);
        if (found->second.occupied && found->second.occupant != c) {
          displaced = found->second.occupant;
        }
        found->second.occupied = true;
        found->second.occupant = c;
      }
      if (displaced) tree.detach_view(*displaced);
      if (!target) {
        tree.detach_view(c);
        return host_answer::Handled{};
      }
      return consumed_unless_failed(tree.apply(op::Insert{false, 0, *target, c}));
    }
  }

  // 2. A view that asks for a named slot.
  if (parent != nullptr) {
    if (auto request = hosts.hosted_view_requests.find(c);
        request != hosts.hosted_view_requests.end()) {
      const base::SharedStr name = request->second;
      if (parent->spec && parent->spec->declares_slot(name)) {
        std::erase_if(parent->hosted_views, [c](const auto& entry) { return entry.second == c; });
        parent->hosted_views.emplace_back(name, c);
        hosts.view_hosts.insert_or_assign(c, p);
        tree.mark_instance_dirty(p);
        return host_answer::Handled{};
      }
      KIZ_WARN(kTarget, "the component has no slot `{}`", name.view());
      tree.detach_view(c);
      return host_answer::Handled{};
    }
  }

  // 3. Under a hosted list that follows a scroll view: applied, and a child
  // of a virtual list becomes one of its rows.
  if (hosts.view_hosts.contains(p)) {
    auto slab = tree.lookup(p);
    if (slab && has_parent_viewport(tree.node(*slab))) {
      if (TreeResult applied = tree.apply(op::Insert{insert}); !applied) {
        return host_answer::Failed{std::move(applied.error())};
      }
      if (auto container = hosts.closure_containers.find(p);
          container != hosts.closure_containers.end()) {
        tree.make_closure_instance(c, container->second.closure);
      }
      return host_answer::Handled{};
    }
  }

  if (parent == nullptr) return std::nullopt;

  // 4. A passed child of the instance.
  if (!tree.lookup(c)) return no_such_node(c);
  std::vector<uint32_t>& views = parent->children_views;
  const bool was_empty = views.empty();
  const bool was_listed = std::erase(views, c) > 0;
  auto at = insert.has_anchor ? std::find(views.begin(), views.end(), insert.anchor) : views.end();
  const bool own_anchor = at != views.end();
  views.insert(at, c);
  const components::Placement placement = parent->children_placement;
  publish_children(*parent);
  if (was_empty || placement.kind == mode::kClaimed) tree.mark_instance_dirty(p);
  mark_wait_for_attach(tree, c);

  switch (placement.kind) {
    case mode::kDirect:
    case mode::kHosted: {
      const std::optional<uint32_t> anchor =
          own_anchor ? std::optional<uint32_t>{insert.anchor}
                     : tree.resolve_anchor(placement.anchor.kind, placement.anchor.id);
      op::Insert placed{anchor.has_value(), anchor.value_or(0), placement.target, c};
      if (placement.kind == mode::kDirect) return consumed_unless_failed(tree.apply(placed));
      // The instance at the outlet's node takes the view in turn.
      tree.apply_through_hosts(placed);
      break;
    }
    case mode::kClaimed:
      if (!was_listed) tree.detach_view(c);
      break;
    default:
      tree.detach_view(c);
      break;
  }
  return host_answer::Handled{};
}

std::optional<HostAnswer> route_remove_child(ComponentTree& tree, const op::RemoveChild& remove) {
  ComponentTree::HostState& hosts = tree.host_state();
  const uint32_t p = remove.parent;
  const uint32_t c = remove.child;
  ComponentInstance* parent = hosts.find(p);

  // 1. A render-target view.
  if (parent != nullptr && hosts.render_requests.contains(c)) {
    tree.release_render_request(c, false);
    return host_answer::Handled{};
  }
  // 2. A slotted view.
  if (parent != nullptr && hosts.hosted_view_requests.contains(c)) {
    tree.forget_element_record(c);
    unhost_view(tree, c);
    tree.detach_view(c);
    return host_answer::Handled{};
  }
  // 3. A child of a hosted view.
  if (auto host = hosts.view_hosts.find(p); host != hosts.view_hosts.end()) {
    auto slab = tree.lookup(p);
    if (slab && has_parent_viewport(tree.node(*slab))) return std::nullopt;
    const bool had_children = slab && !tree.node(*slab).children.empty();
    if (TreeResult applied = tree.apply(op::RemoveChild{remove}); !applied) {
      return host_answer::Failed{std::move(applied.error())};
    }
    if (auto again = tree.lookup(p); again && had_children == tree.node(*again).children.empty()) {
      if (auto still = hosts.view_hosts.find(p); still != hosts.view_hosts.end()) {
        tree.mark_instance_dirty(still->second);
      }
    }
    components::slots::resolve_target(tree, p);
    return host_answer::Handled{};
  }
  if (parent == nullptr) return std::nullopt;

  // 4. A passed child of the instance.
  std::erase(parent->children_views, c);
  const components::Placement placement = parent->children_placement;
  const bool now_empty = parent->children_views.empty();
  publish_children(*parent);
  if (now_empty || placement.kind == mode::kClaimed) tree.mark_instance_dirty(p);
  tree.remove_hosted_child(placement.kind, placement.target, c);
  return host_answer::Handled{};
}

void route_remove_node(ComponentTree& tree, uint32_t v) {
  ComponentTree::HostState& hosts = tree.host_state();
  if (hosts.render_requests.contains(v)) {
    tree.release_render_request(v, true);
    return;
  }
  if (hosts.hosted_view_requests.contains(v)) {
    tree.forget_element_record(v);
    unhost_view(tree, v);
    hosts.hosted_view_requests.erase(v);
    hosts.closure_containers.erase(v);
    drop_container_signal(hosts, v);
    return;
  }
  if (hosts.instances.contains(v)) tree.remove_instance(v, {});
}

}  // namespace

// --- Services and the registry ------------------------------------------------

bool TreeServices::host_has_entries(const ComponentTree& tree) const {
  return tree.has_host_instances();
}

HostAnswer TreeServices::host_intercept(ComponentTree& tree, TreeOp op) {
  return tree.route_op_through_hosts(std::move(op));
}

bool components::ComponentSpec::declares_slot(std::string_view name) const noexcept {
  return std::any_of(slots.begin(), slots.end(),
                     [name](const base::SharedStr& slot) { return slot.view() == name; });
}

ComponentTree::HostState& ComponentTree::host_state() {
  if (host_state_ == nullptr) host_state_ = std::make_shared<HostState>();
  return *host_state_;
}

bool ComponentTree::has_host_instances() const noexcept {
  return host_state_ != nullptr && !host_state_->instances.empty();
}

HostAnswer ComponentTree::route_op_through_hosts(TreeOp op) {
  std::optional<HostAnswer> answer;
  if (const auto* insert = std::get_if<op::Insert>(&op)) {
    answer = route_insert(*this, *insert);
  } else if (const auto* remove = std::get_if<op::RemoveChild>(&op)) {
    answer = route_remove_child(*this, *remove);
  } else if (const auto* remove_node = std::get_if<op::Remove>(&op)) {
    route_remove_node(*this, remove_node->node);
  }
  if (answer) return std::move(*answer);
  return host_answer::Apply{std::move(op)};
}

uint32_t ComponentTree::resolve_instance_chain(uint32_t node) const {
  if (!has_host_instances()) return node;
  const auto& instances = host_state_->instances;
  // A forward chain that comes back to an instance it passed would never
  // end: the walk is bounded by the number of instances.
  for (std::size_t steps = instances.size(); steps > 0; --steps) {
    auto found = instances.find(node);
    if (found == instances.end() || !found->second->forward_target) return node;
    node = *found->second->forward_target;
    if (!instances.contains(node)) base::panic("no entry found for key");
  }
  return node;
}

void ComponentTree::mark_instance_dirty(uint32_t node) {
  if (host_state_ == nullptr) return;
  ComponentInstance* instance = host_state_->find(node);
  if (instance == nullptr || instance->dirty) return;
  instance->dirty = true;
  host_state_->dirty_instances.push_back(node);
}

void ComponentTree::make_closure_instance(uint32_t node, element::ListRowBuilder closure) {
  auto slab = lookup(node);
  if (!slab) return;
  HostState& hosts = host_state();
  if (ComponentInstance* instance = hosts.find(node)) {
    if (instance->kind == components::instance_kind::kClosure) {
      instance->closure = std::move(closure);
    }
    mark_instance_dirty(node);
    return;
  }
  // A view that carries a component of its own is no row. (An instance's
  // mounted content has a view record too; it was answered above.)
  if (has_view(node)) return;
  auto instance = std::make_unique<ComponentInstance>();
  instance->kind = components::instance_kind::kClosure;
  instance->closure = std::move(closure);
  for (const uint32_t child : this->node(*slab).children) {
    instance->children_views.push_back(this->node(child).id);
  }
  hosts.instances.insert_or_assign(node, std::move(instance));
  mark_instance_dirty(node);
}

void ComponentTree::set_instance_class_record(uint32_t node, components::StyleRecord record) {
  ComponentInstance* instance = host_state_ ? host_state_->find(node) : nullptr;
  if (instance == nullptr) base::panic("host");
  if (instance->class_record == record) return;
  instance->class_record = std::move(record);
  mark_instance_dirty(node);
}

void ComponentTree::set_instance_attrs(uint32_t node, element::ElementAttrs attrs) {
  ComponentInstance* instance = host_state_ ? host_state_->find(node) : nullptr;
  if (instance == nullptr) return;
  std::unique_ptr<element::ElementAttrs> next;
  if (!(attrs == element::ElementAttrs{})) {
    next = std::make_unique<element::ElementAttrs>(std::move(attrs));
  }
  const bool same = next && instance->attrs ? *next == *instance->attrs : !next && !instance->attrs;
  if (same) return;
  instance->attrs = std::move(next);
  instance->attrs_dirty = true;
  mark_instance_dirty(node);
}

void ComponentTree::detach_view(uint32_t view) {
  auto slab = lookup(view);
  if (!slab || node(*slab).parent == kNoIndex) return;
  // A scroll that waited for the next settle belongs to the view where it
  // stands now.
  if (node(*slab).scroll && node(*slab).scroll->pending_kind != 0xFF) take_pending_scroll(*slab);
  detach_child(*slab);
}

void ComponentTree::apply_through_hosts(TreeOp op) {
  HostAnswer answer = route_op_through_hosts(std::move(op));
  if (auto* again = std::get_if<host_answer::Apply>(&answer)) (void)apply(std::move(again->op));
}

void ComponentTree::remove_hosted_child(uint32_t mode, uint32_t parent, uint32_t child) {
  if (mode == mode::kHosted && host_state_ && host_state_->instances.contains(parent)) {
    (void)route_op_through_hosts(op::RemoveChild{parent, child});
    return;
  }
  detach_view(child);
}

std::optional<uint32_t> ComponentTree::pick_render_target(
    std::span<const uint32_t> candidates) const {
  // No element of this tree hides one of its children, so the pick is the
  // last candidate.
  if (candidates.empty()) return std::nullopt;
  return candidates.back();
}

void ComponentTree::withdraw_render_candidate(uint32_t node) {
  if (host_state_ == nullptr) return;
  HostState& hosts = *host_state_;
  auto found = hosts.render_candidates.find(node);
  if (found == hosts.render_candidates.end()) return;
  const std::shared_ptr<const RenderKey> registration = std::move(found->second);
  hosts.render_candidates.erase(found);
  std::optional<uint32_t> occupant;
  if (auto target = hosts.render_targets.find(*registration); target != hosts.render_targets.end()) {
    if (pick_render_target(target->second.candidates) == node && target->second.occupied) {
      occupant = target->second.occupant;
    }
    std::erase(target->second.candidates, node);
  }
  hosts.pending_render_placements.push_back(*registration);
  if (occupant) detach_view(*occupant);
}

void ComponentTree::place_pending_renders() {
  if (host_state_ == nullptr || host_state_->pending_render_placements.empty()) return;
  const std::vector<RenderKey> pending = std::exchange(host_state_->pending_render_placements, {});
  for (const RenderKey& key : pending) {
    auto& targets = host_state_->render_targets;
    auto found = targets.find(key);
    if (found == targets.end()) continue;
    const std::optional<uint32_t> picked = pick_render_target(found->second.candidates);
    if (!picked) {
      const components::RenderTarget lost = std::move(found->second);
      targets.erase(found);
      if (lost.occupied) detach_view(lost.occupant);
      continue;
    }
    if (!found->second.occupied) continue;
    const uint32_t view = found->second.occupant;
    const auto slab = lookup(view);
    if (!slab) continue;
    const uint32_t parent = node(*slab).parent;
    if (parent != kNoIndex && node(parent).id == *picked) continue;
    (void)apply(op::Insert{false, 0, *picked, view});
  }
}

void ComponentTree::release_render_request(uint32_t view, bool removing) {
  HostState& hosts = host_state();
  auto found = hosts.render_requests.find(view);
  if (found == hosts.render_requests.end()) {
    if (!removing) detach_view(view);
    return;
  }
  const RenderKey key{found->second.instance, found->second.name};
  if (removing) hosts.render_requests.erase(found);
  if (auto target = hosts.render_targets.find(key); target != hosts.render_targets.end()) {
    if (target->second.occupied && target->second.occupant == view) target->second.occupied = false;
  }
  if (!removing) detach_view(view);
}

void ComponentTree::remove_instance(uint32_t node, std::span<const uint32_t> keep) {
  if (host_state_ == nullptr) return;
  // 1. Taken out first: nothing that the teardown runs reaches it.
  auto found = host_state_->instances.find(node);
  if (found == host_state_->instances.end()) return;
  std::unique_ptr<ComponentInstance> instance = std::move(found->second);
  host_state_->instances.erase(found);
  // 2. to 4.
  forget_hosted_node(node);
  components::fail_ref_calls_for(*this, node);
  if (!host_state_->render_candidates.empty()) withdraw_render_candidate(node);
  // 6. A component object ends its scope; what its disposal deferred runs
  // before the removal goes on.
  if (instance->kind == components::instance_kind::kObject && instance->object) {
    instance->object->dispose();
    flush_deferred_requests();
  }
  // 9. The component's scope.
  if (std::optional<reactive::Owner> owner = std::exchange(instance->scope_owner, std::nullopt)) {
    dispose_handle(owner->node);
  }
  // 10. The passed children, unless the caller keeps them.
  for (const uint32_t view : instance->children_views) {
    if (!listed(keep, view)) detach_placed(*this, view);
  }
  // 11. The slotted views.
  for (const auto& [name, view] : instance->hosted_views) {
    forget_element_record(view);
    host_state_->view_hosts.erase(view);
    if (!listed(keep, view)) detach_placed(*this, view);
  }
  // 13. What the record owns.
  dispose_handle(instance->children_signal);
  dispose_handle(instance->value_signal);
}

reactive::Owner ComponentTree::child_owner(std::optional<uint32_t> node) const {
  if (!node || host_state_ == nullptr) return reactive::Owner::none();
  std::optional<uint32_t> host;
  if (auto container = host_state_->closure_containers.find(*node);
      container != host_state_->closure_containers.end()) {
    host = container->second.host;
  } else if (auto found = host_state_->view_hosts.find(*node); found != host_state_->view_hosts.end()) {
    host = found->second;
  }
  if (!host) return reactive::Owner::none();
  auto instance = host_state_->instances.find(*host);
  if (instance == host_state_->instances.end() ||
      instance->second->kind != components::instance_kind::kObject || !instance->second->object) {
    return reactive::Owner::none();
  }
  return instance->second->object->view_scope().value_or(reactive::Owner::none());
}

void ComponentTree::forget_element_record(uint32_t view) {
  if (host_state_ == nullptr) return;
  host_state_->element_records.erase(view);
  host_state_->hosted_nodes.erase(view);
}

void ComponentTree::forget_hosted_node(uint32_t node) {
  if (host_state_ == nullptr) return;
  auto found = host_state_->hosted_nodes.find(node);
  if (found == host_state_->hosted_nodes.end()) return;
  host_state_->element_records.erase(found->second);
  host_state_->hosted_nodes.erase(found);
}

std::pair<std::vector<uint32_t>, std::vector<uint32_t>> ComponentTree::split_hosted_views(
    std::span<const components::ComponentChildEntry> entries, uint32_t owner_id,
    const components::ViewRecord& owner) const {
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> split;
  entry_views_fold(entries, owner_id, owner, [&](uint32_t view) {
    const bool requested = host_state_ && host_state_->hosted_view_requests.contains(view);
    (requested ? split.first : split.second).push_back(view);
  });
  return split;
}

void components::forget_host_tables(ComponentTree& tree, uint32_t node) {
  ComponentTree::HostState* hosts = tree.find_host_state();
  if (hosts == nullptr) return;
  tree.withdraw_render_candidate(node);
  if (hosts->instances.contains(node)) tree.remove_instance(node, {});
  if (auto request = hosts->render_requests.find(node); request != hosts->render_requests.end()) {
    tree.release_render_request(node, true);
  }
  // 1. A virtual list's rows go with it.
  if (auto container = hosts->closure_containers.find(node);
      container != hosts->closure_containers.end()) {
    hosts->closure_containers.erase(container);
  }
  // 2. to 4.
  hosts->hosted_view_requests.erase(node);
  tree.forget_element_record(node);
  tree.forget_hosted_node(node);
  if (auto host = hosts->view_hosts.find(node); host != hosts->view_hosts.end()) {
    const uint32_t instance_id = host->second;
    hosts->view_hosts.erase(host);
    if (ComponentInstance* instance = hosts->find(instance_id)) {
      std::erase_if(instance->hosted_views,
                    [node](const auto& entry) { return entry.second == node; });
    }
    tree.mark_instance_dirty(instance_id);
  }
  // 6.
  drop_container_signal(*hosts, node);
}

}  // namespace kiz_core::core
