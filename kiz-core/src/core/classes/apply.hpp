// Class style application: a node's matched rules, its inline style and its
// parent's separator, applied in precedence order into its computed style
// and container record; and the same for one part of a node.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/core/classes/matching.hpp>
#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/style/computed.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::classes {

// rules_current_color: the current colour of a node: a colour set by a
// matching layer-1 rule, else `own`, else one set by a matching layer-0
// rule, else `inherited`, else opaque black.
uint32_t rules_current_color(const ClassStyle& style, const MatchContext& context,
                             const DataProbe& probe, std::optional<uint32_t> inherited,
                             std::optional<uint32_t> own);

// ApplyFinish: what the finishing steps of a node application need.
struct ApplyFinish {
  const std::vector<style::StyleDecl>* inline_rules = nullptr;
  uint32_t current_color = kOpaqueBlack;
  // The node whose parent's separator applies (none: no separator step).
  const ComponentTree* tree = nullptr;
  uint32_t node = 0;
  uint8_t direction = 0;
};

// apply_rules: the node rule walker (early, main, part and layer-1 passes,
// the composite finishing and the background reset).
void apply_rules(const ClassStyle& rules, const MatchContext& context, const DataProbe& probe,
                 const UtilityClassContext& utility, float zero_width, style::ComputedStyle& style,
                 ContainerStyle& container, const ApplyFinish& finish);

// apply_part_rules: the part rule walker; `part_list` is the part's own
// style list, `part_color` its inline colour.
void apply_part_rules(const ClassStyle& rules, const MatchContext& context,
                      const UtilityClassContext& utility, style::ComputedStyle& style,
                      ContainerStyle& container, const std::vector<style::StyleDecl>* part_list,
                      uint32_t part_color);

// resolve_node_style: the node entry point.
void resolve_node_style(ComponentTree& tree, uint32_t node, float zero_width,
                        style::ComputedStyle& style, ContainerStyle& container);

// resolve_part_style: the style of one part key; none when the node has
// neither a style list nor part classes for it.
std::optional<style::ComputedStyle> resolve_part_style(ComponentTree& tree, uint32_t node,
                                                       uint8_t part);

// takes_separator: the parent's separator when the node takes one.
const ChildSeparator* takes_separator(const ComponentTree& tree, uint32_t node);
// apply_separator: the halves of pass `pass`, for `direction`.
void apply_separator(const ChildSeparator& separator, style::ComputedStyle& style, uint8_t pass,
                     uint8_t direction);

}  // namespace kiz_core::core::classes
