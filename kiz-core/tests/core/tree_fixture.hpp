// Small helpers for the node tree tests: creating and inserting nodes
// through the tree operations, and reading the queued messages.
#pragma once

#include <gtest/gtest.h>

#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::testing {

// Prop values of the plain payload kinds.
inline StyleValue flag(uint8_t kind, bool on) { return StyleValue{kind, element::style_value::Flag{on}}; }
inline StyleValue number(uint8_t kind, float v) { return StyleValue{kind, element::style_value::Number{v}}; }
inline StyleValue byte(uint8_t kind, uint8_t v) { return StyleValue{kind, element::style_value::Byte{v}}; }
inline StyleValue word(uint8_t kind, uint64_t v) { return StyleValue{kind, element::style_value::Word{v}}; }

inline void create(ComponentTree& tree, uint32_t id, uint8_t code) {
  ASSERT_TRUE(tree.apply(op::Create{id, code}).has_value()) << "create " << id;
}

inline void insert(ComponentTree& tree, uint32_t parent, uint32_t child) {
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, parent, child}).has_value())
      << "insert " << child << " under " << parent;
}

inline uint32_t slab_of(const ComponentTree& tree, uint32_t id) {
  auto slab = tree.lookup(id);
  EXPECT_TRUE(slab.has_value()) << "node " << id;
  return slab.value_or(kNoIndex);
}

inline TreeNode& node_of(ComponentTree& tree, uint32_t id) {
  return tree.node(slab_of(tree, id));
}

// count_of: the queued platform messages of alternative T.
template <class T>
std::size_t count_of(const MountBatch& batch) {
  std::size_t n = 0;
  for (const auto& message : batch) n += std::holds_alternative<T>(message) ? 1 : 0;
  return n;
}

// clear_marks: forgets what earlier steps queued.
inline void clear_marks(ComponentTree& tree) {
  for (uint32_t slab = 0; slab < tree.slab_size(); ++slab) {
    if (tree.is_live(slab)) {
      tree.node(slab).dirty = 0;
      tree.node(slab).queued = false;
    }
  }
  tree.dirty_queue.clear();
  tree.platform_messages.clear();
  tree.node_events.clear();
  tree.layout_dirty = false;
}

inline std::string text_field(const TreeRequest& request, std::string_view name) {
  const auto* fields = std::get_if<element::payload::Fields>(&request.payload);
  if (fields == nullptr) return {};
  for (const auto& field : fields->fields) {
    if (field.name != name) continue;
    if (const auto* text = std::get_if<element::payload::field::Text>(&field.value)) {
      return text->value;
    }
  }
  return {};
}

}  // namespace kiz_core::core::testing
