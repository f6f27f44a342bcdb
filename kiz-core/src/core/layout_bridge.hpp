// The bridge between the `LayoutTree` and the flexbox/grid layout engine:
// `LayoutView` answers the engine's tree callbacks (children through
// transparent wrappers, styles, laying a child out through its cache,
// placing it), and the leaf measure sizes text, image and measured leaves.
//
// All of it runs on the engine thread inside the layout step; nothing here
// allocates per node beyond what the engine's records need.
#pragma once

#include <cstdint>
#include <optional>

#include <kiz_core/core/layout_tree.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_layout/layout.hpp>

namespace kiz_core::core {

// MeasureServices: what leaf measurement needs of the component tree: the
// text engine (null: every text measures empty) and the display scale that
// measured text sizes are rounded up to.
// While `deferred`, a text measured before whose generation is not
// `generation` answers provisionally from its last size.
struct MeasureServices {
  TextMeasurer* measurer = nullptr;
  float scale = 1.0f;
  bool deferred = false;
  uint32_t generation = 0;
};

// TextMeasureMode: how `measure_text` lays the text out.
enum class TextMeasureMode : uint8_t { Unbounded = 0, WrapAtWidth = 1 };

// measure_text: the size of the context's text, laid out unbounded or
// wrapped at `width`, rounded up to device pixels. The last answer is kept
// in the context and answered again for the same question; while the
// measurer is deferred, other questions get a provisional answer from it
// (not kept) and the context is marked for a re-measure.
TextMeasurement measure_text(const MeasureServices& services, TextMeasureContext& context,
                             TextMeasureMode mode, float width);

// min_content_width: the widest word of the context's text (the text cut at
// white space), kept in the context.
float min_content_width(const MeasureServices& services, TextMeasureContext& context);

// round_to_scale: `value` rounded up to a multiple of 1 / scale, with a
// tolerance of 0.001 device pixels, and never below `value`.
float round_to_scale(float value, float scale) noexcept;

// leaf_measure: the content-box size of a leaf from its measure context,
// given the sizes the engine already knows and the space it offers.
kiz_layout::ContentMeasure leaf_measure(const MeasureServices& services,
                                        MeasureContext* context,
                                        const kiz_layout::OptionalSize& known,
                                        const kiz_layout::Size<kiz_layout::AvailableSpace>& available);

// LayoutView: the `LayoutTree` as the engine's tree. Node ids are layout
// node indexes.
class LayoutView final : public kiz_layout::TreeView {
 public:
  LayoutView(LayoutTree& tree, MeasureServices services) : tree_(tree), services_(services) {}

  // layout_root: lays the tree under `root` out into `available`.
  void layout_root(uint32_t root, const kiz_layout::Size<kiz_layout::AvailableSpace>& available);
  // relayout: lays a queued relayout root out again with the request of its
  // last full layout; its own box stays, its subtree is placed anew. When it
  // answers otherwise than before (its content size, baseline or the boxes
  // it hands up), the caches on the path above it are emptied for the
  // root's layout that follows. False when the node has no last layout.
  bool relayout(uint32_t node);

  // layout_leaf: a leaf measured by `leaf_measure`; the request is kept in
  // the node's measure log.
  kiz_layout::LayoutOutput layout_leaf(uint32_t node, const kiz_layout::LayoutInput& input);
  // hide: the node and its subtree laid out as invisible (all-zero boxes);
  // what they kept of earlier layouts is dropped.
  kiz_layout::LayoutOutput hide(uint32_t node);
  // layout_flex_container: the flexbox algorithm, after the rule that a
  // container without a main size whose children grow takes at least its
  // max-content main size (up to the space available).
  kiz_layout::LayoutOutput layout_flex_container(uint32_t node, const kiz_layout::LayoutInput& input);

  // TreeView
  std::size_t child_count(kiz_layout::NodeId node) const override;
  kiz_layout::NodeId child(kiz_layout::NodeId node, std::size_t index) const override;
  const kiz_layout::Style& style(kiz_layout::NodeId node) const override;
  kiz_layout::LayoutOutput layout_child(kiz_layout::NodeId child,
                                        const kiz_layout::LayoutInput& input) override;
  void place_child(kiz_layout::NodeId child, const kiz_layout::Layout& layout) override;
  kiz_layout::GridDetail* grid_detail(kiz_layout::NodeId container) override;
  // parent, placed_layout: the nearest engine ancestor (transparent wrappers
  // skipped) and the node's box relative to it.
  std::optional<kiz_layout::NodeId> parent(kiz_layout::NodeId node) const override;
  std::optional<kiz_layout::Layout> placed_layout(kiz_layout::NodeId node) const override;
  // retained: the container's slot in the layout tree, which logs the
  // changes of its children (see layout_tree.hpp).
  kiz_layout::RetainedSlot* retained(kiz_layout::NodeId container) override;

 private:
  static uint32_t index(kiz_layout::NodeId node) noexcept { return static_cast<uint32_t>(node.value); }
  kiz_layout::LayoutOutput compute(uint32_t node, const kiz_layout::LayoutInput& input);

  LayoutTree& tree_;
  MeasureServices services_;
};

}  // namespace kiz_core::core
