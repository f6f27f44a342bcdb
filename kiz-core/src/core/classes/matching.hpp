// Whether one rule applies to one node now: the match context of a node or
// of one of its parts, the probes through which a rule reaches a group
// ancestor and data states, and the sibling position bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/core/classes/model.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::classes {

// GroupProbe: the state word of the node's group ancestor for a name; 0
// without a tree (a part context) or without such an ancestor.
class GroupProbe {
 public:
  GroupProbe() = default;
  GroupProbe(const ComponentTree* tree, uint32_t node) : tree_(tree), node_(node) {}
  uint16_t operator()(std::string_view group) const;

 private:
  const ComponentTree* tree_ = nullptr;
  uint32_t node_ = 0;
};

// DataProbe: whether a data state is set on the node (no group) or on its
// group ancestor; false without a tree.
class DataProbe {
 public:
  DataProbe() = default;
  DataProbe(const ComponentTree* tree, uint32_t node) : tree_(tree), node_(node) {}
  bool operator()(const std::optional<std::string>& group, std::string_view name) const;

 private:
  const ComponentTree* tree_ = nullptr;
  uint32_t node_ = 0;
};

// MatchContext: what a rule is compared with.
struct MatchContext {
  GroupProbe group_probe;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
  uint16_t states = 0;
  uint8_t structure = 0;
  uint8_t dark = 0;
  uint8_t reduced_motion = 0;
  uint8_t fine_pointer = 0;
  uint8_t terminal = 0;
  uint8_t platform = 0;
  uint8_t direction = 0;

  // for_node: the context of the node's own style; `direction` is the
  // node's resolved direction.
  static std::pair<MatchContext, DataProbe> for_node(const ComponentTree& tree, uint32_t node,
                                                     uint8_t structure, uint8_t direction);
  // for_part: a part's context: no states, no structure, probes that answer
  // nothing, the node's stored direction.
  static std::pair<MatchContext, DataProbe> for_part(const ComponentTree& tree, uint32_t node);
};

// state_word: the node's states, declared states and the focus-visible
// state its declared focus gives while a focus-visible record is present.
uint16_t state_word(const ComponentTree& tree, uint32_t node);
// group_ancestor: the nearest ancestor whose rules declare `group`.
std::optional<uint32_t> group_ancestor(const ComponentTree& tree, uint32_t node,
                                       std::string_view group);
// sibling_structure: the node's sibling position bits.
uint8_t sibling_structure(const ComponentTree& tree, uint32_t node);
// viewport_size: the tree's window size (NaN before it has one).
std::pair<float, float> viewport_size(const ComponentTree& tree);

}  // namespace kiz_core::core::classes
