#include <kiz_core/core/classes/matching.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::classes {

namespace {

bool has_name(const std::vector<std::string>& names, std::string_view name) noexcept {
  return std::any_of(names.begin(), names.end(), [name](const std::string& s) {
    return s.size() == name.size() && std::string_view(s) == name;
  });
}

}  // namespace

uint16_t state_word(const ComponentTree& tree, uint32_t node) {
  const NodeClasses* c = node_classes(tree, node);
  if (c == nullptr) return 0;
  uint16_t word = static_cast<uint16_t>(c->states | c->declared_states);
  const TreeClasses* t = find_tree_classes(tree);
  if ((c->declared_states & states::kFocus) != 0 && t != nullptr && t->focus_visible) {
    word |= states::kFocusVisible;
  }
  return word;
}

std::optional<uint32_t> group_ancestor(const ComponentTree& tree, uint32_t node,
                                       std::string_view group) {
  uint32_t at = tree.node(node).parent;
  while (at != kNoIndex) {
    const ClassStyle* s = class_style(tree, at);
    if (s != nullptr && s->has_group(group)) return at;
    at = tree.node(at).parent;
  }
  return std::nullopt;
}

uint16_t GroupProbe::operator()(std::string_view group) const {
  if (tree_ == nullptr) return 0;
  const std::optional<uint32_t> ancestor = group_ancestor(*tree_, node_, group);
  return ancestor ? state_word(*tree_, *ancestor) : uint16_t{0};
}

bool DataProbe::operator()(const std::optional<std::string>& group, std::string_view name) const {
  if (tree_ == nullptr) return false;
  uint32_t at = node_;
  if (group) {
    const std::optional<uint32_t> ancestor = group_ancestor(*tree_, node_, *group);
    if (!ancestor) return false;
    at = *ancestor;
  }
  const NodeClasses* c = node_classes(*tree_, at);
  return c != nullptr && has_name(c->state_names, name);
}

std::pair<float, float> viewport_size(const ComponentTree& tree) {
  if (!tree.window_size) return {NAN, NAN};
  return *tree.window_size;
}

namespace {

MatchContext environment_context(const ComponentTree& tree) {
  MatchContext context;
  std::tie(context.viewport_width, context.viewport_height) = viewport_size(tree);
  if (const TreeClasses* t = find_tree_classes(tree)) {
    context.dark = t->environment.dark;
    context.reduced_motion = t->environment.reduced_motion;
    context.fine_pointer = t->environment.fine_pointer;
    context.terminal = t->environment.terminal;
    context.platform = t->environment.platform;
  } else {
    const MatchEnvironment defaults;
    context.dark = defaults.dark;
    context.reduced_motion = defaults.reduced_motion;
    context.fine_pointer = defaults.fine_pointer;
    context.terminal = defaults.terminal;
    context.platform = defaults.platform;
  }
  return context;
}

}  // namespace

std::pair<MatchContext, DataProbe> MatchContext::for_node(const ComponentTree& tree, uint32_t node,
                                                          uint8_t structure, uint8_t direction) {
  MatchContext context = environment_context(tree);
  context.group_probe = GroupProbe(&tree, node);
  context.states = state_word(tree, node);
  context.structure = structure;
  context.direction = direction;
  return {context, DataProbe(&tree, node)};
}

std::pair<MatchContext, DataProbe> MatchContext::for_part(const ComponentTree& tree, uint32_t node) {
  MatchContext context = environment_context(tree);
  context.direction = tree.node(node).rtl;
  return {context, DataProbe()};
}

uint8_t sibling_structure(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  if (n.parent == kNoIndex) {
    return structure::kFirst | structure::kLast | structure::kOdd | structure::kOnly;
  }
  std::size_t count = 0;
  std::size_t position = 0;
  for (const uint32_t child : tree.node(n.parent).children) {
    if (!takes_part(tree, child)) continue;
    if (child == node) position = count;
    ++count;
  }
  uint8_t bits = 0;
  if (position == 0) {
    bits = structure::kFirst | structure::kOdd;
  } else {
    bits = position % 2 == 1 ? structure::kEven : structure::kOdd;
  }
  if (position + 1 == count) bits |= structure::kLast;
  if (count == 1) bits |= structure::kOnly;
  return bits;
}

bool ClassRule::matches(const MatchContext& c, const DataProbe& probe) const {
  if (dark != 2 && dark != c.dark) return false;
  if (platform != 255 && platform != c.platform) return false;
  if (pointer != 2 && pointer != c.fine_pointer) return false;
  if (terminal != 2 && terminal != c.terminal) return false;
  if (direction != 2 && direction != c.direction) return false;
  if (motion != 2 && motion != c.reduced_motion) return false;
  if (min_width && *min_width > c.viewport_width) return false;
  if (max_width && c.viewport_width >= *max_width) return false;
  if (orientation != 2) {
    const bool landscape = c.viewport_width > c.viewport_height;
    if (((orientation & 1) != 0) != landscape) return false;
  }
  if ((states & c.states) != states) return false;
  if ((excluded_states & c.states) != 0) return false;
  if (structure != 0 && (structure & c.structure) == 0) return false;
  static const std::optional<std::string> kNoGroup;
  for (const std::string& name : data_states) {
    if (!probe(kNoGroup, name)) return false;
  }
  if (!group) return true;
  const uint16_t group_word = c.group_probe(*group);
  if ((group_states & group_word) != group_states) return false;
  for (const std::string& name : group_data_states) {
    if (!probe(group, name)) return false;
  }
  return true;
}

}  // namespace kiz_core::core::classes
