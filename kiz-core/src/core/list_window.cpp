// Measuring a list model, keeping its content steady, resolving scroll
// targets and binding the item window to render slots.
#include <algorithm>
#include <cmath>

#include <kiz_core/core/list_state.hpp>

namespace kiz_core::core {
namespace {

bool requested(const ListItemSlot& s, uint32_t item) noexcept {
  return s.content_state != 0 && s.content_index == item;
}

bool rendered(const ListItemSlot& s, uint32_t item) noexcept {
  return s.has_node != 0 && s.laid_out_index == item;
}

bool contains_sorted(const std::vector<uint32_t>& items, uint32_t item) noexcept {
  return std::binary_search(items.begin(), items.end(), item);
}

}  // namespace

float ListState::row_extent(uint32_t item) const noexcept {
  const uint32_t row = item / columns;
  if (static_cast<std::size_t>(row) * columns >= item_extents.size()) return 0.0f;
  return raw_row_extent(row);
}

// --- Measuring --------------------------------------------------------------------

float ListState::set_item_extent(uint32_t item, float extent) {
  // 1.
  if (item >= item_extents.size()) return 0.0f;
  const float stored = item_extents[item];
  if (extent == stored) return 0.0f;
  if (std::isnan(extent) && std::isnan(stored)) return 0.0f;
  // 2.
  const uint32_t row = item / columns;
  const float before = raw_row_extent(row);
  const float row_start = item_offset(item);
  // 3. The window start that this pass sees, with the corrections handed
  // out so far.
  float u = 0.0f;
  const bool distance_known = !std::isnan(last_max_offset);
  if (end_anchored) {
    u = distance_known ? last_max_offset - offset - correction_total : window_start();
  } else {
    u = offset - free_space() + correction_total;
  }
  // 4. An end-anchored list keeps its distance from the end unless it loads
  // at its start.
  bool ahead = row_start < u && row_start + before <= u;
  if (end_anchored) ahead = ahead && distance_known && loads_at_start && u > 1.0f;
  // 5.
  item_extents[item] = extent;
  const float after = raw_row_extent(row);
  const float change = after - before;
  if (change != 0.0f || std::isnan(change)) {
    rows.add(row, static_cast<double>(change));
    dirty = true;
  }
  // 6.
  float w = 0.0f;
  if (ahead) w = end_anchored ? (std::isnan(u) ? -change : -std::max(change, -u)) : change;
  // 7.
  correction_total += w;
  return w;
}

float ListState::set_fixed_slot_extent(uint32_t slot, float extent) {
  if (slot > 2) return 0.0f;
  // 1. From the state before the change.
  const ListGeometry g = geometry();
  float u = 0.0f;
  bool counts = true;
  if (end_anchored) {
    const bool distance_known = !std::isnan(last_max_offset);
    u = distance_known ? last_max_offset - offset - correction_total : window_start();
    counts = distance_known && u > 1.0f && loads_at_start;
  } else {
    u = offset - free_space() + correction_total;
  }
  // 2.
  ListFixedSlot& fixed = fixed_slots[slot];
  const float old = fixed.extent;
  if (extent == old) return 0.0f;
  fixed.extent = extent;
  dirty = true;
  // 3. 4. Only a part that ended before the window start moves the content.
  const float start = slot == 0 ? g.leading : slot == 1 ? g.footer_start : g.items_start;
  const float d = extent - old;
  float w = 0.0f;
  if (counts && u > start && u >= start + old) w = end_anchored ? -std::max(d, -u) : d;
  // 5.
  correction_total += w;
  return w;
}

// --- Settling ----------------------------------------------------------------------

float ListState::settle_anchor(float correction) {
  // 1.
  correction_total = 0.0f;
  if (!(viewport_extent > 0.0f)) return 0.0f;
  const float m = max_offset();
  // 2. An end-anchored list keeps its distance from the end.
  if (end_anchored) {
    const float old = std::isnan(last_max_offset) ? offset : last_max_offset;
    last_max_offset = m;
    const float delta = m - old;
    offset += delta;
    return delta;
  }
  // 3. Only an end-aligned list follows its end.
  if (!end_aligned) return 0.0f;
  const float d = last_max_offset;
  if (!std::isnan(d)) {
    // 4. Wait for the end of the list to be measured.
    if (item_count > 0) {
      const uint32_t last = item_count - 1;
      if (std::isnan(item_extents[last]) &&
          item_offset(last) < 2.0f * viewport_extent + window_start()) {
        last_max_offset = d + correction;
        return 0.0f;
      }
    }
    last_max_offset = m;
    // 5. Distance from the old end before this pass's corrections.
    const float k = d - (offset - correction);
    if (k > 1.0f) return 0.0f;
    if ((k < 0.0f || k > 1.0f) && d >= m) return 0.0f;
  } else {
    last_max_offset = m;
  }
  const float old = offset;
  offset = m;
  return m - old;
}

float ListState::resolve_scroll_target(uint32_t kind, uint32_t item, float view_position,
                                       float view_offset) const noexcept {
  float target = 0.0f;
  if (kind == 1) {
    const uint32_t last = item_count > 0 ? item_count - 1 : 0;
    const uint32_t row_item = std::min(item, last);
    const float h = row_extent(row_item);
    const float y = item_offset(row_item);
    if (end_anchored) {
      const float total = geometry().total;
      target = view_offset + std::max(total, viewport_extent) - y - h -
               (1.0f - view_position) * (viewport_extent - h);
    } else {
      target = y + free_space() - view_position * (viewport_extent - h) - view_offset;
    }
  } else {
    target = end_anchored ? 0.0f : max_offset();
  }
  return clamp_offset(target);
}

SettleAnswer ListState::settle_pending_scroll(float correction) {
  // 1.
  ListPendingScroll& p = pending_scroll;
  if (p.kind == 2 || !(viewport_extent > 0.0f)) return {};
  const float e = resolve_scroll_target(p.kind, p.item, p.view_position, p.view_offset);
  // 2. An animation follows a target that moved by more than a unit.
  if (p.animated) {
    if (std::fabs(e - (correction + p.target)) > 1.0f) {
      p.target = e;
      return {2, e};
    }
    p.target += correction;
    return {};
  }
  // 3.
  const float delta = e - offset;
  if (delta != 0.0f) {
    offset = e;
    if (end_anchored) last_max_offset = max_offset();
    dirty = true;
  }
  // 4. The request stays until the rows it lands on are measured.
  bool measured = true;
  const float start = window_start();
  if (std::optional<std::pair<uint32_t, uint32_t>> range =
          rows_in_window(start, start + viewport_extent)) {
    for (uint32_t i = range->first; i <= range->second && measured; ++i) {
      measured = !std::isnan(item_extents[i]);
    }
  }
  if (measured) {
    p.kind = 2;
  } else {
    p.target = e;
    p.animated = false;
  }
  return delta != 0.0f ? SettleAnswer{1, delta} : SettleAnswer{};
}

void ListState::jump_to(float value) {
  offset = value;
  if (end_anchored) last_max_offset = max_offset();
  dirty = true;
}

// --- Windows -----------------------------------------------------------------------

std::optional<std::pair<uint32_t, uint32_t>> ListState::rows_in_window(float start,
                                                                        float end) const {
  if (item_count == 0) return std::nullopt;
  const ListGeometry g = geometry();
  if (end < g.items_start) return std::nullopt;
  if (start > rows.total() - main_gap() + g.items_start) return std::nullopt;
  const uint32_t first_row = rows.find(start - g.items_start);
  const uint32_t last_row = rows.find(end - g.items_start);
  const uint32_t r = row_count();
  const uint32_t last = std::min(columns * (std::min(last_row, r - 1) + 1) - 1, item_count - 1);
  return std::pair{first_row * columns, last};
}

std::optional<std::pair<uint32_t, uint32_t>> ListState::visible_range(float viewport) const {
  if (!(viewport > 0.0f)) return std::nullopt;
  const float s = window_start();
  const float e = s + viewport;
  const std::optional<std::pair<uint32_t, uint32_t>> range = rows_in_window(s, e);
  if (!range) return std::nullopt;
  const float items_start = geometry().items_start;
  // A row counts when some of it shows.
  auto viewable = [&](uint32_t row) {
    const float y = items_start + rows.prefix_sum(row);
    const float h = raw_row_extent(row);
    if (s <= y && y + h <= e) return true;
    return std::max(std::min(y + h, e) - std::max(y, s), 0.0f) > 0.0f;
  };
  int64_t i = range->first / columns;
  int64_t j = range->second / columns;
  while (i <= j && !viewable(static_cast<uint32_t>(i))) ++i;
  while (j >= i && !viewable(static_cast<uint32_t>(j))) --j;
  if (j < i) return std::nullopt;
  const auto first = static_cast<uint32_t>(i) * columns;
  const uint32_t last =
      std::min(columns * (static_cast<uint32_t>(j) + 1) - 1, item_count - 1);
  return std::pair{first, last};
}

WindowReach ListState::update_window(std::vector<std::pair<uint32_t, uint32_t>>& out) {
  const float w = window_start();
  const float v = viewport_extent;
  const uint32_t n = item_count;
  auto release = [&](uint32_t index) {
    ListItemSlot& s = slots[index];
    s.state = 0;
    item_to_slot.erase(s.item);
    free_slots.push_back(index);
  };
  // 1.
  dirty = false;
  out.insert(out.end(), queued_pairs.begin(), queued_pairs.end());
  queued_pairs.clear();
  // 2.
  if (n == 0 || !(v > 0.0f)) {
    for (uint32_t i = 0; i < slots.size(); ++i) {
      if (slots[i].state == 1) release(i);
    }
    return {};
  }
  // 3. One viewport before the window, the window and one after it.
  const std::optional<std::pair<uint32_t, uint32_t>> keep = rows_in_window(w - v, w + 2.0f * v);
  auto in_keep = [&](uint32_t item) { return keep && item >= keep->first && item <= keep->second; };
  // 4. Sticky headers: the current one and the one before it.
  std::optional<uint32_t> current;
  std::optional<uint32_t> previous;
  if (!sticky_items.empty() && columns == 1 && !end_anchored) {
    const float line = w + sticky_offset;
    std::size_t at = 0;
    bool found = false;
    for (std::size_t k = 0; k < sticky_items.size() && sticky_items[k] < n; ++k) {
      if (item_offset(sticky_items[k]) > line) break;
      at = k;
      found = true;
    }
    if (found) {
      current = sticky_items[at];
      if (at > 0) previous = sticky_items[at - 1];
    }
  }
  auto is_sticky = [&](uint32_t item) { return item == current || item == previous; };
  // 5.
  for (uint32_t i = 0; i < slots.size(); ++i) {
    const ListItemSlot& s = slots[i];
    if (s.state != 1) continue;
    if (in_keep(s.item) || is_sticky(s.item) || contains_sorted(kept_items, s.item)) continue;
    release(i);
  }
  // 6.
  std::vector<uint32_t> candidates;
  if (keep) {
    for (uint32_t i = keep->first; i <= keep->second; ++i) candidates.push_back(i);
  }
  if (previous) candidates.push_back(*previous);
  if (current) candidates.push_back(*current);
  for (uint32_t item : kept_items) {
    if (item < n) candidates.push_back(item);
  }
  // 7. A slot whose node still shows the candidate is taken back first.
  auto give = [&](uint32_t index, uint32_t item) {
    slots[index].state = 1;
    slots[index].item = item;
    item_to_slot[item] = index;
  };
  auto take_exact = [&](uint32_t item) {
    for (std::size_t k = free_slots.size(); k-- > 0;) {
      const ListItemSlot& s = slots[free_slots[k]];
      if (rendered(s, item) && requested(s, item)) {
        const uint32_t index = free_slots[k];
        free_slots.erase(free_slots.begin() + static_cast<std::ptrdiff_t>(k));
        give(index, item);
        return true;
      }
    }
    return false;
  };
  if (!free_slots.empty()) {
    for (uint32_t item : candidates) {
      if (!item_to_slot.contains(item)) take_exact(item);
    }
  }
  for (uint32_t item : candidates) {
    if (item_to_slot.contains(item) || take_exact(item)) continue;
    if (!free_slots.empty()) {
      const uint32_t index = free_slots.back();
      free_slots.pop_back();
      give(index, item);
    } else {
      slots.emplace_back();
      give(static_cast<uint32_t>(slots.size() - 1), item);
    }
  }
  // 9. Every bound slot that was not asked for its item is asked now.
  const std::size_t mark = out.size();
  for (uint32_t i = 0; i < slots.size(); ++i) {
    ListItemSlot& s = slots[i];
    if (s.state != 1 || requested(s, s.item)) continue;
    s.content_state = kContentRequested;
    s.content_index = s.item;
    out.emplace_back(i, s.item);
  }
  // 10.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(mark), out.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  WindowReach reach;
  // 11. At most once per item count.
  const float total = geometry().total;
  if (offset + v >= total - end_threshold * v && !(end_reached_set && end_reached_count == n)) {
    end_reached_set = true;
    end_reached_count = n;
    reach.end = true;
  }
  // 12. Only once the list has moved; leaving the zone re-arms it.
  if (offset <= start_threshold * v) {
    if (moved && !(start_reached_set && start_reached_count == n)) {
      start_reached_set = true;
      start_reached_count = n;
      reach.start = true;
    }
  } else {
    start_reached_set = false;
  }
  return reach;
}

}  // namespace kiz_core::core
