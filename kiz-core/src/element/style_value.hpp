// StyleValue: one typed value of an element's attribute value list,
// identified by its kind byte. The list keeps at most one value per slot:
// most kinds are a slot of their own, the named kinds (3, 4, 5) one slot per
// name, and a few kinds one slot per inner tag.
//
// FIXME: only the payload forms that the element builders write so far are
// here (the native component's name, named custom properties, named
// animations, static names and inner tags); the other kinds' payloads join
// with the attribute value kinds of the component layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/image/source.hpp>

namespace kiz_core::element {

struct StyleValue;

namespace style_value {
// Plain: no payload, or plain data the slot rule does not read.
struct Plain {
  friend bool operator==(const Plain&, const Plain&) = default;
};
// Text: a shared text (kind 0: the native component's name; kinds 1, 2).
struct Text {
  base::SharedStr text;
  friend bool operator==(const Text&, const Text&) = default;
};
// Named: a named custom property and its value (kind 3).
struct Named {
  base::SharedStr name;
  std::optional<nlohmann::json> value;
  friend bool operator==(const Named&, const Named&) = default;
};
// NamedAnimation: an attribute and the animation bound to it (kind 4).
struct NamedAnimation {
  base::SharedStr name;
  std::optional<uint32_t> animation;
  friend bool operator==(const NamedAnimation&, const NamedAnimation&) = default;
};
// StaticName: a name held as static text (kind 5).
struct StaticName {
  std::string_view name;
  friend bool operator==(const StaticName&, const StaticName&) = default;
};
// Tagged: the inner tag of a kind whose value begins with a tag of its own
// (kinds 20, 99, 105, 121, 122, 123, 125).
struct Tagged {
  uint8_t tag = 0;
  // The value that follows the inner tag, when the form has one (kind 121
  // in its layout form, tag 14: a 24-bit value; kind 20 unset: flag bits).
  uint32_t value = 0;
  friend bool operator==(const Tagged&, const Tagged&) = default;
};
// The plain forms the node tree reads: a flag (kinds 22, 41, 67), a byte
// (kinds 34, 42), a 64-bit word (kinds 17, 21).
struct Flag {
  bool on = false;
  friend bool operator==(const Flag&, const Flag&) = default;
};
struct Byte {
  uint8_t value = 0;
  friend bool operator==(const Byte&, const Byte&) = default;
};
struct Word {
  uint64_t value = 0;
  friend bool operator==(const Word&, const Word&) = default;
};
// FollowTarget: kind 8, a shared target or none.
struct FollowTarget {
  std::optional<base::AnyRc> target;
  friend bool operator==(const FollowTarget& a, const FollowTarget& b) {
    if (a.target.has_value() != b.target.has_value()) return false;
    return !a.target || same_allocation(*a.target, *b.target);
  }
};
// FollowPlacement: kind 9, an anchor id (0xFFFFFFFF none) and a placement.
struct FollowPlacement {
  uint32_t anchor = 0xFFFFFFFF;
  std::array<uint64_t, 3> placement{};
  friend bool operator==(const FollowPlacement&, const FollowPlacement&) = default;
};
// Number: one 32-bit float, or none (kinds 24, 29 of native properties).
struct Number {
  std::optional<float> value;
  friend bool operator==(const Number&, const Number&) = default;
};
// Numbers: a fixed group of 32-bit floats (kind 35: six numbers).
struct Numbers {
  std::vector<float> values;
  friend bool operator==(const Numbers&, const Numbers&) = default;
};
// Splice: kind 27, the change of a list's row keys: where it starts, how
// many old keys it replaces and how many new keys it inserts.
struct Splice {
  uint32_t start = 0;
  uint32_t removed = 0;
  uint32_t inserted = 0;
  friend bool operator==(const Splice&, const Splice&) = default;
};
// ImageSource: kind 18, and the placeholder forms of kind 99: the source
// (its URI and the shared bytes and companion it may carry), and `form`: 0
// a source without a size, 1 a source with its intrinsic size, 2 none.
struct ImageSource {
  ::kiz_core::image::ImageSource source;
  uint8_t form = 2;
  float width = 0.0f;
  float height = 0.0f;

