// The class records of the component tree: rules made from utility classes
// and element state styles, the shared rule sets (`ClassStyle`) that nodes
// hold, the per-node and per-tree bookkeeping that tells which nodes a
// change must restyle, and the small records that a restyle fills
// (`ContainerStyle`, `ChildSeparator`).
//
// Rule sets are immutable once built and shared by every node whose class
// text resolves to them; a change builds a new set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/decl.hpp>
#include <kiz_core/style/paint_layers.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_core::core::classes {

// NodeStates: the u16 state word that rules test.
namespace states {
inline constexpr uint16_t kActive = 0x1;
inline constexpr uint16_t kHover = 0x2;
inline constexpr uint16_t kFocus = 0x4;
inline constexpr uint16_t kDisabled = 0x8;
inline constexpr uint16_t kFocusWithin = 0x10;
inline constexpr uint16_t kSelected = 0x20;
inline constexpr uint16_t kChecked = 0x40;
inline constexpr uint16_t kIndeterminate = 0x80;
inline constexpr uint16_t kExpanded = 0x100;
inline constexpr uint16_t kPressed = 0x200;
inline constexpr uint16_t kBusy = 0x400;
inline constexpr uint16_t kFocusVisible = 0x800;
inline constexpr uint16_t kInvalid = 0x1000;
// The states a rule set asks the platform (or the trackers) to report.
inline constexpr uint16_t kTrackable = 0xE817;
// Tracked by every rule set that declares group names.
inline constexpr uint16_t kGroupTracked = 0x13;
// The states whose rules make a rule "interactive" (background reset).
inline constexpr uint16_t kInteractive = 0x817;
}  // namespace states

// ClassFlags: what a rule set depends on.
namespace flags {
inline constexpr uint16_t kDark = 0x1;
inline constexpr uint16_t kViewportWidth = 0x2;
inline constexpr uint16_t kViewportHeight = 0x4;
inline constexpr uint16_t kDirection = 0x8;
inline constexpr uint16_t kStates = 0x10;
inline constexpr uint16_t kGroup = 0x20;
inline constexpr uint16_t kStructure = 0x40;
inline constexpr uint16_t kMotion = 0x80;
inline constexpr uint16_t kMarker = 0x100;
inline constexpr uint16_t kCurrentColor = 0x200;
inline constexpr uint16_t kZeroWidth = 0x400;
inline constexpr uint16_t kDataStates = 0x800;
inline constexpr uint16_t kPointer = 0x1000;
}  // namespace flags

// Sibling position bits of `ClassRule::structure`.
namespace structure {
inline constexpr uint8_t kFirst = 0x1;
inline constexpr uint8_t kLast = 0x2;
inline constexpr uint8_t kOdd = 0x4;
inline constexpr uint8_t kEven = 0x8;
inline constexpr uint8_t kOnly = 0x10;
}  // namespace structure

inline constexpr uint32_t kOpaqueBlack = 0x000000FF;

// --- Composite utility records ------------------------------------------------

// TextShadowLayer: one layer of a text-shadow utility.
struct TextShadowLayer {
  uint32_t color = kOpaqueBlack;
  float x = 0.0f;
  float y = 0.0f;
  float blur = 0.0f;

  friend bool operator==(const TextShadowLayer&, const TextShadowLayer&) = default;
};

using ShadowLayers = std::shared_ptr<const std::vector<style::BoxShadowLayer>>;
using FilterLayers = std::shared_ptr<const std::vector<style::FilterLayer>>;
using TextShadowLayers = std::shared_ptr<const std::vector<TextShadowLayer>>;

