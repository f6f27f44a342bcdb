// The tree side of a virtualised list: once per pass it feeds the measured
// extents of the item nodes into the list model, keeps the content steady,
// serves the scroll requests queued for the list, binds the item window,
// fires the list's events, parks and places the item nodes, and hands the
// resulting correction to the view that scrolls the list.
#include <algorithm>
#include <cmath>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/list_tree.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

constexpr float kParkedPosition = -1000000.0f;

element::NodeEventPayload range_payload(std::optional<std::pair<uint32_t, uint32_t>> range) {
  namespace p = element::payload;
  p::Fields fields;
  const double first = range ? static_cast<double>(range->first) : -1.0;
  const double last = range ? static_cast<double>(range->second) : -1.0;
  fields.fields.push_back({"first", p::field::Number{first}});
  fields.fields.push_back({"last", p::field::Number{last}});
  return fields;
}

void collect_active(const ListState& list, std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  pairs.clear();
  for (const ListItemSlot& s : list.slots) {
    if (s.active()) pairs.emplace_back(s.item, s.node);
  }
}

// ViewportTarget: where a request asks the enclosing viewport to scroll.
struct ViewportTarget {
  float target = 0.0f;
  bool animated = false;
};

}  // namespace

void ComponentTree::layout_lists(bool force) {
  // Lists that scroll themselves, then the lists inside enclosing viewports.
  for (std::size_t i = 0; i < list_nodes.size(); ++i) {
    const uint32_t slab = list_nodes[i];
    if (!is_live(slab) || !node(slab).list || node(slab).list->parent_viewport) continue;
    layout_list(slab, force, ViewportInfo{});
  }
  layout_viewport_lists(*this, force);
}

