// Props that set one field: of the node itself, of its view properties or
// of the record its kind owns, and the props handed on to the list model,
// the class system and the overlay layer. Each value is compared with the
// stored one first; an unchanged value marks nothing. A value for a record
// the node lacks is dropped.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/node_props.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace sv = element::style_value;

namespace props {

bool store_value(std::vector<StyleValue>& list, StyleValue& value) {
  for (StyleValue& entry : list) {
    if (!StyleValue::same_key(entry, value)) continue;
    if (entry == value) return false;
    entry = std::move(value);
    return true;
  }
  list.push_back(std::move(value));
  return true;
}

}  // namespace props

namespace {

using props::store_value;

// flag_of: a flag, or a one-byte value that is not 0.
bool flag_of(const StyleValue& value) {
  if (const auto* b = std::get_if<sv::Byte>(&value.payload)) return b->value != 0;
  const auto* f = std::get_if<sv::Flag>(&value.payload);
  return f != nullptr && f->on;
}

uint64_t word_of(const StyleValue& value) {
  const auto* w = std::get_if<sv::Word>(&value.payload);
  return w != nullptr ? w->value : 0;
}

enum class Record : uint8_t {
  None,
  Node,
  ExtraInsets,
  Scroll,
  List,
  TextInput,
  Overlay,
  View,
  Classes,
  Bound,
  OverlayLayer,
  Kind62,
};

// record_of: which record a kind sets, or where it is handed on.
Record record_of(uint8_t kind) {
  switch (kind) {
    case 25: case 43: case 72: case 90: case 102: case 103: case 104:
    case 115: case 116: case 117: case 118: case 119: case 120:
      return Record::Node;
    case 93: case 94:
      return Record::ExtraInsets;
    case 19: case 20: case 21: case 22: case 41: case 42: case 67:
      return Record::Scroll;
    case 96: case 121: case 122: case 124:
      return Record::Overlay;
    case 68: case 69: case 70: case 71: case 73: case 98: case 100: case 101: case 105:
    case 106: case 107: case 108: case 109: case 110: case 112: case 113: case 114:
      return Record::View;
    case 36: case 91: case 92: case 95: case 97:
      return Record::Classes;
    case 111: case 123:
      return Record::OverlayLayer;
    case 62:
      return Record::Kind62;
    default:
      if (props::is_list_kind(kind)) return Record::List;
      if (kind >= 74 && kind <= 89) return Record::Bound;
      if ((kind >= 44 && kind <= 61) || (kind >= 63 && kind <= 66)) return Record::TextInput;
      return Record::None;
  }
}

// plain_kind: the kind whose value a bound kind (74 to 89) carries; none
// for kind 85, which only registers its source.
std::optional<uint8_t> plain_kind(uint8_t bound) noexcept {
  static constexpr uint8_t kPlain[16] = {73, 25, 0, 36, 110, 33, 4, 72,
                                         102, 40, 67, 0, 103, 100, 67, 62};
  if (bound < 74 || bound > 89 || bound == 85) return std::nullopt;
  return kPlain[bound - 74];
}

// class_flags: the dirty flags of a class-system kind that changed the node.
uint32_t class_flags(uint8_t kind) noexcept {
  switch (kind) {
    case 36: case 92:
      return dirty::kViewProps;
    case 95:
      return dirty::kViewStyle;
    default:
      return 0;
  }
}

// four_numbers: the four numbers of an inset group; missing ones are 0.
std::array<float, 4> four_numbers(const StyleValue& value) {
  std::array<float, 4> numbers{0, 0, 0, 0};
  if (const auto* list = std::get_if<sv::Numbers>(&value.payload)) {
    std::copy_n(list->values.begin(), std::min<std::size_t>(4, list->values.size()),
                numbers.begin());
  }
  return numbers;
}

// node_flags: the dirty flags of the kinds that set a field of the node.
uint32_t node_flags(uint8_t kind) {
  switch (kind) {
    case 43: case 117: case 118: case 119: case 120:
      return dirty::kPanBoxes;
    case 72:
      return dirty::kPanBoxes | dirty::kListeners;
    case 102: case 103: case 104:
      return dirty::kViewStyle;
    default:
      return 0;
  }
}

uint32_t scroll_flags(uint8_t kind) {
  switch (kind) {
    case 20:
      return dirty::kScrollProps;
    case 22:
      return dirty::kScrollFlag;
    default:  // 21, 41, 42, 67
      return dirty::kScroll;
  }
}

}  // namespace

