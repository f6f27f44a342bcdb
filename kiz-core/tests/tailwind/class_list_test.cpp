// Utility classes read into class rules: variants, the important mark, group
// markers, the cascade order, and the utilities a class name stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/color/model.hpp>
#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/tailwind/class_list.hpp>
#include <kiz_core/tailwind/utilities.hpp>
#include <kiz_core/tailwind/values.hpp>

namespace kiz_core::tailwind {
namespace {

using core::classes::ClassRule;
using core::classes::ClassStyle;
using core::classes::ParsedClasses;
namespace cd = core::classes::decl;
namespace st = core::classes::states;
using P = style::StyleProperty;

const UtilityTheme& theme() { return *UtilityTheme::shared_default(); }

ParsedClasses parse(std::string_view text) { return parse_class_list(theme(), text); }

// The rules in the order the class core applies them.
std::vector<ClassRule> sorted(std::string_view text) {
  ParsedClasses p = parse(text);
  return ClassStyle::from_rules(std::move(p.rules), std::move(p.group_names)).rules;
}

// The computed style of the plain declarations of `text`, applied in order.
style::ComputedStyle computed(std::string_view text) {
  style::ComputedStyle s;
  for (const ClassRule& rule : sorted(text)) {
    for (const auto& d : rule.declarations) {
      if (const auto* early = std::get_if<cd::EarlyProperty>(&d)) (void)s.apply(early->code, early->value);
    }
  }
  for (const ClassRule& rule : sorted(text)) {
    for (const auto& d : rule.declarations) {
      if (const auto* p = std::get_if<cd::Property>(&d)) (void)s.apply(p->code, p->value);
    }
  }
  return s;
}

const cd::Property* first_property(std::string_view name) {
  static std::vector<UtilityStyle> kept;
  std::optional<UtilityStyles> styles = resolve_utility(theme(), name);
  if (!styles || styles->empty()) return nullptr;
  kept = std::move(*styles);
  return std::get_if<cd::Property>(&kept.front());
}

TEST(UtilityClassList, empty_and_blank_texts_give_nothing) {
  for (const char* text : {"", "   ", "\t\n "}) {
    const ParsedClasses p = parse(text);
    EXPECT_TRUE(p.rules.empty() && p.unknown.empty() && p.group_names.empty()) << text;
  }
}

TEST(UtilityClassList, layout_and_colour_utilities_reach_the_computed_style) {
  const style::ComputedStyle s =
      computed("flex flex-col items-center justify-between gap-2 px-4 py-[3px] w-1/2 h-10 "
               "bg-red-500 text-white rounded-lg border-2 opacity-50 font-bold text-sm");
  EXPECT_EQ(s.layout.display, 2);
  EXPECT_EQ(s.layout.flex_direction, 1);  // column
  EXPECT_EQ(s.layout.align_items, std::optional<uint8_t>(7));
  EXPECT_EQ(s.layout.justify_content, 7);
  EXPECT_EQ(s.layout.gap.width, style::Dimension::length(8));
  EXPECT_EQ(s.layout.padding.left, style::Dimension::length(16));
  EXPECT_EQ(s.layout.padding.top, style::Dimension::length(3));
  EXPECT_EQ(s.layout.size.width, style::Dimension::percent(0.5f));
  EXPECT_EQ(s.layout.size.height, style::Dimension::length(40));
  EXPECT_EQ(s.background_color, 0xFB2C36FFu);
  EXPECT_EQ(s.border_radius, 8.0f);
  EXPECT_EQ(s.specified_border_widths.top, 2.0f);
  EXPECT_FLOAT_EQ(s.opacity, 0.5f);
  EXPECT_EQ(s.font_size, std::optional<float>(14.0f));
  EXPECT_TRUE(parse("flex flex-col items-center bg-red-500 text-white font-bold").unknown.empty());
}

TEST(UtilityClassList, flex_defaults_to_a_row_whatever_the_order_of_a_direction) {
  EXPECT_EQ(computed("flex").layout.flex_direction, 0);
  EXPECT_EQ(computed("flex-col flex").layout.flex_direction, 1);
  EXPECT_EQ(computed("flex flex-col").layout.flex_direction, 1);
}

TEST(UtilityClassList, unknown_classes_are_kept_whole_and_the_others_still_apply) {
  const ParsedClasses p = parse("p-4 foo hover:nope foo:p-4 !!p-4 a:b: Flex p- px -p-4 w-[-10px]");
  EXPECT_EQ(p.rules.size(), 1u);
  EXPECT_EQ(p.unknown, (std::vector<std::string>{"foo", "hover:nope", "foo:p-4", "!!p-4", "a:b:",
                                                 "Flex", "p-", "px", "-p-4", "w-[-10px]"}));
}

TEST(UtilityClassList, the_cascade_puts_plain_rules_first_breakpoints_by_width_and_important_last) {
  struct Case {
    const char* text;
    float padding;  // the padding that wins with every condition met
  };
  const Case cases[] = {
      {"p-4 p-2", 8},           // later text wins among plain rules
      {"md:p-8 p-1", 32},       // a variant rule after the plain one
      {"lg:p-8 md:p-4", 32},    // the wider breakpoint last
      {"max-lg:p-8 max-md:p-4", 16},  // the narrower max width last
      {"!p-0 md:p-4", 0},       // important after all
      {"p-4! md:p-2", 16},
  };
  for (const Case& c : cases) {
    style::ComputedStyle s;
    for (const ClassRule& rule : sorted(c.text)) {
      for (const auto& d : rule.declarations) {
        if (const auto* p = std::get_if<cd::Property>(&d)) (void)s.apply(p->code, p->value);
      }
    }
    EXPECT_EQ(s.layout.padding.left, style::Dimension::length(c.padding)) << c.text;
  }
  const std::vector<ClassRule> rules = sorted("hover:bg-red-500 bg-blue-500");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].states, 0);
  EXPECT_EQ(rules[1].states, st::kHover);
}

