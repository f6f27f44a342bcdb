#include <kiz_core/core/layout_tree.hpp>

#include <algorithm>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::core {
namespace {

namespace kl = kiz_layout;

kl::Dimension dimension(const css::Dimension& d) {
  return kl::Dimension::from_parts(static_cast<uint32_t>(d.tag), d.value);
}

kl::Size<kl::Dimension> size(const style::Size<css::Dimension>& s) {
  return {dimension(s.width), dimension(s.height)};
}

kl::Rect<kl::Dimension> rect(const style::Rect<css::Dimension>& r) {
  return {dimension(r.left), dimension(r.right), dimension(r.top), dimension(r.bottom)};
}

kl::TrackSizing track(const css::TrackSizing& t) { return {dimension(t.min), dimension(t.max)}; }

std::vector<kl::TrackSizing> tracks(const std::vector<css::TrackSizing>& list) {
  std::vector<kl::TrackSizing> out;
  out.reserve(list.size());
  for (const css::TrackSizing& t : list) out.push_back(track(t));
  return out;
}

kl::TrackList track_list(const std::vector<css::TrackListEntry>& entries,
                         const css::LineNameGroups& names) {
  kl::TrackList list;
  list.entries.reserve(entries.size());
  for (const css::TrackListEntry& entry : entries) {
    struct Visitor {
      kl::TrackListEntry operator()(const css::TrackSizing& t) const { return track(t); }
      kl::TrackListEntry operator()(const css::TrackRepeatBlock& block) const {
        kl::TrackRepeatBlock out;
        out.tracks = tracks(block.tracks);
        out.line_names = block.line_names;
        out.repeat.kind = static_cast<kl::TrackRepeat::Kind>(block.repeat.kind);
        out.repeat.count = std::max<uint16_t>(block.repeat.count, 1);
        return out;
      }
    };
    list.entries.push_back(std::visit(Visitor{}, entry));
  }
  list.line_names = names;
  return list;
}

kl::GridPlacement placement(const style::GridPlacement& p) {
  struct Visitor {
    kl::GridPlacement operator()(const style::placement::Auto&) const { return kl::PlaceAuto{}; }
    kl::GridPlacement operator()(const style::placement::Line& l) const {
      return kl::PlaceLine{l.number};
    }
    kl::GridPlacement operator()(const style::placement::NamedLine& l) const {
      return kl::PlaceNamedLine{l.name, l.number};
    }
    kl::GridPlacement operator()(const style::placement::Span& s) const {
      return kl::PlaceSpan{std::max<uint16_t>(s.count, 1)};
    }
    kl::GridPlacement operator()(const style::placement::NamedSpan& s) const {
      return kl::PlaceNamedSpan{s.name, std::max<uint16_t>(s.count, 1)};
    }
  };
  return std::visit(Visitor{}, p);
}

std::optional<kl::ItemAlignment> item_alignment(std::optional<uint8_t> code) {
  if (!code || *code > 9) return std::nullopt;
  return static_cast<kl::ItemAlignment>(*code);
}

kl::ContentAlignment content_alignment(uint8_t code) {
  return code > 9 ? kl::ContentAlignment::Normal : static_cast<kl::ContentAlignment>(code);
}

bool is_fixed(const css::Dimension& d) { return d.tag == css::DimensionTag::Length; }

constexpr uint8_t kDisplayFlex = 2;
constexpr uint8_t kDisplayNone = 4;
constexpr uint8_t kPositionAbsolute = 2;

}  // namespace