bool ComponentTree::apply_record_prop(uint32_t slab, StyleValue& value) {
  const uint8_t kind = value.kind;
  // Sub-kind 8 of the media props also sets the scroll views' flag.
  const auto* tagged = std::get_if<sv::Tagged>(&value.payload);
  const bool scroll_media_flag = kind == 125 && tagged != nullptr && tagged->tag == 8;
  const Record record = scroll_media_flag ? Record::Scroll : record_of(kind);
  if (record == Record::None) return false;
  TreeNode& n = node(slab);

  switch (record) {
    case Record::Node: {
      if (kind == 90) {
        // Only the root takes the surface flag; the platform learns of a
        // change at once.
        if (!root_ || *root_ != slab) return true;
        const bool on = flag_of(value);
        if (on == root_surface_flag) return true;
        root_surface_flag = on;
        platform_messages.emplace_back(mount_op::SetSurfaceFlag{static_cast<uint8_t>(on ? 1 : 0)});
        return true;
      }
      if (kind == 102) {
        // A negative number is stored as 0.
        if (auto* number = std::get_if<sv::Number>(&value.payload);
            number != nullptr && number->value && *number->value < 0.0f) {
          number->value = 0.0f;
        }
      }
      const uint64_t row_slot = kind == 25 ? word_of(value) : 0;
      const bool pan = kind == 72 && flag_of(value);
      if (!store_value(n.prop_values, value)) return true;
      // Kind 72 is the node's pan flag, read by the event interest.
      if (kind == 72) n.pan = pan;
      if (kind == 25) {
        // The pair: the slot index in the low half, the slot kind in the
        // high half (0, an item slot, for a bare index).
        props::tell_parent_list(*this, slab, static_cast<uint32_t>(row_slot >> 32),
                                static_cast<uint32_t>(row_slot));
        return true;
      }
      if (kind == 115 || kind == 116) {
        text_changed(slab);
        return true;
      }
      if (const uint32_t flags = node_flags(kind); flags != 0) mark_dirty(slab, flags);
      return true;
    }
    case Record::Scroll: {
      // A text input keeps the shared value of kind 21 (its scroll bar) in
      // its own record.
      if (!n.scroll && kind == 21 && n.text_input) {
        if (!store_value(n.text_input->values, value)) return true;
        scroll_value_changed.push_back(slab);
        mark_dirty(slab, dirty::kTextInput);
        return true;
      }
      // Without a scroll record the media flag is left to the media props.
      if (!n.scroll) return !scroll_media_flag;
      if (kind == 19) {
        // The list's setter marks the list; the node raises no flags, but
        // the text container around it is laid out again.
        const bool on = flag_of(value);
        if (n.scroll->horizontal == on && (!n.list || n.list->horizontal == on)) return true;
        n.scroll->horizontal = on;
        if (n.list) props::set_list_axis(*n.list, on, n.rtl != 0);
        dirty_text_root(slab);
        // The layout styles of the view and its content container follow
        // the axis.
        derive_layout_style(slab);
        const std::vector<uint32_t> children = node(slab).children;
        for (uint32_t child : children) {
          if (node(child).kind == TreeNodeKind::Kind6) derive_layout_style(child);
        }
        return true;
      }
      if (!store_value(n.scroll->values, value)) return true;
      if (kind == 21) scroll_value_changed.push_back(slab);
      mark_dirty(slab, scroll_media_flag ? dirty::kScrollProps : scroll_flags(kind));
      return true;
    }
    case Record::TextInput: {
      if (!n.text_input) return true;
      if (!store_value(n.text_input->values, value)) return true;
      if (kind == 44) refresh_node_traits(slab);
      mark_dirty(slab, kind == 44 || kind == 45 ? dirty::kInputValue : dirty::kTextInput);
      return true;
    }
    case Record::Overlay: {
      if (!n.overlay) return true;
      // Tag 13 of kind 121 is a setting of desktop windows only.
      if (kind == 121 && tagged != nullptr && tagged->tag == 13 &&
          n.kind != TreeNodeKind::DesktopWindow) {
        return true;
      }
      if (!store_value(n.overlay->values, value)) return true;
      if (kind == 124) {
        const uint32_t parent = node(slab).parent;
        if (parent != kNoIndex) mark_dirty(parent, dirty::kViewStyle);
        return true;
      }
      const uint32_t flags =
          kind == 122 || n.kind != TreeNodeKind::Page ? dirty::kRootState : dirty::kPageRoot;
      mark_dirty(slab, flags);
      return true;
    }
    case Record::View: {
      if (!n.view_props) n.view_props = std::make_unique<ViewProps>();
      ViewProps& props = *n.view_props;
      bool changed = false;
      switch (kind) {
        case 68: {
          const auto* b = std::get_if<sv::Byte>(&value.payload);
          const uint8_t v = b != nullptr ? b->value : 0;
          changed = props.pointer_events != v;
          props.pointer_events = v;
          break;
        }
        case 69: {
          const std::array<float, 4> numbers = four_numbers(value);
          changed = !props.hit_slop || !(*props.hit_slop == numbers);
          props.hit_slop = numbers;
          if (changed) style_geometry_changed.push_back(slab);
          break;
        }
        case 70: {
          const bool on = flag_of(value);
          changed = props.hidden != on;
          props.hidden = on;
          break;
        }
        default:
          changed = store_value(props.values, value);
          break;
      }
      if (changed) mark_dirty(slab, dirty::kViewProps);
      return true;
    }
    case Record::ExtraInsets: {
      // 93 the first group, 94 the second; a node without the record holds
      // zeros, so the record is made on the first change only.
      const std::array<float, 4> numbers = four_numbers(value);
      const ExtraInsets none{};
      const ExtraInsets& held = n.extra_insets ? *n.extra_insets : none;
      const std::array<float, 4>& slot = kind == 93 ? held.padding : held.margin;
      if (slot == numbers) return true;
      if (!n.extra_insets) n.extra_insets = std::make_unique<ExtraInsets>();
      (kind == 93 ? n.extra_insets->padding : n.extra_insets->margin) = numbers;
      return true;
    }
    case Record::List:
      props::apply_list_prop(*this, slab, value);
      return true;
    case Record::Classes: {
      const uint32_t id = n.id;
      const bool changed = services->class_prop_hand_off(*this, slab, value);
      // The class system may have run anything: the node must still be here.
      if (node(slab).id != id) base::panic("invalid key");
      if (const uint32_t flags = class_flags(kind); changed && flags != 0) mark_dirty(slab, flags);
      return true;
    }
    case Record::Bound: {
      // The source is registered first, then its current value is applied
      // as the plain kind would be.
      const uint32_t id = n.id;
      (void)services->class_prop_hand_off(*this, slab, value);
      if (node(slab).id != id) base::panic("invalid key");
      const std::optional<uint8_t> plain = plain_kind(kind);
      if (!plain) return true;
      StyleValue current;
      if (auto* bound = std::get_if<sv::Bound>(&value.payload)) {
        if (bound->current == nullptr) return true;
        current = *bound->current;
      } else {
        // A bare value without a source: the plain kind's value itself.
        current.payload = std::move(value.payload);
      }
      current.kind = *plain;
      (void)apply_prop(id, std::move(current));
      return true;
    }
    case Record::OverlayLayer:
      services->overlay_apply_prop(*this, slab, value);
      return true;
    case Record::Kind62:
      // A shared value of kind-12 nodes, kept with their overlay record.
      if (n.kind != TreeNodeKind::Root12 || !n.overlay) return true;
      if (!store_value(n.overlay->values, value)) return true;
      mark_dirty(slab, dirty::kViewProps);
      return true;
    case Record::None:
      break;
  }
  return false;
}

}  // namespace kiz_core::core
