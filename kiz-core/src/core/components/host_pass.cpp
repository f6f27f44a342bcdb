// The host layer's part of the component update pass: dirty instances are
// rendered by kind and mounted as the content of their node, instances that
// wait for their node's attachment are parked, and ref method calls wait for
// their component's scope. Engine thread only, with the tree's runtime
// current (`ComponentTree::update_components`).
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/scoped_rows.hpp>
#include <kiz_core/core/components/text_value.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core {

using components::ComponentInstance;
using components::PendingRefCall;
using components::StyleRecord;
using components::StyleRecords;
using element::Element;
using reactive::NodeHandle;
using reactive::Owner;
namespace kind = components::instance_kind;

namespace {

constexpr std::string_view kHostInstanceView = "a host instance";

// Rendered: what an instance's render gives: the element to mount and the
// failure to report after it is mounted.
struct Rendered {
  Element element;
  std::optional<std::string> error;
};

// live_owner: the owner when it is present and live.
std::optional<Owner> live_owner(const std::optional<Owner>& owner) {
  if (owner && owner->is_live()) return owner;
  return std::nullopt;
}

// dispose_scope: takes the instance's scope owner and disposes it.
void dispose_scope(ComponentInstance& instance) {
  if (const std::optional<Owner> scope = std::exchange(instance.scope_owner, std::nullopt)) {
    NodeHandle::dispose(scope->node);
  }
}

// parent_id: the id of the node's parent; none at the top or for an
// unknown node.
std::optional<uint32_t> parent_id(const ComponentTree& tree, uint32_t node) {
  const auto slab = tree.lookup(node);
  if (!slab) return std::nullopt;
  const uint32_t parent = tree.node(*slab).parent;
  if (parent == kNoIndex) return std::nullopt;
  return tree.node(parent).id;
}

// slot_filled: whether slot `name` shows anything: a hosted view of that
// name with children, else a filled slot of that name with views.
bool slot_filled(const ComponentTree& tree, const ComponentInstance& instance, std::string_view name) {
  for (const auto& [slot, view] : instance.hosted_views) {
    if (slot.view() != name) continue;
    const auto slab = tree.lookup(view);
    if (slab && !tree.node(*slab).children.empty()) return true;
  }
  for (const components::NamedContent& slot : instance.slots) {
    if (slot.name == name && !components::slot_views(tree, slot).empty()) return true;
  }
  return false;
}

// parent_owner: the owner the nearest instance above `node` gives its
// content: a component's stored owner while live, else its live scope; the
// scope of any other kind. The root owner when none gives one.
Owner parent_owner(const ComponentTree& tree, uint32_t node) {
  const ComponentTree::HostState* hosts = tree.find_host_state();
  if (hosts == nullptr || hosts->instances.empty()) return Owner::none();
  const auto slab = tree.lookup(node);
  if (!slab) return Owner::none();
  for (uint32_t at = tree.node(*slab).parent; at != kNoIndex; at = tree.node(at).parent) {
    const ComponentInstance* instance = hosts->find(tree.resolve_instance_chain(tree.node(at).id));
    if (instance == nullptr) continue;
    if (instance->kind == kind::kObject) {
      if (const std::optional<Owner> stored = live_owner(instance->stored_owner)) return *stored;
      if (instance->object) {
        if (const std::optional<Owner> scope = live_owner(instance->object->view_scope())) return *scope;
      }
      continue;
    }
    if (instance->scope_owner) return *instance->scope_owner;
  }
  return Owner::none();
}

using FourNumbers = std::optional<std::array<float, 4>>;

// send_group: prop `kind` with `next` (zeros for none) unless it equals
// what was sent last; `sent` takes the new value.
void send_group(ComponentTree& tree, uint32_t node, uint8_t kind, const FourNumbers& next,
                FourNumbers& sent) {
  const bool same = next && sent ? *next == *sent : !next && !sent;
  if (!same) {
    const std::array<float, 4> numbers = next.value_or(std::array<float, 4>{0, 0, 0, 0});
    (void)tree.apply(op::SetProp{
        element::StyleValue{kind, element::style_value::Numbers{std::vector<float>(numbers.begin(), numbers.end())}},
        node});
  }
  sent = next;
}

// send_text_value: prop 106 with `next` unless its text equals what was
// sent last; `sent` takes the new value.
void send_text_value(ComponentTree& tree, uint32_t node, const std::optional<base::SharedStr>& next,
                     std::optional<base::SharedStr>& sent) {
  const bool same = next && sent ? next->view() == sent->view() : !next && !sent;
  if (same) return;
  element::StyleValue value{components::kTextValueKind, element::style_value::Plain{}};
  if (next) value.payload = element::style_value::Text{*next};
  (void)tree.apply(op::SetProp{std::move(value), node});
  sent = next;
}

// forwards_to: whether the forward chain from `from` reaches `node`
// (`from` itself counts); bounded by the number of instances, as a chain
// that loops elsewhere never reaches it.
bool forwards_to(const ComponentTree::HostState& hosts, uint32_t from, uint32_t node) {
  uint32_t at = from;
  for (std::size_t steps = hosts.instances.size() + 1; steps > 0; --steps) {
    if (at == node) return true;
    const ComponentInstance* next = hosts.find(at);
    if (next == nullptr || !next->forward_target) return false;
    at = *next->forward_target;
  }
  return false;
}

// refresh_hosted: a component whose node is a hosted element sends that
// element's style and props again when its attributes changed, with what
// the instance's classes set over them; a forwarding one hands the change
// on to its target.
void refresh_hosted(ComponentTree& tree, uint32_t node, ComponentInstance& instance) {
  ComponentTree::HostState& hosts = tree.host_state();
  if (instance.forward_target) {
    const uint32_t target = *instance.forward_target;
    // A forward chain that leads back here would hand the change round for
    // ever and the pass would not end: it stops here.
    if (forwards_to(hosts, target, node)) {
      instance.attrs_dirty = false;
      return;
    }
    if (std::exchange(instance.attrs_dirty, false)) {
      if (ComponentInstance* forwarded = hosts.find(target)) forwarded->attrs_dirty = true;
    }
    tree.mark_instance_dirty(target);
    return;
  }
  components::InstanceClassStyling styling = components::instance_class_styling(tree, node, instance);
  const bool changed = std::exchange(instance.attrs_dirty, false);
  components::HostedNodeRecord& record = *instance.node_record;
  record.classes = components::resolve_instance_classes(tree, node, record.attrs, std::move(record.classes),
                                                        styling.parent_classes);
  if (!changed) return;
  const element::ElementAttrs attrs = record.attrs;

  // The element's own declarations, those of its classes, then the
  // instance's class rules.
  const components::RuleConditions conditions = components::rule_conditions(tree, node);
  uint16_t states = 0;
  if (auto found = tree.node_states.find(node); found != tree.node_states.end()) states = found->second;
  const uint16_t element_states = components::element_states(states);
  std::vector<style::StyleDecl> own =
      components::declarations_for(components::rule_record(record.classes.first), element_states, conditions);
  if (attrs.style_rules) {
    std::vector<style::StyleDecl> shared = components::lower_declarations(*attrs.style_rules, conditions.dark);
    own.insert(own.end(), std::make_move_iterator(shared.begin()), std::make_move_iterator(shared.end()));
  }
  const std::vector<style::StyleDecl> classes =
      components::declarations_for(components::rule_record(record.classes.second), element_states, conditions);
  (void)tree.apply(components::set_style_op(node, &own, classes,
                                            styling.class_rules ? &*styling.class_rules : nullptr));

  send_group(tree, node, 93, styling.extra_padding ? styling.extra_padding : attrs.extra_padding,
             instance.sent_padding);
  send_group(tree, node, 94, styling.extra_margin ? styling.extra_margin : attrs.extra_margin,
             instance.sent_margin);
  send_text_value(tree, node, styling.text_value ? styling.text_value : components::text_value(attrs),
                  instance.sent_text_value);
}

// render_object: a component object's render: its slots and children are
// told, its parent owner given, and its view asked for under the guard. A
// hosted element's component refreshes its element instead and renders
// nothing (`hosted`).
Rendered render_object(ComponentTree& tree, uint32_t node, ComponentInstance& instance, bool& hosted) {
  Rendered out;
  if (!instance.object) return out;
  element::ComponentObject& object = *instance.object;
  if (instance.spec) {
    for (const base::SharedStr& slot : instance.spec->slots) {
      object.slot_changed(slot.view(), slot_filled(tree, instance, slot.view()));
    }
  }
  object.children_changed(!instance.children_views.empty());
  if (instance.node_record) {
    hosted = true;
    refresh_hosted(tree, node, instance);
    return out;
  }
  object.adopt_owner(parent_owner(tree, node));
  if (std::optional<std::string> failure = base::catch_panic([&] { out.element = object.view(); })) {
    out.element = Element();
    out.error = std::move(failure);
  }
  return out;
}

// take_outcome: the row's element, or the empty element and its failure.
Rendered take_outcome(components::RowOutcome outcome) {
  Rendered out;
  if (outcome) {
    out.element = std::move(*outcome);
  } else {
    out.error = std::move(outcome.error());
  }
  return out;
}

// register_row: the row's position signal and scope join the list's row table.
void register_row(ComponentTree& tree, uint32_t list, uint32_t node, const ComponentInstance& instance) {
  ComponentTree::HostState* hosts = tree.find_host_state();
  if (hosts == nullptr || !instance.value_signal || !instance.scope_owner) return;
  auto container = hosts->closure_containers.find(list);
  if (container == hosts->closure_containers.end()) return;
  // The table is held across the insert: a release it runs cannot drop it.
  const std::shared_ptr<components::RowIndexTable> rows = container->second.rows;
  rows->insert(node, components::RowSlot{*instance.value_signal, instance.scope_owner->node});
}

// render_scoped: a row render of kinds 2 and 3: what the previous render
// made ends first, the row is built in a new scope under `owner`, and its
// scope and position signal are kept and registered with `list`.
Rendered render_scoped(ComponentTree& tree, uint32_t node, ComponentInstance& instance,
                       std::optional<uint32_t> list, const Owner& owner, components::RowBuild build,
                       bool separated) {
  dispose_scope(instance);
  components::RowInput signal;
  build.slot = &signal;
  components::ScopedRow row = separated ? components::render_separated_row(owner, std::move(build))
                                        : components::render_row(owner, std::move(build));
  instance.scope_owner = row.scope;
  instance.value_signal.reset();
  if (signal) instance.value_signal = signal->handle;
  if (list) register_row(tree, *list, node, instance);
  return take_outcome(std::move(row.element));
}

// render_closure: a closure instance's row, built in a new scope under the
// owner of its parent's content, with its parent's count signal.
Rendered render_closure(ComponentTree& tree, uint32_t node, ComponentInstance& instance) {
  const std::optional<uint32_t> parent = parent_id(tree, node);
  components::RowBuild build;
  build.first = instance.value;
  build.builder = instance.closure;
  if (parent) {
    const ComponentTree::HostState* hosts = tree.find_host_state();
    uint32_t count = 0;
    if (auto container = hosts->closure_containers.find(*parent);
        container != hosts->closure_containers.end()) {
      count = container->second.value;
    }
    build.second = count;
    build.given = components::IndexSignal(tree.node_signal(*parent, count));
  }
  return render_scoped(tree, node, instance, parent, tree.child_owner(parent), std::move(build), false);
}

// render_list_row: a list row, built with its list's builders while its
// position is inside the list; past the end it renders nothing and lets go
// of what it made.
Rendered render_list_row(ComponentTree& tree, uint32_t node, ComponentInstance& instance) {
  const ComponentTree::HostState* hosts = tree.find_host_state();
  const uint32_t list = instance.list_node;
  auto found = hosts->closure_containers.find(list);
  if (found == hosts->closure_containers.end()) return {};
  const components::ClosureContainer& container = found->second;
  const uint32_t count = container.owner && !container.owner->is_live() ? 0 : container.value;
  if (instance.row_index >= count) {
    dispose_scope(instance);
    instance.value_signal.reset();
    return {};
  }
  components::RowBuild build;
  build.first = instance.row_index;
  build.second = count;
  build.given = components::IndexSignal(tree.node_signal(list, count));
  build.builder = container.closure;
  build.separator = container.separator;
  build.separator_first = container.separator_first;
  const Owner owner = container.owner ? *container.owner : tree.child_owner(list);
  return render_scoped(tree, node, instance, list, owner, std::move(build), true);
}

// waits_for_scope: whether a ref call for `target` must wait: its component
// has no scope yet.
bool waits_for_scope(const ComponentInstance* target) {
  return target != nullptr && target->kind == kind::kObject && target->object &&
         !target->object->view_scope();
}

// parks: whether a component must wait for its node's attachment before it
// renders: it was inserted somewhere new or its parent owner is gone. A
// hosted element's component never waits.
bool parks(const ComponentTree& tree, uint32_t node, const ComponentInstance& instance) {
  if (instance.kind != kind::kObject || !instance.object || instance.node_record) return false;
  if (!instance.wait_for_attach && instance.object->child_owner().is_live()) return false;
  return !tree.attached_under_root(node);
}

// render_instance: one dirty instance, parked or rendered and mounted.
void render_instance(ComponentTree& tree, uint32_t node) {
  ComponentTree::HostState& hosts = tree.host_state();
  // 1. The park check.
  if (ComponentInstance* listed = hosts.find(node); listed != nullptr && parks(tree, node, *listed)) {
    listed->dirty = false;
    if (std::find(hosts.parked_instances.begin(), hosts.parked_instances.end(), node) ==
        hosts.parked_instances.end()) {
      hosts.parked_instances.push_back(node);
    }
    return;
  }
  // 2. Out of the table while it renders: code it runs does not find it.
  auto found = hosts.instances.find(node);
  if (found == hosts.instances.end()) return;
  std::unique_ptr<ComponentInstance> instance = std::move(found->second);
  hosts.instances.erase(found);
  instance->dirty = false;

  // 3. The render by kind. The instance goes back whatever happens.
  struct PutBack {
    ComponentTree& tree;
    uint32_t node;
    std::unique_ptr<ComponentInstance>& instance;
    ~PutBack() {
      // A record entered meanwhile under the same id is released whole,
      // after the table holds this one again.
      std::unique_ptr<ComponentInstance> displaced;
      auto& table = tree.host_state().instances;
      if (auto at = table.find(node); at != table.end()) {
        displaced = std::exchange(at->second, std::move(instance));
      } else {
        table.emplace(node, std::move(instance));
      }
    }
  };
  std::optional<std::string> error;
  {
    const PutBack put_back{tree, node, instance};
    Rendered rendered;
    bool hosted = false;
    switch (instance->kind) {
      case kind::kObject: rendered = render_object(tree, node, *instance, hosted); break;
      case kind::kClosure: rendered = render_closure(tree, node, *instance); break;
      case kind::kListRow: rendered = render_list_row(tree, node, *instance); break;
      default: break;
    }
    if (hosted) return;
    error = std::move(rendered.error);
    // 4. and 5. Mounted under the owner of what the render made.
    const std::optional<Owner> owner =
        instance->kind == kind::kObject && instance->object ? instance->object->view_scope()
                                                             : instance->scope_owner;
    if (owner) {
      reactive::ReactiveRuntime::current().with_owner_batched(*owner, [&] {
        tree.mount_instance_root(node, *instance, std::move(rendered.element));
      });
    } else {
      tree.mount_instance_root(node, *instance, std::move(rendered.element));
    }
  }
  // 7. The failure is reported once the instance is back.
  if (error) tree.report_component_error(node, std::move(*error));
}

// answer_ref_call: the answer goes to the caller's reply node; a call
// without one that failed is logged.
void answer_ref_call(ComponentTree& tree, uint32_t reply, components::RefAnswer answer) {
  if (reply != 0) {
    components::deliver_node_message(tree, reply, base::AnyBox(std::move(answer)));
  } else if (!answer) {
    KIZ_LOG_MODULE(base::Level::Warn, "js", "kiz_core::core::components", "a ref call failed: {}",
                   answer.error());
  }
}

}  // namespace