  bool has_source() const noexcept { return form != 2; }
  friend bool operator==(const ImageSource& a, const ImageSource& b) {
    return a.form == b.form && a.source == b.source && a.width == b.width &&
           a.height == b.height;
  }
};
// ImageOption: kind 99 by `form`: 0 to 2 the placeholder (in `placeholder`,
// whose form is the same), 3 a number, 4 a word and a number, 5 a byte.
struct ImageOption {
  uint8_t form = 2;
  ImageSource placeholder;
  float number = 0.0f;
  uint32_t word = 0;
  uint8_t byte = 0;
  friend bool operator==(const ImageOption&, const ImageOption&) = default;
};
// MediaContent: the content of a web view or video: none, a URL, or HTML
// with an optional base URL.
struct MediaContent {
  enum class Form : uint8_t { None = 0, Url = 1, Html = 2 };
  Form form = Form::None;
  base::SharedStr text;
  std::optional<base::SharedStr> base_url;
  friend bool operator==(const MediaContent&, const MediaContent&) = default;
};
// MediaText: kind 125 with a text: sub-kind 1 the content, 2 the page or
// video URL, 3 the HTML text, 4 the base URL, 5 to 7 text slots. The flag
// and number sub-kinds travel as `Tagged`.
struct MediaText {
  uint8_t sub_kind = 0;
  MediaContent content;  // sub-kind 1
  std::optional<base::SharedStr> text;
  friend bool operator==(const MediaText&, const MediaText&) = default;
};
// Bound: kinds 74 to 89, a prop whose value follows a shared source: the
// source, and its current value as the plain kind's value (kind and
// payload of that kind; none for kind 85, which only registers its source).
// Equal when they share the source and their current values are equal.
struct Bound {
  base::AnyRc source;
  std::shared_ptr<const StyleValue> current;
  friend bool operator==(const Bound& a, const Bound& b);
};
}  // namespace style_value

namespace style_value_kind {
inline constexpr uint8_t kNativeComponent = 0;
inline constexpr uint8_t kCustomProperty = 3;
inline constexpr uint8_t kNativeAnimation = 4;
inline constexpr uint8_t kStaticName = 5;
}  // namespace style_value_kind

struct StyleValue {
  uint8_t kind = 0;
  std::variant<style_value::Plain, style_value::Text, style_value::Named,
               style_value::NamedAnimation, style_value::StaticName, style_value::Tagged,
               style_value::Flag, style_value::Byte, style_value::Word,
               style_value::FollowTarget, style_value::FollowPlacement, style_value::Number,
               style_value::Numbers, style_value::Splice, style_value::ImageSource,
               style_value::ImageOption, style_value::MediaText, style_value::Bound>
      payload;

  // has_inner_tag: the kinds whose slot includes their inner tag.
  static constexpr bool has_inner_tag(uint8_t kind) noexcept {
    return kind == 20 || kind == 99 || kind == 105 || kind == 121 || kind == 122 || kind == 123 ||
           kind == 125;
  }

  // same_key: whether `a` and `b` are for the same slot: equal kinds and,
  // for kinds 3 and 4, the same name text (the same shared text, or the same
  // bytes), for kind 5 the same static name, and for the tagged kinds the
  // same inner tag. Kind 0 compares the kind alone, though it carries a name.
  static bool same_key(const StyleValue& a, const StyleValue& b) noexcept;

  // initial: the value the property of `value` takes when it is reset; none
  // for kinds that are not settable properties.
  static std::optional<StyleValue> initial(const StyleValue& value);

  friend bool operator==(const StyleValue&, const StyleValue&) = default;
};

namespace style_value {
inline bool operator==(const Bound& a, const Bound& b) {
  if (!same_allocation(a.source, b.source)) return false;
  if (a.current == nullptr || b.current == nullptr) return a.current == b.current;
  return a.current == b.current || *a.current == *b.current;
}
}  // namespace style_value

// StyleValueList::upsert: replaces the value of the same slot in place, or
// appends `value`.
struct StyleValueList {
  static void upsert(std::vector<StyleValue>& list, StyleValue value);
};

}  // namespace kiz_core::element
