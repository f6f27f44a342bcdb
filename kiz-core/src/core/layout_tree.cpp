#include <kiz_core/core/layout_tree.hpp>

#include <algorithm>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::core {

LayoutTree::Node& LayoutTree::at(uint32_t index) {
  if (!contains(index)) base::panic("invalid key");
  return nodes_[index];
}

const LayoutTree::Node& LayoutTree::at(uint32_t index) const {
  if (!contains(index)) base::panic("invalid key");
  return nodes_[index];
}

uint32_t LayoutTree::new_leaf(style::LayoutStyle style, MeasureContext context) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[index];
  node = Node{};
  node.style = std::move(style);
  node.context = std::move(context);
  node.live = true;
  ++live_;
  return index;
}

const style::LayoutStyle& LayoutTree::style(uint32_t index) const { return at(index).style; }

void LayoutTree::set_style(uint32_t index, style::LayoutStyle style) {
  at(index).style = std::move(style);
  invalidate(index);
}

MeasureContext& LayoutTree::context(uint32_t index) { return at(index).context; }

void LayoutTree::set_measure(uint32_t index, std::optional<std::pair<float, float>> size) {
  Node& node = at(index);
  if (auto* image = std::get_if<measure::Image>(&node.context)) {
    image->intrinsic = size;
  } else {
    node.context = measure::Image{size};
  }
}

std::optional<std::pair<float, float>> LayoutTree::intrinsic_size(uint32_t index) const {
  if (const auto* image = std::get_if<measure::Image>(&at(index).context)) return image->intrinsic;
  return std::nullopt;
}

void LayoutTree::invalidate(uint32_t index) {
  Node& node = at(index);
  ++node.cache_generation;
  for (uint32_t i = index; i != kNoParent; i = at(i).parent) at(i).dirty = true;
}

void LayoutTree::mark_dirty(uint32_t index) {
  for (uint32_t i = index; i != kNoParent; i = at(i).parent) {
    Node& node = at(i);
    if (node.dirty && i != index) break;
    node.dirty = true;
  }
}

bool LayoutTree::needs_layout(uint32_t index) const { return at(index).dirty; }
void LayoutTree::clear_dirty(uint32_t index) { at(index).dirty = false; }
uint32_t LayoutTree::cache_generation(uint32_t index) const { return at(index).cache_generation; }

void LayoutTree::insert_child_at(uint32_t parent, std::size_t position, uint32_t child) {
  detach(child);
  Node& p = at(parent);
  position = std::min(position, p.children.size());
  p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(position), child);
  at(child).parent = parent;
  invalidate(parent);
}

void LayoutTree::detach(uint32_t index) {
  Node& node = at(index);
  if (node.parent == kNoParent) return;
  const uint32_t parent = node.parent;
  auto& siblings = at(parent).children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), index), siblings.end());
  node.parent = kNoParent;
  invalidate(parent);
}

void LayoutTree::remove(uint32_t index) {
  detach(index);
  Node& node = at(index);
  for (uint32_t child : node.children) at(child).parent = kNoParent;
  node = Node{};
  free_.push_back(index);
  --live_;
}

uint32_t LayoutTree::parent(uint32_t index) const { return at(index).parent; }
const std::vector<uint32_t>& LayoutTree::children(uint32_t index) const {
  return at(index).children;
}

}  // namespace kiz_core::core