bool ComponentTree::attached_under_root(uint32_t node) const {
  const std::optional<uint32_t> root_slab = root();
  auto slab = lookup(node);
  if (!slab || !root_slab) return false;
  for (uint32_t at = *slab; at != kNoIndex; at = this->node(at).parent) {
    if (at == *root_slab) return true;
  }
  return false;
}

void ComponentTree::mount_instance_root(uint32_t node, ComponentInstance&, Element element) {
  // The content is built as the instance node's own view: its records and
  // handlers are found through the view table like any view's.
  std::optional<components::ViewRecord> taken = take_view(node);
  if (!taken) {
    static const components::ViewTypeRef type = [] {
      auto made = std::make_shared<components::ViewType>();
      made->name = std::string(kHostInstanceView);
      return components::ViewTypeRef(std::move(made));
    }();
    taken = components::ViewRecord::make(components::ViewSource::none(), type, {}, std::nullopt);
  }
  components::ViewRecord view = std::move(*taken);
  struct PutBack {
    ComponentTree& tree;
    uint32_t node;
    components::ViewRecord& view;
    ~PutBack() { tree.put_view(node, std::move(view)); }
  } put_back{*this, node, view};
  components::build_own_content(*this, node, view, std::move(element), kHostInstanceView);
}

bool ComponentTree::render_dirty_instances() {
  if (host_state_ == nullptr || host_state_->dirty_instances.empty()) return false;
  // Held for the step: a render may reach anything, the table stays.
  const std::shared_ptr<HostState> hosts = host_state_;
  while (!hosts->dirty_instances.empty()) {
    const uint32_t node = hosts->dirty_instances.back();
    hosts->dirty_instances.pop_back();
    render_instance(*this, node);
  }
  return true;
}