// Record kinds of `CompositeRecord`. The colour kinds and the gradient range
// (30 to 38) are fixed by the declarations that route colours to them.
namespace record {
inline constexpr uint8_t kTranslateX = 1;       // number; byte 0 length, 1 percentage
inline constexpr uint8_t kTranslateY = 2;       // as kTranslateX
inline constexpr uint8_t kRotate = 3;           // number: angle
inline constexpr uint8_t kScaleX = 4;           // number
inline constexpr uint8_t kScaleY = 5;           // number
inline constexpr uint8_t kScale = 6;            // number: both axes
inline constexpr uint8_t kTransformFunction = 7;  // byte: slot 0..4 (item kinds 6, 7, 5, 8, 9)
inline constexpr uint8_t kShadows = 16;         // shadows
inline constexpr uint8_t kShadowOpacity = 17;   // number
inline constexpr uint8_t kShadowColor = 18;     // color
inline constexpr uint8_t kInsetShadows = 19;    // shadows
inline constexpr uint8_t kInsetShadowOpacity = 20;
inline constexpr uint8_t kInsetShadowColor = 21;
inline constexpr uint8_t kInsetRingWidth = 22;  // number
inline constexpr uint8_t kRingInset = 23;       // byte
inline constexpr uint8_t kRingWidth = 24;       // number
inline constexpr uint8_t kRingColor = 25;
inline constexpr uint8_t kRingOffsetWidth = 26;  // number
inline constexpr uint8_t kRingOffsetColor = 27;
inline constexpr uint8_t kInsetRingColor = 29;
inline constexpr uint8_t kGradient = 30;          // byte: gradient kind (0, 1; 2 no gradient); gradient
inline constexpr uint8_t kGradientStartPosition = 31;  // number
inline constexpr uint8_t kGradientMiddlePosition = 32;
inline constexpr uint8_t kGradientStartColor = 33;     // color; byte: explicit stop
inline constexpr uint8_t kGradientMiddleColor = 34;
inline constexpr uint8_t kGradientEndColor = 35;
inline constexpr uint8_t kGradientEndPosition = 36;
inline constexpr uint8_t kFilterSlot = 40;        // byte: slot 0..8; filters (first layer)
inline constexpr uint8_t kFurtherFilters = 41;    // filters
inline constexpr uint8_t kDropShadowColor = 42;
inline constexpr uint8_t kDropShadowOpacity = 43;
inline constexpr uint8_t kBackdropSlot = 44;      // byte: slot 0..8; filters (first layer)
inline constexpr uint8_t kFontVariant = 45;       // byte
inline constexpr uint8_t kTransitionProperty = 46;  // byte: property set
inline constexpr uint8_t kTransitionNone = 47;
inline constexpr uint8_t kTransitionDuration = 48;  // number (ms)
inline constexpr uint8_t kTransitionDelay = 49;     // number (ms)
inline constexpr uint8_t kTransitionTiming = 50;    // curve
inline constexpr uint8_t kAnimation = 51;           // byte: animation name
inline constexpr uint8_t kTextShadows = 52;         // text_shadows
inline constexpr uint8_t kTextShadowColor = 53;
inline constexpr uint8_t kTextShadowOpacity = 54;
}  // namespace record

// CompositeRecord: one contribution of a utility to a composite value.
// `color` absent in a colour record means the current colour.
struct CompositeRecord {
  uint8_t kind = 0;
  uint8_t byte = 0;
  float number = 0.0f;
  std::optional<uint32_t> color;
  std::array<float, 4> curve{};
  ShadowLayers shadows;
  FilterLayers filters;
  TextShadowLayers text_shadows;
  std::optional<css::Gradient> gradient;

  // uses_current_color: a colour record that takes the current colour.
  bool uses_current_color() const noexcept;
};

// --- Declarations -------------------------------------------------------------

