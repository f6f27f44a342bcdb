// Node states, the environment and the inherited colour, and the restyles
// of exactly the nodes whose rules depend on a change.
#include <algorithm>

#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/node_values.hpp>

namespace kiz_core::core::classes {

namespace {

uint16_t states_of(const ComponentTree& tree, uint32_t node) {
  const NodeClasses* c = node_classes(tree, node);
  return c != nullptr ? c->states : uint16_t{0};
}

std::optional<uint32_t> resolve_id(const ComponentTree& tree, std::optional<uint32_t> id) {
  if (!id) return std::nullopt;
  const auto found = tree.lookup(*id);
  if (!found) return std::nullopt;
  return *found;
}

bool names_node(const ComponentTree& tree, const NodeRecord& r) {
  return tree.is_live(r.index) && tree.node(r.index).id == r.id;
}

void store_states(ComponentTree& tree, uint32_t node, uint16_t value) {
  ensure_node_classes(tree, node).states = value;
}

// holds_focus: the node's last report had the focus bit: kept in its class
// records, or for a node without them in the tree's reported states.
bool holds_focus(const ComponentTree& tree, uint32_t node) {
  if (const NodeClasses* c = node_classes(tree, node)) return (c->states & states::kFocus) != 0;
  const auto it = tree.node_states.find(tree.node(node).id);
  return it != tree.node_states.end() && (it->second & states::kFocus) != 0;
}

}  // namespace

void report_focus(ComponentTree& tree, uint32_t node, bool gained) {
  TreeClasses& t = tree_classes(tree);
  const uint32_t id = tree.node(node).id;
  if (gained) {
    const uint8_t by_keys = (t.pointer_modality & 1u) != 0 ? 0 : 1;
    t.focus.present = tree.root() != node;
    t.focus.index = node;
    t.focus.id = id;
    t.focus.shows_visible = by_keys;
    t.focus.by_keys = by_keys;
    t.focus.lost = 0;
    t.focus.dirty = 1;
  } else if (t.focus.present && t.focus.index == node && t.focus.id == id) {
    t.focus.present = false;
    t.focus.lost = 1;
    t.focus.dirty = 1;
  }
}

void set_active_node(ComponentTree& tree, std::optional<uint32_t> element) {
  TreeClasses& t = tree_classes(tree);
  const std::optional<uint32_t> old = resolve_id(tree, t.active_node);
  t.active_node = element;
  if (old && (states_of(tree, *old) & states::kActive) != 0) {
    store_states(tree, *old, static_cast<uint16_t>(states_of(tree, *old) & ~states::kActive));
    restyle_for_state(tree, *old);
  }
  if (const std::optional<uint32_t> now = resolve_id(tree, element)) {
    if ((states_of(tree, *now) & states::kActive) == 0) {
      store_states(tree, *now, static_cast<uint16_t>(states_of(tree, *now) | states::kActive));
      restyle_for_state(tree, *now);
    }
  }
}

void set_interaction_states(ComponentTree& tree, uint32_t node, uint8_t bits) {
  const uint16_t old = states_of(tree, node);
  uint16_t next = static_cast<uint16_t>((old & ~0x7u) | (bits & 0x7u));
  TreeClasses& t = tree_classes(tree);
  if (resolve_id(tree, t.active_node) == node) {
    next |= states::kActive;
  } else if (const std::optional<uint32_t> blocker = resolve_id(tree, t.active_blocker)) {
    for (uint32_t at = node; at != kNoIndex; at = tree.node(at).parent) {
      if (at == *blocker) {
        next &= static_cast<uint16_t>(~states::kActive);
        break;
      }
    }
  }
  if (next == old) return;
  store_states(tree, node, next);
  restyle_for_state(tree, node);
  if (((old ^ next) & states::kFocus) == 0) return;
  report_focus(tree, node, (next & states::kFocus) != 0);
}


void set_disabled(ComponentTree& tree, uint32_t node, bool disabled) {
  const uint16_t old = states_of(tree, node);
  const uint16_t next = disabled ? static_cast<uint16_t>(old | states::kDisabled)
                                 : static_cast<uint16_t>(old & ~states::kDisabled);
  if (next == old) return;
  store_states(tree, node, next);
  const ListenerSet& l = tree.node(node).listeners;
  const bool presses = l.has(EventKind::Press) || l.has(EventKind::LongPress) ||
                       l.has(EventKind::PressDown) || l.has(EventKind::PressUp) ||
                       l.has(EventKind::FileDragEnter) || l.has(EventKind::FileDragLeave) ||
                       l.has(EventKind::FileDrop) || l.has(EventKind::ContextMenu);
  if (presses) tree.mark_dirty(node, dirty::kListeners);
  tree.mark_dirty(node, dirty::kViewProps);
  restyle_for_state(tree, node);
}

void set_app_states(ComponentTree& tree, uint32_t node, uint16_t bits) {
  const uint16_t old = states_of(tree, node);
  constexpr uint16_t kept = components::kStateWordKept;
  const uint16_t next = static_cast<uint16_t>((bits & ~kept) | (old & kept));
  if (next == old) return;
  store_states(tree, node, next);
  restyle_for_state(tree, node);
}

void set_declared_states(ComponentTree& tree, uint32_t node, uint16_t bits) {
  NodeClasses& c = ensure_node_classes(tree, node);
  const uint16_t old = c.declared_states;
  if (old == bits) return;
  c.declared_states = bits;
  TreeClasses& t = tree_classes(tree);
  const TreeNode& n = tree.node(node);
  if (t.declared_states_reported != 0 && n.mounted) t.declared_states_ops.emplace_back(n.id, bits);
  if (((old ^ bits) & states::kFocus) != 0) {
    std::erase_if(t.declared_focus_nodes, [&](const NodeRecord& r) {
      return r.index == node || !names_node(tree, r);
    });
    if ((bits & states::kFocus) != 0) t.declared_focus_nodes.push_back({node, n.id});
  }
  restyle_for_state(tree, node);
}

void update_focus_visible(ComponentTree& tree) {
  TreeClasses& t = tree_classes(tree);
  std::optional<NodeRecord> target;
  if (t.focus.present && t.focus.shows_visible != 0 &&
      names_node(tree, {t.focus.index, t.focus.id})) {
    target = NodeRecord{t.focus.index, t.focus.id};
  }
  const std::optional<NodeRecord> old = t.focus_visible;
  if (old.has_value() == target.has_value() &&
      (!old || (old->index == target->index && old->id == target->id))) {
    return;
  }
  t.focus_visible.reset();
  if (old && names_node(tree, *old) && (states_of(tree, old->index) & states::kFocusVisible) != 0) {
    store_states(tree, old->index,
                 static_cast<uint16_t>(states_of(tree, old->index) & ~states::kFocusVisible));
    restyle_for_state(tree, old->index);
  }
  if (target) {
    // As with focus within, only nodes with class records hold the bit.
    if (node_classes(tree, target->index) != nullptr &&
        (states_of(tree, target->index) & states::kFocusVisible) == 0) {
      store_states(tree, target->index,
                   static_cast<uint16_t>(states_of(tree, target->index) | states::kFocusVisible));
      restyle_for_state(tree, target->index);
    }
    tree_classes(tree).focus_visible = target;
  }
  if (old.has_value() != target.has_value()) {
    std::vector<NodeRecord> list = std::exchange(tree_classes(tree).declared_focus_nodes, {});
    std::erase_if(list, [&](const NodeRecord& r) {
      if (!names_node(tree, r)) return true;
      const NodeClasses* c = node_classes(tree, r.index);
      return c == nullptr || (c->declared_states & states::kFocus) == 0;
    });
    for (const NodeRecord& r : list) {
      if (names_node(tree, r)) restyle_for_state(tree, r.index);
    }
    std::vector<NodeRecord>& now = tree_classes(tree).declared_focus_nodes;
    list.insert(list.end(), now.begin(), now.end());
    now = std::move(list);
  }
}

void update_focus_within(ComponentTree& tree) {
  TreeClasses& t = tree_classes(tree);
  std::vector<NodeRecord> chain;
  const NodeRecord focused{t.focus.index, t.focus.id};
  if (names_node(tree, focused) && holds_focus(tree, focused.index)) {
    for (uint32_t at = focused.index; at != kNoIndex; at = tree.node(at).parent) {
      chain.push_back({at, tree.node(at).id});
    }
  }
  auto same = [](const NodeRecord& a, const NodeRecord& b) {
    return a.index == b.index && a.id == b.id;
  };
  std::vector<NodeRecord> left;
  if (!std::equal(chain.begin(), chain.end(), t.focus_chain.begin(), t.focus_chain.end(), same)) {
    left = std::exchange(t.focus_chain, chain);
    tree.focus_changed = true;
    std::erase_if(left, [&](const NodeRecord& r) {
      return std::any_of(chain.begin(), chain.end(), [&](const NodeRecord& e) { return same(e, r); });
    });
  }
  // The state bit is kept on the nodes whose rules can test it: those with
  // class records, including records made since the chain last changed.
  // Restyles may run component code that moves the focus again; the next
  // update then finds the chain changed once more.
  for (const NodeRecord& r : left) {
    if (!names_node(tree, r) || node_classes(tree, r.index) == nullptr) continue;
    const uint16_t states = states_of(tree, r.index);
    if ((states & states::kFocusWithin) == 0) continue;
    store_states(tree, r.index, static_cast<uint16_t>(states & ~states::kFocusWithin));
    restyle_for_state(tree, r.index);
  }
  for (const NodeRecord& r : chain) {
    if (!names_node(tree, r) || node_classes(tree, r.index) == nullptr) continue;
    const uint16_t states = states_of(tree, r.index);
    if ((states & states::kFocusWithin) != 0) continue;
    store_states(tree, r.index, static_cast<uint16_t>(states | states::kFocusWithin));
    restyle_for_state(tree, r.index);
  }
}

bool focus_within(const ComponentTree& tree, uint32_t node) {
  const TreeClasses* t = find_tree_classes(tree);
  if (t == nullptr) return false;
  const uint32_t id = tree.node(node).id;
  return std::any_of(t->focus_chain.begin(), t->focus_chain.end(),
                     [&](const NodeRecord& r) { return r.index == node && r.id == id; });
}

void restyle_for_state(ComponentTree& tree, uint32_t node) {
  const NodeClasses* c = node_classes(tree, node);
  if (c == nullptr || !c->class_style) return;
  const SharedClassStyle rules = c->class_style;
  if ((rules->flags & flags::kStates) != 0) restyle_node(tree, node);
  if (!rules->group_names.empty()) restyle_group_members(tree, node);
}

void restyle_group_members(ComponentTree& tree, uint32_t node) {
  std::vector<uint32_t> stack = tree.node(node).children;
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    if (!tree.is_live(at)) continue;
    if ((class_flags(tree, at) & flags::kGroup) != 0) restyle_node(tree, at);
    const std::vector<uint32_t>& children = tree.node(at).children;
    stack.insert(stack.end(), children.begin(), children.end());
  }
  // Element styles test the same group states.
  if (tree.is_live(node)) components::restyle_group_styles(tree, node);
}