bool ComponentTree::retry_parked_instances() {
  if (host_state_ == nullptr || host_state_->parked_instances.empty()) return false;
  const std::shared_ptr<HostState> hosts = host_state_;
  const std::vector<uint32_t> parked = std::exchange(hosts->parked_instances, {});
  bool progress = false;
  for (const uint32_t node : parked) {
    if (!hosts->instances.contains(node)) continue;
    if (attached_under_root(node)) {
      mark_instance_dirty(node);
      progress = true;
    } else if (std::find(hosts->parked_instances.begin(), hosts->parked_instances.end(), node) ==
               hosts->parked_instances.end()) {
      hosts->parked_instances.push_back(node);
    }
  }
  if (hosts->instances.empty()) hosts->parked_instances.clear();
  return progress;
}

bool ComponentTree::deliver_ref_calls() {
  if (host_state_ == nullptr || host_state_->pending_ref_calls.empty()) return false;
  const std::shared_ptr<HostState> hosts = host_state_;
  std::vector<PendingRefCall> taken = std::exchange(hosts->pending_ref_calls, {});
  bool progress = false;
  for (PendingRefCall& call : taken) {
    if (waits_for_scope(hosts->find(call.target))) {
      hosts->pending_ref_calls.push_back(std::move(call));
      continue;
    }
    run_ref_call(std::move(call));
    progress = true;
  }
  return progress;
}