TEST(UtilityClassList, variants_set_the_conditions_of_their_rule) {
  const auto only = [](std::string_view text) {
    ParsedClasses p = parse(text);
    EXPECT_EQ(p.rules.size(), 1u) << text;
    EXPECT_TRUE(p.unknown.empty()) << text;
    return p.rules.empty() ? ClassRule{} : p.rules.front();
  };
  EXPECT_EQ(only("hover:focus:p-1").states, st::kHover | st::kFocus);
  EXPECT_EQ(only("enabled:opacity-100").excluded_states, st::kDisabled);
  EXPECT_EQ(only("enabled:opacity-100").states, 0);
  EXPECT_EQ(only("dark:bg-black").dark, 1);
  EXPECT_EQ(only("first:odd:p-1").structure, 0x1 | 0x4);
  EXPECT_EQ(only("ltr:rtl:flex").direction, 1);
  EXPECT_EQ(only("motion-reduce:transition-none").motion, 1);
  EXPECT_EQ(only("md:lg:flex").min_width, std::optional<float>(1024.0f));
  EXPECT_EQ(only("md:lg:flex").sort_key.size(), 2u);
  EXPECT_EQ(only("max-[600px]:flex").max_width, std::optional<float>(600.0f));
  EXPECT_EQ(only("max-[600px]:flex").sort_key.front().value, -600000);
  const ClassRule px = only("min-[600px]:flex");
  EXPECT_EQ(px.min_width, std::optional<float>(600.0f));
  EXPECT_EQ(px.sort_key.front().kind, 51);
  EXPECT_EQ(px.sort_key.front().sub, 2);
  EXPECT_EQ(px.sort_key.front().value, 600000);
  const ClassRule rem = only("min-[37.5rem]:flex");
  EXPECT_EQ(rem.min_width, std::optional<float>(600.0f));
  EXPECT_EQ(rem.sort_key.front().sub, 3);
  EXPECT_EQ(rem.sort_key.front().value, 37500);
  EXPECT_EQ(only("md:flex").sort_key.front().value, 48000);
  const ClassRule data = only("data-open:flex");
  EXPECT_EQ(data.data_states, (std::vector<std::string>{"open"}));
  EXPECT_EQ(data.sort_key.front().kind, 46);
  const ClassRule group = only("group-hover:group-focus:underline");
  EXPECT_EQ(group.group, std::optional<std::string>(""));
  EXPECT_EQ(group.group_states, st::kHover | st::kFocus);
  ASSERT_EQ(group.sort_key.size(), 2u);
  EXPECT_EQ(group.sort_key[0].value, 34);
  EXPECT_EQ(group.sort_key[1].value, 35);
  EXPECT_EQ(only("group-hover/menu:flex").group, std::optional<std::string>("menu"));
  EXPECT_EQ(only("placeholder:text-red-500").placeholder, 1);
  EXPECT_EQ(only("selection:bg-blue-200").selection, 1);
  for (const char* unknown :
       {"group-hover/menu:group-focus/nav:flex", "data-Open:flex", "data-:flex", "min-[1e3px]:flex",
        "placeholder:bg-red-500", "placeholder:p-4", "group-first:flex", "[&:hover]:flex"}) {
    EXPECT_EQ(parse(unknown).unknown, (std::vector<std::string>{unknown}));
  }
}