void restyle_structural_children(ComponentTree& tree, uint32_t parent) {
  const std::vector<uint32_t> children = tree.node(parent).children;
  for (const uint32_t child : children) {
    if (tree.is_live(child) && (class_flags(tree, child) & flags::kStructure) != 0) {
      restyle_node(tree, child);
    }
  }
}

void restyle_after_move(ComponentTree& tree, uint32_t node, uint32_t ancestor) {
  const bool own = (class_flags(tree, node) & flags::kGroup) != 0;
  if (!own && tree.node(node).children.empty()) return;
  for (uint32_t at = ancestor; at != kNoIndex; at = tree.node(at).parent) {
    const NodeClasses* c = node_classes(tree, at);
    if (c == nullptr) continue;
    const bool stated = c->states != 0 || c->declared_states != 0 || !c->state_names.empty();
    if (stated && c->class_style && !c->class_style->group_names.empty()) {
      if (own) restyle_node(tree, node);
      restyle_group_members(tree, node);
      return;
    }
  }
}

void restyle_flagged(ComponentTree& tree, uint16_t mask) {
  if (mask == 0) return;
  std::vector<uint32_t> nodes;
  for (uint32_t i = 0; i < tree.slab_size(); ++i) {
    if (!tree.is_live(i)) continue;
    // The full mask stands for every node with rules, whatever they test.
    const bool flagged = mask == 0xFFFF ? class_style(tree, i) != nullptr
                                        : (class_flags(tree, i) & mask) != 0;
    if (flagged) nodes.push_back(i);
  }
  for (const uint32_t n : nodes) {
    if (tree.is_live(n)) restyle_node(tree, n);
  }
}