void ComponentTree::run_ref_call(PendingRefCall call) {
  HostState& hosts = host_state();
  const ComponentInstance* target = hosts.find(call.target);
  if (target == nullptr || target->kind != kind::kObject || !target->object) {
    answer_ref_call(*this, call.reply, std::unexpected(components::no_component_text(call.target)));
    return;
  }
  if (waits_for_scope(target)) {
    hosts.pending_ref_calls.push_back(std::move(call));
    return;
  }
  // The object is held for the call: the method may remove its instance.
  const std::shared_ptr<element::ComponentObject> object = target->object;
  std::optional<base::AnyBox> answer;
  const bool ran = object->with_instance([&](const base::AnyRc& value) {
    if (call.payload != nullptr) answer = (*call.payload)(value, call.word);
  });
  if (!ran) {
    answer_ref_call(*this, call.reply, std::unexpected(components::no_component_text(call.target)));
    return;
  }
  if (answer) answer_ref_call(*this, call.reply, std::move(*answer));
}

std::vector<uint32_t> components::slot_views(const ComponentTree& tree, const NamedContent& slot) {
  return tree.content_node_ids(slot, 0, nullptr);
}

components::InstanceClassStyling components::instance_class_styling(const ComponentTree& tree, uint32_t node,
                                                                     const ComponentInstance& instance) {
  InstanceClassStyling styling;
  if (instance.attrs) {
    styling.extra_padding = instance.attrs->extra_padding;
    styling.extra_margin = instance.attrs->extra_margin;
    styling.text_value = text_value(*instance.attrs);
  }
  if (const StyleRuleRecord* rules = rule_record(instance.class_record)) {
    const RuleConditions conditions = rule_conditions(tree, node);
    styling.class_rules = declarations_for(rules, 0, conditions);
  }
  // The class rules of the nearest hosted element above.
  const ComponentTree::HostState* hosts = tree.find_host_state();
  const auto slab = tree.lookup(node);
  if (hosts == nullptr || !slab) return styling;
  for (uint32_t at = tree.node(*slab).parent; at != kNoIndex; at = tree.node(at).parent) {
    const ComponentInstance* above = hosts->find(tree.node(at).id);
    if (above != nullptr && above->node_record) {
      styling.parent_classes = above->node_record->classes.second;
      break;
    }
  }
  return styling;
}