void ComponentTree::layout_list(uint32_t slab, bool force, const ViewportInfo& viewport) {
  const bool has_viewport = viewport.present();
  if (!node(slab).list) base::panic("list");
  // 1. Viewport.
  if (has_viewport) {
    ListState& list = *node(slab).list;
    if (list.set_viewport(viewport.origin, viewport.scroll_offset, viewport.main_extent,
                          viewport.max_offset, viewport.idle == 1)) {
      force = true;
    }
  }
  // 2. Guards.
  if (!is_attached(slab)) return;
  const uint32_t id = node(slab).id;
  if (!force && !node(slab).list->dirty) {
    const bool requested = std::any_of(platform_requests.begin(), platform_requests.end(),
                                       [id](const auto& r) { return r.first == id; });
    if (!requested) return;
  }
  // 3. Sizes.
  if (!node(slab).layout_node) base::panic("list layout");
  const bool horizontal = node(slab).list->horizontal;
  float main = 0.0f;
  float cross = 0.0f;
  if (has_viewport) {
    main = viewport.main_extent;
    cross = viewport.cross_extent;
  } else {
    const auto [width, height] = list_node_size(*this, slab);
    main = horizontal ? width : height;
    cross = horizontal ? height : width;
  }
  std::vector<std::pair<uint32_t, uint32_t>> pairs = std::exchange(list_pairs, {});

  // 4. Measure active items.
  const ListenerSet listeners = node(slab).listeners;
  auto measured_extent = [&](uint32_t item_slab) -> std::optional<float> {
    if (!is_live(item_slab) || !is_laid_out(*this, item_slab)) return std::nullopt;
    if (std::binary_search(unmeasured_nodes.begin(), unmeasured_nodes.end(), item_slab)) {
      return std::nullopt;
    }
    const auto [w, h] = list_node_size(*this, item_slab);
    return horizontal ? w : h;
  };
  float correction = 0.0f;
  {
    ListState& list = *node(slab).list;
    collect_active(list, pairs);
    list.loads_at_start = listeners.has(EventKind::LoadMoreAtStart);
  }
  for (const auto& [item, item_slab] : pairs) {
    if (std::optional<float> extent = measured_extent(item_slab)) {
      correction += node(slab).list->set_item_extent(item, *extent);
    }
  }
  // 5. Measure fixed slots.
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t fixed = node(slab).list->fixed_slots[k].node;
    if (fixed == kListNoNode) continue;
    if (std::optional<float> extent = measured_extent(fixed)) {
      correction += node(slab).list->set_fixed_slot_extent(k, *extent);
    }
  }

  // 6. Settle.
  ListState& list = *node(slab).list;
  const bool grew = !has_viewport && list.viewport_extent > 0.0f && main > list.viewport_extent;
  list.viewport_extent = main;
  list.offset += correction;
  correction += std::exchange(list.pending_delta, 0.0f);
  correction += list.settle_anchor(correction);
  std::optional<float> reset;
  const SettleAnswer settled = list.settle_pending_scroll(correction);
  if (settled.answer == 1) correction += settled.value;
  if (settled.answer == 2) reset = settled.value;

  // 7. Scroll requests of this node.
  std::optional<ViewportTarget> viewport_target;
  bool taken = false;
  for (auto& [target_id, request] : platform_requests) {
    if (target_id != id || !is_scroll_request(request)) continue;
    float target = 0.0f;
    bool animated = false;
    if (const auto* to_index = std::get_if<request::ScrollToIndex>(&request)) {
      animated = to_index->animated;
      target = list.resolve_scroll_target(1, to_index->index, to_index->view_position,
                                          to_index->view_offset);
      list.pending_scroll = ListPendingScroll{1, to_index->index, to_index->view_position,
                                              to_index->view_offset, target, animated};
    } else if (const auto* to_end = std::get_if<request::ScrollToEnd>(&request)) {
      animated = to_end->animated;
      target = list.resolve_scroll_target(0, 0, 0.0f, 0.0f);
      list.pending_scroll = ListPendingScroll{0, 0, 0.0f, 0.0f, target, animated};
    } else {
      const auto& to = std::get<request::ScrollTo>(request);
      animated = to.animated;
      target = horizontal ? to.x : to.y;
      if (has_viewport) target = list.clamp_offset(target);
      list.pending_scroll = ListPendingScroll{2, 0, 0.0f, 0.0f, target, animated};
    }
    list.moved = true;
    taken = true;
    if (!animated) list.jump_to(target);
    if (has_viewport) {
      viewport_target = ViewportTarget{target + list.origin, animated};
    } else {
      // The platform scrolls the list's own view to the resolved target.
      list.log_target(target);
      request = request::ScrollTo{horizontal ? target : 0.0f, horizontal ? 0.0f : target, animated};
    }
  }
  if (has_viewport && taken) remove_scroll_requests(id);
  // A request of this pass wins over a reset of the model.
  if (!taken && reset) {
    if (has_viewport) {
      viewport_target = ViewportTarget{list.origin + *reset, true};
    } else {
      list.log_target(*reset);
      platform_requests.emplace_back(
          id, request::ScrollTo{horizontal ? *reset : 0.0f, horizontal ? 0.0f : *reset, true});
    }
  }

  // 8. Content state.
  list.waiting_for_content = !has_list_content(id);

  // 9. Window.
  std::vector<std::pair<uint32_t, uint32_t>> content;
  const WindowReach reach = list.update_window(content);
  if (reach.end) node_events.push_back(TreeRequest{EventKind::LoadMore, id, {}});
  if (reach.start && listeners.has(EventKind::LoadMoreAtStart)) {
    node_events.push_back(TreeRequest{EventKind::LoadMoreAtStart, id, {}});
  }
  if (!content.empty()) list_content_requests.emplace_back(std::move(content), id);
  if (list.waiting_for_content && list.has_unbound_content() &&
      std::find(lists_waiting_for_content.begin(), lists_waiting_for_content.end(), id) ==
          lists_waiting_for_content.end()) {
    lists_waiting_for_content.push_back(id);
  }

  // 10. Viewable items, reported on change only.
  if (listeners.has(EventKind::ViewableItemsChange)) {
    const std::optional<std::pair<uint32_t, uint32_t>> range = list.visible_range(list.viewport_extent);
    const bool changed = range ? !list.viewable_cached || list.viewable_first != range->first ||
                                     list.viewable_last != range->second
                               : list.viewable_cached;
    if (changed) {
      list.viewable_cached = range.has_value();
      list.viewable_first = range ? range->first : 0;
      list.viewable_last = range ? range->second : 0;
      node_events.push_back(TreeRequest{EventKind::ViewableItemsChange, id, range_payload(range)});
    }
  }

  // 11. Parking of the nodes that left the window.
  collect_active(list, pairs);
  const bool remeasure = std::exchange(list.remeasure, false);
  const float park_start = list.offset - list.viewport_extent;
  const float park_end = list.offset + 2.0f * list.viewport_extent;
  const float inset = has_viewport ? viewport.main_inset : 0.0f;
  // The slots are read by index: culling and frames do not touch the list.
  for (std::size_t k = 0; k < node(slab).list->slots.size(); ++k) {
    const ListItemSlot s = node(slab).list->slots[k];
    if (s.node == kListNoNode || s.active()) continue;
    const Frame f = node(s.node).frame;
    if (std::isnan(f.width)) {
      set_culled(s.node, true);
      continue;
    }
    const float p = (horizontal ? f.x : f.y) - inset;
    const float end = p + (horizontal ? f.width : f.height);
    if (p < park_end && end > park_start) {
      // Still near the window: out of sight, at a place no window reaches.
      set_culled(s.node, true);
      const float at = horizontal ? f.x : f.y;
      if (at != kParkedPosition) {
        set_frame(s.node, horizontal ? Frame{kParkedPosition, f.y, f.width, f.height}
                                     : Frame{f.x, kParkedPosition, f.width, f.height});
      }
    } else if (remeasure) {
      set_culled(s.node, true);
    } else if (!node(s.node).list_parked) {
      TreeNode& parked = node(s.node);
      parked.list_parked = true;
      if (parked.mounted && !parked.culled) {
        platform_messages.emplace_back(mount_op::SetStyle{view_style(s.node), parked.id});
      }
    }
  }

  // 12. Place.
  std::vector<StickyPlacement> placements;
  {
    const ListState& model = *node(slab).list;
    const bool sticky_on = !model.sticky_items.empty() && model.columns == 1 && !model.end_anchored;
    ListPlacement context;
    context.list = slab;
    context.own_width = horizontal;
    context.horizontal = horizontal;
    if (has_viewport) context.viewport_offset = std::pair{viewport.main_inset, viewport.cross_inset};
    for (const auto& [item, item_slab] : pairs) {
      const ListState& l = *node(slab).list;
      const double at = l.item_offset(item);
      const float min_extent = l.row_extent(item);
      const auto [lane_at, lane_width] = l.lane_position(cross, item % l.columns, false, 0.0f);
      const auto [extent, placed] =
          place_list_item(context, item_slab, at, min_extent, lane_at, lane_width);
      const ListState& after = *node(slab).list;
      if (placed && sticky_on &&
          std::binary_search(after.sticky_items.begin(), after.sticky_items.end(), item)) {
        placements.push_back(after.sticky_placement(item, node(item_slab).id, extent));
      }
    }
    for (uint32_t k = 0; k < 3; ++k) {
      const ListState& l = *node(slab).list;
      const uint32_t fixed = l.fixed_slots[k].node;
      if (fixed == kListNoNode) continue;
      const float before = horizontal ? l.box[0] : l.box[3];
      const float after = horizontal ? l.box[2] : l.box[1];
      const ListGeometry g = l.geometry();
      const float at = k == 0 ? g.leading : k == 1 ? g.footer_start : g.items_start;
      place_list_item(context, fixed, at, 0.0f, before, std::max(cross - before - after, 0.0f));
    }
  }
  list_pairs = std::move(pairs);

  // 13. Sticky placements, by node id as signed numbers.
  std::stable_sort(placements.begin(), placements.end(), [](const auto& a, const auto& b) {
    return static_cast<int32_t>(a.node) < static_cast<int32_t>(b.node);
  });
  ListState& model = *node(slab).list;
  if (placements != model.sticky_placements) {
    std::vector<StickyPlacement> old = std::exchange(model.sticky_placements, placements);
    const uint32_t changed_view = has_viewport ? viewport.viewport : slab;
    if (has_viewport) {
      for (const StickyPlacement& p : placements) {
        const bool known = std::any_of(old.begin(), old.end(),
                                       [&](const StickyPlacement& o) { return o.node == p.node; });
        if (!known) platform_messages.emplace_back(mount_op::InsertChild{std::nullopt, id, p.node});
      }
    }
    if (std::find(sticky_changed_views.begin(), sticky_changed_views.end(), changed_view) ==
        sticky_changed_views.end()) {
      sticky_changed_views.push_back(changed_view);
    }
  }

  if (has_viewport) {
    // 14. Correction out, to the enclosing viewport.
    const uint32_t view = viewport.viewport;
    auto queue_adjustment = [&](ScrollState& scroll) {
      if (scroll.pending_kind == 0xFF &&
          std::find(scroll_adjust_views.begin(), scroll_adjust_views.end(), view) ==
              scroll_adjust_views.end()) {
        scroll_adjust_views.push_back(view);
      }
    };
    if (correction != 0.0f && node(view).scroll) {
      ScrollState& scroll = *node(view).scroll;
      if (scroll.pending_kind == 0xFF) {
        queue_adjustment(scroll);
        scroll.pending_delta = correction;
        scroll.pending_kind = 2;
      } else {
        scroll.pending_delta += correction;
      }
      if (node(view).list) {
        node(view).list->offset += correction;
        node(view).list->dirty = true;
      }
      mark_viewport_lists_dirty(view);
    }
    if (viewport_target && node(view).scroll) {
      ScrollState& scroll = *node(view).scroll;
      queue_adjustment(scroll);
      scroll.pending_delta = 0.0f;
      scroll.pending_target = viewport_target->target;
      scroll.pending_kind = viewport_target->animated ? 1 : 0;
      if (node(view).list) {
        if (!viewport_target->animated) node(view).list->jump_to(viewport_target->target);
        node(view).list->dirty = true;
      }
      mark_viewport_lists_dirty(view);
    }
    sync_list_extent(slab, false);
    return;
  }

  // 15. Correction out, to the list's own scroll view.
  const float extent = model.content_extent();
  const float width = horizontal ? extent : cross;
  const float height = horizontal ? cross : extent;
  if (correction == 0.0f) {
    set_list_content_size(slab, width, height);
    return;
  }
  model.log_correction(correction);
  const mount_op::ScrollBy scroll_by{id, horizontal ? correction : 0.0f,
                                     horizontal ? 0.0f : correction};
  const ScrollState* scroll = node(slab).scroll.get();
  const float known = scroll && scroll->content_known
                          ? (horizontal ? scroll->content_width : scroll->content_height)
                          : 0.0f;
  auto frame_output = std::find_if(platform_messages.begin(), platform_messages.end(),
                                   [id](const PlatformMessage& m) {
                                     const auto* f = std::get_if<mount_op::SetFrame>(&m);
                                     return f != nullptr && f->node == id;
                                   });
  if (grew && frame_output != platform_messages.end()) {
    // The view grows before it scrolls: the platform must not clamp the
    // correction into the old, smaller range.
    platform_messages.insert(frame_output, scroll_by);
    set_list_content_size(slab, width, height);
  } else if (extent < known) {
    // The content shrinks: scroll first, so that the offset is still valid.
    platform_messages.emplace_back(scroll_by);
    set_list_content_size(slab, width, height);
  } else {
    set_list_content_size(slab, width, height);
    platform_messages.emplace_back(scroll_by);
  }
}

