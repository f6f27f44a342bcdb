// TreeNode: one node of the component tree, as the node slab holds it, with
// its kind byte, the records that its kind carries and the dirty bits that
// the flush turns into platform messages.
//
// `TreeNode::make` gives every field its starting value and makes the one
// kind record that the kind needs; nothing reaches the platform until the
// node is mounted.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/list_state.hpp>
#include <kiz_core/core/node_view_props.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::canvas {
struct CanvasDrawing;
}

namespace kiz_core::core {

// The none value of slab indexes (parents, scroll-bar hosts).
inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;

// TreeNodeKind: the node's kind byte (0 to 18).
enum class TreeNodeKind : uint8_t {
  ComponentHost = 0,
  Text = 1,     // a text container; a span when it lies inside another one
  TextRun = 2,  // raw text, made only by CreateText
  Image = 3,
  ScrollView = 4,
  List = 5,
  Kind6 = 6,
  TextInput = 7,
  Kind8 = 8,  // a page host
  Page = 9,
  DesktopWindow = 10,
  Root11 = 11,
  Root12 = 12,
  Canvas = 13,
  WebView = 14,
  Video = 15,
  Kind16 = 16,  // a leaf whose size the platform measures
  Overlay = 17,
  Shader = 18,
};

constexpr uint8_t kind_byte(TreeNodeKind kind) noexcept { return static_cast<uint8_t>(kind); }

// is_overlay_kind: kinds 9 to 12 and 17.
constexpr bool is_overlay_kind(TreeNodeKind kind) noexcept {
  const uint8_t k = kind_byte(kind);
  return (k >= 9 && k <= 12) || k == 17;
}

// DirtyBits: the bits of `TreeNode::dirty`; each names one aspect of the node
// that the flush sends to the platform again.
namespace dirty {
inline constexpr uint32_t kViewStyle = 0x1;
inline constexpr uint32_t kListeners = 0x2;
inline constexpr uint32_t kTextLayout = 0x4;
inline constexpr uint32_t kMeasure = 0x8;
inline constexpr uint32_t kImageProps = 0x10;
inline constexpr uint32_t kScroll = 0x20;
inline constexpr uint32_t kScrollFlag = 0x40;
inline constexpr uint32_t kAnimations = 0x80;
inline constexpr uint32_t kPanBoxes = 0x100;
inline constexpr uint32_t kTextInput = 0x200;
inline constexpr uint32_t kInputValue = 0x400;
inline constexpr uint32_t kViewProps = 0x800;
inline constexpr uint32_t kPageRoot = 0x1000;
inline constexpr uint32_t kRootState = 0x2000;
inline constexpr uint32_t kEmbedProps = 0x4000;
inline constexpr uint32_t kScrollProps = 0x8000;
inline constexpr uint32_t kCanvas = 0x10000;
inline constexpr uint32_t kNative = 0x20000;
inline constexpr uint32_t kViewResource = 0x40000;
inline constexpr uint32_t kEffect = 0x80000;
inline constexpr uint32_t kTransition = 0x100000;
}  // namespace dirty

// ListenerSet: 128 bits, bit k for EventKind k (word k / 64, bit k % 64).
struct ListenerSet {
  std::array<uint64_t, 2> words{0, 0};

