// The roots of views: what a view's render becomes (a component root or an
// element root applied to the view node itself), and the records of views
// around it: the raw-text child, the class list and the view's record.
#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

using components::ComponentChildEntry;
using components::RootState;
using components::TextResult;
using components::ViewRecord;
using element::Element;

namespace {

constexpr std::string_view kLogModule = "kiz_core::core::components";

// RootKind: the root-kind field of a root state.
namespace root_kind {
inline constexpr uint32_t kElement = 0;
inline constexpr uint32_t kComponent = 3;
inline constexpr uint32_t kList = 4;
}  // namespace root_kind

// RuntimeScope: the tree's runtime made current for the call (a tree
// without one runs under the thread's current runtime).
class RuntimeScope {
 public:
  explicit RuntimeScope(reactive::ReactiveRuntime* runtime) noexcept
      : previous_(*reactive::ReactiveRuntime::runtime_slot()) {
    if (runtime != nullptr) reactive::ReactiveRuntime::set_current(runtime);
  }
  ~RuntimeScope() { reactive::ReactiveRuntime::set_current(previous_); }
  RuntimeScope(const RuntimeScope&) = delete;
  RuntimeScope& operator=(const RuntimeScope&) = delete;

 private:
  reactive::ReactiveRuntime* previous_;
};

// component_type_name: the type name of a component element's component;
// none for content without one (conditional content, keyed lists).
std::optional<std::string> component_type_name(const Element& element) {
  const auto* component = std::get_if<element::kind::Component>(&element.kind);
  if (component == nullptr) return std::nullopt;
  const auto* boxed = std::get_if<element::BoxedComponent>(&component->content);
  if (boxed == nullptr || !*boxed) return std::nullopt;
  return std::string((*boxed)->type_name());
}

// wrap: a plain container whose only child is `element`.
Element wrap(Element element) {
  Element outer;
  outer.children.push_back(std::move(element));
  return outer;
}

// names_node: whether a queued mount operation is about node `id`.
bool names_node(const PlatformMessage& message, uint32_t id) {
  return std::visit(
      [id](const auto& op) {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, mount_op::InsertChild>) {
          return op.child == id || op.parent == id;
        } else if constexpr (requires { op.node; }) {
          return op.node == id;
        } else {
          return false;
        }
      },
      message);
}

bool creation_waiting(const MountBatch& batch, uint32_t id) {
  return std::any_of(batch.begin(), batch.end(), [id](const PlatformMessage& message) {
    const auto* create = std::get_if<mount_op::CreateView>(&message);
    return create != nullptr && create->node == id;
  });
}

}  // namespace

// --- Text child --------------------------------------------------------------

TextResult ComponentTree::update_text_child(uint32_t parent, uint32_t owner,
                                            std::optional<base::SharedStr> text, TextResult old) {
  // 1, 2. No text: the old child goes, with its entry in the view registry.
  if (!text) {
    if (old.text) {
      (void)remove_node(old.text_node);
      owner_map.erase(old.text_node);
    }
    return {};
  }
  // 3. The child keeps its id; only other bytes are sent.
  if (old.text) {
    if (*old.text != *text) (void)apply(op::SetText{text->to_string(), old.text_node});
    return TextResult{std::move(text), old.text_node};
  }
  // 4.
  const uint32_t id = take_node_id();
  (void)apply(op::CreateText{text->to_string(), id});
  owner_map.insert_or_assign(id, owner);
  (void)apply(op::Insert{false, 0, parent, id});
  return TextResult{std::move(text), id};
}

// --- Class list --------------------------------------------------------------

