// Every CSS reader against malformed text: truncations and mutations of
// valid texts, huge numbers, NaN and infinity, unknown units, unbalanced
// parentheses and non-ASCII bytes. Under the sanitizers an out-of-bounds
// read fails the run; the tables also pin the refusals.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/color/model.hpp>
#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/color.hpp>
#include <kiz_core/css/current_color.hpp>
#include <kiz_core/css/gradient.hpp>
#include <kiz_core/css/grid.hpp>
#include <kiz_core/css/shadow.hpp>
#include <kiz_core/css/transform_props.hpp>
#include <kiz_core/fonts/resolve.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/transform/transform.hpp>

namespace kiz_core::css {
namespace {

// One reader: runs it and says whether it accepted the text.
struct Reader {
  std::string_view name;
  std::function<bool(std::string_view)> accepts;
};

std::vector<Reader> readers() {
  return {
      {"parse_number", [](std::string_view t) { return parse_number(t).has_value(); }},
      {"parse_length_px", [](std::string_view t) { return parse_length_px(t).has_value(); }},
      {"parse_angle_deg", [](std::string_view t) { return parse_angle_deg(t).has_value(); }},
      {"parse_color", [](std::string_view t) { return parse_color(t).has_value(); }},
      {"parse_gradient", [](std::string_view t) { return parse_gradient(t).has_value(); }},
      {"parse_shadow_list", [](std::string_view t) { return parse_shadow_list(t).has_value(); }},
      {"parse_filter", [](std::string_view t) { return parse_filter(t).has_value(); }},
      {"parse_track_sizing", [](std::string_view t) { return parse_track_sizing(t).has_value(); }},
      {"parse_grid_template", [](std::string_view t) { return parse_grid_template(t).has_value(); }},
      {"parse_rotate_property", [](std::string_view t) { return parse_rotate_property(t).has_value(); }},
      {"parse_translate_property",
       [](std::string_view t) { return parse_translate_property(t).has_value(); }},
      {"parse_transform", [](std::string_view t) { return transform::parse_transform(t).has_value(); }},
      {"parse_scale", [](std::string_view t) { return transform::parse_scale(t).has_value(); }},
      {"parse_interpolation", [](std::string_view t) { return parse_interpolation(t).has_value(); }},
      {"parse_color_text",
       [](std::string_view t) {
         return !std::holds_alternative<color::parsed::Invalid>(color::parse_color_text(t));
       }},
      {"parse_family_list", [](std::string_view t) { return !fonts::parse_family_list(t).empty(); }},
      {"keyword_value",
       [](std::string_view t) {
         // The properties with their own text readers; every property is
         // run through its parser in the style parse tests.
         using P = style::StyleProperty;
         bool any = false;
         for (const std::uint8_t p :
              {P::BorderColor, P::Color, P::Fill, P::FontWeight, P::LineHeight, P::AspectRatio,
               P::TransitionTimingFunction, P::TransitionProperty, P::TransitionDuration,
               P::LetterSpacing, P::GridAutoFlow, P::FontVariant, P::FontFamily}) {
           any |= keyword_value(p, style::StyleInput::text(t)).has_value();
         }
         return any;
       }},
  };
}

// Texts that every reader but the family-list reader refuses.
const std::vector<std::string> kRefusedEverywhere = {
    "(",
    ")",
    "((((((((",
    "))))))))",
    "rgb(1 2 3",
    "linear-gradient(red, blue",
    "rotate(45deg",
    "nan",
    "-inf",
    "NaNpx",
    "infdeg",
    "1e99999px",
    "-1e39rem",
    "12vw",
    "3qq",
    "\xFF\xFE\xFD",
    "\xC3",
    "\xE2\x82",
    "\xF0\x9F\x98",
    "\xE6\x96\x87\xE5\xAD\x97",
    "#\xC3\xA9\xC3\xA9\xC3\xA9",
    "\xEF\xBC\x91\xEF\xBC\x90px",  // full-width digits
};

TEST(CssMalformed, clearly_malformed_texts_are_refused_by_every_reader) {
  for (const Reader& r : readers()) {
    if (r.name == "parse_family_list" || r.name == "keyword_value") continue;
    for (const std::string& text : kRefusedEverywhere) {
      // The word splitter drops a closing bracket that opens no word, so a
      // template of closing brackets alone reads as the empty template.
      if (r.name == "parse_grid_template" && text.find_first_not_of(')') == std::string::npos) continue;
      SCOPED_TRACE(testing::Message() << r.name << " on \"" << text << "\"");
      EXPECT_FALSE(r.accepts(text));
    }
  }
}

const std::vector<std::string> kValidSamples = {
    "rgb(255 0 0 / 50%)",
    "hsl(120deg, 100%, 50%)",
    "oklch(62.8% 0.2577 29.23 / 0.5)",
    "color-mix(in oklch longer hue, red 20%, rgb(0 0 255))",
    "#ff000080",
    "linear-gradient(90deg in oklab, red 10%, blue 90%)",
    "radial-gradient(circle at 25% 75%, red, blue)",
    "conic-gradient(from 90deg at 50% 50%, red, blue 0.5turn)",
    "0 1px 2px rgb(0 0 0 / 0.2), inset 0 0 0 1px #000",
    "drop-shadow(0 2px 4px red)",
    "[a] repeat(auto-fill, minmax(100px, 1fr)) [b c] fit-content(40%)",
    "rotate(45deg) translate(10px, 50%) scale(2, 3)",
    "x 90deg",
    "50% 2rem",
    "hsb(-30 120 50 / 50%)",
    "'Inter', \"Fira Code\", system-ui",
};

// Runs every reader on `text`; the only check is that nothing crashes or
// reads out of bounds.
void run_all(const std::vector<Reader>& rs, std::string_view text) {
  for (const Reader& r : rs) (void)r.accepts(text);
}

TEST(CssMalformed, every_truncation_of_valid_texts_is_read_safely) {
  const std::vector<Reader> rs = readers();
  for (const std::string& sample : kValidSamples) {
    SCOPED_TRACE(sample);
    for (std::size_t n = 0; n <= sample.size(); ++n) {
      // Copies, so that a read past the end of the slice is past the buffer.
      run_all(rs, std::string(sample.substr(0, n)));
      run_all(rs, std::string(sample.substr(n)));
    }
  }
}

TEST(CssMalformed, every_single_byte_mutation_is_read_safely) {
  const std::vector<Reader> rs = readers();
  const char replacements[] = {'(', ')', ',', '%', ' ', '\0', '\xFF'};
  for (const std::string& sample : kValidSamples) {
    SCOPED_TRACE(sample);
    for (std::size_t i = 0; i < sample.size(); ++i) {
      for (const char c : replacements) {
        std::string mutated = sample;
        mutated[i] = c;
        run_all(rs, mutated);
      }
    }
  }
}

TEST(CssMalformed, random_byte_strings_are_read_safely) {
  const std::vector<Reader> rs = readers();
  std::mt19937 rng(20240611);
  const std::string alphabet = "()[],/%#-+.e0123456789 pxremdegturnrgbhslokchin\xC3\xA9\xFF";
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 24, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    run_all(rs, text);
  }
}

}  // namespace
}  // namespace kiz_core::css