  constexpr bool has(EventKind kind) const noexcept {
    const auto k = static_cast<uint8_t>(kind);
    return (words[k / 64] >> (k % 64)) & 1u;
  }
  constexpr void set(EventKind kind, bool on) noexcept {
    const auto k = static_cast<uint8_t>(kind);
    const uint64_t bit = uint64_t{1} << (k % 64);
    words[k / 64] = on ? (words[k / 64] | bit) : (words[k / 64] & ~bit);
  }
  constexpr bool empty() const noexcept { return words[0] == 0 && words[1] == 0; }
  friend constexpr bool operator==(const ListenerSet&, const ListenerSet&) = default;
};

// Frame: x, y, width, height; NaN until the node is laid out.
struct Frame {
  float x = NAN;
  float y = NAN;
  float width = NAN;
  float height = NAN;
};

// same_frame: component-wise equality; NaN is never equal.
constexpr bool same_frame(const Frame& a, const Frame& b) noexcept {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// AnimationEntry: one animated property of a node.
struct AnimationEntry {
  uint8_t kind = 0;
  uint8_t sub = 0;
  uint16_t code = 0;
  uint32_t value = 0;
};

// same_animation: kinds equal, `sub` for kind 4, `code` for kinds 5 and 8,
// and the values.
constexpr bool same_animation(const AnimationEntry& a, const AnimationEntry& b) noexcept {
  if (a.kind != b.kind || a.value != b.value) return false;
  if (a.kind == 4 && a.sub != b.sub) return false;
  if ((a.kind == 5 || a.kind == 8) && a.code != b.code) return false;
  return true;
}

// --- kind records ---------------------------------------------------------

// ImageState (kind 3): the picture and its options, set by the image props.
struct ImageState {
  // Option B: a word and a number.
  uint32_t option_b_word = 0;
  float option_b_number = 0.0f;
  element::style_value::ImageSource placeholder;
  // Option A: never negative.
  float option_a = 0.0f;
  element::style_value::ImageSource source;
  // Option C: 1 when the picture follows the inherited colour.
  uint8_t option_c = 0;
};

// ScrollState (kinds 4 and 5).
struct ScrollState {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float zoom = 1.0f;
  bool horizontal = false;  // kind 19
  // values: the other scroll prop kinds, one value per slot.
  std::vector<element::StyleValue> values;

  // [lists:begin]
  // The view's own offset changes, numbered so that a late report of the
  // platform can be replayed (list_scroll.cpp). Logged only while lists
  // scroll inside the view (`inner_lists`, slab indexes).
  std::vector<ScrollLogEntry> log;
  uint32_t log_sequence = 0;
  std::vector<uint32_t> inner_lists;
  // replay_x, replay_y: the offset on which the log is replayed.
  float replay_x = 0.0f;
  float replay_y = 0.0f;
  // The outstanding scroll request: the sequence number at which it was
  // last adjusted and its target.
  bool request_outstanding = false;
  uint32_t request_sequence = 0;
  float request_x = 0.0f;
  float request_y = 0.0f;
  // The pending adjustment: kind 0xFF none, 2 a delta, 0 or 1 a scroll to
  // `pending_target` (1 animated).
  float pending_delta = 0.0f;
  float pending_target = 0.0f;
  uint8_t pending_kind = 0xFF;
  // The content size last applied to the view.
  bool content_known = false;
  float content_width = 0.0f;
  float content_height = 0.0f;
  // content_pending: a content size given while the node had no view; it
  // is sent when the view is attached.
  bool content_pending = false;

  // log_change: takes the next sequence number for a change of `kind`.
  void log_change(uint8_t kind, float value);
  // expected_offset: where the view will be once the platform has applied
  // the log and the pending adjustment.
  float expected_offset() const noexcept;
  // [lists:end]
};

// ListState (kind 5): list_state.hpp.

// TextInputState (kind 7).
struct TextInputState {
  float font_size = 14.0f;
  uint16_t font_weight = 400;
  // values: the input's prop kinds (44 to 66), one value per slot.
  std::vector<element::StyleValue> values;
  // content_box: the left and top insets and the content size last sent.
  std::optional<std::array<float, 4>> content_box;
};

// PlacedOverlay: the overlay entry of an overlay node once it is placed.
struct PlacedOverlay {
  bool count = false;
  uint32_t placement_index = 0xFFFFFFFF;
  std::optional<uint32_t> anchor;
};

// OverlayState (kinds 9 to 12 and 17).
struct OverlayState {
  std::optional<PlacedOverlay> entry;
  // values: the overlay prop kinds (96, 121, 122, 124), one value per slot.
  std::vector<element::StyleValue> values;
};

struct WebViewState {
  uint8_t object_fit = 1;
};
struct VideoState {
  uint8_t object_fit = 1;
};
// EmbedState (kinds 14 and 15).
struct EmbedState {
  std::variant<WebViewState, VideoState> state;
};

// MeasuredLeafState (kind 16).
struct MeasuredLeafState {
  std::vector<uint32_t> entries;
};

// ShaderState (kind 18): the shader kind (0 to 4) and its inputs.
struct ShaderState {
  uint8_t shader_kind = 0;
  std::vector<base::AnyRc> inputs;
};

// --- records made on demand -------------------------------------------------

// FollowRecord: what a following node tracks.
struct FollowRecord {
  std::optional<base::AnyRc> target;
  uint32_t anchor = 0xFFFFFFFF;
  std::array<uint64_t, 3> placement{};
};

// StickyInsets: left, right, top, bottom.
struct StickyInsets {
  style::Rect<style::Dimension> insets;
};

// EnvInsets: the eight selector bytes (padding top, right, bottom, left,
// then the margins) and their resolved values.
struct EnvInsets {
  std::array<uint8_t, 8> selectors{};
  std::array<float, 4> padding{};
  std::array<float, 4> margin{};
};

// ExtraInsets: padding and margin vectors (top, right, bottom, left).
struct ExtraInsets {
  std::array<float, 4> padding{};
  std::array<float, 4> margin{};
};

namespace classes {
struct NodeClasses;
struct TreeClasses;
}  // namespace classes

// ClassState: the class machinery's record of a node.
struct ClassState {
  // Bit 3 (8): one of the node's rules depends on the writing direction.
  uint8_t flags = 0;
  // record: the node's class records (classes/model.hpp).
  std::shared_ptr<classes::NodeClasses> record;
};
inline constexpr uint8_t kClassDependsOnDirection = 8;

// NodeTraits: facts about a node that the layout tree's own passes read
// without looking back into the component tree, in comparison order.
struct NodeTraits {
  float largest_radius = 0.0f;
  uint32_t style_word = 0;
  uint32_t first_border_color = 0;
  uint16_t label_length = 0;
  uint8_t style_byte_kind = 0;
  uint8_t scroll_mode = 0;
  bool interactive = false;
  bool input_or_text = false;
  bool scroll_view = false;
  bool tree_root = false;
  bool window_root = false;
  bool container_kind = false;
  bool view_style_flag = false;
  bool disclosure_mark = false;
  bool text_input = false;
  bool has_visible_text = false;
  bool has_word_characters = false;
  bool text_wraps = false;
  bool animates_property_1 = false;
  bool gesture_handlers = false;
  bool leaf_kind = false;
  bool overlay_root = false;
  bool role_17 = false;

  friend bool operator==(const NodeTraits&, const NodeTraits&) = default;
};

// TreeNode: one node of the slab. Fields not named by a kind start empty.
struct TreeNode {
  std::optional<uint32_t> layout_node;
  std::vector<uint32_t> children;
  std::string text;
  std::vector<style::StyleDecl> declarations;
  std::unique_ptr<style::LayoutStyle> own_layout_style;
  std::unique_ptr<StickyInsets> sticky_insets;
  std::unique_ptr<FollowRecord> follow;
  std::unique_ptr<EnvInsets> env_insets;
  std::unique_ptr<ExtraInsets> extra_insets;
  std::unique_ptr<style::LogicalStyle> logical_sides;
  std::unique_ptr<ClassState> class_state;
  ListenerSet listeners;

  // Kind records.
  std::unique_ptr<ImageState> image;
  std::unique_ptr<ScrollState> scroll;
  std::unique_ptr<ListState> list;
  std::unique_ptr<TextInputState> text_input;
  std::unique_ptr<OverlayState> overlay;
  std::unique_ptr<EmbedState> embed;
  std::unique_ptr<MeasuredLeafState> measured_leaf;
  std::unique_ptr<ShaderState> shader;
  std::shared_ptr<const canvas::CanvasDrawing> canvas;

  // The last computed style the node took; its groups are the node's view
  // style, text style and paint groups.
  std::unique_ptr<style::ComputedStyle> style;
  std::vector<AnimationEntry> animations;
  std::optional<float> child_value;
  std::optional<style::Rgba8> inherited_color;

  Frame frame;
  // The placement cache (tree_place.cpp): the parent offset and device
  // scale of the last full placement; `absolute_placed` when it or a child
  // placed with it took the absolute origin as its base.
  bool place_cached = false;
  bool absolute_placed = false;
  float place_offset_x = 0.0f;
  float place_offset_y = 0.0f;
  float place_scale_x = 0.0f;
  float place_scale_y = 0.0f;
  uint32_t id = 0;
  uint32_t parent = kNoIndex;
  uint32_t scroll_bar_host = kNoIndex;
  int32_t z_index = 0;
  uint32_t dirty = 0;
  uint16_t view_flags = 0;
  uint16_t state_flags = 0;
  std::array<bool, 3> hide_flags{false, false, false};  // the third: row hidden
  uint8_t pointer_events = 0;
  uint8_t direction = 2;  // 0 left-to-right, 1 right-to-left, 2 inherit
  uint8_t rtl = 0;        // resolved
  uint8_t object_fit = 255;
  uint8_t vertical_align = 0;
  bool position_fixed = false;
  TreeNodeKind kind = TreeNodeKind::ComponentHost;

  bool queued = false;
  bool measure_queued = false;
  bool inline_text = false;
  bool mounted = false;
  bool in_overlay = false;
  bool is_scroll_bar = false;
  bool culled = false;
  bool state_styled = false;
  bool reserved = false;
  // [lists:begin]
  // list_parked: an item node of a list, parked out of the list's window.
  bool list_parked = false;
  // [lists:end]

  // Input flags that shape the event interest sent to the platform: the
  // node takes pans, tracks the pointer (bit 1: hover), ignores input.
  bool pan = false;
  uint8_t pointer_tracking = 0;
  bool input_off = false;

  // Inline attachments of a text container after its last refresh.
  std::vector<uint32_t> attachments;
  // The traits last handed to the layout tree (`refresh_node_traits`).
  NodeTraits traits;

  // view_props: made with its defaults by the first view property prop.
  std::unique_ptr<ViewProps> view_props;
  // prop_values: the props that set fields of the node itself, one value
  // per slot (node_props.cpp).
  std::vector<element::StyleValue> prop_values;
  // view_props_snapshot: a copy of `view_props` (or the defaults) with the
  // node state the platform needs beside it (node_view_props.cpp).
  std::unique_ptr<ViewProps> view_props_snapshot() const;

  bool row_hidden() const noexcept { return hide_flags[2]; }

  // make: a node of `kind` under `id` with every field at its starting value
  // and the kind record its kind takes.
  static TreeNode make(uint32_t id, TreeNodeKind kind);
};

}  // namespace kiz_core::core