// --- Small operations ----------------------------------------------------------------

void ComponentTree::set_list_content_size(uint32_t slab, float width, float height) {
  TreeNode& n = node(slab);
  if (!n.scroll) return;
  ScrollState& scroll = *n.scroll;
  if (scroll.content_known && scroll.content_width == width && scroll.content_height == height) {
    return;
  }
  scroll.content_known = true;
  scroll.content_width = width;
  scroll.content_height = height;
  // A node without a view keeps the size until its view is attached.
  scroll.content_pending = !n.mounted;
  if (scroll.content_pending) return;
  const uint32_t id = n.id;
  for (PlatformMessage& m : platform_messages) {
    if (auto* size = std::get_if<mount_op::SetContentSize>(&m); size && size->node == id) {
      size->width = width;
      size->height = height;
      return;
    }
  }
  platform_messages.emplace_back(mount_op::SetContentSize{width, height, id});
}

bool ComponentTree::has_list_content(uint32_t id) const { return lists.contains(id); }

void ComponentTree::mark_viewport_lists_dirty(uint32_t slab) {
  const TreeNode& n = node(slab);
  if (!n.scroll) return;
  for (uint32_t inner : n.scroll->inner_lists) {
    if (is_live(inner) && node(inner).list) node(inner).list->dirty = true;
  }
}

void ComponentTree::sync_list_extent(uint32_t slab, bool force) {
  TreeNode& n = node(slab);
  if (!n.list || !n.layout_node) return;
  ListState& list = *n.list;
  const float extent = list.content_extent();
  if (!force && extent == list.applied_extent) return;
  list.applied_extent = extent;
  // The enclosing scroll view lays out the list's full length.
  const uint32_t row = *n.layout_node;
  style::LayoutStyle sized = layout.style(row);
  (list.horizontal ? sized.size.width : sized.size.height) = style::Dimension::length(extent);
  layout.set_style(row, std::move(sized));
  layout_dirty = true;
}

void ComponentTree::remove_scroll_requests(uint32_t id) {
  std::erase_if(platform_requests,
                [id](const auto& r) { return r.first == id && is_scroll_request(r.second); });
}

}  // namespace kiz_core::core