TEST(UtilityClassList, group_markers_and_accepted_no_ops_add_no_rules) {
  const ParsedClasses p = parse("group group/menu md:antialiased will-change-[opacity]");
  EXPECT_TRUE(p.rules.empty());
  EXPECT_TRUE(p.unknown.empty());
  EXPECT_EQ(p.group_names, (std::vector<std::string>{"", "menu"}));
  EXPECT_EQ(ClassStyle::from_rules({}, p.group_names).tracked, st::kGroupTracked);
  EXPECT_EQ(parse("foo:antialiased").unknown.size(), 1u);
  EXPECT_EQ(parse("hover:group").unknown.size(), 1u);
}

TEST(UtilityNames, the_prefix_table_order_and_the_negative_prefix) {
  // inset-ring-2 is not taken by "inset"; border-x-2 never reaches "border".
  const std::optional<UtilityStyles> border_x = resolve_utility(theme(), "border-x-2");
  ASSERT_TRUE(border_x.has_value());
  ASSERT_EQ(border_x->size(), 3u);  // two widths and the default colour
  EXPECT_EQ(std::get<cd::Property>((*border_x)[0]).code, P::BorderLeftWidth);
  EXPECT_EQ(computed("-m-4").layout.margin.left, style::Dimension::length(-16));
  const cd::Property* m = first_property("m-[-10px]");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->code, P::Margin);
  // The bare corner names are their "-sm" forms.
  EXPECT_EQ(resolve_utility(theme(), "rounded-t")->size(), resolve_utility(theme(), "rounded-t-sm")->size());
  EXPECT_TRUE(resolve_utility(theme(), "transform-gpu").has_value());
  EXPECT_TRUE(resolve_utility(theme(), "transform-gpu")->empty());
  EXPECT_TRUE(resolve_utility(theme(), "shadow").has_value());
  EXPECT_FALSE(resolve_utility(theme(), "inset-shadow").has_value());  // no default entry
}

TEST(UtilityNames, the_families_refuse_what_their_grammar_does_not_read) {
  for (const char* known : {"ring", "ring-2", "ring-[3px]", "ring-red-500", "ring-current/50",
                            "ring-offset-2", "inset-ring-2", "inset-shadow-sm", "outline-offset-2",
                            "-outline-offset-2", "scale-x-110", "-scale-x-100", "scale-[1.2]",
                            "translate-x-1/2", "-translate-y-full", "rotate-[0.5turn]", "-rotate-45",
                            "skew-x-3", "brightness-150", "backdrop-blur-md", "blur", "hue-rotate-90",
                            "grayscale", "decoration-2", "decoration-red-500", "underline-offset-4",
                            "caret-blue-500", "mix-blend-multiply", "origin-top-left", "z-10", "-z-[5]",
                            "cursor-pointer", "duration-300", "ease-in-out", "delay-[0.5s]",
                            "basis-1/3", "aspect-video", "aspect-[4/3]", "grid-cols-3", "col-span-2",
                            "line-clamp-2", "tracking-wide", "leading-6", "font-[family-name:Inter]",
                            "size-4", "min-h-screen", "max-w-md", "w-fit", "shrink-0", "grow-[2]",
                            "drop-shadow", "drop-shadow-md", "drop-shadow-none", "drop-shadow-red-500",
                            "text-shadow-sm", "text-shadow-sm/50", "text-shadow-red-500", "text-shadow-none",
                            "stroke-2", "stroke-1.5", "stroke-none", "stroke-[3px]", "object-top-left",
                            "col-start-2", "-col-start-2", "row-3", "col-[1/-1]",
                            "auto-cols-[200px]", "bg-linear-45", "bg-conic-[0.25turn]", "from-10%",
                            "to-[12.5%]", "via-current", "tabular-nums", "normal-nums"}) {
    EXPECT_TRUE(resolve_utility(theme(), known).has_value()) << known;
  }
  for (const char* unknown : {"scale-x-05", "rotate-4.5", "brightness-12.5", "ring-1.5", "origin-left-top",
                              "mix-blend-[multiply]", "z-[1.5]", "duration-[-1ms]", "border-1.5",
                              "-p-4", "-scale", "cursor-nope", "aspect-4/0", "grid-cols-0", "w-screen-",
                              "from-12.5%", "col-start-0", "-col-start-auto", "auto-cols-3", "stroke-[-1px]"}) {
    EXPECT_FALSE(resolve_utility(theme(), unknown).has_value()) << unknown;
  }
}

