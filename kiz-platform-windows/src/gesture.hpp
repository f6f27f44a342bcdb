// Gesture candidates: when a pointer goes down, the dispatcher walks the path
// from the view under it to the root and asks, view by view, who may take a
// gesture: pan recognizers, scroll views, two-finger recognizers, views that
// show a pressed style and views with touch handlers. This header holds that
// collection, the per-window registry of gesture options set by the
// component side, the choice of a pan candidate for a movement, the pan
// activation thresholds and the two-finger geometry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::input {

using view::ViewRef;

// GestureOptions: what the component side declares for a node: pan axes,
// pinch and rotation.
struct GestureOptions {
  std::optional<float> pan_x, pan_y, pinch, rotation;
  bool empty() const noexcept { return !pan_x && !pan_y && !pinch && !rotation; }
  friend bool operator==(const GestureOptions&, const GestureOptions&) = default;
};

// PanActivation: movement thresholds that decide when a pan may start.
struct PanActivation {
  std::optional<float> activate_x, activate_y, fail_x, fail_y;
  enum class Result : uint8_t { Fail, Activate, Undetermined };
  bool empty() const noexcept { return !activate_x && !activate_y && !fail_x && !fail_y; }
  // test: fail past a fail threshold; activate past an activation threshold
  // (x first), or past 10 px of distance when none is set.
  Result test(float dx, float dy) const noexcept;
};

// GestureRegistry: node id -> (view, options), one per window.
class GestureRegistry {
 public:
  struct Entry {
    ViewRef view;
    GestureOptions options;
  };
  // set: all-absent options remove the node's entry; otherwise entries of
  // detached views are dropped first, then the node's entry is replaced.
  void set(const ViewRef& view, const GestureOptions& options);
  void clear();
  // get: the node's entry, if any.
  const Entry* get(uint32_t node) const;
  size_t size() const noexcept { return entries_.size(); }

 private:
  std::unordered_map<uint32_t, Entry> entries_;
};

// PanCandidate: a view that can take a drag. `kind` 2 is a scroll view with
// `axis` its horizontal flag; otherwise `kind` 1 accepts horizontal movement
// and `axis` 1 accepts vertical movement.
struct PanCandidate {
  ViewRef view;
  uint8_t kind = 0;
  uint8_t axis = 0;
};

// PendingPan: the pan activation of the path, met after `depth` candidates.
struct PendingPan {
  PanActivation activation;
  uint64_t depth = 0;
  uint32_t node = 0;
};

// CandidateInput: what the dispatcher knows about one view of the path.
struct CandidateInput {
  GestureOptions options;
  std::optional<PanActivation> pan_activation;
  view::EventMask events;
  uint32_t node = 0;
  uint16_t tracked_states = 0;  // bit 0: the view shows a pressed style
  uint8_t scroll_axis = 2;      // 2 not a scroll view; else its horizontal flag
};

// candidate_input: the record of a view (options from the registry).
CandidateInput candidate_input(const ViewRef& view, const GestureRegistry* registry);

// Switches: A the pointer is touch or pen; B a custom or text-input handler
// took the press; C a selection handler took it; D no other pointer record.
struct CandidateSwitches {
  bool touch_or_pen = false;
  bool custom_handler = false;
  bool selection_handler = false;
  bool sole_record = true;
};

struct GestureCandidates {
  std::vector<uint32_t> touch_nodes;
  std::vector<PanCandidate> pan_candidates;
  std::vector<ViewRef> press_trackers;
  std::optional<PendingPan> pending_pan;
  ViewRef two_finger_target;
  bool has_scroll_view = false;
};

// collect_candidates: adds one view of the path, from the view under the
// pointer outwards.
void collect_candidates(GestureCandidates& out, const ViewRef& view, const CandidateInput& in,
                        const CandidateSwitches& switches);

// choose_candidate: the first candidate (within the pending pan's depth)
// that accepts the movement's axis; ties count as vertical.
std::optional<PanCandidate> choose_candidate(const std::vector<PanCandidate>& candidates,
                                             const std::optional<PendingPan>& pending, float dx,
                                             float dy);

// resolve_pending_pan: tests the pending pan (taken out of its slot); on
// activation cuts the candidates to its depth and answers its node.
std::optional<uint32_t> resolve_pending_pan(std::optional<PendingPan>& pending,
                                            std::vector<PanCandidate>& candidates, float dx,
                                            float dy);

// pinch_target: the innermost view of a hit path that listens to PinchStart
// or PinchEnd, or whose own options entry has `pinch` (the wheel's pinch).
ViewRef pinch_target(const std::vector<ViewRef>& path, const GestureRegistry& registry);

// Two-finger geometry: the start distance (at least 1) and angle, and the
// scale and rotation of a later position.
struct TwoFingerStart {
  float distance = 1;
  float angle = 0;
};
TwoFingerStart two_finger_start(view::Point p1, view::Point p2) noexcept;
struct TwoFingerUpdate {
  float scale = 1;
  float rotation = 0;
};
TwoFingerUpdate two_finger_update(const TwoFingerStart& start, view::Point p1,
                                  view::Point p2) noexcept;

}  // namespace kiz_platform_windows::input
