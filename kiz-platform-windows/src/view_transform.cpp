// The style transform of a view, composed from its paint record and its
// animated transform overrides.
#include <kiz_platform_windows/view.hpp>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/anim.hpp>
#include <kiz_core/transform/view_style.hpp>

namespace kiz_platform_windows::view {

std::optional<Matrix4> view_transform(const ViewState& state) {
  // An animator's keyframes turn, scale and lift the view.
  std::optional<kiz_core::transform::ViewPresentation> presentation;
  if (const auto& a = state.animation) {
    presentation = kiz_core::transform::ViewPresentation{a->rotation, a->scale_factor, a->lift};
  }
  if (!state.paint || !state.paint->style) {
    if (!presentation) return std::nullopt;
    static const kiz_core::transform::ViewStyle kNone{};
    std::array<std::optional<float>, kiz_core::transform::kMaxComponents> none{};
    return kiz_core::transform::compose_matrix(state.frame.width, state.frame.height, kNone, none,
                                               &*presentation);
  }
  std::array<std::optional<float>, kiz_core::transform::kMaxComponents> overrides{};
  bool any = false;
  for (size_t i = 0; i < overrides.size(); ++i) {
    const auto& o = state.overrides[override_slot::kTransformFirst + i];
    if (o) {
      overrides[i] = o->as_float();
      any = true;
    }
  }
  const auto& style = *state.paint->style;
  if (style.component_count == 0 && !any && !presentation) return std::nullopt;
  return kiz_core::transform::compose_matrix(state.frame.width, state.frame.height, style,
                                             overrides, presentation ? &*presentation : nullptr);
}

}  // namespace kiz_platform_windows::view
