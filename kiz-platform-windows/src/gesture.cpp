#include <kiz_platform_windows/gesture.hpp>

#include <cmath>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/event_kind.hpp>

namespace kiz_platform_windows::input {

using kiz_core::core::EventKind;
using view::View;

namespace {
constexpr uint8_t bit(EventKind k) noexcept { return static_cast<uint8_t>(k); }
}  // namespace

PanActivation::Result PanActivation::test(float dx, float dy) const noexcept {
  const float ax = std::fabs(dx), ay = std::fabs(dy);
  if ((fail_x && ax > *fail_x) || (fail_y && ay > *fail_y)) return Result::Fail;
  if (activate_x) {
    if (ax > *activate_x) return Result::Activate;
    if (activate_y && ay > *activate_y) return Result::Activate;
    return Result::Undetermined;
  }
  if (activate_y) return ay > *activate_y ? Result::Activate : Result::Undetermined;
  return std::sqrt(dx * dx + dy * dy) > 10 ? Result::Activate : Result::Undetermined;
}

void GestureRegistry::set(const ViewRef& view, const GestureOptions& options) {
  const uint32_t node = view->node_id();
  if (options.empty()) {
    entries_.erase(node);
    return;
  }
  std::erase_if(entries_, [](const auto& e) { return !View::is_attached(*e.second.view); });
  entries_[node] = Entry{view, options};
}

void GestureRegistry::clear() { entries_.clear(); }

const GestureRegistry::Entry* GestureRegistry::get(uint32_t node) const {
  auto it = entries_.find(node);
  return it == entries_.end() ? nullptr : &it->second;
}

CandidateInput candidate_input(const ViewRef& view, const GestureRegistry* registry) {
  CandidateInput in;
  {
    const auto s = view->state();
    in.events = s->events;
    in.node = s->node_id;
    in.tracked_states = s->watched_states;
    if (s->scroll) in.scroll_axis = s->scroll->horizontal ? 1 : 0;
    const auto& limits = s->pan_activation;
    const PanActivation activation{limits[0], limits[1], limits[2], limits[3]};
    if (!activation.empty()) in.pan_activation = activation;
  }
  if (registry != nullptr) {
    if (const GestureRegistry::Entry* e = registry->get(in.node); e && e->view == view) {
      in.options = e->options;
    }
  }
  return in;
}

void collect_candidates(GestureCandidates& out, const ViewRef& view, const CandidateInput& in,
                        const CandidateSwitches& sw) {
  // 1.
  if (in.events.has(bit(EventKind::Touch))) out.touch_nodes.push_back(in.node);
  // 2.
  if ((in.tracked_states & 1) != 0) out.press_trackers.push_back(view);
  // 3.
  if (!sw.custom_handler && !sw.selection_handler) {
    if (in.options.pan_x) {
      out.pan_candidates.push_back({view, 1, static_cast<uint8_t>(in.options.pan_y ? 1 : 0)});
    } else if (in.options.pan_y) {
      out.pan_candidates.push_back({view, 0, 1});
    } else if (in.events.has(bit(EventKind::PanStart)) || in.events.has(bit(EventKind::PanEnd))) {
      out.pan_candidates.push_back({view, 1, 1});
    }
  }
  // 4.
  if (in.scroll_axis != 2) {
    out.has_scroll_view = true;
    if (sw.touch_or_pen && !sw.custom_handler && !sw.selection_handler) {
      out.pan_candidates.push_back({view, 2, in.scroll_axis});
    }
  }
  // 5.
  if (!out.two_finger_target) {
    const bool pinch = in.events.has(bit(EventKind::PinchStart)) ||
                       in.events.has(bit(EventKind::PinchEnd)) || in.options.pinch.has_value();
    const bool rotation = in.events.has(bit(EventKind::RotationStart)) ||
                          in.events.has(bit(EventKind::RotationEnd)) ||
                          in.options.rotation.has_value();
    if (pinch || rotation) out.two_finger_target = view;
  }
  // 6.
  if (sw.sole_record && !sw.custom_handler && !out.pending_pan && in.pan_activation) {
    out.pending_pan = PendingPan{*in.pan_activation, out.pan_candidates.size(), in.node};
  }
}

std::optional<PanCandidate> choose_candidate(const std::vector<PanCandidate>& candidates,
                                             const std::optional<PendingPan>& pending, float dx,
                                             float dy) {
  size_t limit = candidates.size();
  if (pending) limit = std::min<size_t>(limit, pending->depth);
  const bool horizontal = std::fabs(dx) > std::fabs(dy);
  for (size_t i = 0; i < limit; ++i) {
    const PanCandidate& c = candidates[i];
    const bool fits = c.kind == 2 ? (c.axis == 1) == horizontal
                                  : (horizontal ? c.kind == 1 : c.axis == 1);
    if (fits) return c;
  }
  return std::nullopt;
}

std::optional<uint32_t> resolve_pending_pan(std::optional<PendingPan>& pending,
                                            std::vector<PanCandidate>& candidates, float dx,
                                            float dy) {
  std::optional<PendingPan> p = std::exchange(pending, std::nullopt);
  if (!p) return std::nullopt;
  switch (p->activation.test(dx, dy)) {
    case PanActivation::Result::Undetermined:
      pending = std::move(p);
      return std::nullopt;
    case PanActivation::Result::Fail:
      return std::nullopt;
    case PanActivation::Result::Activate:
      if (candidates.size() >= p->depth) candidates.resize(p->depth);
      KIZ_DEBUG("kiz::input", "panActivation of {} activated", p->node);
      return p->node;
  }
  return std::nullopt;
}

ViewRef pinch_target(const std::vector<ViewRef>& path, const GestureRegistry& registry) {
  for (const ViewRef& v : path) {
    const uint32_t node = v->node_id();
    {
      const auto s = v->state();
      if (s->events.has(bit(EventKind::PinchStart)) || s->events.has(bit(EventKind::PinchEnd))) {
        return v;
      }
    }
    const GestureRegistry::Entry* e = registry.get(node);
    if (e != nullptr && e->view == v && e->options.pinch) return v;
  }
  return nullptr;
}

TwoFingerStart two_finger_start(view::Point p1, view::Point p2) noexcept {
  const float dx = p2.x - p1.x, dy = p2.y - p1.y;
  return TwoFingerStart{std::max(std::sqrt(dx * dx + dy * dy), 1.0f), std::atan2(dy, dx)};
}

TwoFingerUpdate two_finger_update(const TwoFingerStart& start, view::Point p1,
                                  view::Point p2) noexcept {
  const float dx = p2.x - p1.x, dy = p2.y - p1.y;
  return TwoFingerUpdate{std::sqrt(dx * dx + dy * dy) / start.distance,
                         std::atan2(dy, dx) - start.angle};
}

}  // namespace kiz_platform_windows::input
