// ListState: the model behind a virtualised list node.
//
// Items form rows of `columns` items; each item has a measured extent along
// the list's axis, or NaN while it is not measured (every row computation
// counts such an item with the estimated extent). A row's extent is the
// largest item extent in it; row extents plus the main-axis gap are summed
// in a Fenwick tree. On top of that the model binds the items near the
// window to slots, keeps the content steady while items are measured or
// spliced, resolves scroll targets and keeps a log of its own offset
// changes so that late scroll reports from the platform can be replayed.
//
// Plain data and arithmetic; the tree side that drives it per pass is
// `ComponentTree::layout_list` (list_layout.cpp). Engine thread only.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/core/list_fenwick.hpp>

namespace kiz_core::core {

// kListNoNode: the none value of node indexes held by list slots.
inline constexpr uint32_t kListNoNode = 0xFFFFFFFF;
// Content states of a slot.
inline constexpr uint32_t kContentBound = 1;
inline constexpr uint32_t kContentRequested = 2;

// ScrollLogEntry: one offset change that the platform may not have seen;
// kind 0 a correction (adds its value), 1 a target (sets the offset).
struct ScrollLogEntry {
  uint32_t sequence = 0;
  uint8_t kind = 0;
  float value = 0.0f;
  friend bool operator==(const ScrollLogEntry&, const ScrollLogEntry&) = default;
};
inline constexpr uint8_t kScrollCorrection = 0;
inline constexpr uint8_t kScrollTarget = 1;

// replay_scroll_log: `base` with the entries applied in order.
float replay_scroll_log(float base, const std::vector<ScrollLogEntry>& log) noexcept;

// ListItemSlot: one render slot. State 1: bound to `item`. `has_node` and
// `laid_out_index`: the item its node was laid out for. Content state 2:
// the slot was asked to render `content_index` (a content request went
// out); 1: the content side bound that content.
struct ListItemSlot {
  uint32_t state = 0;
  uint32_t item = 0;
  uint8_t has_node = 0;
  uint32_t laid_out_index = 0;
  uint32_t content_state = 0;
  uint32_t content_index = 0;
  uint32_t node = kListNoNode;

  // active: bound, with a node laid out for its item.
  bool active() const noexcept {
    return state == 1 && has_node != 0 && laid_out_index == item && node != kListNoNode;
  }
};

// ListPendingScroll: the scroll request being served; kind 0 to the end,
// 1 to an index, 2 nothing left to resolve.
struct ListPendingScroll {
  uint32_t kind = 2;
  uint32_t item = 0;
  float view_position = 0.0f;
  float view_offset = 0.0f;
  float target = 0.0f;
  bool animated = false;
};

// StickyPlacement: where a sticky item sticks: from `from` until `until`
// (+infinity when nothing stops it).
struct StickyPlacement {
  std::optional<uint32_t> reference;
  uint32_t node = 0;
  float from = 0.0f;
  float until = 0.0f;
  // NaN offsets are never equal.
  friend bool operator==(const StickyPlacement& a, const StickyPlacement& b) noexcept {
    return a.reference == b.reference && a.node == b.node && a.from == b.from &&
           a.until == b.until;
  }
};

// ListFixedSlot: the header (0), footer (1) or empty view (2).
struct ListFixedSlot {
  uint32_t node = kListNoNode;
  float extent = 0.0f;
};

// ListBox: padding top, right, bottom, left; row gap; column gap.
using ListBox = std::array<float, 6>;

// ListGeometry: where the parts of a list lie along its axis.
struct ListGeometry {
  float leading = 0.0f;
  float items_start = 0.0f;
  float footer_start = 0.0f;
  float total = 0.0f;
  friend bool operator==(const ListGeometry&, const ListGeometry&) = default;
};

// ListAnchor: the first visible item and its row start less the window start.
struct ListAnchor {
  uint32_t item = 0;
  float position = 0.0f;
};

// WindowReach: what `ListState::update_window` found.
struct WindowReach {
  bool end = false;
  bool start = false;
};

// SettleAnswer: 0 nothing, 1 the offset moved by `value`, 2 scroll to `value`.
struct SettleAnswer {
  uint8_t answer = 0;
  float value = 0.0f;
};

// ViewportInfo: a list that scrolls inside an enclosing scroll view, as the
// pass sees it; `idle` 2 means no viewport (the list scrolls itself).
struct ViewportInfo {
  uint32_t viewport = kListNoNode;
  float origin = 0.0f;
  float scroll_offset = 0.0f;
  float main_extent = 0.0f;
  float max_offset = 0.0f;
  float main_inset = 0.0f;
  float cross_inset = 0.0f;
  float cross_extent = 0.0f;
  uint8_t idle = 2;

