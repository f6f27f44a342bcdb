// Props that set one field: of the node itself, of its view properties or
// of the record its kind owns. Each value is compared with the stored one
// first; an unchanged value marks nothing. A value for a record the node
// lacks is dropped.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace sv = element::style_value;

namespace {

// store: puts `value` into its slot of `list`; false when the slot already
// held an equal value. Float members compare by value, so a NaN always
// counts as a change.
bool store(std::vector<StyleValue>& list, StyleValue& value) {
  for (StyleValue& entry : list) {
    if (!StyleValue::same_key(entry, value)) continue;
    if (entry == value) return false;
    entry = std::move(value);
    return true;
  }
  list.push_back(std::move(value));
  return true;
}

bool flag_of(const StyleValue& value) {
  const auto* f = std::get_if<sv::Flag>(&value.payload);
  return f != nullptr && f->on;
}

enum class Record : uint8_t { None, Node, Scroll, TextInput, Overlay, View };

// record_of: which record a kind sets.
Record record_of(uint8_t kind) {
  switch (kind) {
    case 25: case 43: case 72: case 90: case 93: case 94: case 102: case 103: case 104:
    case 115: case 116: case 117: case 118: case 119: case 120:
      return Record::Node;
    case 19: case 20: case 21: case 22: case 41: case 42: case 67:
      return Record::Scroll;
    case 96: case 121: case 122: case 124:
      return Record::Overlay;
    case 68: case 69: case 70: case 71: case 73: case 98: case 100: case 101: case 105:
    case 106: case 107: case 108: case 109: case 110: case 112: case 113: case 114:
      return Record::View;
    default:
      if ((kind >= 44 && kind <= 61) || (kind >= 63 && kind <= 66)) return Record::TextInput;
      return Record::None;
  }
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
      if (!store(n.prop_values, value)) return true;
      if (kind == 115 || kind == 116) {
        text_changed(slab);
        return true;
      }
      if (const uint32_t flags = node_flags(kind); flags != 0) mark_dirty(slab, flags);
      return true;
    }
    case Record::Scroll: {
      // Without a scroll record the media flag is left to the media props.
      if (!n.scroll) return !scroll_media_flag;
      if (kind == 19) {
        const bool on = flag_of(value);
        if (n.scroll->horizontal == on && (!n.list || n.list->horizontal == on)) return true;
        n.scroll->horizontal = on;
        if (n.list) n.list->horizontal = on;
        mark_dirty(slab, dirty::kScroll);
        return true;
      }
      if (!store(n.scroll->values, value)) return true;
      mark_dirty(slab, scroll_media_flag ? dirty::kScrollProps : scroll_flags(kind));
      return true;
    }
    case Record::TextInput: {
      if (!n.text_input) return true;
      if (!store(n.text_input->values, value)) return true;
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
      if (!store(n.overlay->values, value)) return true;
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
          std::array<float, 4> numbers{0, 0, 0, 0};
          if (const auto* list = std::get_if<sv::Numbers>(&value.payload)) {
            std::copy_n(list->values.begin(), std::min<std::size_t>(4, list->values.size()),
                        numbers.begin());
          }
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
          changed = store(props.values, value);
          break;
      }
      if (changed) mark_dirty(slab, dirty::kViewProps);
      return true;
    }
    case Record::None:
      break;
  }
  return false;
}

}  // namespace kiz_core::core