kl::Style to_engine_style(const style::LayoutStyle& s) {
  kl::Style e;
  e.display = s.display <= kDisplayNone ? static_cast<kl::Display>(s.display) : kl::Display::Block;
  e.position = s.position <= 3 ? static_cast<kl::Position>(s.position) : kl::Position::Relative;
  e.box_sizing = s.box_sizing == 1 ? kl::BoxSizing::ContentBox : kl::BoxSizing::BorderBox;
  e.direction = s.direction == 1 ? kl::Direction::Rtl : kl::Direction::Ltr;
  e.flex_direction = static_cast<kl::FlexDirection>(s.flex_direction & 3);
  e.flex_wrap = s.flex_wrap <= 2 ? static_cast<kl::FlexWrap>(s.flex_wrap) : kl::FlexWrap::NoWrap;
  e.grid_auto_flow = static_cast<kl::GridAutoFlow>(s.grid_auto_flow & 3);
  e.justify_content = content_alignment(s.justify_content);
  e.align_content = content_alignment(s.align_content);
  e.align_items = item_alignment(s.align_items);
  e.justify_items = item_alignment(s.justify_items);
  e.align_self = item_alignment(s.align_self);
  e.justify_self = item_alignment(s.justify_self);
  e.size = size(s.size);
  e.min_size = size(s.min_size);
  e.max_size = size(s.max_size);
  e.aspect_ratio = s.aspect_ratio;
  e.inset = rect(s.inset);
  e.margin = rect(s.margin);
  e.padding = rect(s.padding);
  e.border = rect(s.border);
  e.gap = size(s.gap);
  const auto overflow = [](uint8_t v) { return v <= 3 ? static_cast<kl::Overflow>(v) : kl::Overflow::Visible; };
  e.overflow = {overflow(s.overflow[0]), overflow(s.overflow[1])};
  e.flex_basis = dimension(s.flex_basis);
  e.flex_grow = s.flex_grow;
  e.flex_shrink = s.flex_shrink;
  e.grid_template_rows = track_list(s.grid_template_rows, s.grid_template_row_names);
  e.grid_template_columns = track_list(s.grid_template_columns, s.grid_template_column_names);
  e.grid_auto_rows = tracks(s.grid_auto_rows);
  e.grid_auto_columns = tracks(s.grid_auto_columns);
  e.grid_row = {placement(s.grid_row_start), placement(s.grid_row_end)};
  e.grid_column = {placement(s.grid_column_start), placement(s.grid_column_end)};
  return e;
}

LayoutTree::LayoutTree() : default_style_(to_engine_style(style::LayoutStyle{})) {
  nodes_.reserve(256);
}

LayoutTree::Node& LayoutTree::at(uint32_t index) {
  if (!contains(index)) base::panic("invalid key");
  return nodes_[index];
}

const LayoutTree::Node& LayoutTree::at(uint32_t index) const {
  if (!contains(index)) base::panic("invalid key");
  return nodes_[index];
}

void LayoutTree::set_engine_style(Node& node, style::LayoutStyle style) {
  node.engine = to_engine_style(style);
  node.style = std::move(style);
  node.parent_size = kl::depends_on_parent_size(node.engine) ? kl::Cache::ParentSize::Compared
                                                             : kl::Cache::ParentSize::Ignored;
}

uint32_t LayoutTree::new_node(style::LayoutStyle style, MeasureContext context,
                              std::span<const uint32_t> children) {
  for (uint32_t child : children) at(child);  // every child must exist
  uint32_t index;
  if (free_head_ != kNoParent) {
    index = free_head_;
    free_head_ = nodes_[index].next_free;
  } else {
    index = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[index];
  node = Node{};
  set_engine_style(node, std::move(style));
  node.context = std::move(context);
  node.children.assign(children.begin(), children.end());
  node.live = true;
  ++live_;
  for (uint32_t child : children) nodes_[child].parent = index;
  renumber(index, 0);
  return index;
}

void LayoutTree::remove(uint32_t index) {
  // 1. Out of the parent's children.
  if (at(index).parent != kNoParent) remove_child(at(index).parent, index);
  // 2. Out of the relayout roots.
  if (at(index).queued) pending_.erase(std::remove(pending_.begin(), pending_.end(), index), pending_.end());
  // 3 to 5. The slot becomes the head of the free list; children become roots.
  Node removed = std::exchange(nodes_[index], Node{});
  nodes_[index].next_free = free_head_;
  free_head_ = index;
  --live_;
  for (uint32_t child : removed.children) {
    if (contains(child) && nodes_[child].parent == index) nodes_[child].parent = kNoParent;
  }
}

void LayoutTree::insert_child_at(uint32_t parent, std::size_t position, uint32_t child) {
  at(parent);
  detach(child);
  Node& p = at(parent);
  position = std::min(position, p.children.size());
  p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(position), child);
  at(child).parent = parent;
  renumber(parent, position);
  restructured(parent);
  dirty_walk(parent);
  set_changed_upward(child);
}

void LayoutTree::remove_child(uint32_t parent, uint32_t child) {
  std::vector<uint32_t>& siblings = at(parent).children;
  const auto first = std::find(siblings.begin(), siblings.end(), child);
  const auto from = static_cast<std::size_t>(first - siblings.begin());
  siblings.erase(std::remove(first, siblings.end(), child), siblings.end());
  if (at(child).parent == parent) at(child).parent = kNoParent;
  renumber(parent, from);
  restructured(parent);
  dirty_walk(parent);
}

void LayoutTree::renumber(uint32_t parent, std::size_t from) {
  const std::vector<uint32_t>& children = nodes_[parent].children;
  for (std::size_t i = from; i < children.size(); ++i) {
    // A child adopted by a newer node keeps its place there.
    Node& child = nodes_[children[i]];
    if (child.parent == parent) child.position = static_cast<uint32_t>(i);
  }
}

