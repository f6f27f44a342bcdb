// Laying a flex container out again after some of its children changed.
// The run kept from its last layout under the same request is taken up
// again: the changed items are made anew, and only what they reach is
// computed and placed again (their lines, lines that break anew, lines and
// items that move). Each step gives what the full algorithm gives; where
// that cannot be known cheaply, the full algorithm runs instead.
#include <algorithm>
#include <cmath>
#include <limits>

#include <kiz_layout/cache.hpp>

#include "internal/flex.hpp"

namespace kiz_layout::internal {
namespace {


enum LineFlags : std::uint8_t {
  kLineMain = 1,     // its flexible lengths are resolved again
  kLineChanged = 2,  // it holds a changed item
  kLineCross = 4,    // its cross size changed: every item is aligned again
};

bool holds(const std::vector<std::uint32_t>& sorted, std::size_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), static_cast<std::uint32_t>(value));
}

// line_of: the line holding item `index`.
std::size_t line_of(const std::vector<FlexLine>& lines, std::size_t index) {
  auto after = std::upper_bound(lines.begin(), lines.end(), index,
                                [](std::size_t i, const FlexLine& line) { return i < line.begin; });
  return static_cast<std::size_t>(after - lines.begin()) - 1;
}

}  // namespace

std::optional<LayoutOutput> FlexFormattingContext::rerun() {
  RetainedSlot* slot = tree_.retained(node_);
  if (!slot) return std::nullopt;
  // The run is taken out: size-only layouts of this container that the
  // replay asks for keep their own runs beside it.
  const std::unique_ptr<FlexRetainedRun> run = FlexRetained::take(*slot, original_input_);
  if (!run) return std::nullopt;
  std::optional<LayoutOutput> output;
  if (std::optional<std::vector<std::uint32_t>> changed = FlexRetained::changes_since(*slot, *run)) {
    output = replay(*run, *changed);
  }
  if (!output) {
    FlexFormattingContext fresh(tree_, node_, original_input_);
    fresh.skip_retained_ = true;
    return fresh.run();
  }
  retain(*output);
  return output;
}