TEST(UtilityNames, text_is_a_size_or_a_colour) {
  const style::ComputedStyle lg = computed("text-lg");
  EXPECT_EQ(lg.font_size, std::optional<float>(18.0f));
  const style::ComputedStyle size = computed("text-[15px]");
  EXPECT_EQ(size.font_size, std::optional<float>(15.0f));
  const cd::Property* color = first_property("text-red-500/50");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->code, P::Color);
  EXPECT_EQ(color->value.get_if<style::value::Color>()->value, std::optional<uint32_t>(0xFB2C3680u));
  const cd::Property* hex = first_property("text-[#ff0000]/25");
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->value.get_if<style::value::Color>()->value, std::optional<uint32_t>(0xFF000040u));
  EXPECT_FALSE(resolve_utility(theme(), "text-red-500/abc").has_value());
}

ThemeVariables variables() {
  ThemeVariables v;
  v.set_color("brand", {color::Hsla{0.0f, 0.0f, 1.0f, 1.0f}, color::Hsla{0.0f, 0.0f, 0.0f, 1.0f}});
  v.set_color("brand-blue", {color::Hsla{0.0f, 0.0f, 0.5f, 1.0f}, color::Hsla{0.0f, 0.0f, 0.5f, 1.0f}});
  v.set_color("same", {color::Hsla{0.0f, 0.0f, 1.0f, 1.0f}, color::Hsla{0.0f, 0.0f, 1.0f, 1.0f}});
  v.set_number("gap", 4.0f);
  v.set_font("body", "Inter Var, sans-serif");
  return v;
}