void LayoutTree::restructured(uint32_t index) {
  Node& node = at(index);
  node.retained.reset();
  if (!node.wrapper) return;
  // What the engine parent sees at the wrapper's place may be another node.
  uint32_t up = node.parent;
  while (up != kNoParent && is_transparent(up)) up = nodes_[up].parent;
  if (up != kNoParent) nodes_[up].retained.reset();
}

void LayoutTree::child_changed(uint32_t index) {
  // The engine sees the topmost of a chain of transparent wrappers.
  uint32_t child = index;
  uint32_t up = at(index).parent;
  while (up != kNoParent && is_transparent(up)) {
    child = up;
    up = nodes_[up].parent;
  }
  if (up == kNoParent) return;
  Node& parent = nodes_[up];
  if (!parent.retained.layout) return;
  uint32_t position = nodes_[child].position;
  if (position >= parent.children.size() || parent.children[position] != child) {
    const auto found = std::find(parent.children.begin(), parent.children.end(), child);
    if (found == parent.children.end()) return;
    position = static_cast<uint32_t>(found - parent.children.begin());
  }
  parent.retained.child_changed(position);
}

void LayoutTree::detach(uint32_t index) {
  const uint32_t parent = at(index).parent;
  if (parent != kNoParent) remove_child(parent, index);
}

const style::LayoutStyle& LayoutTree::style(uint32_t index) const { return at(index).style; }
const kl::Style& LayoutTree::engine_style(uint32_t index) const { return at(index).engine; }

void LayoutTree::set_style(uint32_t index, style::LayoutStyle style) {
  Node& node = at(index);
  // A style that lays out as before (a colour change restyles the node too)
  // leaves the caches, the kept layouts and the relayout queue alone.
  if (to_engine_style(style) == node.engine) {
    node.style = std::move(style);
    return;
  }
  // 1.
  set_changed_upward(index);
  // 2 and 3.
  set_engine_style(node, std::move(style));
  if (node.wrapper) node.default_style = node.engine == default_style_;
  reset_cache(index);
  restructured(index);
  // 4.
  if (node.parent != kNoParent) {
    child_changed(index);
    dirty_walk(node.parent);
  }
}

MeasureContext& LayoutTree::context(uint32_t index) { return at(index).context; }

const MeasureContext* LayoutTree::measure_context(uint32_t index) const {
  const Node& node = at(index);
  return std::holds_alternative<measure::None>(node.context) ? nullptr : &node.context;
}

void LayoutTree::set_measure_context(uint32_t index, MeasureContext context) {
  at(index).context = std::move(context);
  mark_dirty(index);
}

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

void LayoutTree::set_changed_upward(uint32_t index) {
  for (uint32_t i = index; i != kNoParent; i = at(i).parent) at(i).changed = true;
}

void LayoutTree::reset_cache(uint32_t index) {
  Node& node = at(index);
  node.cache.clear();
  node.measure_log.emplace();
  ++node.cache_generation;
}

void LayoutTree::mark_dirty(uint32_t index) { dirty_walk(index); }

void LayoutTree::dirty_walk(uint32_t index) {
  // 1.
  set_changed_upward(index);
  // 2. Caches are emptied up to the first relayout boundary, which is
  // queued to be laid out again on its own. Each container on the way logs
  // the child the change came through; so does the boundary's parent, whose
  // kept boxes hold the boundary's old content size.
  for (uint32_t i = index; i != kNoParent;) {
    reset_cache(i);
    if (is_relayout_boundary(i)) {
      Node& boundary = at(i);
      if (!boundary.queued) {
        boundary.queued = true;
        pending_.push_back(i);
      }
      child_changed(i);
      return;
    }
    const uint32_t up = nodes_[i].parent;
    if (up == kNoParent) return;
    Node& parent = nodes_[up];
    if (parent.retained.layout && !is_transparent(up)) {
      const uint32_t position = nodes_[i].position;
      if (position < parent.children.size() && parent.children[position] == i) {
        parent.retained.child_changed(position);
      } else {
        child_changed(i);
      }
    }
    i = up;
  }
}

void LayoutTree::mark_wrapper(uint32_t index) {
  Node& node = at(index);
  if (node.wrapper) return;
  node.wrapper = true;
  node.default_style = node.engine == default_style_;
  reset_cache(index);
  restructured(index);
  if (node.parent != kNoParent) mark_dirty(node.parent);
}

