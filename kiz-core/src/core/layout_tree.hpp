// LayoutTree: the layout side of the component tree: one layout node per
// tree node that takes part in layout, holding the node's layout style (in
// the tree's form and in the layout engine's), its measure context, its
// place among its layout parent's children, the engine's per-node cache and
// the node's last laid-out box.
//
// This file keeps the records and the bookkeeping that decides how much
// layout work a change costs: the dirty walk that stops at relayout
// boundaries and queues them, the changed flags that tell the frame pass
// which nodes have new geometry, and wrapper nodes that layout looks
// through. The engine runs over it through `LayoutView` (layout_bridge.hpp).
//
// Each node also keeps the engine's retained slot (`kiz_layout::RetainedSlot`)
// for when it is laid out as a container: a change logs the index of the
// child it came through in the slot of its engine parent (the nearest
// ancestor that is no transparent wrapper, the index as the engine sees it),
// and a change of a container's own style or children empties its slot, as
// does a wrapper change, which may put another node at the wrapper's place
// in its engine parent. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/core/text_record.hpp>
#include <kiz_core/style/computed.hpp>
#include <kiz_layout/cache.hpp>
#include <kiz_layout/tree.hpp>

namespace kiz_core::core {

// TextMeasureContext: the text content a text leaf measures, and what the
// leaf measure keeps of its last answers. `content` is absent until the text
// content builder fills it; the layout step then measures a plain record of
// the node's text (see tree_layout.cpp).
struct TextMeasureContext {
  SharedTextRecord content;
  std::vector<std::pair<uint32_t, uint8_t>> attachment_slots;
  bool simple_text = false;
  bool paint_only = false;

  // LastMeasurement: mode 0 unbounded, 1 wrapped at `width`, 2 none.
  struct LastMeasurement {
    uint8_t mode = 2;
    float width = 0.0f;
    float measured_width = 0.0f;
    float measured_height = 0.0f;
    float first_baseline = 0.0f;
  };
  LastMeasurement last;
  std::optional<float> min_content_width;
  // generation: the measurer's generation this text was last stamped with;
  // remeasure: an answer was provisional (the measurer was deferred).
  uint32_t generation = 0;
  bool remeasure = false;
  // plain_record: the record the layout step made from the node's own
  // text while no content builder fills `content`.
  SharedTextRecord plain_record;

  // forget_measurements: the content changed; every kept answer is stale.
  void forget_measurements() noexcept {
    last = LastMeasurement{};
    min_content_width.reset();
  }
};

// MeasureContext: what a leaf measures with. Image leaves hold an optional
// intrinsic size; kind-16 leaves the size the platform measured.
namespace measure {
struct None {};
struct Text {
  std::shared_ptr<TextMeasureContext> context;
  uint64_t measure_hash = 0;
};
struct Image {
  std::optional<std::pair<float, float>> intrinsic;
};
struct Measured {
  std::optional<std::pair<float, float>> size;
};
}  // namespace measure
using MeasureContext = std::variant<measure::None, measure::Text, measure::Image, measure::Measured>;

// CellMetrics: the character cell of terminal mode.
struct CellMetrics {
  float cell_width = 0.0f;
  float cell_height = 0.0f;
  uint32_t default_background = 0;  // RGBA, alpha in the low byte

  friend bool operator==(const CellMetrics&, const CellMetrics&) = default;
};

// MeasureLogEntry: one leaf layout of a node: the request and the answer.
struct MeasureLogEntry {
  kiz_layout::LayoutInput input;
  kiz_layout::LayoutOutput output;
};

// LastLayout: the request and answer of a node's last full layout, from
// which a relayout root is laid out again on its own.
struct LastLayout {
  kiz_layout::LayoutInput input;
  kiz_layout::LayoutOutput output;
};

// to_engine_style: the layout engine's record of a tree layout style.
kiz_layout::Style to_engine_style(const style::LayoutStyle& style);

class LayoutTree {
 public:
  static constexpr uint32_t kNoParent = 0xFFFFFFFF;
  static constexpr std::size_t kMeasureLogLimit = 8;

  LayoutTree();

  // --- Nodes -----------------------------------------------------------------