  bool present() const noexcept { return idle != 2; }
};

// ListPlacement: what the list layout hands to `ComponentTree::place_list_item`.
struct ListPlacement {
  uint32_t list = kListNoNode;
  // own_width: the extent along the list is the node's own width.
  bool own_width = false;
  // viewport_offset: (main, cross) added inside an enclosing scroll view.
  std::optional<std::pair<float, float>> viewport_offset;
  bool horizontal = false;
};

struct ListState {
  // --- Prop side -------------------------------------------------------------
  bool horizontal = false;
  // The list scrolls with a parent's viewport instead of its own.
  bool parent_viewport = false;
  // The viewport that serves the list (slab index, parent steps).
  std::optional<std::pair<uint32_t, uint32_t>> viewport_link;
  // viewport_state: 1 a scroll view or list along the axis serves the list,
  // 0 the search stopped at a root (`viewport_link` names it), 2 none.
  uint8_t viewport_state = 2;
  // The scroll props the list took while it scrolls with a parent viewport.
  uint16_t scroll_prop_mask = 0;
  std::vector<uint32_t> kept_rows;

  // --- Items and rows ------------------------------------------------------------
  std::vector<float> item_extents;
  float estimated_extent = 50.0f;
  uint32_t item_count = 0;
  uint32_t columns = 1;
  FenwickTree rows;

  // --- Slots ------------------------------------------------------------------------
  std::vector<ListItemSlot> slots;
  std::vector<uint32_t> free_slots;
  std::vector<std::pair<uint32_t, uint32_t>> moved_slots;
  std::unordered_map<uint32_t, uint32_t> item_to_slot;
  // queued_pairs: (slot, item) pairs handed out first by the next window update.
  std::vector<std::pair<uint32_t, uint32_t>> queued_pairs;
  std::vector<uint32_t> sticky_items;
  std::vector<uint32_t> kept_items;
  std::vector<StickyPlacement> sticky_placements;
  std::array<ListFixedSlot, 3> fixed_slots{};

  // --- Box ----------------------------------------------------------------------------
  ListBox box{};
  ListBox own_box{};
  ListBox style_box{};

  // --- Position -----------------------------------------------------------------------
  float offset = 0.0f;
  float viewport_extent = 0.0f;
  float cross_extent = NAN;
  float pending_delta = 0.0f;
  float origin = 0.0f;
  std::array<float, 2> scroll_range{0.0f, 0.0f};
  float sticky_offset = 0.0f;
  std::optional<uint32_t> reference;
  ListPendingScroll pending_scroll;
  // correction_total: corrections handed out since the last settle.
  float correction_total = 0.0f;
  // last_max_offset: the largest offset at the last settle (NaN before).
  float last_max_offset = NAN;
  float end_threshold = 1.0f;
  float start_threshold = 1.0f;
  bool column_anchor_set = false;
  uint32_t column_anchor = 0;
  bool end_reached_set = false;
  uint32_t end_reached_count = 0;
  bool start_reached_set = false;
  uint32_t start_reached_count = 0;
  bool viewable_cached = false;
  uint32_t viewable_first = 0;
  uint32_t viewable_last = 0;
  // applied_extent: the content extent last given to the list node.
  float applied_extent = NAN;