StyleRecords components::resolve_instance_classes(ComponentTree& tree, uint32_t node,
                                                  const element::ElementAttrs& attrs, StyleRecords current,
                                                  const StyleRecord& parent) {
  // The class text, then each static class name after one blank.
  std::string text = attrs.class_text ? std::string(attrs.class_text->view()) : std::string();
  for (const std::string_view name : attrs.classes) {
    if (!text.empty()) text.push_back(' ');
    text.append(name);
  }
  if (is_blank(text)) {
    tree.class_cache.erase(node);
    classes::set_class_text(tree, node, {});
    current.second = parent;
    return current;
  }
  const base::SharedStr class_string =
      attrs.classes.empty() && attrs.class_text ? *attrs.class_text : base::SharedStr::copy(text);
  const StyleRecord parsed = joins::class_context_for(tree, class_string);
  current.second = joins::merge_class_context(tree, parsed, parent);
  tree.class_cache.insert_or_assign(node, ClassCacheEntry{class_string, current.first, parent});
  classes::set_class_text(tree, node, text);
  return current;
}

std::string components::no_component_text(uint32_t node) {
  return fmt::format("node {} hosts no native component", node);
}

void components::fail_ref_calls_for(ComponentTree& tree, uint32_t node) {
  ComponentTree::HostState* hosts = tree.find_host_state();
  if (hosts == nullptr) return;
  auto& queue = hosts->pending_ref_calls;
  if (std::none_of(queue.begin(), queue.end(), [node](const PendingRefCall& call) { return call.target == node; })) {
    return;
  }
  std::vector<PendingRefCall> taken = std::exchange(queue, {});
  std::vector<PendingRefCall> failed;
  for (PendingRefCall& call : taken) {
    (call.target == node ? failed : queue).push_back(std::move(call));
  }
  for (PendingRefCall& call : failed) {
    // The method is let go before its caller learns why it was not made.
    call.payload.reset();
    answer_ref_call(tree, call.reply, std::unexpected(no_component_text(node)));
  }
}

}  // namespace kiz_core::core