  // new_node: a node with `children` (each gets it as its parent; a child
  // is not taken out of a previous parent's list). Freed ids are reused,
  // the last freed first.
  uint32_t new_node(style::LayoutStyle style, MeasureContext context,
                    std::span<const uint32_t> children = {});
  // new_leaf: `new_node` without children.
  uint32_t new_leaf(style::LayoutStyle style, MeasureContext context) {
    return new_node(std::move(style), std::move(context));
  }
  // remove: takes the node out of its parent (marked dirty) and the relayout
  // roots, frees its id; its children become roots.
  void remove(uint32_t index);

  // insert_child_at: `child` goes to `position` of the parent's children
  // (taken out of a previous parent first; a position past the end appends);
  // the parent is marked dirty.
  void insert_child_at(uint32_t parent, std::size_t position, uint32_t child);
  // remove_child: every occurrence of `child` leaves the parent's children;
  // the parent is marked dirty.
  void remove_child(uint32_t parent, uint32_t child);
  // detach: `remove_child` from the node's own parent, if any.
  void detach(uint32_t index);

  // --- Style and content -------------------------------------------------------

  const style::LayoutStyle& style(uint32_t index) const;
  const kiz_layout::Style& engine_style(uint32_t index) const;
  // set_style: replaces the style, empties the node's cache and retained
  // slot, logs the change in its engine parent and marks its parent dirty
  // (the node itself is not queued).
  void set_style(uint32_t index, style::LayoutStyle style);

  MeasureContext& context(uint32_t index);
  const MeasureContext* measure_context(uint32_t index) const;
  // set_measure_context: replaces the context and marks the node dirty.
  void set_measure_context(uint32_t index, MeasureContext context);
  // set_measure: sets or clears a leaf's intrinsic size (callers then
  // `invalidate` it).
  void set_measure(uint32_t index, std::optional<std::pair<float, float>> size);
  std::optional<std::pair<float, float>> intrinsic_size(uint32_t index) const;

  // owner: the slab index of the tree node that owns the layout node.
  std::optional<uint32_t> owner(uint32_t index) const { return at(index).owner; }
  void set_owner(uint32_t index, std::optional<uint32_t> slab) { at(index).owner = slab; }

  // --- Invalidation --------------------------------------------------------------

  // mark_dirty: sets the changed flag on the node and its ancestors, then
  // empties caches from the node upward until the first relayout boundary,
  // which is queued in the relayout roots (once). Each engine container on
  // the way, and the boundary's engine parent, logs the child the change
  // came through; the node's own retained slot stays (its style and
  // children are what they were).
  void mark_dirty(uint32_t index);
  // invalidate: the node's content changed: `mark_dirty`.
  void invalidate(uint32_t index) { mark_dirty(index); }
  // mark_wrapper: declares the node a component wrapper; a wrapper with the
  // default style and one child is transparent to layout.
  void mark_wrapper(uint32_t index);
  bool is_transparent(uint32_t index) const;
  // resolve: the node that stands in for `index`: through transparent
  // wrappers down to the first node that is not one.
  uint32_t resolve(uint32_t index) const;

  bool is_relayout_boundary(uint32_t index) const;
  bool has_definite_size(uint32_t index) const;
  bool is_cache_empty(uint32_t index) const { return at(index).cache.is_empty(); }
  bool has_parent(uint32_t index) const { return at(index).parent != kNoParent; }
  bool is_list_row(uint32_t index) const { return at(index).list_owner.has_value(); }
  std::optional<uint32_t> list_owner(uint32_t index) const { return at(index).list_owner; }
  void set_list_owner(uint32_t index, std::optional<uint32_t> list);
  // A list container lays its rows out itself, each at its lane (the
  // layout step): the engine sees it without children.
  bool is_list_container(uint32_t index) const { return at(index).list_container; }
  void set_list_container(uint32_t index);

  // needs_layout: the changed flag: the node's layout or structure changed
  // since the frame pass last read it (`clear_dirty`).
  bool needs_layout(uint32_t index) const { return at(index).changed; }
  void clear_dirty(uint32_t index) { at(index).changed = false; }
  // cache_generation: how often the node's cache was emptied.
  uint32_t cache_generation(uint32_t index) const { return at(index).cache_generation; }

  // set_cell_metrics: enters, leaves or changes terminal mode; every node is
  // invalidated on a change. True when something changed.
  bool set_cell_metrics(std::optional<CellMetrics> metrics);
  const std::optional<CellMetrics>& cell_metrics() const noexcept { return cell_metrics_; }

