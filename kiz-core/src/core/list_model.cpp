// The geometry of a list model and the changes that the app makes to it:
// item count, splices, columns, estimates, box, direction, sticky and kept
// items, and the nodes bound to slots.
#include <algorithm>
#include <cmath>
#include <limits>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/list_state.hpp>

namespace kiz_core::core {
namespace {

// sort_unique: sorted, without repeats (insertion sort for short lists).
void sort_unique(std::vector<uint32_t>& items) {
  if (items.size() <= 20) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      const uint32_t v = items[i];
      std::size_t j = i;
      for (; j > 0 && items[j - 1] > v; --j) items[j] = items[j - 1];
      items[j] = v;
    }
  } else {
    std::sort(items.begin(), items.end());
  }
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

// SpliceMap: where an index goes through a splice of [start, start + removed)
// replaced by `inserted` items.
struct SpliceMap {
  uint32_t start;
  uint32_t removed;
  uint32_t inserted;

  std::optional<uint32_t> operator()(uint32_t index) const noexcept {
    if (index < start) return index;
    if (index < start + removed) return std::nullopt;
    return index - removed + inserted;
  }
};

bool same_value(float a, float b) noexcept {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

// --- Geometry -------------------------------------------------------------------

float ListState::leading_padding() const noexcept {
  if (!horizontal) return box[0];
  return right_to_left ? box[1] : box[3];
}

float ListState::trailing_padding() const noexcept {
  if (!horizontal) return box[2];
  return right_to_left ? box[3] : box[1];
}

ListGeometry ListState::geometry() const noexcept {
  const float lead = leading_padding();
  const float gap = main_gap();
  const ListFixedSlot& header = fixed_slots[0];
  const ListFixedSlot& footer = fixed_slots[1];
  const ListFixedSlot& empty = fixed_slots[2];
  const bool has_header = header.node != kListNoNode;
  ListGeometry g;
  g.leading = lead;
  float end = 0.0f;
  bool preceded = has_header;
  if (item_count > 0) {
    // Each row entry holds its extent plus the gap, so the last gap drops out.
    const float items = rows.total() - gap;
    g.items_start = has_header ? lead + header.extent + gap : lead;
    end = g.items_start + items;
    preceded = true;
  } else if (empty.node != kListNoNode) {
    g.items_start = has_header ? lead + header.extent + gap : lead;
    end = g.items_start + empty.extent;
    preceded = true;
  } else {
    g.items_start = has_header ? lead + header.extent : lead;
    end = g.items_start;
  }
  if (footer.node != kListNoNode) {
    if (preceded) end += gap;
    g.footer_start = end;
    end += footer.extent;
  } else {
    g.footer_start = end;
  }
  g.total = end + trailing_padding();
  return g;
}

float ListState::content_extent() const noexcept {
  const float total = geometry().total;
  if ((end_anchored || end_aligned) && !std::isnan(viewport_extent)) {
    return std::max(total, viewport_extent);
  }
  return total;
}

float ListState::max_offset() const noexcept {
  return std::max(content_extent() - viewport_extent, 0.0f);
}

float ListState::item_offset(uint32_t item) const noexcept {
  const uint32_t row = std::min(item / columns, rows.rows());
  return geometry().items_start + rows.prefix_sum(row);
}

float ListState::free_space() const noexcept {
  return end_aligned ? std::max(viewport_extent - geometry().total, 0.0f) : 0.0f;
}

float ListState::to_view_position(float position, float extent) const noexcept {
  if (end_anchored) return std::max(geometry().total, viewport_extent) - position - extent;
  if (end_aligned) return position + free_space();
  return position;
}

float ListState::window_start() const noexcept {
  if (end_anchored) return std::max(geometry().total, viewport_extent) - offset - viewport_extent;
  return offset - free_space();
}

std::pair<float, float> ListState::lane_position(float cross, uint32_t lane, bool snap,
                                                 float scale) const noexcept {
  // Cross paddings: left and right for a vertical list, top and bottom for
  // a horizontal one; direction plays no part.
  const float before = horizontal ? box[0] : box[3];
  const float after = horizontal ? box[2] : box[1];
  const float gap = cross_gap();
  const auto n = static_cast<float>(columns);
  float width = std::max((cross - before - after - (n - 1.0f) * gap) / n, 0.0f);
  if (snap && scale > 0.0f) width = std::floor(width / scale + 0.001f) * scale;
  return {before + (gap + width) * static_cast<float>(lane), width};
}

float ListState::clamp_offset(float value) const noexcept {
  if (std::isnan(value)) return value;
  if (in_viewport) {
    // A range with a NaN bound comes only from a NaN origin: the offset is
    // then left as it is.
    if (std::isnan(scroll_range[0]) || std::isnan(scroll_range[1])) return value;
    return std::clamp(value, scroll_range[0], std::max(scroll_range[0], scroll_range[1]));
  }
  return std::clamp(value, 0.0f, max_offset());
}

StickyPlacement ListState::sticky_placement(uint32_t item, uint32_t node, float extent) const {
  const ListGeometry g = geometry();
  const float from = g.items_start + rows.prefix_sum(std::min(item / columns, rows.rows())) -
                     sticky_offset;
  float until = std::numeric_limits<float>::infinity();
  const auto next = std::upper_bound(sticky_items.begin(), sticky_items.end(), item);
  if (next != sticky_items.end() && *next < item_count) {
    const float next_start =
        g.items_start + rows.prefix_sum(std::min(*next / columns, rows.rows()));
    until = std::max(next_start - extent - sticky_offset, from);
  } else if (in_viewport) {
    until = std::max(g.total - trailing_padding() - extent - sticky_offset, from);
  }
  StickyPlacement p{reference, node, from, until};
  if (in_viewport) {
    p.from += origin;
    p.until += origin;
  }
  return p;
}

bool ListState::has_unbound_content() const noexcept {
  return std::any_of(slots.begin(), slots.end(), [](const ListItemSlot& s) {
    return s.state == 1 && (s.content_state != 1 || s.content_index != s.item);
  });
}

// --- Rows ------------------------------------------------------------------------

float ListState::raw_row_extent(uint32_t row) const noexcept {
  const std::size_t first = static_cast<std::size_t>(row) * columns;
  const std::size_t last = std::min(first + columns, item_extents.size());
  float largest = 0.0f;
  // Eight extents at a time, NaN replaced lane by lane.
  std::size_t i = first;
  for (; i + 8 <= last; i += 8) {
    std::array<float, 8> lanes;
    for (std::size_t k = 0; k < 8; ++k) {
      const float e = item_extents[i + k];
      lanes[k] = std::isnan(e) ? estimated_extent : e;
    }
    for (float e : lanes) largest = std::max(largest, e);
  }
  for (; i < last; ++i) {
    const float e = item_extents[i];
    largest = std::max(largest, std::isnan(e) ? estimated_extent : e);
  }
  return largest;
}

void ListState::rebuild_rows() {
  const uint32_t n = row_count();
  std::vector<double> sizes(n);
  const double gap = main_gap();
  for (uint32_t r = 0; r < n; ++r) sizes[r] = static_cast<double>(raw_row_extent(r)) + gap;
  rows = FenwickTree::from_sizes(sizes);
  dirty = true;
}

void ListState::extend_rows(uint32_t old_count) {
  // 1. A tree that does not match the old count is rebuilt whole.
  const uint32_t old_rows = (old_count + columns - 1) / columns;
  if (old_rows != rows.rows()) {
    rebuild_rows();
    return;
  }
  // 2.
  const uint32_t new_rows = row_count();
  if (new_rows < old_rows) rows.truncate(new_rows);
  const double gap = main_gap();
  // 3. The last row that stays may have gained or lost items.
  const uint32_t kept = std::min(old_rows, new_rows);
  if (kept > 0) {
    const uint32_t last = kept - 1;
    const double value = static_cast<double>(raw_row_extent(last)) + gap;
    const double stored = rows.row_value(last);
    if (value != stored) rows.add(last, value - stored);
  }
  // 4.
  for (uint32_t r = kept; r < new_rows; ++r) {
    rows.push(static_cast<double>(raw_row_extent(r)) + gap);
  }
  // 5.
  dirty = true;
}

std::optional<ListAnchor> ListState::capture_anchor() const {
  if (item_count == 0 || !(viewport_extent > 0.0f)) return std::nullopt;
  const ListGeometry g = geometry();
  const float start = window_start();
  const uint32_t row = rows.find(start - g.items_start);
  const uint32_t item = std::min(row * columns, item_count - 1);
  const float y = g.items_start + rows.prefix_sum(item / columns);
  return ListAnchor{item, y - start};
}

void ListState::keep_anchor(uint32_t item, float position) {
  const float h = window_start();
  const float c = item_offset(item) - position - h;
  offset += c;
  pending_delta += c;
}

// --- Changes ------------------------------------------------------------------------

void ListState::set_item_count(uint32_t count) {
  if (count == item_count) return;
  item_count = count;
  remeasure = true;
  for (ListItemSlot& s : slots) {
    if (s.content_state != 0 && s.content_index >= count) {
      s.content_state = 0;
      s.has_node = 0;
    }
  }
  const auto old = static_cast<uint32_t>(item_extents.size());
  item_extents.resize(count, NAN);
  extend_rows(old);
  if (end_reached_set && end_reached_count != count) end_reached_set = false;
}

void ListState::splice(uint32_t start, uint32_t removed, uint32_t inserted) {
  // 1.
  start = std::min(start, item_count);
  removed = std::min(removed, item_count - start);
  if (removed == 0 && inserted == 0) return;
  // 2.
  remeasure = true;
  pending_scroll.kind = 2;
  const std::optional<ListAnchor> anchor = capture_anchor();
  const float window = window_start();
  // 3.
  item_extents.erase(item_extents.begin() + start, item_extents.begin() + start + removed);
  item_extents.insert(item_extents.begin() + start, inserted, NAN);
  item_count = item_count - removed + inserted;
  const SpliceMap map{start, removed, inserted};
  // 4.
  std::vector<uint32_t> kept;
  kept.reserve(kept_items.size());
  for (uint32_t item : kept_items) {
    if (std::optional<uint32_t> to = map(item)) kept.push_back(*to);
  }
  kept_items = std::move(kept);
  // 5.
  item_to_slot.clear();
  for (uint32_t index = 0; index < slots.size(); ++index) {
    ListItemSlot& s = slots[index];
    if (s.state == 1) {
      const std::optional<uint32_t> item = map(s.item);
      if (!item) {
        s.state = 0;
        s.has_node = 0;
        s.content_state = 0;
        free_slots.push_back(index);
        continue;
      }
      s.item = *item;
      if (s.has_node != 0) {
        if (std::optional<uint32_t> laid = map(s.laid_out_index)) {
          s.laid_out_index = *laid;
        } else {
          s.has_node = 0;
        }
      }
      if (s.content_state != 0) {
        if (std::optional<uint32_t> content = map(s.content_index)) {
          if (*content != s.content_index && inserted != removed) {
            moved_slots.emplace_back(index, *content);
          }
          s.content_index = *content;
        } else {
          s.content_state = 0;
          s.has_node = 0;
        }
      }
      item_to_slot[s.item] = index;
    } else if (s.content_state != 0) {
      // An unbound slot keeps its content only when its node shows it.
      if (s.has_node != 0 && s.laid_out_index == s.content_index) {
        if (std::optional<uint32_t> content = map(s.content_index)) {
          if (*content != s.content_index) moved_slots.emplace_back(index, *content);
          s.content_index = *content;
          s.laid_out_index = *content;
        } else {
          s.content_state = 0;
          s.has_node = 0;
        }
      } else {
        s.content_state = 0;
        s.has_node = 0;
      }
    }
  }
  // 6.
  sort_unique(free_slots);
  // 7.
  if (removed == 0 && start + inserted == item_count) {
    extend_rows(start);
  } else {
    rebuild_rows();
  }
  // 8.
  end_reached_set = false;
  // 9.
  if (anchor && anchor->item >= start + removed) {
    const uint32_t moved_to = anchor->item - removed + inserted;
    if (!end_anchored) {
      keep_anchor(moved_to, anchor->position);
    } else {
      const float d = std::max(item_offset(moved_to) - anchor->position, 0.0f) - window;
      offset -= d;
      pending_delta -= d;
    }
  }
}

void ListState::set_columns(uint32_t value) {
  const uint32_t n = std::max<uint32_t>(value, 1);
  if (n == columns) return;
  std::optional<ListAnchor> anchor;
  if (!end_anchored) anchor = capture_anchor();
  if (anchor && column_anchor_set && column_anchor < item_count &&
      column_anchor / columns == anchor->item / columns) {
    // The older anchor lies in the same row: keep it, so that switching
    // back and forth does not drift.
    anchor->item = column_anchor;
  }
  column_anchor_set = anchor.has_value();
  column_anchor = anchor ? anchor->item : 0;
  columns = n;
  std::fill(item_extents.begin(), item_extents.end(), NAN);
  cross_extent = NAN;
  rebuild_rows();
  if (anchor) keep_anchor(anchor->item, anchor->position);
}

void ListState::set_estimated_extent(float extent) {
  if (!(extent > 0.0f) || extent == estimated_extent) return;
  const std::optional<ListAnchor> anchor = capture_anchor();
  estimated_extent = extent;
  rebuild_rows();
  if (anchor && !end_anchored) keep_anchor(anchor->item, anchor->position);
}

void ListState::apply_box() {
  const bool own = std::any_of(own_box.begin(), own_box.end(), [](float v) { return v != 0.0f; });
  const ListBox& chosen = own ? own_box : style_box;
  bool same = true;
  for (std::size_t i = 0; i < 6; ++i) same = same && same_value(chosen[i], box[i]);
  if (same) return;
  // Cross paddings and the cross gap decide the lane widths.
  const std::array<std::size_t, 3> cross =
      horizontal ? std::array<std::size_t, 3>{0, 2, 4} : std::array<std::size_t, 3>{1, 3, 5};
  for (std::size_t i : cross) {
    if (!same_value(chosen[i], box[i])) cross_extent = NAN;
  }
  box = chosen;
  rebuild_rows();
}

void ListState::set_own_box(const ListBox& value) {
  own_box = value;
  apply_box();
}

void ListState::set_right_to_left(bool value) {
  if (value == right_to_left) return;
  right_to_left = value;
  // Only a horizontal list with unequal side paddings changes its geometry.
  if (horizontal && !same_value(box[1], box[3])) rebuild_rows();
}

void ListState::set_sticky_items(std::vector<uint32_t> items) {
  sort_unique(items);
  if (items == sticky_items) return;
  sticky_items = std::move(items);
  dirty = true;
}

void ListState::set_kept_items(std::vector<uint32_t> items) {
  sort_unique(items);
  if (items == kept_items) return;
  kept_items = std::move(items);
  dirty = true;
}

void ListState::set_slot_node(uint32_t kind, uint32_t index, uint32_t node) {
  if (kind >= 1 && kind <= 3) {
    fixed_slots[kind - 1] = ListFixedSlot{node, 0.0f};
  } else if (kind == 0) {
    if (index >= slots.size()) slots.resize(static_cast<std::size_t>(index) + 1);
    slots[index].node = node;
  }
  dirty = true;
}

void ListState::node_laid_out(uint32_t node, uint32_t index) {
  for (ListItemSlot& s : slots) {
    if (s.node != node) continue;
    s.has_node = 1;
    s.laid_out_index = index;
    dirty = true;
    return;
  }
}

}  // namespace kiz_core::core