  // --- Scroll log -------------------------------------------------------------------------
  std::vector<ScrollLogEntry> log;
  uint32_t log_sequence = 0;
  float last_step = NAN;

  // --- Flags -------------------------------------------------------------------------------
  bool right_to_left = false;
  bool end_anchored = false;
  bool end_aligned = false;
  bool dirty = false;
  bool remeasure = false;
  bool in_viewport = false;
  bool moved = false;
  bool loads_at_start = false;
  bool waiting_for_content = false;

  // ===== Geometry (list_model.cpp) ==========================================
  float main_gap() const noexcept { return horizontal ? box[5] : box[4]; }
  float cross_gap() const noexcept { return horizontal ? box[4] : box[5]; }
  float leading_padding() const noexcept;
  float trailing_padding() const noexcept;
  uint32_t row_count() const noexcept { return (item_count + columns - 1) / columns; }
  ListGeometry geometry() const noexcept;
  float content_extent() const noexcept;
  float max_offset() const noexcept;
  float item_offset(uint32_t item) const noexcept;
  float to_view_position(float position, float extent) const noexcept;
  // window_start: the content offset at the window's leading edge.
  float window_start() const noexcept;
  std::pair<float, float> lane_position(float cross, uint32_t lane, bool snap,
                                        float scale) const noexcept;
  float clamp_offset(float value) const noexcept;
  StickyPlacement sticky_placement(uint32_t item, uint32_t node, float extent) const;
  bool has_unbound_content() const noexcept;

  // ===== Changes (list_model.cpp) =============================================
  void set_item_count(uint32_t count);
  void splice(uint32_t start, uint32_t removed, uint32_t inserted);
  void set_columns(uint32_t value);
  void set_estimated_extent(float extent);
  void set_own_box(const ListBox& value);
  void apply_box();
  void set_right_to_left(bool value);
  void set_sticky_items(std::vector<uint32_t> items);
  void set_kept_items(std::vector<uint32_t> items);
  // set_slot_node: kind 0 item slot `index`, 1 header, 2 footer, 3 empty view.
  void set_slot_node(uint32_t kind, uint32_t index, uint32_t node);
  void node_laid_out(uint32_t node, uint32_t index);
  void extend_rows(uint32_t old_count);
  void keep_anchor(uint32_t item, float position);
  void rebuild_rows();
  std::optional<ListAnchor> capture_anchor() const;

  // ===== Measuring, settling, window (list_window.cpp) ========================
  float row_extent(uint32_t item) const noexcept;
  float set_item_extent(uint32_t item, float extent);
  float set_fixed_slot_extent(uint32_t slot, float extent);
  float settle_anchor(float correction);
  SettleAnswer settle_pending_scroll(float correction);
  float resolve_scroll_target(uint32_t kind, uint32_t item, float view_position,
                              float view_offset) const noexcept;
  void jump_to(float value);
  WindowReach update_window(std::vector<std::pair<uint32_t, uint32_t>>& out);
  std::optional<std::pair<uint32_t, uint32_t>> visible_range(float viewport) const;
  // rows_in_window: the items of the rows that meet [start, end].
  std::optional<std::pair<uint32_t, uint32_t>> rows_in_window(float start, float end) const;

  // ===== Scroll reports (list_scroll.cpp) ======================================
  void log_correction(float value);
  void log_target(float value);
  bool set_viewport(float origin, float viewport_offset, float extent, float max_offset,
                    bool idle);
  void apply_scroll_report(float reported, uint32_t sequence);

 private:
  float raw_row_extent(uint32_t row) const noexcept;
  float free_space() const noexcept;
  void update_step(float step);
  void settle_reached_target(float value);
};

}  // namespace kiz_core::core