  // --- Relayout roots -------------------------------------------------------------

  const std::vector<uint32_t>& relayout_roots() const noexcept { return pending_; }
  // take_relayout_roots: the queued roots, their queued flags cleared.
  std::vector<uint32_t> take_relayout_roots();

  // --- Engine records (for the bridge) -----------------------------------------------

  kiz_layout::Cache& cache(uint32_t index) { return at(index).cache; }
  kiz_layout::Cache::ParentSize parent_size_use(uint32_t index) const {
    return at(index).parent_size;
  }
  const std::optional<LastLayout>& last_layout(uint32_t index) const { return at(index).last_layout; }
  void set_last_layout(uint32_t index, std::optional<LastLayout> last) {
    at(index).last_layout = std::move(last);
  }
  const std::optional<std::vector<MeasureLogEntry>>& measure_log(uint32_t index) const {
    return at(index).measure_log;
  }
  // record_measure: appends a leaf layout to the node's measure log unless
  // the same request is already there; a ninth distinct request switches
  // the log off until the node is next invalidated.
  void record_measure(uint32_t index, const kiz_layout::LayoutInput& input,
                      const kiz_layout::LayoutOutput& output);
  void disable_measure_log(uint32_t index) { at(index).measure_log.reset(); }
  // retained: the node's retained slot as an engine container.
  kiz_layout::RetainedSlot& retained(uint32_t index) { return at(index).retained; }
  // child_changed: logs a change of the node (its box or its subtree) in the
  // retained slot of its engine parent, at the index the engine sees.
  void child_changed(uint32_t index);
  // reset_cache: empties the cache and resets the measure log.
  void reset_cache(uint32_t index);
  kiz_layout::GridDetail* grid_detail(uint32_t index) { return at(index).grid.get(); }
  void keep_grid_detail(uint32_t index, bool keep);

  // layout: the node's unrounded box as the engine placed it.
  const kiz_layout::Layout& layout(uint32_t index) const { return at(index).layout; }
  // store_layout: keeps `layout`; a change sets the changed flag on the node
  // and its ancestors.
  void store_layout(uint32_t index, const kiz_layout::Layout& layout);

  const kiz_layout::Style& default_style() const noexcept { return default_style_; }

  uint32_t parent(uint32_t index) const;
  const std::vector<uint32_t>& children(uint32_t index) const;
  bool contains(uint32_t index) const noexcept {
    return index < nodes_.size() && nodes_[index].live;
  }
  std::size_t live_count() const noexcept { return live_; }

 private:
  struct Node {
    uint32_t parent = kNoParent;
    std::optional<uint32_t> list_owner;
    style::LayoutStyle style;
    kiz_layout::Style engine;
    std::vector<uint32_t> children;
    std::optional<std::vector<MeasureLogEntry>> measure_log{std::in_place};
    MeasureContext context;
    std::optional<uint32_t> owner;
    kiz_layout::Cache cache;
    std::optional<LastLayout> last_layout;
    std::unique_ptr<kiz_layout::GridDetail> grid;
    kiz_layout::RetainedSlot retained;
    kiz_layout::Layout layout;
    kiz_layout::Cache::ParentSize parent_size = kiz_layout::Cache::ParentSize::Ignored;
    uint32_t cache_generation = 0;
    uint32_t position = 0;  // in the parent's children (a hint: checked before use)
    uint32_t next_free = kNoParent;
    bool queued = false;
    bool wrapper = false;
    bool default_style = false;
    bool changed = true;
    bool live = false;
    bool list_container = false;
  };
  Node& at(uint32_t index);
  const Node& at(uint32_t index) const;
  void set_changed_upward(uint32_t index);
  void set_engine_style(Node& node, style::LayoutStyle style);
  // dirty_walk: `mark_dirty` from the node.
  void dirty_walk(uint32_t index);
  // restructured: the node's own style or children changed: its retained
  // slot is emptied, and a wrapper's engine parent's too.
  void restructured(uint32_t index);
  // renumber: the children's positions from `from` on.
  void renumber(uint32_t parent, std::size_t from);

  std::vector<Node> nodes_;
  uint32_t free_head_ = kNoParent;
  std::size_t live_ = 0;
  std::vector<uint32_t> pending_;
  kiz_layout::Style default_style_;
  std::optional<CellMetrics> cell_metrics_;
};

}  // namespace kiz_core::core
