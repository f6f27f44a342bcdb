// Equality of style values; see `operator==` in value.hpp.
#include <kiz_core/style/value.hpp>

#include <bit>
#include <cmath>
#include <type_traits>

namespace kiz_core::style {

namespace {

// nan_equal: numeric equality in which two NaNs are equal.
bool nan_equal(float a, float b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }

bool nan_equal(const std::optional<float>& a, const std::optional<float>& b) noexcept {
  if (a.has_value() != b.has_value()) return false;
  return !a || nan_equal(*a, *b);
}

// same_bits: a length compared as the word it is stored in.
bool same_bits(const Dimension& a, const Dimension& b) noexcept {
  return a.tag == b.tag && std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

bool same_bits(const std::optional<Dimension>& a, const std::optional<Dimension>& b) noexcept {
  if (a.has_value() != b.has_value()) return false;
  return !a || same_bits(*a, *b);
}

// same_elements: shared lists by their elements; no list has none.
template <class T>
bool same_elements(const std::shared_ptr<const std::vector<T>>& a,
                   const std::shared_ptr<const std::vector<T>>& b) noexcept {
  const std::size_t na = a == nullptr ? 0 : a->size();
  const std::size_t nb = b == nullptr ? 0 : b->size();
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i) {
    if (!((*a)[i] == (*b)[i])) return false;
  }
  return true;
}

// The payloads by variant. Plain fields compare numerically (defaulted
// equality); the others are written out.
template <class T>
bool payload_equal(const T& a, const T& b) noexcept {
  using namespace value;
  if constexpr (std::is_empty_v<T>) {
    return true;
  } else if constexpr (std::is_same_v<T, Display> || std::is_same_v<T, BoxSizing> ||
                       std::is_same_v<T, FlexDirection> || std::is_same_v<T, FlexWrap> ||
                       std::is_same_v<T, ContentAlignment> || std::is_same_v<T, ItemAlignment> ||
                       std::is_same_v<T, VerticalAlign> || std::is_same_v<T, OptionalFlag> ||
                       std::is_same_v<T, Flag> || std::is_same_v<T, Color> ||
                       std::is_same_v<T, ObjectFit> || std::is_same_v<T, value::TransformOrigin> ||
                       std::is_same_v<T, FontWeight> ||
                       std::is_same_v<T, TextTransform> || std::is_same_v<T, GlassEffect> ||
                       std::is_same_v<T, MixBlendMode> || std::is_same_v<T, Cursor> ||
                       std::is_same_v<T, AnimationName> ||
                       std::is_same_v<T, TextOverflow> ||
                       std::is_same_v<T, PointerEvents> || std::is_same_v<T, TextDecorationStyle> ||
                       std::is_same_v<T, GridAutoFlow> || std::is_same_v<T, value::GridPlacement> ||
                       std::is_same_v<T, Pixels> || std::is_same_v<T, OptionalPixels>) {
    return a.value == b.value;
  } else if constexpr (std::is_same_v<T, FontFamily>) {
    return a.index == b.index;
  } else if constexpr (std::is_same_v<T, FontVariant> || std::is_same_v<T, TransitionProperty>) {
    return a.bits == b.bits;
  } else if constexpr (std::is_same_v<T, TextShadow>) {
    return a.shadow == b.shadow;
  } else if constexpr (std::is_same_v<T, IterationCount> || std::is_same_v<T, NumberOfLines>) {
    return a.count == b.count;
  } else if constexpr (std::is_same_v<T, TextAlignVertical>) {
    return a.fraction == b.fraction;
  } else if constexpr (std::is_same_v<T, Position>) {
    return a.mode == b.mode && a.fixed == b.fixed && a.sticky == b.sticky;
  } else if constexpr (std::is_same_v<T, Flex>) {
    return nan_equal(a.grow, b.grow) && nan_equal(a.shrink, b.shrink) && same_bits(a.basis, b.basis);
  } else if constexpr (std::is_same_v<T, Number>) {
    return nan_equal(a.value, b.value);
  } else if constexpr (std::is_same_v<T, OptionalNumber>) {
    return nan_equal(a.value, b.value);
  } else if constexpr (std::is_same_v<T, BoxSize> || std::is_same_v<T, LengthAuto> ||
                       std::is_same_v<T, Length> || std::is_same_v<T, LogicalInset> ||
                       std::is_same_v<T, LogicalPadding>) {
    return same_bits(a.value, b.value);
  } else if constexpr (std::is_same_v<T, CurrentColorText>) {
    if (a.text != b.text) return false;
    if (a.value.empty() || b.value.empty()) return a.value.empty() && b.value.empty();
    return *a.value == *b.value;
  } else if constexpr (std::is_same_v<T, BorderStyle>) {
    return a.hidden == b.hidden && a.line == b.line;
  } else if constexpr (std::is_same_v<T, ObjectPosition>) {
    return a.x == b.x && a.y == b.y;
  } else if constexpr (std::is_same_v<T, TransformList>) {
    return a.entries == b.entries;
  } else if constexpr (std::is_same_v<T, LineHeight>) {
    // The normal line height carries no number.
    return a.kind == b.kind && (a.kind == LineHeightKind::Normal || a.value == b.value);
  } else if constexpr (std::is_same_v<T, LetterSpacing>) {
    return a.px == b.px && nan_equal(a.em, b.em);
  } else if constexpr (std::is_same_v<T, TextDecorationLine>) {
    return a.underline == b.underline && a.line_through == b.line_through;
  } else if constexpr (std::is_same_v<T, TextAlignment>) {
    return a.physical == b.physical && a.alignment == b.alignment;
  } else if constexpr (std::is_same_v<T, BoxShadow>) {
    return same_elements(a.shadows, b.shadows);
  } else if constexpr (std::is_same_v<T, Images>) {
    return same_elements(a.gradients, b.gradients);
  } else if constexpr (std::is_same_v<T, Filters>) {
    return same_elements(a.filters, b.filters);
  } else if constexpr (std::is_same_v<T, Duration>) {
    return nan_equal(a.ms, b.ms);
  } else if constexpr (std::is_same_v<T, TimingFunction>) {
    return nan_equal(a.x1, b.x1) && nan_equal(a.y1, b.y1) && nan_equal(a.x2, b.x2) &&
           nan_equal(a.y2, b.y2);
  } else if constexpr (std::is_same_v<T, Paint>) {
    // Only a colour paint carries its colour.
    return a.kind == b.kind && (a.kind != PaintKind::Color || a.color == b.color);
  } else if constexpr (std::is_same_v<T, DashArray>) {
    if (a.dashes.has_value() != b.dashes.has_value()) return false;
    if (!a.dashes) return true;
    const DashList& x = *a.dashes;
    const DashList& y = *b.dashes;
    // The same list is equal to itself without a look at its numbers.
    if (x == y) return true;
    return same_elements(x, y);
  } else if constexpr (std::is_same_v<T, EnvLength>) {
    return a.offset == b.offset && a.inset == b.inset;
  } else if constexpr (std::is_same_v<T, GridTemplate>) {
    if (a.tracks == nullptr || b.tracks == nullptr) return a.tracks == b.tracks;
    return *a.tracks == *b.tracks;
  } else if constexpr (std::is_same_v<T, GridAuto>) {
    const std::size_t na = a.tracks == nullptr ? 0 : a.tracks->size();
    const std::size_t nb = b.tracks == nullptr ? 0 : b.tracks->size();
    if (na != nb) return false;
    for (std::size_t i = 0; i < na; ++i) {
      const css::TrackSizing& x = (*a.tracks)[i];
      const css::TrackSizing& y = (*b.tracks)[i];
      if (!same_bits(x.min, y.min) || !same_bits(x.max, y.max)) return false;
    }
    return true;
  } else if constexpr (std::is_same_v<T, GridLine>) {
    return a.start == b.start && a.end == b.end;
  } else {
    static_assert(!sizeof(T), "a style value variant without its equality");
  }
}

}  // namespace

bool operator==(const StyleValue& a, const StyleValue& b) noexcept {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) noexcept {
        using T = std::remove_cvref_t<decltype(x)>;
        return payload_equal(x, *b.template get_if<T>());
      },
      static_cast<const StyleValueVariant&>(a));
}

}  // namespace kiz_core::style
