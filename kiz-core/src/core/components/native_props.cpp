// Native property differences, the reset values of style values, and the
// single-value path into an element's attributes.
#include <kiz_core/core/components/native_props.hpp>

#include <bit>
#include <limits>

#include <kiz_core/element/element.hpp>

namespace kiz_core::core::components {

namespace sv = element::style_value;

namespace {

StyleValue byte_value(uint8_t kind, uint8_t byte) { return StyleValue{kind, sv::Byte{byte}}; }
StyleValue word_value(uint8_t kind, uint64_t word) { return StyleValue{kind, sv::Word{word}}; }
StyleValue number_value(uint8_t kind, std::optional<float> number) {
  return StyleValue{kind, sv::Number{number}};
}
StyleValue numbers_value(uint8_t kind, std::vector<float> numbers) {
  return StyleValue{kind, sv::Numbers{std::move(numbers)}};
}

// Floats compare by value: a NaN never equals anything.
bool same_float(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() && b.has_value() && *a == *b;
}

void diff_byte(uint8_t kind, uint8_t next, uint8_t old, std::vector<StyleValue>& out) {
  if (next == 2 && old == 2) return;
  if (next != 2 && next == old) return;
  out.push_back(byte_value(kind, next == 2 ? uint8_t{0} : next));
}

uint8_t tag_of(const StyleValue& value) {
  const auto* tagged = std::get_if<sv::Tagged>(&value.payload);
  return tagged != nullptr ? tagged->tag : uint8_t{0};
}

uint8_t byte_of(const StyleValue& value) {
  if (const auto* b = std::get_if<sv::Byte>(&value.payload)) return b->value;
  if (const auto* t = std::get_if<sv::Tagged>(&value.payload)) return static_cast<uint8_t>(t->value);
  if (const auto* f = std::get_if<sv::Flag>(&value.payload)) return f->on ? 1 : 0;
  return 0;
}

}  // namespace

void NativeProps::diff(const NativeProps& next, const NativeProps& old, std::vector<StyleValue>& out) {
  // prop24
  if (next.prop24 || old.prop24) {
    if (!next.prop24) {
      out.push_back(number_value(24, 50.0f));
    } else if (!same_float(next.prop24, old.prop24)) {
      out.push_back(number_value(24, next.prop24));
    }
  }
  // prop26
  if (next.prop26 || old.prop26) {
    if (!next.prop26) {
      out.push_back(word_value(26, 1));
    } else if (next.prop26 != old.prop26) {
      out.push_back(word_value(26, *next.prop26));
    }
  }
  diff_byte(19, next.prop19, old.prop19, out);
  diff_byte(28, next.prop28, old.prop28, out);
  // prop21 goes as a 64-bit value: 1 for the byte 0, 0 for the byte 1.
  if (!(next.prop21 == 2 && old.prop21 == 2) && !(next.prop21 != 2 && next.prop21 == old.prop21)) {
    out.push_back(word_value(21, next.prop21 == 0 ? 1 : 0));
  }
  // prop35: six numbers compared one by one and sent together.
  if (next.prop35 || old.prop35) {
    if (!next.prop35) {
      out.push_back(numbers_value(35, std::vector<float>(6, 0.0f)));
    } else {
      bool same = old.prop35.has_value();
      for (std::size_t i = 0; same && i < 6; ++i) same = (*next.prop35)[i] == (*old.prop35)[i];
      if (!same) out.push_back(numbers_value(35, {next.prop35->begin(), next.prop35->end()}));
    }
  }
  // prop29
  if (next.prop29 || old.prop29) {
    if (!next.prop29) {
      out.push_back(number_value(29, std::nullopt));
    } else if (!same_float(next.prop29, old.prop29)) {
      out.push_back(number_value(29, next.prop29));
    }
  }
  diff_byte(30, next.prop30, old.prop30, out);
  diff_byte(34, next.prop34, old.prop34, out);
}

}  // namespace kiz_core::core::components