TEST(ThemeVariables, references_are_rewritten_as_arbitrary_values) {
  const ThemeVariables v = variables();
  struct Case {
    const char* utility;
    std::optional<std::string> light;
    std::optional<std::string> dark;
  };
  const Case cases[] = {
      {"bg-brand", "bg-[color:#ffffffff]", "bg-[color:#000000ff]"},
      {"text-brand/50", "text-[color:#ffffffff]/50", "text-[color:#000000ff]/50"},
      {"bg-(--brand)", "bg-[#ffffffff]", "bg-[#000000ff]"},
      {"bg-(color:--brand)", "bg-[color:#ffffffff]", "bg-[color:#000000ff]"},
      {"p-(--gap)", "p-[4px]", "p-[4px]"},
      {"z-(number:--gap)", "z-[number:4]", "z-[number:4]"},
      {"font-(family-name:--body)", "font-[family-name:Inter_Var,_sans-serif]",
       "font-[family-name:Inter_Var,_sans-serif]"},
      {"body", "font-[family-name:Inter_Var,_sans-serif]", "font-[family-name:Inter_Var,_sans-serif]"},
      {"font-(--body)", std::nullopt, std::nullopt},
      {"bg-(--missing)", std::nullopt, std::nullopt},
      {"p-(gap)", std::nullopt, std::nullopt},
      {"p-(--gap", std::nullopt, std::nullopt},
      {"m-(--gap)_(--missing)", std::nullopt, std::nullopt},
      {"-mt-brand", "-mt-[color:#ffffffff]", "-mt-[color:#000000ff]"},
      {"text-brand-blue", "text-[color:#808080ff]", "text-[color:#808080ff]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand_theme_references(v, c.utility, false), c.light) << c.utility;
    EXPECT_EQ(expand_theme_references(v, c.utility, true), c.dark) << c.utility;
  }
  EXPECT_FALSE(expand_theme_references(ThemeVariables{}, "bg-brand", false).has_value());
}

TEST(ThemeVariables, a_colour_that_differs_by_scheme_gives_a_light_and_a_dark_rule) {
  UtilityTheme themed = theme();
  themed.variables = std::make_shared<const ThemeVariables>(variables());
  ParsedClasses p = parse_class_list(themed, "bg-brand");
  ASSERT_EQ(p.rules.size(), 2u);
  EXPECT_EQ(p.rules[0].dark, 0);
  EXPECT_EQ(p.rules[1].dark, 1);
  const ClassStyle style = ClassStyle::from_rules(std::move(p.rules), {});
  EXPECT_EQ(style.flags & (core::classes::flags::kDark | core::classes::flags::kMarker),
            core::classes::flags::kDark | core::classes::flags::kMarker);
  p = parse_class_list(themed, "bg-same");
  ASSERT_EQ(p.rules.size(), 1u);
  EXPECT_EQ(p.rules[0].dark, 2);
  p = parse_class_list(themed, "dark:bg-brand");
  ASSERT_EQ(p.rules.size(), 1u);
  EXPECT_EQ(p.rules[0].dark, 1);
  EXPECT_EQ(std::get<cd::Property>(p.rules[0].declarations[0]).value.get_if<style::value::Color>()->value,
            std::optional<uint32_t>(0x000000FFu));
  EXPECT_EQ(parse_class_list(themed, "bg-nothing").unknown.size(), 1u);
  EXPECT_EQ(parse_class_list(theme(), "bg-brand").unknown.size(), 1u) << "without variables";
}

TEST(UtilityValues, readers_accept_their_grammar_and_refuse_the_rest) {
  EXPECT_EQ(parse_plain_number("1.5"), std::optional<float>(1.5f));
  for (const char* refused : {"1.50", "4.0", ".5", "+4", "04", "1e2", "-0", ""}) {
    EXPECT_FALSE(parse_plain_number(refused).has_value()) << refused;
  }
  EXPECT_EQ(arbitrary_value("[a_b]"), std::optional<std::string>("a b"));
  EXPECT_EQ(arbitrary_value("[a\\_b]"), std::optional<std::string>("a_b"));
  EXPECT_EQ(arbitrary_value("[_]"), std::optional<std::string>(" "));
  EXPECT_FALSE(arbitrary_value("[]").has_value());
  struct Spacing {
    const char* text;
    bool negative;
    std::optional<style::StyleLength> expected;
  };
  const Spacing spacing[] = {
      {"4", false, style::StyleLength::px(16)},
      {"0.25", false, style::StyleLength::px(1)},
      {"0.3", false, std::nullopt},
      {"1/2", true, style::StyleLength::percent(-0.5f)},
      {"full", true, style::StyleLength::percent(-1)},
      {"auto", true, std::nullopt},
      {"[length:12px]", false, style::StyleLength::px(12)},
      {"[2rem]", false, style::StyleLength::px(32)},
      {"[10]", false, std::nullopt},
      {"[0]", false, style::StyleLength::px(0)},
      {"[50%]", false, style::StyleLength::percent(0.5f)},
  };
  for (const Spacing& c : spacing) {
    EXPECT_EQ(spacing_length(4.0f, 16.0f, c.text, c.negative, true), c.expected) << c.text;
  }
  EXPECT_EQ(parse_duration("[0.3s]"), std::optional<float>(300.0f));
  EXPECT_EQ(parse_duration("[300ms]"), std::optional<float>(300.0f));
  EXPECT_FALSE(parse_duration("[-1ms]").has_value());
  EXPECT_FALSE(parse_duration("1.5").has_value());
  EXPECT_EQ(theme_color(theme(), "[color:red]"), std::optional<uint32_t>(0xFF0000FFu));
  EXPECT_EQ(theme_color(theme(), "[red]x"), std::optional<uint32_t>(0xFF0000FFu));
  EXPECT_EQ(theme_color(theme(), "[red]/50"), std::optional<uint32_t>(0xFF000080u));
  EXPECT_EQ(is_current_color("current/50"), std::optional<float>(0.5f));
  EXPECT_FALSE(is_current_color("[currentcolor]x").has_value());
}

}  // namespace
}  // namespace kiz_core::tailwind
