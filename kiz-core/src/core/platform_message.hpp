// Mount operations and platform requests: what the engine thread sends to
// the user-interface thread.
//
// A frame batch is a list of `PlatformMessage` values, applied by the
// surface's mounting code in batch order. The variant's index is the
// operation's position (0 to 42); positions that mounting does not read, and
// operations whose records live with later layers, hold small stand-ins so
// that every index stays where it belongs. The node id (u32) is the only link
// between a component node and its native view.
//
// Plain data only: the paint and text records are forward-declared and held
// by shared reference, so this header stays cheap to include.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/platform_request.hpp>

namespace kiz_core::core {

struct PaintStyle;  // paint_style.hpp
struct TextRecord;  // text_record.hpp
struct TextStyle;   // text_record.hpp

// RectF: a rectangle in logical pixels.
struct RectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const RectF&, const RectF&) = default;
};

// EventMask: the node events a view reports, bit n for `EventKind` n (0 to
// 127).
struct EventMask {
  uint64_t low = 0;
  uint64_t high = 0;

  constexpr bool has(uint8_t kind) const noexcept {
    return kind < 64 ? (low >> kind) & 1u : kind < 128 ? (high >> (kind - 64)) & 1u : false;
  }
  constexpr void set(uint8_t kind) noexcept {
    if (kind < 64) {
      low |= uint64_t{1} << kind;
    } else if (kind < 128) {
      high |= uint64_t{1} << (kind - 64);
    }
  }
  constexpr bool empty() const noexcept { return low == 0 && high == 0; }
  friend bool operator==(const EventMask&, const EventMask&) = default;
};

// TextLayoutInput: the 16 bytes of layout input that travel with a text: the
// box the text was laid out in, the line limit (0: none) and flag bits.
struct TextLayoutInput {
  float max_width = 0.0f;
  float max_height = 0.0f;
  uint32_t max_lines = 0;
  uint32_t flags = 0;
  friend bool operator==(const TextLayoutInput&, const TextLayoutInput&) = default;
};
static_assert(sizeof(TextLayoutInput) == 16);

// ---------------------------------------------------------------------------
// PlatformMessage: one mount operation. Structs are named after the
// operation; the comment gives the position.

