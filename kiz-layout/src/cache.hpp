// The per-node cache of layout results, so that a node asked the same
// question twice in a pass, or again in a later pass while it is unchanged,
// is laid out once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <kiz_layout/tree.hpp>

namespace kiz_layout {

// depends_on_parent_size: whether the style resolves anything against the
// containing block (a percentage, or fit-content of a percentage).
bool depends_on_parent_size(const Style& style) noexcept;

// Cache: one entry for the last full layout and `kMeasureSlots` entries for
// size-only requests. A size-only request goes to the slot of its kind
// (which sizes are known, which constraints are asked), so a measurement
// only displaces an older one of the same kind.
class Cache {
 public:
  // kMeasureSlots: one slot per request kind: both sizes known; width known
  // with a min-content or other height; height known likewise; neither known,
  // with min-content or other space in each axis. The algorithms ask a node
  // at most one question of each kind per pass where they can (a stretched
  // flex item is not measured for a cross size it will not use), so a pass
  // does not evict what it asks again: in the benchmark's flex trees a
  // relayout after one leaf changes costs a small fraction of a first layout
  // (deep chains of 100,000 nodes: about 0.2%).
  static constexpr std::size_t kMeasureSlots = 9;

  // ParentSize: whether answers depend on the request's parent size. They do
  // only through percentages in the node's own style (see
  // `depends_on_parent_size`); its children's percentages resolve against
  // the node itself.
  enum class ParentSize : std::uint8_t { Ignored = 0, Compared = 1 };

  // get: the cached answer to `input`, or null.
  const LayoutOutput* get(const LayoutInput& input, ParentSize parent = ParentSize::Compared) const noexcept;
  // store: remembers `output` as the answer to `input`. Hidden requests are
  // not stored.
  void store(const LayoutInput& input, const LayoutOutput& output) noexcept;
  void clear() noexcept;
  bool is_empty() const noexcept { return !final_layout_.filled && measured_ == 0; }

 private:
  struct Entry {
    LayoutInput input{};
    LayoutOutput output{};
    bool filled = false;
  };

  static std::size_t slot_of(const LayoutInput& input) noexcept;

  Entry final_layout_;
  std::array<Entry, kMeasureSlots> measurements_{};
  std::uint16_t measured_ = 0;  // bit i: slot i filled
};

}  // namespace kiz_layout
