// Theme tokens: the named colours, numbers and font families that components
// style themselves with.
//
// A `Tokens` value is the theme: three maps from a token name to a colour
// pair (one colour for the light and one for the dark appearance), to a
// number (pixels) and to a font family. The core publishes the tokens in
// force through the ambient tokens signal; the widget library builds them
// from theme documents and resolves them into its fixed record.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/color/model.hpp>

namespace kiz_core::core::components {

// ThemeColor: one theme colour, the light and the dark `Hsla`. All zeros is
// transparent black.
struct ThemeColor {
  color::Hsla light{0.0f, 0.0f, 0.0f, 0.0f};
  color::Hsla dark{0.0f, 0.0f, 0.0f, 0.0f};

  friend bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

// TokenNameHash: heterogeneous lookup by text view.
struct TokenNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

template <class V>
using TokenMap = std::unordered_map<std::string, V, TokenNameHash, std::equal_to<>>;

struct Tokens {
  TokenMap<ThemeColor> colors;
  TokenMap<float> numbers;
  TokenMap<base::SharedStr> fonts;

  // Writes store a copy of the name and replace an earlier entry.
  void set_color(std::string_view name, ThemeColor value) {
    colors.insert_or_assign(std::string(name), value);
  }
  void set_number(std::string_view name, float value) {
    numbers.insert_or_assign(std::string(name), value);
  }
  // set_font: the family becomes a new shared text.
  void set_font(std::string_view name, std::string_view family) {
    fonts.insert_or_assign(std::string(name), base::SharedStr::from_string(std::string(family)));
  }

  std::optional<ThemeColor> color(std::string_view name) const {
    if (colors.empty()) return std::nullopt;
    auto it = colors.find(name);
    if (it == colors.end()) return std::nullopt;
    return it->second;
  }
  std::optional<float> number(std::string_view name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
  }
  const base::SharedStr* font(std::string_view name) const {
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : &it->second;
  }

  // Equality of the change test: same entries; colours compare their eight
  // floats by bit pattern (a NaN equals the same NaN, -0 is not +0), numbers
  // by IEEE equality, fonts as texts.
  friend bool operator==(const Tokens& a, const Tokens& b) {
    if (a.colors.size() != b.colors.size() || a.numbers.size() != b.numbers.size() ||
        a.fonts.size() != b.fonts.size()) {
      return false;
    }
    for (const auto& [name, value] : a.colors) {
      auto it = b.colors.find(name);
      if (it == b.colors.end() || !same_bits(value, it->second)) return false;
    }
    for (const auto& [name, value] : a.numbers) {
      auto it = b.numbers.find(name);
      if (it == b.numbers.end() || !(value == it->second)) return false;
    }
    for (const auto& [name, value] : a.fonts) {
      auto it = b.fonts.find(name);
      if (it == b.fonts.end() || !(value == it->second)) return false;
    }
    return true;
  }

 private:
  static bool same_bits(const color::Hsla& a, const color::Hsla& b) noexcept {
    return std::bit_cast<uint32_t>(a.h) == std::bit_cast<uint32_t>(b.h) &&
           std::bit_cast<uint32_t>(a.s) == std::bit_cast<uint32_t>(b.s) &&
           std::bit_cast<uint32_t>(a.l) == std::bit_cast<uint32_t>(b.l) &&
           std::bit_cast<uint32_t>(a.a) == std::bit_cast<uint32_t>(b.a);
  }
  static bool same_bits(const ThemeColor& a, const ThemeColor& b) noexcept {
    return same_bits(a.light, b.light) && same_bits(a.dark, b.dark);
  }
};

}  // namespace kiz_core::core::components

namespace kiz_core::core::components {

// ThemeError: the one failure of the theme parser (text that is not JSON).
struct ThemeError {
  std::string text;
  friend bool operator==(const ThemeError&, const ThemeError&) = default;
};

}  // namespace kiz_core::core::components