namespace kiz_core::element {

namespace sv = style_value;
using core::components::byte_of;
using core::components::tag_of;

std::optional<StyleValue> StyleValue::initial(const StyleValue& value) {
  const uint8_t k = value.kind;
  const auto byte = [k](uint8_t b) { return StyleValue{k, sv::Byte{b}}; };
  const auto word = [k](uint64_t w) { return StyleValue{k, sv::Word{w}}; };
  const auto numbers = [k](std::size_t n) { return StyleValue{k, sv::Numbers{std::vector<float>(n, 0.0f)}}; };
  const auto tagged = [k](uint8_t tag, uint32_t v) { return StyleValue{k, sv::Tagged{tag, v}}; };
  switch (k) {
    case 11: case 16: case 19: case 22: case 28: case 30: case 34: case 48: case 49: case 50:
    case 51: case 54: case 56: case 58: case 59: case 65: case 67: case 103: case 113: case 117:
      return byte(0);
    case 52: case 53: case 60: case 115:
      return byte(1);
    case 104: case 108: case 112:
      return byte(2);
    case 57: case 107: case 109: case 110:
      return byte(255);
    case 13: case 15: case 29: case 32: case 41: case 42: case 55: case 100: case 102: case 111:
    case 116: case 118: case 119: case 120:
      return word(0);
    case 6: case 21: case 61: case 62: case 106:
      return word(0);
    case 12: case 37: case 43:
      return numbers(2);
    case 69:
      return numbers(4);
    case 35:
      return numbers(6);
    case 71: case 101:
      return word(2);
    case 24:
      return StyleValue{k, sv::Number{50.0f}};
    case 26:
      return word(1);
    case 14:
      return byte(255);
    case 17:
      return word(std::numeric_limits<uint64_t>::max());
    case 18:
      return tagged(2, 0);
    case 10: case 31: case 96:
      return StyleValue{k, sv::Plain{}};
    case 44: case 46: case 95:
      return StyleValue{k, sv::Text{base::SharedStr{}}};
    case 99: {
      const uint8_t sub = tag_of(value);
      if (sub <= 2) return tagged(2, 0);
      if (sub == 3 || sub == 4) return tagged(sub, 0);
      return std::nullopt;
    }
    case 122: {
      const uint8_t b = byte_of(value);
      if (b >= 1 && b <= 3) return tagged(b, 0);
      if (b >= 4 && b <= 6) return tagged(b, 1);
      return std::nullopt;
    }
    case 123:
      // FIXME: the two bytes of the fixed table join with the style value
      // definitions; the sub-kind is kept and the last field is -1.
      return tagged(tag_of(value), 0xFFFFFFFFu);
    case 105: {
      const uint8_t sub = tag_of(value);
      if (sub <= 2) return tagged(2, 0);
      if (sub == 3) return tagged(3, 2);
      if (sub >= 4 && sub <= 7) return tagged(sub, 0);
      if (sub == 8) return tagged(8, 0);
      return std::nullopt;
    }
    case 20:
      return tagged(tag_of(value), 0);
    case 125: {
      const uint8_t sub = tag_of(value);
      switch (sub) {
        case 3: case 13: case 14: case 20: case 22: case 24:
          return tagged(sub, 0);
        case 11: case 12: case 21:
          return tagged(sub, 1);
        case 5: case 6: case 7: case 8: case 9: case 10: case 16: case 17:
          return tagged(sub, 0);
        case 18: case 19:
          return tagged(sub, std::bit_cast<uint32_t>(1.0f));
        case 23:
          return tagged(sub, std::bit_cast<uint32_t>(250.0f));
        default:
          return std::nullopt;
      }
    }
    default:
      return std::nullopt;
  }
}

bool ElementAttrs::apply_style_value(ElementAttrs& attrs, const StyleValue& value) {
  const uint8_t sub = tag_of(value);
  // Kinds with a field of their own.
  if (value.kind == 68) {
    attrs.disabled[0] = byte_of(value);
    return true;
  }
  if (value.kind == 105 && sub == 7) {
    attrs.disabled[1] = byte_of(value);
    return true;
  }
  // FIXME: kinds 85, 86, 105 (sub-kinds 0 to 6 and 8) and 125 (sub-kind 3)
  // have fields of their own once the attribute record carries them; until
  // then they are kept in the value list, one per slot.
  const bool own_field = value.kind == 85 || value.kind == 86 ||
                         (value.kind == 105 && sub <= 8) || (value.kind == 125 && sub == 3);
  const bool named = value.kind == 3 || value.kind == 4 || value.kind == 5;
  if (!own_field && !named && !StyleValue::initial(value)) return false;
  StyleValueList::upsert(attrs.style_values, value);
  return true;
}

ElementAttrs Element::resolved_attrs(const Element& element) {
  ElementAttrs copy = element.attrs;
  for (std::size_t i = 0; i < element.bindings.size(); ++i) {
    const PropApplier applier = element.bindings[i];
    if (applier) (*applier)(copy);
  }
  return copy;
}

}  // namespace kiz_core::element