namespace mount_op {

// 0 and 3: positions that mounting reads nothing from.
struct Unused0 {};
// 1: a new, detached view of `kind` for `node`.
struct CreateView {
  NodeId node = 0;
  uint8_t kind = 0;
};
// 2: the interaction states the view reports.
struct SetWatchedStates {
  NodeId node = 0;
  uint16_t states = 0;
};
struct Unused3 {};
// 4: inserts `child` into `parent` before `anchor`, or last without one.
struct InsertChild {
  std::optional<NodeId> anchor;
  NodeId parent = 0;
  NodeId child = 0;
};
// 5: takes the node's view out of its parent; it stays mounted.
struct RemoveChild {
  NodeId node = 0;
};
// 6: drops the node's view for good.
struct DestroyView {
  NodeId node = 0;
};
// 7: the view's frame in its parent.
struct SetFrame {
  RectF frame;
  NodeId node = 0;
};
// 8: the hit-test rectangle, or none for the frame.
struct SetHitRect {
  std::optional<RectF> rect;
  NodeId node = 0;
};
// 9: the resolved paint record.
struct SetStyle {
  std::shared_ptr<const PaintStyle> style;
  NodeId node = 0;
};
// 10: the view's text, its style (shared record and a word) and layout input.
struct SetText {
  std::shared_ptr<const TextRecord> text;
  std::shared_ptr<const TextStyle> style;
  uint64_t style_word = 0;
  TextLayoutInput layout;
  NodeId node = 0;
};
// 11: the node events the view reports.
struct SetEventMask {
  EventMask mask;
  NodeId node = 0;
};
// 12: the image record (its layer holds the content).
struct SetImage {
  std::optional<base::AnyRc> image;
  NodeId node = 0;
  uint8_t flags = 0;
};
// 13: makes the view a scroll container on one axis.
struct ConfigureScroll {
  std::optional<int32_t> value;
  std::optional<uint32_t> id;
  NodeId node = 0;
  uint8_t horizontal = 0;
  uint8_t show_indicator = 0;
  uint8_t persistent_indicator = 0;
  uint8_t right_to_left = 0;
};
// 14: the scroll content's size.
struct SetContentSize {
  float width = 0.0f;
  float height = 0.0f;
  NodeId node = 0;
};
// 15: scrolls the container to (x, y).
struct SetScrollOffset {
  NodeId node = 0;
  float x = 0.0f;
  float y = 0.0f;
};
// 16
struct SetSurfaceFlag {
  uint8_t flag = 0;
};
// 17: 0 follows the system, 1 light, any other value dark.
struct SetColorScheme {
  uint8_t scheme = 0;
};
// 18 to 25: records of later layers, carried opaquely.
struct SetKeymap {
  std::optional<base::AnyRc> bindings;
};
struct SetStickyEntries {
  std::optional<base::AnyRc> entries;
  NodeId node = 0;
};
struct SetScrollProps {
  std::optional<base::AnyRc> props;
  NodeId node = 0;
};
struct SetRefreshing {
  NodeId node = 0;
  uint8_t refreshing = 0;
};
struct SetTextViewContent {
  std::optional<base::AnyRc> content;
  NodeId node = 0;
};
struct SetEffect {
  std::optional<base::AnyRc> effect;
  NodeId node = 0;
};
struct SetShaderLayer {
  std::optional<base::AnyRc> layer;
  uint32_t value = 0;
  NodeId node = 0;
};
struct SetNavigationEntry {
  std::optional<base::AnyRc> entry;
  uint64_t word = 0;
  NodeId node = 0;
};
// 26: marks the view changed, nothing else.
struct MarkDirty {
  NodeId node = 0;
};
// 27 to 29
struct SetAnimationEntries {
  std::optional<base::AnyRc> entries;
  NodeId node = 0;
};
struct SetPointerOptions {
  std::optional<uint32_t> options[4];
  NodeId node = 0;
};
struct SetAccessibility {
  std::optional<base::AnyRc> props;
  NodeId node = 0;
};
// 30: the accessible name, or none to clear it.
struct SetAccessibilityLabel {
  std::optional<base::SharedStr> label;
  NodeId node = 0;
};
// 31 to 41
struct SetLayoutAnimation {
  std::optional<base::AnyRc> config;
};
struct AnimationCommand {
  std::optional<base::AnyRc> command;
};
struct SetTextInputProps {
  std::optional<base::AnyRc> props;
  NodeId node = 0;
};
struct SetTextInputValue {
  std::string text;
  NodeId node = 0;
  uint32_t value = 0;
};
struct SetTextInputStyle {
  std::optional<base::AnyRc> style;
  NodeId node = 0;
};
struct SetNavigationState {
  std::optional<base::AnyRc> state;
  NodeId node = 0;
};
struct SetNativeProps {
  std::optional<base::AnyRc> props;
  NodeId node = 0;
};
struct SetNavigationGroup {
  NodeId node = 0;
  std::optional<base::AnyRc> group;
};
struct SetNativeComponent {
  std::optional<base::AnyRc> component;
  NodeId node = 0;
};
struct HoldReferences {
  std::vector<std::pair<base::AnyRc, uint64_t>> references;
  NodeId node = 0;
};
struct SetNativeSource {
  std::string source;
  NodeId node = 0;
};
// 42: a platform request addressed to the node.
struct NodeRequest {
  PlatformRequest request;
  NodeId node = 0;
};
// 43: scrolls the container by (dx, dy) from wherever it is: a correction
// that keeps content steady while the engine measures or changes it.
struct ScrollBy {
  NodeId node = 0;
  float dx = 0.0f;
  float dy = 0.0f;
};

}  // namespace mount_op

using PlatformMessage = std::variant<
    mount_op::Unused0, mount_op::CreateView, mount_op::SetWatchedStates, mount_op::Unused3,
    mount_op::InsertChild, mount_op::RemoveChild, mount_op::DestroyView, mount_op::SetFrame,
    mount_op::SetHitRect, mount_op::SetStyle, mount_op::SetText, mount_op::SetEventMask,
    mount_op::SetImage, mount_op::ConfigureScroll, mount_op::SetContentSize,
    mount_op::SetScrollOffset, mount_op::SetSurfaceFlag, mount_op::SetColorScheme,
    mount_op::SetKeymap, mount_op::SetStickyEntries, mount_op::SetScrollProps,
    mount_op::SetRefreshing, mount_op::SetTextViewContent, mount_op::SetEffect,
    mount_op::SetShaderLayer, mount_op::SetNavigationEntry, mount_op::MarkDirty,
    mount_op::SetAnimationEntries, mount_op::SetPointerOptions, mount_op::SetAccessibility,
    mount_op::SetAccessibilityLabel, mount_op::SetLayoutAnimation, mount_op::AnimationCommand,
    mount_op::SetTextInputProps, mount_op::SetTextInputValue, mount_op::SetTextInputStyle,
    mount_op::SetNavigationState, mount_op::SetNativeProps, mount_op::SetNavigationGroup,
    mount_op::SetNativeComponent, mount_op::HoldReferences, mount_op::SetNativeSource,
    mount_op::NodeRequest, mount_op::ScrollBy>;

static_assert(std::variant_size_v<PlatformMessage> == 44);
static_assert(std::is_same_v<std::variant_alternative_t<10, PlatformMessage>, mount_op::SetText>);
static_assert(
    std::is_same_v<std::variant_alternative_t<26, PlatformMessage>, mount_op::MarkDirty>);
static_assert(
    std::is_same_v<std::variant_alternative_t<42, PlatformMessage>, mount_op::NodeRequest>);

// MountBatch: the mount operations of one frame, in order.
using MountBatch = std::vector<PlatformMessage>;

}  // namespace kiz_core::core
