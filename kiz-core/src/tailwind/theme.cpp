#include <kiz_core/tailwind/theme.hpp>

#include <fmt/format.h>

namespace kiz_core::tailwind {

namespace {

struct Family {
  const char* name;
  std::array<uint32_t, 11> rgb;
};

constexpr std::array<int, 11> kShades{50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950};

// The palette: red, green and blue bytes of each shade, fully opaque.
constexpr std::array<Family, 26> kPalette{{
    {"red", {0xfef2f2, 0xffe2e2, 0xffc9c9, 0xffa2a2, 0xff6467, 0xfb2c36, 0xe7000b, 0xc10007, 0x9f0712, 0x82181a, 0x460809}},
    {"orange", {0xfff7ed, 0xffedd4, 0xffd6a7, 0xffb86a, 0xff8904, 0xff6900, 0xf54900, 0xca3500, 0x9f2d00, 0x7e2a0c, 0x441306}},
    {"amber", {0xfffbeb, 0xfef3c6, 0xfee685, 0xffd230, 0xffb900, 0xfe9a00, 0xe17100, 0xbb4d00, 0x973c00, 0x7b3306, 0x461901}},
    {"yellow", {0xfefce8, 0xfef9c2, 0xfff085, 0xffdf20, 0xfdc700, 0xf0b100, 0xd08700, 0xa65f00, 0x894b00, 0x733e0a, 0x432004}},
    {"lime", {0xf7fee7, 0xecfcca, 0xd8f999, 0xbbf451, 0x9ae600, 0x7ccf00, 0x5ea500, 0x497d00, 0x3c6300, 0x35530e, 0x192e03}},
    {"green", {0xf0fdf4, 0xdcfce7, 0xb9f8cf, 0x7bf1a8, 0x05df72, 0x00c950, 0x00a63e, 0x008236, 0x016630, 0x0d542b, 0x032e15}},
    {"emerald", {0xecfdf5, 0xd0fae5, 0xa4f4cf, 0x5ee9b5, 0x00d492, 0x00bc7d, 0x009966, 0x007a55, 0x006045, 0x004f3b, 0x002c22}},
    {"teal", {0xf0fdfa, 0xcbfbf1, 0x96f7e4, 0x46ecd5, 0x00d5be, 0x00bba7, 0x009689, 0x00786f, 0x005f5a, 0x0b4f4a, 0x022f2e}},
    {"cyan", {0xecfeff, 0xcefafe, 0xa2f4fd, 0x53eafd, 0x00d3f2, 0x00b8db, 0x0092b8, 0x007595, 0x005f78, 0x104e64, 0x053345}},
    {"sky", {0xf0f9ff, 0xdff2fe, 0xb8e6fe, 0x74d4ff, 0x00bcff, 0x00a6f4, 0x0084d1, 0x0069a8, 0x00598a, 0x024a70, 0x052f4a}},
    {"blue", {0xeff6ff, 0xdbeafe, 0xbedbff, 0x8ec5ff, 0x51a2ff, 0x2b7fff, 0x155dfc, 0x1447e6, 0x193cb8, 0x1c398e, 0x162456}},
    {"indigo", {0xeef2ff, 0xe0e7ff, 0xc6d2ff, 0xa3b3ff, 0x7c86ff, 0x615fff, 0x4f39f6, 0x432dd7, 0x372aac, 0x312c85, 0x1e1a4d}},
    {"violet", {0xf5f3ff, 0xede9fe, 0xddd6ff, 0xc4b4ff, 0xa684ff, 0x8e51ff, 0x7f22fe, 0x7008e7, 0x5d0ec0, 0x4d179a, 0x2f0d68}},
    {"purple", {0xfaf5ff, 0xf3e8ff, 0xe9d4ff, 0xdab2ff, 0xc27aff, 0xad46ff, 0x9810fa, 0x8200db, 0x6e11b0, 0x59168b, 0x3c0366}},
    {"fuchsia", {0xfdf4ff, 0xfae8ff, 0xf6cfff, 0xf4a8ff, 0xed6aff, 0xe12afb, 0xc800de, 0xa800b7, 0x8a0194, 0x721378, 0x4b004f}},
    {"pink", {0xfdf2f8, 0xfce7f3, 0xfccee8, 0xfda5d5, 0xfb64b6, 0xf6339a, 0xe60076, 0xc6005c, 0xa3004c, 0x861043, 0x510424}},
    {"rose", {0xfff1f2, 0xffe4e6, 0xffccd3, 0xffa1ad, 0xff637e, 0xff2056, 0xec003f, 0xc70036, 0xa50036, 0x8b0836, 0x4d0218}},
    {"slate", {0xf8fafc, 0xf1f5f9, 0xe2e8f0, 0xcad5e2, 0x90a1b9, 0x62748e, 0x45556c, 0x314158, 0x1d293d, 0x0f172b, 0x020618}},
    {"gray", {0xf9fafb, 0xf3f4f6, 0xe5e7eb, 0xd1d5dc, 0x99a1af, 0x6a7282, 0x4a5565, 0x364153, 0x1e2939, 0x101828, 0x030712}},
    {"zinc", {0xfafafa, 0xf4f4f5, 0xe4e4e7, 0xd4d4d8, 0x9f9fa9, 0x71717b, 0x52525c, 0x3f3f46, 0x27272a, 0x18181b, 0x09090b}},
    {"neutral", {0xfafafa, 0xf5f5f5, 0xe5e5e5, 0xd4d4d4, 0xa1a1a1, 0x737373, 0x525252, 0x404040, 0x262626, 0x171717, 0x0a0a0a}},
    {"stone", {0xfafaf9, 0xf5f5f4, 0xe7e5e4, 0xd6d3d1, 0xa6a09b, 0x79716b, 0x57534d, 0x44403b, 0x292524, 0x1c1917, 0x0c0a09}},
    {"mauve", {0xfafafa, 0xf3f1f3, 0xe7e4e7, 0xd7d0d7, 0xa89ea9, 0x79697b, 0x594c5b, 0x463947, 0x2a212c, 0x1d161e, 0x0c090c}},
    {"olive", {0xfbfbf9, 0xf4f4f0, 0xe8e8e3, 0xd8d8d0, 0xabab9c, 0x7c7c67, 0x5b5b4b, 0x474739, 0x2b2b22, 0x1d1d16, 0x0c0c09}},
    {"mist", {0xf9fbfb, 0xf1f3f3, 0xe3e7e8, 0xd0d6d8, 0x9ca8ab, 0x67787c, 0x4b585b, 0x394447, 0x22292b, 0x161b1d, 0x090b0c}},
    {"taupe", {0xfbfaf9, 0xf3f1f1, 0xe8e4e3, 0xd8d2d0, 0xaba09c, 0x7c6d67, 0x5b4f4b, 0x473c39, 0x2b2422, 0x1d1816, 0x0c0a09}},
}};

std::vector<css::Shadow> shadow_text(std::string_view text) {
  return css::parse_shadow_list(text).value_or(std::vector<css::Shadow>{});
}

}  // namespace

UtilityTheme UtilityTheme::default_theme() {
  UtilityTheme t;
  t.breakpoints = {{"sm", 640.0f, true}, {"md", 768.0f, true}, {"lg", 1024.0f, true},
                   {"xl", 1280.0f, true}, {"2xl", 1536.0f, true}};
  for (const Family& f : kPalette) {
    for (std::size_t i = 0; i < kShades.size(); ++i) {
      t.colors.emplace(fmt::format("{}-{}", f.name, kShades[i]), (f.rgb[i] << 8) | 0xFFu);
    }
  }
  t.colors.emplace("black", 0x000000FFu);
  t.colors.emplace("white", 0xFFFFFFFFu);
  t.colors.emplace("transparent", 0x00000000u);
  t.containers = {{"3xs", 256.0f}, {"2xs", 288.0f}, {"xs", 320.0f}, {"sm", 384.0f},
                  {"md", 448.0f}, {"lg", 512.0f}, {"xl", 576.0f}, {"2xl", 672.0f},
                  {"3xl", 768.0f}, {"4xl", 896.0f}, {"5xl", 1024.0f}, {"6xl", 1152.0f},
                  {"7xl", 1280.0f}};
  t.font_sizes = {{"xs", {12.0f, 4.0f / 3.0f}},  {"sm", {14.0f, 10.0f / 7.0f}},
                  {"base", {16.0f, 1.5f}},       {"lg", {18.0f, 14.0f / 9.0f}},
                  {"xl", {20.0f, 1.4f}},         {"2xl", {24.0f, 4.0f / 3.0f}},
                  {"3xl", {30.0f, 1.2f}},        {"4xl", {36.0f, 10.0f / 9.0f}},
                  {"5xl", {48.0f, 1.0f}},        {"6xl", {60.0f, 1.0f}},
                  {"7xl", {72.0f, 1.0f}},        {"8xl", {96.0f, 1.0f}},
                  {"9xl", {128.0f, 1.0f}}};
  t.font_weights = {{"thin", 100},   {"extralight", 200}, {"light", 300},
                    {"normal", 400}, {"medium", 500},     {"semibold", 600},
                    {"bold", 700},   {"extrabold", 800},  {"black", 900}};
  t.font_families = {{"sans", std::nullopt}, {"serif", "serif"}, {"mono", "monospace"}};
  t.tracking = {{"tighter", -0.05f}, {"tight", -0.025f}, {"normal", 0.0f},
                {"wide", 0.025f},    {"wider", 0.05f},   {"widest", 0.1f}};
  t.leading = {{"none", 1.0f},       {"tight", 1.25f},   {"snug", 1.375f},
               {"normal", 1.5f},     {"relaxed", 1.625f}, {"loose", 2.0f}};
  t.radius = {{"xs", 2.0f}, {"sm", 4.0f},   {"md", 6.0f},   {"lg", 8.0f},
              {"xl", 12.0f}, {"2xl", 16.0f}, {"3xl", 24.0f}, {"4xl", 32.0f}};
  const std::string sm = "0 1px 3px 0 rgb(0 0 0 / 0.1), 0 1px 2px -1px rgb(0 0 0 / 0.1)";
  t.shadows = {{"2xs", shadow_text("0 1px rgb(0 0 0 / 0.05)")},
               {"xs", shadow_text("0 1px 2px 0 rgb(0 0 0 / 0.05)")},
               {"sm", shadow_text(sm)},
               {"", shadow_text(sm)},
               {"md", shadow_text("0 4px 6px -1px rgb(0 0 0 / 0.1), 0 2px 4px -2px rgb(0 0 0 / 0.1)")},
               {"lg", shadow_text("0 10px 15px -3px rgb(0 0 0 / 0.1), 0 4px 6px -4px rgb(0 0 0 / 0.1)")},
               {"xl", shadow_text("0 20px 25px -5px rgb(0 0 0 / 0.1), 0 8px 10px -6px rgb(0 0 0 / 0.1)")},
               {"2xl", shadow_text("0 25px 50px -12px rgb(0 0 0 / 0.25)")}};
  t.inset_shadows = {{"2xs", shadow_text("inset 0 1px rgb(0 0 0 / 0.05)")},
                     {"xs", shadow_text("inset 0 1px 1px rgb(0 0 0 / 0.05)")},
                     {"sm", shadow_text("inset 0 2px 4px rgb(0 0 0 / 0.05)")}};
  t.drop_shadows = {{"xs", shadow_text("0 1px 1px rgb(0 0 0 / 0.05)")},
                    {"sm", shadow_text("0 1px 2px rgb(0 0 0 / 0.15)")},
                    {"md", shadow_text("0 3px 3px rgb(0 0 0 / 0.12)")},
                    {"lg", shadow_text("0 4px 4px rgb(0 0 0 / 0.15)")},
                    {"xl", shadow_text("0 9px 7px rgb(0 0 0 / 0.1)")},
                    {"2xl", shadow_text("0 25px 25px rgb(0 0 0 / 0.15)")},
                    {"", shadow_text("0 1px 2px rgb(0 0 0 / 0.1), 0 1px 1px rgb(0 0 0 / 0.06)")}};
  t.text_shadows = {
      {"2xs", shadow_text("0px 1px 0px rgb(0 0 0 / 0.15)")},
      {"xs", shadow_text("0px 1px 1px rgb(0 0 0 / 0.2)")},
      {"sm", shadow_text("0px 1px 0px rgb(0 0 0 / 0.075), 0px 1px 1px rgb(0 0 0 / 0.075), "
                     "0px 2px 2px rgb(0 0 0 / 0.075)")},
      {"md", shadow_text("0px 1px 1px rgb(0 0 0 / 0.1), 0px 1px 2px rgb(0 0 0 / 0.1), "
                     "0px 2px 4px rgb(0 0 0 / 0.1)")},
      {"lg", shadow_text("0px 1px 2px rgb(0 0 0 / 0.1), 0px 3px 2px rgb(0 0 0 / 0.1), "
                     "0px 4px 8px rgb(0 0 0 / 0.1)")}};
  t.blur = {{"xs", 4.0f},  {"sm", 8.0f},   {"md", 12.0f},  {"lg", 16.0f},
            {"xl", 24.0f}, {"2xl", 40.0f}, {"3xl", 64.0f}, {"", 8.0f}};
  t.perspective = {{"dramatic", 100.0f}, {"near", 300.0f}, {"normal", 500.0f},
                   {"midrange", 800.0f}, {"distant", 1200.0f}};
  t.aspect = {{"square", 1.0f}, {"video", 16.0f / 9.0f}};
  t.ease = {{"linear", {0.0f, 0.0f, 1.0f, 1.0f}},
            {"in", {0.4f, 0.0f, 1.0f, 1.0f}},
            {"out", {0.0f, 0.0f, 0.2f, 1.0f}},
            {"in-out", {0.4f, 0.0f, 0.2f, 1.0f}}};
  return t;
}

namespace {

std::string color_text(const core::components::ThemeColor& c, bool dark) {
  return fmt::format("#{:08x}", (dark ? c.dark : c.light).to_rgba8());
}

std::string with_underscores(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

}  // namespace

std::optional<std::string> expand_theme_references(const ThemeVariables& variables,
                                                   std::string_view utility, bool dark) {
  // 1. A whole font name.
  if (!variables.fonts.empty()) {
    if (const base::SharedStr* font = variables.font(utility)) {
      return fmt::format("font-[family-name:{}]", with_underscores(font->view()));
    }
  }
  // 2. References in parentheses.
  if (utility.find('(') != std::string_view::npos) {
    std::string out;
    std::size_t at = 0;
    while (true) {
      const std::size_t open = utility.find('(', at);
      if (open == std::string_view::npos) {
        out.append(utility.substr(at));
        return out;
      }
      out.append(utility.substr(at, open - at));
      const std::size_t close = utility.find(')', open + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view reference = utility.substr(open + 1, close - open - 1);
      std::optional<std::string_view> hint;
      std::string_view name = reference;
      if (const std::size_t colon = reference.find(':'); colon != std::string_view::npos) {
        hint = reference.substr(0, colon);
        name = reference.substr(colon + 1);
      }
      if (!name.starts_with("--")) return std::nullopt;
      const std::string_view key = name.substr(2);
      out.push_back('[');
      if (hint) {
        out.append(*hint);
        out.push_back(':');
      }
      if (const std::optional<core::components::ThemeColor> c =
              !hint || *hint == "color" ? variables.color(key) : std::nullopt) {
        out.append(color_text(*c, dark));
      } else if (const base::SharedStr* font = hint && *hint == "family-name" ? variables.font(key) : nullptr) {
        out.append(with_underscores(font->view()));
      } else if (const std::optional<float> n = variables.number(key)) {
        out.append(fmt::format("{}", *n));
        if (!hint || *hint != "number") out.append("px");
      } else {
        return std::nullopt;
      }
      out.push_back(']');
      at = close + 1;
    }
  }
  // 3. A colour name after a dash.
  for (std::size_t dash = utility.find('-', 1); dash != std::string_view::npos;
       dash = utility.find('-', dash + 1)) {
    const std::string_view rest = utility.substr(dash + 1);
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    const std::optional<core::components::ThemeColor> c = variables.color(name);
    if (!c) continue;
    std::string out(utility.substr(0, dash + 1));
    out.append("[color:");
    out.append(color_text(*c, dark));
    out.push_back(']');
    if (slash != std::string_view::npos) out.append(rest.substr(slash));
    return out;
  }
  return std::nullopt;
}

const std::shared_ptr<const ThemeVariables>& default_theme_variables() {
  static const std::shared_ptr<const ThemeVariables> empty = std::make_shared<const ThemeVariables>();
  return empty;
}

std::shared_ptr<const UtilityTheme> UtilityTheme::shared_default() {
  static const std::shared_ptr<const UtilityTheme> theme =
      std::make_shared<const UtilityTheme>(default_theme());
  return theme;
}

}  // namespace kiz_core::tailwind