namespace decl {
struct Property {  // 67
  style::StyleValue value;
  uint8_t code = 0;
};
struct EarlyProperty {  // 68
  style::StyleValue value;
  uint8_t code = 0;
};
struct Entry {  // 69: one inline style entry
  style::StyleDecl entry;
};
struct Composite {  // 70
  CompositeRecord record;
};
// Separator items (71).
struct SeparatorStyle {
  uint8_t style = 2;
};
struct SeparatorColor {
  uint32_t color = 0;
};
struct SeparatorValue {
  style::StyleValue value;
  uint8_t axis = 0;  // 0 horizontal, otherwise vertical
};
struct SeparatorReverse {
  uint8_t axis = 0;
};
struct Separator {
  std::variant<SeparatorStyle, SeparatorColor, SeparatorValue, SeparatorReverse> item;
};
struct ViewportLength {  // 72
  float width_factor = 0.0f;
  float height_factor = 0.0f;
  uint8_t code = 0;
};
struct LightDark {  // 73
  style::StyleValue light;
  style::StyleValue dark;
  uint8_t code = 0;
};
struct LightDarkComposite {  // 74
  CompositeRecord light;
  CompositeRecord dark;
};
struct EarlyCurrentColor {  // 75
  uint8_t code = 0;
};
struct CurrentColorOpacity {  // 76
  float opacity = 1.0f;
  uint8_t code = 0;
};
struct CompositeColorOpacity {  // 77
  float opacity = 1.0f;
  uint8_t target = 0;
};
struct ZeroWidthLength {  // 78
  float factor = 0.0f;
  uint8_t code = 0;
};
}  // namespace decl

// StyleDecl: one declaration of a rule; `kind()` is the variant's index plus 67.
struct StyleDecl
    : std::variant<decl::Property, decl::EarlyProperty, decl::Entry, decl::Composite,
                   decl::Separator, decl::ViewportLength, decl::LightDark,
                   decl::LightDarkComposite, decl::EarlyCurrentColor, decl::CurrentColorOpacity,
                   decl::CompositeColorOpacity, decl::ZeroWidthLength> {
  using variant::variant;
  uint16_t kind() const noexcept { return static_cast<uint16_t>(index() + 67); }
};

// is_current_color_value: the current-colour keyword or a text that embeds it.
bool is_current_color_value(const style::StyleValue& value) noexcept;
// rgba_color: the colour of a colour value that holds one.
std::optional<uint32_t> rgba_color(const style::StyleValue& value) noexcept;

// --- Rules --------------------------------------------------------------------

// VariantKey: one entry of a rule's position in the precedence order.
struct VariantKey {
  std::optional<std::string> name;
  int64_t value = 0;
  uint16_t kind = 0;
  uint8_t sub = 0;
};

// compare_keys: three-way comparison of two keys in rule order (-1, 0, 1).
int compare_keys(const VariantKey& a, const VariantKey& b) noexcept;

struct MatchContext;
class DataProbe;

// ClassRule: one conditional rule; every condition present must hold.
struct ClassRule {
  std::vector<std::string> data_states;
  std::vector<std::string> group_data_states;
  std::optional<float> min_width;
  std::optional<float> max_width;
  std::optional<std::string> group;
  uint16_t group_states = 0;
  uint16_t states = 0;
  uint16_t excluded_states = 0;
  uint8_t placeholder = 0;
  uint8_t selection = 0;
  uint8_t dark = 2;
  uint8_t orientation = 2;
  uint8_t direction = 2;
  uint8_t motion = 2;
  uint8_t pointer = 2;
  uint8_t terminal = 2;
  uint8_t platform = 255;
  uint8_t structure = 0;
  std::vector<StyleDecl> declarations;
  std::vector<VariantKey> sort_key;
  uint8_t layer = 0;
  uint8_t marker = 0;

  // flags: the ClassFlags this rule adds to its set.
  uint16_t flags() const noexcept;
  // matches: every condition holds in `context` (matching.cpp).
  bool matches(const MatchContext& context, const DataProbe& probe) const;
};

// rule_before: `a` sorts strictly before `b` in rule order.
bool rule_before(const ClassRule& a, const ClassRule& b) noexcept;
// sort_rules: a stable sort in rule order.
void sort_rules(std::vector<ClassRule>& rules);

struct ClassStyle;
using SharedClassStyle = std::shared_ptr<const ClassStyle>;

// ClassStyle: a shared rule set, immutable once built.
struct ClassStyle {
  std::vector<ClassRule> rules;
  std::vector<std::string> group_names;
  std::vector<std::string> unknown;
  uint16_t flags = 0;
  uint16_t tracked = 0;