void ComponentTree::refresh_view_classes(uint32_t view_id) {
  ViewRecord* view = find_view(view_id);
  if (view == nullptr) base::panic("no entry found for key");
  std::string classes(view->base_classes.view());
  for (const base::SharedStr& added : view->added_classes) {
    classes.push_back(' ');
    classes.append(added.view());
  }
  const bool blank = std::all_of(classes.begin(), classes.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
  if (blank) {
    view->class_list.reset();
    return;
  }
  // The untrimmed string is interned: equal class strings share one text.
  auto found = class_lists.find(base::SharedStr::from_static(classes));
  if (found == class_lists.end()) {
    found = class_lists.insert(base::SharedStr::from_string(std::move(classes))).first;
  }
  view->class_list = *found;
}

// --- View records ------------------------------------------------------------

void ComponentTree::ensure_view_root(
    uint32_t view_id, std::string_view type_name,
    std::move_only_function<std::shared_ptr<const components::ViewType>()> factory,
    std::move_only_function<components::ViewSource(const std::shared_ptr<const components::ViewType>&)>
        maker) {
  if (view_state().views.contains(view_id)) return;
  components::ViewTypeRef type;
  const std::string name(type_name);
  if (auto found = view_state().view_types.find(name); found != view_state().view_types.end()) {
    type = found->second;
  } else {
    type = factory();
    view_state().view_types.insert_or_assign(name, type);
  }
  components::ViewSource source = maker(type);
  put_view(view_id, ViewRecord::make(std::move(source), std::move(type), {}, std::nullopt));
}

// --- View roots --------------------------------------------------------------

void ComponentTree::set_view_root(uint32_t view_id, ViewRecord& root, Element element) {
  const RuntimeScope installed(runtime);

  // dispose: the nodes a root made are removed and its records released
  // (for a component root: its instance, its record and its id).
  const auto dispose = [this, view_id, &root](RootState state) {
    if (state.root_kind == root_kind::kComponent) {
      if (root.root_component == state.component_id) root.root_component.reset();
      dispose_instance(state.instance);
      std::optional<ViewRecord> record = take_view(state.component_id);
      owner_map.erase(state.component_id);
      (void)ids_.remove(state.component_id);
      return;
    }
    if (!state.entry) return;
    ComponentChildEntry entry = std::move(*state.entry);
    state.entry.reset();
    std::vector<ComponentChildEntry> children = std::exchange(entry.children, {});
    for (std::size_t i = 0; i < children.size(); ++i) dispose_entry(std::move(children[i]));
    (void)update_text_child(view_id, view_id, std::nullopt,
                            TextResult{std::move(entry.text), entry.text_node});
  };

  // Choosing the path.
  enum class Path : uint8_t { Component, ElementRoot, Wrap };
  Path path = Path::Wrap;
  std::optional<TreeNodeKind> new_kind;
  const uint8_t code = element.builtin;
  if (std::holds_alternative<element::kind::Component>(element.kind)) {
    if (root.source.tag == 1 &&
        (!root.root_state || root.root_state->root_kind == root_kind::kComponent)) {
      path = Path::Component;
    }
  } else if (std::holds_alternative<element::kind::Empty>(element.kind) ||
             std::holds_alternative<element::kind::List>(element.kind)) {
    const std::optional<TreeNodeKind> wanted = node_kind_for_code(code);
    const std::optional<uint32_t> slab = ids_.get(view_id);
    if (code == 0) {
      path = Path::ElementRoot;
    } else if (slab && wanted && node(*slab).kind == *wanted) {
      path = Path::ElementRoot;
    } else if (slab && wanted) {
      // A fresh view node takes the kind: a plain node without children that
      // is not the root and whose view is not made (or still waits in the
      // batch).
      const TreeNode& n = node(*slab);
      const bool fresh = n.kind == TreeNodeKind::ComponentHost && n.children.empty() &&
                         !(root_ && *root_ == *slab) &&
                         (!n.mounted || creation_waiting(platform_messages, view_id));
      if (fresh) {
        path = Path::ElementRoot;
        new_kind = wanted;
      }
    }
    if (path == Path::Wrap) {
      KIZ_LOG_MODULE(base::Level::Error, "js", kLogModule,
                     "a component's root takes its kind only when it is first mounted; it is "
                     "placed in a view");
    }
  }

  if (path == Path::Component) {
    // 1.
    root.handlers.clear();
    root.extras.clear();
    root.native_entries.clear();
    std::optional<RootState> old = std::exchange(root.root_state, std::nullopt);
    const std::optional<std::string> name = component_type_name(element);
    // 2. A component root of the same type stays; the instance renders on
    // by itself, so the new element is dropped.
    if (old && old->root_kind == root_kind::kComponent && name && old->type_name == *name) {
      root.root_component = old->component_id;
      root.root_state = std::move(old);
      return;
    }
    // 3.
    if (old) dispose(std::move(*old));
    // 4. The counter moves on even when the mount is refused.
    const uint32_t id = take_node_id();
    const std::optional<uint32_t> slab = ids_.get(view_id);
    const uint64_t chunk_room = uint64_t{1024} * ids_.chunks().size();
    const uint64_t id_limit = node_limit > std::numeric_limits<uint64_t>::max() - chunk_room
                                  ? std::numeric_limits<uint64_t>::max()
                                  : node_limit + chunk_room;
    std::optional<TreeError> refused;
    if (!slab) {
      refused = TreeError{tree_error::UnknownNode{view_id}};
    } else if (id > id_limit) {
      refused = TreeError{tree_error::IdOutOfRange{id}};
    } else if (ids_.contains(id)) {
      refused = TreeError{tree_error::DuplicateNode{id}};
    }
    if (refused) {
      KIZ_LOG_MODULE(base::Level::Error, "js", kLogModule, "a view's root component is not made: {}",
                     refused->debug());
      return;
    }
    // 5. The new id names the view's own slot.
    ids_.insert(id, *slab);
    owner_map.insert_or_assign(id, view_id);
    const std::string type = name.value_or(std::string());
    ensure_view_root(
        id, type,
        [&type] {
          auto made = std::make_shared<components::ViewType>();
          made->name = type;
          return std::shared_ptr<const components::ViewType>(std::move(made));
        },
        [](const components::ViewTypeRef&) { return components::ViewSource::none(); });
    if (ViewRecord* hosted = find_view(id)) {
      hosted->rules = nullptr;
      hosted->hosted = 1;
      hosted->host = view_id;
    }
    RootState state;
    state.root_kind = root_kind::kComponent;
    state.type_name = type;
    state.component_id = id;
    // 6. The instance's nodes go under the new id, that is into the view
    // node itself.
    root.root_component = id;
    auto& component = std::get<element::kind::Component>(element.kind);
    ComponentChildEntry instance = start_instance(std::move(component.content), id, id);
    if (const auto* made = std::get_if<components::child_kind::Instance>(&instance.kind)) {
      state.instance = made->id;
    }
    root.root_state = std::move(state);
    return;
  }

  if (path == Path::Wrap) element = wrap(std::move(element));

  // Element root. 3. Handlers are bound again by the build below.
  root.handlers.clear();
  root.extras.clear();
  root.native_entries.clear();
  std::optional<RootState> old = std::exchange(root.root_state, std::nullopt);
  root.first_render = false;

  std::optional<ComponentChildEntry> old_entry;
  if (new_kind) {
    // Kind change: the old root applied nothing that survives the node.
    if (old && old->root_kind != root_kind::kComponent) old.reset();
    const uint32_t slab = *ids_.get(view_id);
    const TreeNode& n = node(slab);
    std::optional<uint32_t> parent_id;
    std::optional<uint32_t> next_id;
    if (n.parent != kNoIndex) {
      const std::vector<uint32_t>& siblings = node(n.parent).children;
      auto at = std::find(siblings.begin(), siblings.end(), slab);
      if (at == siblings.end()) base::panic("child");
      parent_id = node(n.parent).id;
      if (at + 1 != siblings.end()) next_id = node(*(at + 1)).id;
    }
    // A creation still waiting in the batch is taken back, with everything
    // queued for the node.
    if (node(slab).mounted) {
      std::erase_if(platform_messages,
                    [view_id](const PlatformMessage& message) { return names_node(message, view_id); });
      node(slab).mounted = false;
      --attached_views;
    }
    (void)remove_node(view_id);
    class_cache.erase(view_id);
    applied_styles.erase(view_id);
    (void)apply(op::Create{view_id, code});
    if (root.root_component) {
      if (const std::optional<uint32_t> made = ids_.get(view_id); made && ids_.contains(*root.root_component)) {
        ids_.insert(*root.root_component, *made);
      }
    }
    if (parent_id) (void)insert_child(*parent_id, view_id, next_id);
  } else if (old && old->root_kind != root_kind::kComponent && old->entry) {
    old_entry = std::move(old->entry);
    old->entry.reset();
  }
  if (!old_entry) old_entry = ComponentChildEntry::new_(view_id, components::child_kind::ViewNode{});

  // Attributes, style, text child, handlers, children and list payload of
  // the view node, diffed against the previous root.
  const bool list = std::holds_alternative<element::kind::List>(element.kind);
  const uint8_t root_code = element.builtin;
  ComponentChildEntry entry = build_node(std::move(old_entry), std::move(element),
                                         components::child_kind::ViewNode{}, view_id, root);

  RootState state;
  state.root_kind = list ? root_kind::kList : root_kind::kElement;
  state.code = root_code;
  state.entry = std::move(entry);
  if (old) dispose(std::move(*old));
  root.root_state = std::move(state);
}

}  // namespace kiz_core::core
