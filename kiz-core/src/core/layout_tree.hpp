// LayoutTree: the layout side of the component tree: one layout node per
// tree node that takes part in layout, holding the node's layout style, its
// measure context, its place among its layout parent's children and whether
// it needs layout.
//
// The flexbox/grid engine runs over this tree in the layout step of the
// update; this file keeps only the records and the invalidation walks that
// tree operations use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <kiz_core/core/text_record.hpp>
#include <kiz_core/style/computed.hpp>

namespace kiz_core::core {

// TextMeasureContext: the text content a text leaf measures, and the state
// of its last refresh.
struct TextMeasureContext {
  SharedTextRecord content;
  std::vector<std::pair<uint32_t, uint8_t>> attachment_slots;
  bool simple_text = false;
  bool paint_only = false;
};

// MeasureContext: what a leaf measures with. Image leaves (A) hold an
// optional intrinsic size; kind-16 leaves (B) the size the platform measured.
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

class LayoutTree {
 public:
  static constexpr uint32_t kNoParent = 0xFFFFFFFF;

  // new_leaf: a new parentless leaf; its index.
  uint32_t new_leaf(style::LayoutStyle style, MeasureContext context);

  const style::LayoutStyle& style(uint32_t index) const;
  // set_style: replaces the node's style and invalidates it.
  void set_style(uint32_t index, style::LayoutStyle style);
  MeasureContext& context(uint32_t index);

  // set_measure: sets or clears a leaf's intrinsic size.
  void set_measure(uint32_t index, std::optional<std::pair<float, float>> size);
  std::optional<std::pair<float, float>> intrinsic_size(uint32_t index) const;

  // invalidate: the node and its ancestors need layout; the node's cached
  // measurements are dropped.
  void invalidate(uint32_t index);
  // mark_dirty: the node and its ancestors up to the first one already
  // dirty need layout; cached measurements stay.
  void mark_dirty(uint32_t index);
  bool needs_layout(uint32_t index) const;
  // clear_dirty: after a layout run.
  void clear_dirty(uint32_t index);
  // measurements_dropped: how often the node's cache was cleared.
  uint32_t cache_generation(uint32_t index) const;

  void insert_child_at(uint32_t parent, std::size_t position, uint32_t child);
  // detach: takes the node out of its parent's children.
  void detach(uint32_t index);
  // remove: detaches the node and frees its index.
  void remove(uint32_t index);

  uint32_t parent(uint32_t index) const;
  const std::vector<uint32_t>& children(uint32_t index) const;
  bool contains(uint32_t index) const noexcept {
    return index < nodes_.size() && nodes_[index].live;
  }
  std::size_t live_count() const noexcept { return live_; }

 private:
  struct Node {
    style::LayoutStyle style;
    MeasureContext context;
    std::vector<uint32_t> children;
    uint32_t parent = kNoParent;
    uint32_t cache_generation = 0;
    bool dirty = true;
    bool live = false;
  };
  Node& at(uint32_t index);
  const Node& at(uint32_t index) const;

  std::vector<Node> nodes_;
  std::vector<uint32_t> free_;
  std::size_t live_ = 0;
};

}  // namespace kiz_core::core