  static ClassStyle from_rules(std::vector<ClassRule> rules, std::vector<std::string> group_names);
  void push_rule(ClassRule rule);
  static ClassStyle merge(const ClassStyle& own, const ClassStyle& other);
  bool has_group(std::string_view name) const noexcept;
};

// --- Sources --------------------------------------------------------------------

// ClassList: a node's class text and extra class names.
struct ClassList {
  std::string text;
  std::vector<std::string> extra;

  // key: the text, then one blank and each extra name.
  std::string key() const;
};

// ParsedClasses: what the utility-class parser gives for one key.
struct ParsedClasses {
  std::vector<ClassRule> rules;
  std::vector<std::string> group_names;
  std::vector<std::string> unknown;
};

// UtilityParser: the utility-class parser; without one every class name is
// unknown.
using UtilityParser = std::function<ParsedClasses(std::string_view key)>;

// ClassCache: exact key to shared rule set; at most 4,096 entries.
class ClassCache {
 public:
  static constexpr std::size_t kLimit = 4096;

  // resolve: the stored set, or a fresh one parsed with `parser` and stored
  // (fresh true).
  std::pair<SharedClassStyle, bool> resolve(const UtilityParser& parser, std::string_view key);
  void clear() noexcept { map_.clear(); }
  std::size_t size() const noexcept { return map_.size(); }

 private:
  std::unordered_map<std::string, SharedClassStyle> map_;
};

// UtilityClassContext: the theme values the composite finishing reads, the
// parser and the cache.
struct UtilityClassContext {
  float default_transition_ms = 150.0f;
  std::array<float, 4> default_timing{0.4f, 0.0f, 0.2f, 1.0f};
  UtilityParser parser;
  ClassCache cache;
};

// StyleRuleList: a node's inline style, a state style or a part style.
using StyleRuleList = std::shared_ptr<const std::vector<style::StyleDecl>>;

inline constexpr std::size_t kStateSlots = 11;
inline constexpr uint8_t kPlaceholderPart = 11;
inline constexpr uint8_t kListInsetPart = 12;

// StyleSlots: a node's state styles and part classes.
struct StyleSlots {
  std::vector<std::pair<uint8_t, StyleRuleList>> part_styles;
  std::vector<std::pair<uint8_t, SharedClassStyle>> part_classes;
  std::vector<std::pair<uint32_t, std::string>> part_texts;
  SharedClassStyle own;
  std::array<StyleRuleList, kStateSlots> state_styles{};
  SharedClassStyle state_style;
};

// --- Records a restyle fills ------------------------------------------------------

// ChildSeparator: the separator a parent asks for between its children.
struct ChildSeparator {
  std::optional<style::StyleValue> x;
  std::optional<style::StyleValue> y;
  uint8_t x_reverse = 0;
  uint8_t y_reverse = 0;
  uint8_t x_pass = 0;
  uint8_t y_pass = 0;
};

// ContainerStyle: the part of a node's style that its draw and its children
// use; the default record is kept as none.
struct ContainerStyle {
  std::optional<std::vector<TextShadowLayer>> text_shadows;
  std::optional<uint32_t> style_value;
  std::optional<uint32_t> placeholder_color;
  std::optional<uint32_t> selection_color;
  std::optional<uint32_t> separator_color;
  std::optional<ChildSeparator> separator;
  uint8_t separator_style = 2;
  uint8_t code_a = 2;
  uint8_t code_b = 255;
  uint8_t container_code = 255;

  bool is_default() const noexcept;
};

// values_equal: the equality of separator halves: kinds first, floats equal
// when both NaN or equal, everything else exactly.
bool values_equal(const style::StyleValue& a, const style::StyleValue& b) noexcept;
bool same_separator(const std::optional<ChildSeparator>& a,
                    const std::optional<ChildSeparator>& b) noexcept;
bool same_container(const ContainerStyle& a, const ContainerStyle& b) noexcept;