void set_environment(ComponentTree& tree, MatchEnvironment environment) {
  TreeClasses& t = tree_classes(tree);
  const MatchEnvironment old = t.environment;
  if (old == environment) return;
  t.environment = environment;
  uint16_t mask = 0;
  if (old.dark != environment.dark) mask |= flags::kDark;
  if (old.reduced_motion != environment.reduced_motion) mask |= flags::kMotion;
  if (old.platform != environment.platform) {
    mask = 0xFFFF;
  } else if (old.fine_pointer != environment.fine_pointer || old.terminal != environment.terminal) {
    mask |= flags::kPointer;
  }
  restyle_flagged(tree, mask);
  if (old.dark != environment.dark || mask == 0xFFFF) components::restyle_scheme_styles(tree);
  for (uint32_t i = 0; i < tree.slab_size(); ++i) {
    if (!tree.is_live(i)) continue;
    const NodeClasses* c = node_classes(tree, i);
    if (c == nullptr || !c->style_slots) continue;
    std::vector<uint8_t> keys;
    for (const auto& entry : c->style_slots->part_styles) keys.push_back(entry.first);
    for (const uint8_t key : keys) restyle_part(tree, i, key);
  }
}

void set_appearance(ComponentTree& tree, uint8_t mode) {
  TreeClasses& t = tree_classes(tree);
  if (mode == t.appearance) return;
  t.appearance = mode;
  tree.platform_messages.emplace_back(mount_op::SetColorScheme{mode});
  MatchEnvironment environment = t.environment;
  environment.dark = mode == 0 ? t.system_dark : (mode == 1 ? 0 : 1);
  set_environment(tree, environment);
}

