// Props of list nodes: each kind reaches one setter of the node's list
// model, which marks the list dirty when its geometry or its bound slots
// change; the node itself raises no dirty flags for them.
#include <algorithm>
#include <cmath>

#include <kiz_core/base/numeric.hpp>
#include <kiz_core/core/node_props.hpp>

namespace kiz_core::core::props {
namespace sv = element::style_value;

namespace {

uint64_t word_of(const StyleValue& value) {
  const auto* w = std::get_if<sv::Word>(&value.payload);
  return w != nullptr ? w->value : 0;
}

uint32_t u32_of(const StyleValue& value) {
  return base::saturating_cast<uint32_t>(word_of(value));
}

bool on_of(const StyleValue& value) {
  if (const auto* f = std::get_if<sv::Flag>(&value.payload)) return f->on;
  if (const auto* b = std::get_if<sv::Byte>(&value.payload)) return b->value != 0;
  return word_of(value) != 0;
}

std::optional<float> number_of(const StyleValue& value) {
  const auto* n = std::get_if<sv::Number>(&value.payload);
  return n != nullptr ? n->value : std::nullopt;
}

// item_indexes: a list of item indexes, sent as numbers.
std::vector<uint32_t> item_indexes(const StyleValue& value) {
  std::vector<uint32_t> items;
  if (const auto* list = std::get_if<sv::Numbers>(&value.payload)) {
    items.reserve(list->values.size());
    for (float v : list->values) items.push_back(base::saturating_cast<uint32_t>(v));
  }
  return items;
}

// set_list_flag: a flag of the list's placement; a change places the
// items again.
void set_list_flag(ListState& list, bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  list.dirty = true;
}

// same_number: by value, so that a NaN always counts as a change.
bool same_number(float a, float b) noexcept { return a == b; }

}  // namespace

void set_list_axis(ListState& list, bool horizontal, bool node_rtl) {
  if (list.horizontal != horizontal) {
    list.horizontal = horizontal;
    // Extents along the old axis say nothing about the new one.
    std::fill(list.item_extents.begin(), list.item_extents.end(), NAN);
    list.cross_extent = NAN;
    list.remeasure = true;
    list.rebuild_rows();
  }
  list.set_right_to_left(horizontal && node_rtl);
}

void tell_parent_list(ComponentTree& tree, uint32_t slab, uint32_t slot_kind, uint32_t index) {
  const uint32_t parent = tree.node(slab).parent;
  if (parent == kNoIndex) return;
  TreeNode& p = tree.node(parent);
  if (!p.list) return;
  p.list->set_slot_node(slot_kind, index, slab);
}

void apply_list_prop(ComponentTree& tree, uint32_t slab, StyleValue& value) {
  const uint8_t kind = value.kind;
  if (kind == 40) {
    // The item the row node shows now, for the list it belongs to.
    const uint32_t parent = tree.node(slab).parent;
    if (parent == kNoIndex || !tree.node(parent).list) return;
    tree.node(parent).list->node_laid_out(slab, u32_of(value));
    return;
  }
  TreeNode& n = tree.node(slab);
  if (!n.list) return;
  ListState& list = *n.list;
  switch (kind) {
    case 23:
      list.set_item_count(u32_of(value));
      break;
    case 24:
      if (const std::optional<float> extent = number_of(value)) list.set_estimated_extent(*extent);
      break;
    case 26:
      list.set_columns(u32_of(value));
      break;
    case 27:
      if (const auto* s = std::get_if<sv::Splice>(&value.payload)) {
        list.splice(s->start, s->removed, s->inserted);
      }
      break;
    case 28:
      set_list_flag(list, list.end_anchored, on_of(value));
      break;
    case 30:
      set_list_flag(list, list.end_aligned, on_of(value));
      break;
    case 31:
      list.set_sticky_items(item_indexes(value));
      break;
    case 32: {
      const float offset = number_of(value).value_or(0.0f);
      if (!same_number(list.sticky_offset, offset)) {
        list.sticky_offset = offset;
        list.dirty = true;
      }
      break;
    }
    case 35: {
      ListBox box{};
      if (const auto* numbers = std::get_if<sv::Numbers>(&value.payload)) {
        for (std::size_t i = 0; i < box.size() && i < numbers->values.size(); ++i) {
          box[i] = numbers->values[i];
        }
      }
      list.set_own_box(box);
      break;
    }
    default:
      // 29, 33, 37, 38, 39: settings the list model keeps no field for yet;
      // they are kept with the node's values and place the items again.
      if (store_value(n.prop_values, value)) list.dirty = true;
      break;
  }
  // Sticky items, their offset and the end-following distance decide what
  // an enclosing viewport shows.
  if (kind == 29 || kind == 31 || kind == 32) tree.services->parent_viewport_check(tree, slab);
}

}  // namespace kiz_core::core::props
