// Test helper: structural comparison of style values (floats numerically,
// shared lists by their elements) and a short description for messages.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include <gtest/gtest.h>

#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_core::style::testing_support {

template <class T>
bool deref_equal(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

inline auto fields(const value::Position& v) { return std::tie(v.mode, v.fixed, v.sticky); }
inline auto fields(const value::Flex& v) { return std::tie(v.grow, v.shrink, v.basis); }
inline auto fields(const value::BorderStyle& v) { return std::tie(v.hidden, v.line); }
inline auto fields(const value::ObjectPosition& v) { return std::tie(v.x, v.y); }
inline auto fields(const value::TransformList& v) { return std::tie(v.entries); }
inline auto fields(const value::LineHeight& v) { return std::tie(v.kind, v.value); }
inline auto fields(const value::FontFamily& v) { return std::tie(v.index); }
inline auto fields(const value::LetterSpacing& v) { return std::tie(v.px, v.em); }
inline auto fields(const value::TextDecorationLine& v) { return std::tie(v.underline, v.line_through); }
inline auto fields(const value::FontVariant& v) { return std::tie(v.bits); }
inline auto fields(const value::TextShadow& v) { return std::tie(v.shadow); }
inline auto fields(const value::TextAlignment& v) { return std::tie(v.physical, v.alignment); }
inline auto fields(const value::TransitionProperty& v) { return std::tie(v.bits); }
inline auto fields(const value::Duration& v) { return std::tie(v.ms); }
inline auto fields(const value::TimingFunction& v) { return std::tie(v.x1, v.y1, v.x2, v.y2); }
inline auto fields(const value::IterationCount& v) { return std::tie(v.count); }
inline auto fields(const value::Paint& v) { return std::tie(v.kind, v.color); }
inline auto fields(const value::EnvLength& v) { return std::tie(v.inset, v.offset); }
inline auto fields(const value::TextAlignVertical& v) { return std::tie(v.fraction); }
inline auto fields(const value::NumberOfLines& v) { return std::tie(v.count); }
inline auto fields(const value::GridLine& v) { return std::tie(v.start, v.end); }
template <class T>
  requires requires(const T& v) { v.value; }
auto fields(const T& v) {
  return std::tie(v.value);
}

template <class T>
bool payload_equal(const T& a, const T& b) {
  if constexpr (std::is_empty_v<T>) {
    return true;
  } else if constexpr (std::is_same_v<T, value::CurrentColorText>) {
    return a.text == b.text && a.value->index() == b.value->index();
  } else if constexpr (std::is_same_v<T, value::BoxShadow>) {
    return deref_equal(a.shadows, b.shadows);
  } else if constexpr (std::is_same_v<T, value::Images>) {
    return deref_equal(a.gradients, b.gradients);
  } else if constexpr (std::is_same_v<T, value::Filters>) {
    return deref_equal(a.filters, b.filters);
  } else if constexpr (std::is_same_v<T, value::GridTemplate> || std::is_same_v<T, value::GridAuto>) {
    return deref_equal(a.tracks, b.tracks);
  } else if constexpr (std::is_same_v<T, value::DashArray>) {
    if (!a.dashes || !b.dashes) return !a.dashes && !b.dashes;
    return deref_equal(*a.dashes, *b.dashes);
  } else {
    return fields(a) == fields(b);
  }
}

inline bool same_value(const StyleValue& a, const StyleValue& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return payload_equal(x, *b.template get_if<T>());
      },
      static_cast<const StyleValueVariant&>(a));
}

}  // namespace kiz_core::style::testing_support
