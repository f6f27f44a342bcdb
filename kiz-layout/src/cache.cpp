#include <kiz_layout/cache.hpp>

#include <cmath>

namespace kiz_layout {
namespace {

constexpr float kTolerance = 0.0001f;

bool roughly_equal(float a, float b) noexcept { return std::fabs(a - b) < kTolerance; }

bool roughly_equal(const OptionalFloat& a, const OptionalFloat& b) noexcept {
  if (a && b) return roughly_equal(*a, *b);
  return !a && !b;
}

bool roughly_equal(const AvailableSpace& a, const AvailableSpace& b) noexcept {
  if (a.kind() != b.kind()) return false;
  return !a.is_definite() || roughly_equal(*a.amount(), *b.amount());
}

// same_context: the parts of the request that every answer depends on.
bool same_context(const LayoutInput& cached, const LayoutInput& asked, Cache::ParentSize parent) noexcept {
  const bool parents = parent == Cache::ParentSize::Ignored ||
                       (roughly_equal(cached.parent_size.width, asked.parent_size.width) &&
                        roughly_equal(cached.parent_size.height, asked.parent_size.height));
  return parents && cached.sizing_mode == asked.sizing_mode &&
         cached.vertical_margins_are_collapsible == asked.vertical_margins_are_collapsible &&
         cached.known_size_flags == asked.known_size_flags;
}

// known_size_matches: the asked known size is the cached one, or the size
// the cached layout chose by itself (fixing a node to the size it would take
// anyway changes nothing).
bool known_size_matches(const LayoutInput& cached, const LayoutOutput& output,
                        const LayoutInput& asked, AbsoluteAxis axis) noexcept {
  const OptionalFloat known = asked.known_dimensions.get(axis);
  if (roughly_equal(cached.known_dimensions.get(axis), known)) return true;
  return known && roughly_equal(*known, output.size.get(axis));
}

// available_space_matches: a known size makes the available space irrelevant.
bool available_space_matches(const LayoutInput& cached, const LayoutInput& asked,
                             AbsoluteAxis axis) noexcept {
  if (asked.known_dimensions.get(axis)) return true;
  return roughly_equal(cached.available_space.get(axis), asked.available_space.get(axis));
}

bool answers(const LayoutInput& cached, const LayoutOutput& output, const LayoutInput& asked,
             Cache::ParentSize parent) noexcept {
  return same_context(cached, asked, parent) &&
         known_size_matches(cached, output, asked, AbsoluteAxis::Horizontal) &&
         known_size_matches(cached, output, asked, AbsoluteAxis::Vertical) &&
         available_space_matches(cached, asked, AbsoluteAxis::Horizontal) &&
         available_space_matches(cached, asked, AbsoluteAxis::Vertical);
}

bool uses_reference(const Dimension& d) noexcept {
  return d.kind() == DimensionKind::Percent || d.kind() == DimensionKind::FitContentPercent;
}

template <class T>
bool any_uses_reference(const Rect<T>& r) noexcept {
  return uses_reference(r.left) || uses_reference(r.right) || uses_reference(r.top) || uses_reference(r.bottom);
}

bool any_uses_reference(const Size<Dimension>& s) noexcept {
  return uses_reference(s.width) || uses_reference(s.height);
}

}  // namespace

bool depends_on_parent_size(const Style& style) noexcept {
  return any_uses_reference(style.size) || any_uses_reference(style.min_size) || any_uses_reference(style.max_size) ||
         any_uses_reference(style.margin) || any_uses_reference(style.padding) || any_uses_reference(style.border) ||
         any_uses_reference(style.inset) || uses_reference(style.flex_basis);
}

std::size_t Cache::slot_of(const LayoutInput& input) noexcept {
  const bool width_known = input.known_dimensions.width.has_value();
  const bool height_known = input.known_dimensions.height.has_value();
  const bool width_min = input.available_space.width.is_min_content();
  const bool height_min = input.available_space.height.is_min_content();
  if (width_known && height_known) return 0;
  if (width_known) return 1 + (height_min ? 1 : 0);
  if (height_known) return 3 + (width_min ? 1 : 0);
  return 5 + (width_min ? 1 : 0) + (height_min ? 2 : 0);
}

const LayoutOutput* Cache::get(const LayoutInput& input, ParentSize parent) const noexcept {
  if (input.run_mode == RunMode::PerformHiddenLayout) return nullptr;
  if (final_layout_.filled && answers(final_layout_.input, final_layout_.output, input, parent)) {
    return &final_layout_.output;
  }
  if (input.run_mode == RunMode::ComputeSize) {
    // A measurement of another kind can still answer (a known size equal to
    // the measured one), so every filled slot is asked.
    for (std::size_t slot = 0; slot < kMeasureSlots; ++slot) {
      if ((measured_ & (1u << slot)) == 0) continue;
      const Entry& entry = measurements_[slot];
      if (answers(entry.input, entry.output, input, parent)) return &entry.output;
    }
  }
  return nullptr;
}

void Cache::store(const LayoutInput& input, const LayoutOutput& output) noexcept {
  switch (input.run_mode) {
    case RunMode::PerformLayout:
      final_layout_ = {input, output, true};
      break;
    case RunMode::ComputeSize: {
      const std::size_t slot = slot_of(input);
      measurements_[slot] = {input, output, true};
      measured_ = static_cast<std::uint16_t>(measured_ | (1u << slot));
      break;
    }
    case RunMode::PerformHiddenLayout:
      break;
  }
}

void Cache::clear() noexcept {
  final_layout_.filled = false;
  measured_ = 0;
}

}  // namespace kiz_layout
