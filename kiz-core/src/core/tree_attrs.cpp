// Applying an element's attributes to a node that already exists: the
// attribute record is diffed group by group against the one the node shows,
// and only the groups that changed are sent, each as one prop.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <kiz_core/core/change_eq.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/node_values.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

namespace sv = element::style_value;
using element::ElementAttrs;

namespace {

bool contains_equal(const std::vector<StyleValue>& list, const StyleValue& value) {
  for (const StyleValue& candidate : list) {
    if (candidate == value) return true;
  }
  return false;
}

}  // namespace

void ComponentTree::diff_attributes(const ElementAttrs& next, const ElementAttrs& old,
                                    std::vector<StyleValue>& batch) {
  // The accessible name (kind 1).
  if (next.accessibility_label != old.accessibility_label) {
    batch.push_back(StyleValue{1, sv::Text{next.accessibility_label.value_or(base::SharedStr{})}});
  }
  // The two bytes of the disabled prop: the second one travels as sub-kind
  // 7 of kind 105, the first one as kind 68.
  if (next.disabled[1] != old.disabled[1]) {
    batch.push_back(StyleValue{105, sv::Tagged{7, next.disabled[1]}});
  }
  if (next.disabled[0] != old.disabled[0]) {
    batch.push_back(StyleValue{68, sv::Byte{next.disabled[0]}});
  }
  // The extra padding (kind 93) and extra margin (kind 94); an absent group
  // is sent as four zeros.
  const auto four = [](const std::optional<std::array<float, 4>>& group) {
    const std::array<float, 4> numbers = group.value_or(std::array<float, 4>{0, 0, 0, 0});
    return sv::Numbers{std::vector<float>(numbers.begin(), numbers.end())};
  };
  if (next.extra_padding != old.extra_padding) batch.push_back(StyleValue{93, four(next.extra_padding)});
  if (next.extra_margin != old.extra_margin) batch.push_back(StyleValue{94, four(next.extra_margin)});
  // The value list: first the reset of every old value that the new list
  // does not hold as it is, then every new value that the old list did not
  // hold. A value that holds a NaN never equals itself, so it is sent again
  // at every update.
  for (const StyleValue& value : old.style_values) {
    if (contains_equal(next.style_values, value)) continue;
    if (std::optional<StyleValue> reset = change_eq::reset_value(value)) batch.push_back(std::move(*reset));
  }
  for (const StyleValue& value : next.style_values) {
    if (!contains_equal(old.style_values, value)) batch.push_back(value);
  }
}

void ComponentTree::apply_attributes(uint32_t id, const ElementAttrs& next, const ElementAttrs& old) {
  // An id that the id table maps (a view's component root id, too) names
  // the node in that slot.
  const std::optional<uint32_t> slab = ids_.get(id);
  const uint32_t target = slab ? node(*slab).id : id;

  // The batch is lent for the call: a nested call gets fresh storage.
  std::vector<StyleValue> batch = std::exchange(attribute_batch, {});
  batch.clear();
  diff_attributes(next, old, batch);
  for (std::size_t i = 0; i < batch.size(); ++i) (void)apply(op::SetProp{std::move(batch[i]), target});
  batch.clear();
  attribute_batch = std::move(batch);

  // The state record sets the node's app bits of its selector-state word.
  if (slab && next.state_bytes != old.state_bytes) {
    classes::set_app_states(*this, *slab, components::node_state_bits(next.state_bytes));
  }

  // The window description goes last.
  apply_window_description(*this, target, next, old);
}

}  // namespace kiz_core::core