// MatchEnvironment: the tree's bytes that rules compare with.
struct MatchEnvironment {
  uint8_t dark = 0;
  uint8_t reduced_motion = 0;
  uint8_t fine_pointer = 1;
  uint8_t terminal = 0;
  uint8_t platform = 0;

  friend bool operator==(const MatchEnvironment&, const MatchEnvironment&) = default;
};

// FontKey: the description of a node's text font.
struct FontKey {
  std::optional<uint32_t> family;
  uint16_t weight = 400;
  float size = 14.0f;
  uint8_t style = 0;
  std::optional<float> line_height_px;
  float letter_spacing = 0.0f;
};

// ZeroWidthCache: the advance width of "0" per font; at most 64 entries.
class ZeroWidthCache {
 public:
  std::optional<float> find(const FontKey& key) const;
  void store(const FontKey& key, float width);
  std::size_t size() const noexcept { return map_.size(); }

 private:
  struct Hash {
    std::size_t operator()(const std::tuple<uint64_t, uint32_t, uint16_t, uint8_t>& k) const noexcept;
  };
  std::unordered_map<std::tuple<uint64_t, uint32_t, uint16_t, uint8_t>, float, Hash> map_;
};

// --- Per-node and per-tree records ----------------------------------------------

// NodeClasses: the class fields of one node.
struct NodeClasses {
  std::unique_ptr<ClassList> class_list;
  SharedClassStyle class_style;
  std::unique_ptr<ContainerStyle> container_style;
  std::unique_ptr<StyleSlots> style_slots;
  std::vector<std::string> state_names;
  std::optional<uint32_t> applied_inherited_color;
  float zero_width = 8.0f;
  uint16_t states = 0;
  uint16_t declared_states = 0;
  uint8_t tracked_states = 0;
  uint8_t separator_applied = 0;
  uint8_t needs_zero_width = 0;
  uint8_t structural_children = 0;
  uint8_t code_override_below = 0;
};

// NodeRecord: (node index, node id) of a deferred list or a record.
struct NodeRecord {
  uint32_t index = 0;
  uint32_t id = 0;
};

// FocusRecord: the focused node and what the engine reads about it.
struct FocusRecord {
  bool present = false;
  uint32_t index = 0;
  uint32_t id = 0;
  uint8_t shows_visible = 0;
  uint8_t by_keys = 0;
  uint8_t lost = 0;
  uint8_t dirty = 0;
};

// TreeClasses: the class fields of one component tree.
struct TreeClasses {
  UtilityClassContext utility;
  ZeroWidthCache zero_width_cache;
  uint64_t zero_width_count = 0;
  std::vector<NodeRecord> zero_width_queue;
  std::vector<NodeRecord> color_queue;
  // color_queued: the node indexes now in `color_queue`.
  std::unordered_set<uint32_t> color_queued;
  std::vector<NodeRecord> declared_focus_nodes;
  std::optional<uint32_t> active_node;
  std::optional<uint32_t> active_blocker;
  FocusRecord focus;
  // focus_chain: the nodes within the focus: the focused node first, then
  // its ancestors.
  std::vector<NodeRecord> focus_chain;
  std::optional<NodeRecord> focus_visible;
  uint8_t pointer_modality = 0;
  MatchEnvironment environment;
  uint8_t appearance = 0;
  uint8_t system_dark = 0;
  uint8_t declared_states_reported = 0;
  int32_t code_one_count = 0;
  std::vector<uint32_t> code_changes;
  bool warnings_enabled = true;
  // font_key: the node's inherited text font; none when it has none.
  std::function<std::optional<FontKey>(uint32_t node)> font_key;
  // measure_zero: the advance width of "0" in a font (the text engine).
  std::function<float(const FontKey&)> measure_zero;
  // declared_states_ops: (node id, bits) for the platform; the mount
  // operations have no declared-states entry.
  std::vector<std::pair<uint32_t, uint16_t>> declared_states_ops;
};

}  // namespace kiz_core::core::classes