std::optional<LayoutOutput> FlexFormattingContext::replay(FlexRetainedRun& run,
                                                          const std::vector<std::uint32_t>& changed) {
  const bool perform = input_.run_mode == RunMode::PerformLayout;
  const std::size_t count = tree_.child_count(node_);
  if (count != run.children.size() || (perform && run.placed.size() != run.items.size())) return std::nullopt;

  // The changed children keep their kind and their order; collapsed items
  // need the second round.
  std::vector<std::uint32_t> changed_items;
  std::vector<std::uint32_t> hidden;
  for (std::uint32_t index : changed) {
    if (index >= count) return std::nullopt;
    const FlexChild& record = run.children[index];
    const Style& s = tree_.style(tree_.child(node_, index));
    const FlexChild::Kind kind = s.display == Display::None ? FlexChild::Kind::Hidden
                                 : s.is_out_of_flow()       ? FlexChild::Kind::OutOfFlow
                                                            : FlexChild::Kind::Item;
    if (kind != record.kind || s.order != record.order || s.visibility == Visibility::Collapse) return std::nullopt;
    if (kind == FlexChild::Kind::Item) changed_items.push_back(record.item);
    if (kind == FlexChild::Kind::Hidden) hidden.push_back(index);
  }
  std::sort(changed_items.begin(), changed_items.end());
  changed_items.erase(std::unique(changed_items.begin(), changed_items.end()), changed_items.end());
  std::sort(hidden.begin(), hidden.end());
  hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());

  items_ = std::move(run.items);
  lines_ = std::move(run.lines);
  children_ = std::move(run.children);
  placed_ = std::move(run.placed);
  absolute_ = std::move(run.absolute);
  absolute_nodes_ = std::move(run.absolute_nodes);
  reach_ = run.reach;
  sized_inner_main_ = run.sized_inner_main;

  // 9.1 and 9.2.3 for the changed items, in the context of the start.
  determine_available_main_and_cross_space();
  std::vector<FlexItem> before;
  before.reserve(changed_items.size());
  for (std::uint32_t i : changed_items) {
    FlexItem& item = items_[i];
    before.push_back(item);
    FlexItem fresh = make_item(item.node, tree_.style(item.node), item.order);
    determine_flex_base_size_and_hypothetical_main_size(fresh);
    item = std::move(fresh);
  }
  // 9.2.4: the container's main size must come out as before.
  if (!inner_main_ && is_row()) {
    if (!available_main_.is_definite()) {
      // The intrinsic main size reads every item, with its margins as the
      // start has them.
      if (run.any_auto_margin) return std::nullopt;
      for (FlexItem& item : items_) item.style = &tree_.style(item.node);
    }
    size_main_of_container();
    if (inner_main_ != run.sized_inner_main) return std::nullopt;
    for (std::uint32_t i : changed_items) resolve_against_container(items_[i]);
  } else if (inner_main_ != run.sized_inner_main) {
    return std::nullopt;
  }

  // What 9.3 and 9.7 read of the changed items.
  auto outer_hypothetical = [&](const FlexItem& item) {
    const Rect<float> margin = zero_auto(item.box.margin);
    return item.hypothetical_main_size + margin.start(main_) + margin.end(main_);
  };
  std::vector<bool> main_same(changed_items.size());
  std::size_t first_moved = std::numeric_limits<std::size_t>::max();
  std::size_t last_moved = 0;
  for (std::size_t k = 0; k < changed_items.size(); ++k) {
    FlexItem& item = items_[changed_items[k]];
    const FlexItem& old = before[k];
    if (old.min_main_resolved && !item.min_main_resolved) used_min_main_size(item);
    main_same[k] =
        item.flex_base_size == old.flex_base_size && item.inner_flex_base_size == old.inner_flex_base_size &&
        item.hypothetical_main_size == old.hypothetical_main_size && item.flex_grow == old.flex_grow &&
        item.flex_shrink == old.flex_shrink && item.min_at_most_base == old.min_at_most_base &&
        item.max_main == old.max_main && item.min_main_resolved == old.min_main_resolved &&
        item.min_main == old.min_main && item.margin_is_auto.start(main_) == old.margin_is_auto.start(main_) &&
        item.margin_is_auto.end(main_) == old.margin_is_auto.end(main_) &&
        item.box.margin.start(main_) == old.box.margin.start(main_) &&
        item.box.margin.end(main_) == old.box.margin.end(main_) &&
        item.padding_border.get(main_) == old.padding_border.get(main_);
    if (outer_hypothetical(item) != outer_hypothetical(old)) {
      first_moved = std::min<std::size_t>(first_moved, changed_items[k]);
      last_moved = std::max<std::size_t>(last_moved, changed_items[k]);
    }
  }

  // 9.3.5: lines break anew from the first line whose items changed their
  // outer hypothetical main sizes (or the one before it), until a break
  // falls where one fell before, past the last of those items; the lines
  // from there on are as they were.
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> old_cross;
  std::vector<float> old_offset;
  std::vector<std::uint8_t> flags;
  OptionalFloat limit = inner_main_;
  if (!limit) limit = maybe_sub(styles_.max.get(main_), box_.inset_sums().get(main_));
  if (!single_line_ && limit && first_moved != std::numeric_limits<std::size_t>::max()) {
    // A line's first item that gets smaller may fit on the line before.
    std::size_t first_line = line_of(lines_, first_moved);
    if (first_line > 0 && lines_[first_line].begin == first_moved) --first_line;
    std::vector<FlexLine> lines(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(first_line));
    std::size_t old_line = first_line;
    std::size_t begin = lines_[first_line].begin;
    float used = 0.0f;
    bool synced = false;
    for (std::size_t i = begin; i < items_.size(); ++i) {
      const float outer = outer_hypothetical(items_[i]);
      if (i > begin && used + main_gap_ + outer > *limit) {
        lines.push_back({begin, i});
        begin = i;
        used = outer;
        if (i > last_moved) {
          while (old_line < lines_.size() && lines_[old_line].begin < i) ++old_line;
          if (old_line < lines_.size() && lines_[old_line].begin == i) {
            synced = true;
            break;
          }
        }
      } else {
        used += (i > begin ? main_gap_ : 0.0f) + outer;
      }
    }
    const std::size_t fresh_end = lines.size() + (synced ? 0 : 1);
    if (synced) {
      lines.insert(lines.end(), lines_.begin() + static_cast<std::ptrdiff_t>(old_line), lines_.end());
    } else {
      lines.push_back({begin, items_.size()});
    }
    lines_ = std::move(lines);
    flags.assign(lines_.size(), 0);
    old_cross.resize(lines_.size());
    old_offset.resize(lines_.size());
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      const bool fresh = k >= first_line && k < fresh_end;
      if (fresh) flags[k] = kLineMain;
      old_cross[k] = fresh ? kNone : lines_[k].cross_size;
      old_offset[k] = fresh ? kNone : lines_[k].cross_offset;
    }
  } else {
    flags.assign(lines_.size(), 0);
    old_cross.resize(lines_.size());
    old_offset.resize(lines_.size());
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      old_cross[k] = lines_[k].cross_size;
      old_offset[k] = lines_[k].cross_offset;
    }
  }
  for (std::size_t k = 0; k < changed_items.size(); ++k) {
    const std::size_t line = line_of(lines_, changed_items[k]);
    flags[line] |= kLineChanged;
    if (!main_same[k]) flags[line] |= kLineMain;
  }

  // A column's content height: its longest line, as before.
  if (!inner_main_) {
    float longest = 0.0f;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      FlexLine& line = lines_[k];
      if (flags[k] & kLineMain) {
        float used = 0.0f;
        for (std::size_t i = line.begin; i < line.end; ++i) used += outer_hypothetical(items_[i]);
        if (line.end > line.begin) used += main_gap_ * static_cast<float>(line.end - line.begin - 1);
        line.main_used = used;
      }
      longest = std::max(longest, line.main_used);
    }
    const float inset = box_.inset_sums().get(main_);
    const float outer = clamp_size(longest + inset, styles_.min.get(main_), styles_.max.get(main_),
                                   box_.padding_border().get(main_));
    inner_main_ = std::max(0.0f, outer - inset);
    if (inner_main_ != run.final_inner_main) return std::nullopt;
  }

  // 9.7 and 9.4.7 on the lines that flex anew; a changed item of another
  // line keeps its main size and offset and is measured again.
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (!(flags[k] & kLineMain)) continue;
    FlexLine& line = lines_[k];
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items_[i];
      item.style = &tree_.style(item.node);
      item.margin = zero_auto(item.box.margin);
      item.stretched = false;
    }
    resolve_flexible_lengths(line);
    for (std::size_t i = line.begin; i < line.end; ++i) determine_hypothetical_cross_size(items_[i]);
  }
  for (std::size_t k = 0; k < changed_items.size(); ++k) {
    FlexItem& item = items_[changed_items[k]];
    if (flags[line_of(lines_, changed_items[k])] & kLineMain) continue;
    const FlexItem& old = before[k];
    item.target_main_size = old.target_main_size;
    item.main_offset = old.main_offset;
    item.margin.start(main_) = old.margin.start(main_);
    item.margin.end(main_) = old.margin.end(main_);
    determine_hypothetical_cross_size(item);
  }

  // 9.4.8 and 9.4.9.
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (flags[k] & (kLineMain | kLineChanged)) calculate_cross_size_of_line(lines_[k]);
  }
  for (FlexLine& line : lines_) line.cross_size = line.natural_cross;
  handle_align_content_stretch();
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (!(lines_[k].cross_size == old_cross[k])) flags[k] |= kLineCross;
  }

  // 9.4.11, 9.5.12 to 9.5.14.
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    FlexLine& line = lines_[k];
    if (flags[k] & (kLineMain | kLineCross)) {
      for (std::size_t i = line.begin; i < line.end; ++i) {
        FlexItem& item = items_[i];
        item.style = &tree_.style(item.node);
        const Rect<float> margin = zero_auto(item.box.margin);
        item.margin.start(cross_) = margin.start(cross_);
        item.margin.end(cross_) = margin.end(cross_);
        determine_used_cross_size(item, line);
      }
      if (flags[k] & kLineMain) distribute_main_axis_free_space(line);
      align_items_in_cross_axis(line);
    } else if (flags[k] & kLineChanged) {
      for (std::size_t i : changed_items) {
        if (i < line.begin || i >= line.end) continue;
        determine_used_cross_size(items_[i], line);
        align_item_in_cross_axis(items_[i], line);
      }
    }
  }
  // 9.5.15 and 9.5.16.
  determine_container_cross_size();
  const bool cross_moved = inner_cross_ != run.final_inner_cross;
  align_flex_lines();
  if (!perform) return LayoutOutput::from_size(size_);

  // Placement: the items laid out at other sizes, and the items that move.
  for (std::uint32_t index : hidden) hide_child(tree_, tree_.child(node_, index), children_[index].position);
  const float inner_main = *inner_main_;
  const float inner_cross = *inner_cross_;
  Size<float> reach = reach_;
  bool rescan = false;
  bool first_line_placed = false;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const FlexLine& line = lines_[k];
    const bool all = cross_moved || (flags[k] & (kLineMain | kLineCross)) || !(line.cross_offset == old_offset[k]);
    if (!all && !(flags[k] & kLineChanged)) continue;
    if (k == 0) first_line_placed = true;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const bool is_changed = holds(changed_items, i);
      if (!all && !is_changed) continue;
      FlexItem& item = items_[i];
      item.style = &tree_.style(item.node);
      FlexPlaced& at = placed_[i];
      const bool lay_out = is_changed || item.target_main_size != at.main || item.cross_size != at.cross ||
                           (cross_moved && depends_on_parent_size(*item.style));
      LayoutOutput out;
      if (lay_out) {
        out = tree_.layout_child(item.node, item_input(item, item.target_main_size, item.cross_size,
                                                       AvailableSpace::definite(inner_main),
                                                       AvailableSpace::definite(inner_cross), RunMode::PerformLayout));
        if (!out.deferred.empty()) return std::nullopt;
      } else {
        out.size = at.size;
        out.content_size = at.content_size;
      }
      const Point<float> location = item_location(item, line, out.size);
      tree_.place_child(item.node, make_layout(item.order, location, out, item.box, item.margin));
      const Size<float> item_reach = overflow_contribution(*item.style, location, out);
      rescan |= (at.reach.width >= reach.width && item_reach.width < at.reach.width) ||
                (at.reach.height >= reach.height && item_reach.height < at.reach.height);
      reach.width = std::max(reach.width, item_reach.width);
      reach.height = std::max(reach.height, item_reach.height);
      const float baseline = lay_out ? out.first_baselines.y.value_or(out.size.height) : at.baseline;
      at = {item.target_main_size, item.cross_size, location, out.size, out.content_size, item_reach, baseline};
    }
  }
  if (rescan) {
    reach = {};
    for (const FlexPlaced& at : placed_) {
      reach.width = std::max(reach.width, at.reach.width);
      reach.height = std::max(reach.height, at.reach.height);
    }
  }
  reach_ = reach;
  content_size_ = {reach.width + box_.padding.right, reach.height + box_.padding.bottom};

  // Section 8.5: the first line's baseline, as the placement finds it.
  baseline_ = run.baseline;
  if (first_line_placed) {
    baseline_.reset();
    for (const FlexLine& line : lines_) {
      if (line.end == line.begin) continue;
      OptionalFloat line_baseline;
      for (std::size_t i = line.begin; i < line.end && is_row() && !line_baseline; ++i) {
        if (items_[i].align_self == ItemAlignment::Baseline) line_baseline = placed_[i].location.y + placed_[i].baseline;
      }
      baseline_ = line_baseline ? line_baseline : placed_[line.begin].location.y + placed_[line.begin].baseline;
      break;
    }
  }
  LayoutOutput output = LayoutOutput::from_size(size_);
  lay_out_absolute_children(output);
  output.content_size = content_size_;
  output.first_baselines.y = baseline_;
  return output;
}

void FlexFormattingContext::retain(const LayoutOutput&) {
  RetainedSlot* slot = tree_.retained(node_);
  if (!slot) return;
  // A full layout places the children anew: the one kept before no longer
  // describes their boxes.
  FlexRetained::drop_outdated(*slot, original_input_, input_.run_mode == RunMode::PerformLayout);
  if (!retaining_ || !collapsed_.empty() || items_deferred_) return;
  auto run = std::make_unique<FlexRetainedRun>();
  run->input = original_input_;
  run->seen = slot->changed.size();
  run->sized_inner_main = sized_inner_main_;
  run->final_inner_main = inner_main_;
  run->final_inner_cross = inner_cross_;
  for (const FlexItem& item : items_) {
    const Rect<bool>& m = item.margin_is_auto;
    run->any_auto_margin |= m.left || m.right || m.top || m.bottom;
  }
  run->items = std::move(items_);
  run->lines = std::move(lines_);
  run->children = std::move(children_);
  run->placed = std::move(placed_);
  run->absolute = std::move(absolute_);
  run->absolute_nodes = std::move(absolute_nodes_);
  run->reach = reach_;
  run->baseline = baseline_;
  FlexRetained::keep(*slot, std::move(run));
}

}  // namespace kiz_layout::internal