uint8_t apply_window_environment(ComponentTree& tree, const WindowEnvironment& window) {
  TreeClasses& t = tree_classes(tree);
  t.system_dark = window.dark;
  MatchEnvironment environment = t.environment;
  environment.dark = t.appearance == 0 ? window.dark : (t.appearance == 1 ? 0 : 1);
  environment.reduced_motion = window.reduced_motion;
  environment.fine_pointer =
      window.input_capabilities == 0 ? uint8_t{1} : static_cast<uint8_t>(window.input_capabilities & 1u);
  environment.terminal = 0;
  environment.platform = kDesktopPlatform;
  set_environment(tree, environment);
  return environment.dark;
}

void queue_zero_width_subtree(ComponentTree& tree, uint32_t node) {
  if (tree_classes(tree).zero_width_count == 0) return;
  std::vector<uint32_t> stack{node};
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    if ((class_flags(tree, at) & flags::kZeroWidth) != 0) {
      tree_classes(tree).zero_width_queue.push_back({at, tree.node(at).id});
    }
    const std::vector<uint32_t>& children = tree.node(at).children;
    stack.insert(stack.end(), children.begin(), children.end());
  }
}

void propagate_inherited_color(ComponentTree& tree, std::vector<uint32_t> stack,
                               std::optional<uint32_t> color) {
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    TreeNode& n = tree.node(at);
    const std::optional<uint32_t> stored =
        n.inherited_color ? std::optional<uint32_t>(*n.inherited_color) : std::nullopt;
    if (stored == color) continue;
    n.inherited_color = color;
    const bool follows = declarations_are_dynamic(n.declarations) ||
                         (class_flags(tree, at) & flags::kCurrentColor) != 0;
    if (follows && tree_classes(tree).color_queued.insert(at).second) {
      tree_classes(tree).color_queue.push_back({at, tree.node(at).id});
    }
    const TreeNode& again = tree.node(at);
    const bool own_color = again.style && again.style->color.has_value();
    if (!own_color) stack.insert(stack.end(), again.children.begin(), again.children.end());
  }
}

void propagate_inherited_color_from(ComponentTree& tree, uint32_t node,
                                    std::optional<uint32_t> color) {
  propagate_inherited_color(tree, {node}, color);
}

void run_class_updates(ComponentTree& tree) {
  {
    std::vector<NodeRecord> queue = std::exchange(tree_classes(tree).zero_width_queue, {});
    for (const NodeRecord& r : queue) {
      if (!names_node(tree, r)) continue;
      const std::optional<FontKey> font = node_font_key(tree, r.index);
      if (!font) continue;
      const float width = measure_zero_width(tree, *font);
      const NodeClasses* c = node_classes(tree, r.index);
      if (c == nullptr || c->zero_width != width) restyle_node(tree, r.index);
    }
  }
  {
    std::vector<NodeRecord> queue = std::exchange(tree_classes(tree).color_queue, {});
    for (const NodeRecord& r : queue) tree_classes(tree).color_queued.erase(r.index);
    for (const NodeRecord& r : queue) {
      if (names_node(tree, r)) restyle_node(tree, r.index);
    }
  }
  update_focus_within(tree);
  update_focus_visible(tree);
  // Container codes that changed: their regions are marked again from the
  // nearest code above them.
  std::vector<uint32_t> changes = std::exchange(tree_classes(tree).code_changes, {});
  // Each region is walked once; the marks do not depend on the order.
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  for (const uint32_t node : changes) {
    if (!tree.is_live(node)) continue;
    uint8_t inherited = 255;
    for (uint32_t at = tree.node(node).parent; at != kNoIndex; at = tree.node(at).parent) {
      const NodeClasses* c = node_classes(tree, at);
      if (c != nullptr && c->container_style && c->container_style->container_code != 255) {
        inherited = c->container_style->container_code;
        break;
      }
    }
    mark_code_overrides(tree, node, inherited);
  }
}

}  // namespace kiz_core::core::classes