bool LayoutTree::is_transparent(uint32_t index) const {
  const Node& node = at(index);
  return node.wrapper && node.default_style && node.children.size() == 1;
}

uint32_t LayoutTree::resolve(uint32_t index) const {
  while (is_transparent(index)) index = nodes_[index].children.front();
  return index;
}

bool LayoutTree::is_relayout_boundary(uint32_t index) const {
  if (cell_metrics_) return false;
  const Node& node = at(index);
  if (node.parent == kNoParent) return false;
  uint32_t parent = node.parent;
  while (is_transparent(parent)) {
    if (nodes_[parent].parent == kNoParent) return false;
    parent = nodes_[parent].parent;
  }
  if (!node.last_layout) return false;
  const style::LayoutStyle& s = node.style;
  const bool fixed = is_fixed(s.size.width) && is_fixed(s.size.height);
  if (s.display == kDisplayNone || !fixed) return false;
  // 1. A fixed-size absolutely positioned box.
  if (s.position == kPositionAbsolute) return true;
  // 2. A fixed-size flex item that neither grows nor shrinks and whose
  // baseline does not move its siblings: its size cannot depend on them.
  const style::LayoutStyle& p = nodes_[parent].style;
  if (p.display != kDisplayFlex) return false;
  if (s.flex_shrink != 0.0f || s.flex_grow != 0.0f) return false;
  if (s.flex_basis.tag != css::DimensionTag::Auto) return false;
  constexpr uint8_t kBaseline = 8;
  const std::optional<uint8_t> self = s.align_self ? s.align_self : p.align_items;
  return self != kBaseline;
}

bool LayoutTree::has_definite_size(uint32_t index) const {
  const Node& node = at(index);
  if (node.parent == kNoParent || !node.last_layout || node.style.display == kDisplayNone) {
    return false;
  }
  const style::LayoutStyle& parent = nodes_[node.parent].style;
  auto definite = [](const css::Dimension& own, const css::Dimension& of_parent) {
    return is_fixed(own) || (own.tag == css::DimensionTag::Percent && is_fixed(of_parent));
  };
  return definite(node.style.size.width, parent.size.width) &&
         definite(node.style.size.height, parent.size.height);
}

void LayoutTree::set_list_owner(uint32_t index, std::optional<uint32_t> list) {
  Node& node = at(index);
  if (node.list_owner == list) return;
  node.list_owner = list;
  reset_cache(index);
}

void LayoutTree::set_list_container(uint32_t index) {
  Node& node = at(index);
  if (node.list_container) return;
  node.list_container = true;
  // What it kept was laid out with its rows.
  reset_cache(index);
  node.retained.reset();
}

bool LayoutTree::set_cell_metrics(std::optional<CellMetrics> metrics) {
  if (cell_metrics_ == metrics) return false;
  cell_metrics_ = metrics;
  for (uint32_t i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i].live) continue;
    reset_cache(i);
    nodes_[i].retained.reset();
    nodes_[i].changed = true;
    nodes_[i].last_layout.reset();
  }
  return true;
}

std::vector<uint32_t> LayoutTree::take_relayout_roots() {
  std::vector<uint32_t> roots = std::exchange(pending_, {});
  for (uint32_t row : roots) {
    if (contains(row)) nodes_[row].queued = false;
  }
  return roots;
}

void LayoutTree::record_measure(uint32_t index, const kl::LayoutInput& input,
                                const kl::LayoutOutput& output) {
  Node& node = at(index);
  if (!node.measure_log) return;
  std::vector<MeasureLogEntry>& log = *node.measure_log;
  for (const MeasureLogEntry& entry : log) {
    if (entry.input == input) return;
  }
  if (log.size() >= kMeasureLogLimit) {
    node.measure_log.reset();
    return;
  }
  log.push_back(MeasureLogEntry{input, output});
}

void LayoutTree::keep_grid_detail(uint32_t index, bool keep) {
  Node& node = at(index);
  if (keep && !node.grid) {
    node.grid = std::make_unique<kl::GridDetail>();
    node.retained.reset();  // a full layout fills the detail
    mark_dirty(index);
  } else if (!keep) {
    node.grid.reset();
  }
}

void LayoutTree::store_layout(uint32_t index, const kl::Layout& layout) {
  Node& node = at(index);
  if (node.layout == layout) return;
  node.layout = layout;
  set_changed_upward(index);
}

uint32_t LayoutTree::parent(uint32_t index) const { return at(index).parent; }

const std::vector<uint32_t>& LayoutTree::children(uint32_t index) const {
  return at(index).children;
}

}  // namespace kiz_core::core
