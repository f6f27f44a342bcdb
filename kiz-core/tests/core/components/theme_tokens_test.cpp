// The theme tokens of the component tree: base, override, effective tokens
// and the work that follows a real change.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/theme_tokens.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_core::core::components {
namespace {

// Records the host calls in order.
class RecordingThemeHost final : public ThemeTokenHost {
 public:
  std::vector<std::string> calls;
  std::vector<SharedTokens> published;

  void publish_tokens(const SharedTokens& tokens) override {
    calls.push_back("publish");
    published.push_back(tokens);
  }
  void queue_tokens_request(const SharedTokens&) override { calls.push_back("platform"); }
  void resolve_text_styles() override { calls.push_back("text styles"); }
  void retheme(const SharedTokens&) override { calls.push_back("retheme"); }
  void run_registration(const std::function<void()>& callback) override {
    calls.push_back("registration");
    callback();
  }
};

const std::vector<std::string> kChanged = {"publish", "platform", "retheme"};
const std::vector<std::string> kChangedWithFamily = {"publish", "platform", "text styles",
                                                     "retheme"};

Tokens tokens_with(std::initializer_list<std::pair<const char*, float>> numbers,
                   std::optional<const char*> sans = std::nullopt) {
  Tokens t;
  for (const auto& [name, value] : numbers) t.set_number(name, value);
  if (sans) t.set_font(kSansFontToken, *sans);
  return t;
}

TEST(TreeThemeTokens, the_override_wins_over_the_base_map_by_map) {
  Tokens base;
  base.set_number("radius", 4);
  base.set_number("gap", 8);
  base.set_color("accent", ThemeColor{{0.5f, 1, 0.5f, 1}, {0.5f, 1, 0.25f, 1}});
  base.set_font(kSansFontToken, "Inter");
  Tokens over;
  over.set_number("radius", 6);
  over.set_font("font-mono", "Mono");
  const Tokens merged = merge_tokens(over, base);
  EXPECT_EQ(merged.number("radius"), std::optional<float>(6));
  EXPECT_EQ(merged.number("gap"), std::optional<float>(8));
  EXPECT_TRUE(merged.color("accent").has_value());
  ASSERT_NE(merged.font(kSansFontToken), nullptr);
  EXPECT_EQ(merged.font(kSansFontToken)->view(), "Inter");
  ASSERT_NE(merged.font("font-mono"), nullptr);
  EXPECT_EQ(merged.font("font-mono")->view(), "Mono");
}

TEST(TreeThemeTokens, starts_from_the_builtin_tokens_without_an_override) {
  const TokenState theme;
  EXPECT_EQ(theme.base_tokens(), builtin_tokens());
  EXPECT_EQ(theme.effective_tokens(), theme.base_tokens());  // shared, not copied
  EXPECT_EQ(theme.token_override(), nullptr);
  EXPECT_FALSE(theme.sans_family().has_value());
}

TEST(TreeThemeTokens, a_real_change_publishes_sends_and_restyles_in_order) {
  TokenState theme;
  RecordingThemeHost host;
  theme.set_base_tokens(tokens_with({{"radius", 4}}, "Inter"), host);
  EXPECT_EQ(host.calls, kChangedWithFamily);
  ASSERT_EQ(host.published.size(), 1u);
  EXPECT_EQ(host.published[0], theme.effective_tokens());
  EXPECT_EQ(theme.effective_tokens(), theme.base_tokens());
  EXPECT_EQ(theme.sans_family(), std::optional<uint32_t>(style::StrInterner::intern("Inter")));

  // An override of one number: the family stays, so text styles stay.
  host.calls.clear();
  theme.set_token_override(tokens_with({{"radius", 6}}), host);
  EXPECT_EQ(host.calls, kChanged);
  EXPECT_EQ(theme.effective_tokens()->number("radius"), std::optional<float>(6));
  EXPECT_EQ(theme.base_tokens()->number("radius"), std::optional<float>(4));
}

TEST(TreeThemeTokens, an_override_equal_to_the_effective_tokens_changes_nothing) {
  TokenState theme;
  RecordingThemeHost host;
  theme.set_base_tokens(tokens_with({{"radius", 4}}, "Inter"), host);
  host.calls.clear();

  theme.set_token_override(tokens_with({{"radius", 4}}), host);  // merges to the same tokens
  EXPECT_TRUE(host.calls.empty());
  theme.set_token_override(tokens_with({{"radius", 4}}), host);
  EXPECT_TRUE(host.calls.empty());
  // Clearing it when the base equals the effective tokens re-publishes nothing.
  theme.set_token_override(std::nullopt, host);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(theme.effective_tokens(), theme.base_tokens());
  EXPECT_FALSE(theme.refresh_tokens(host));
}

TEST(TreeThemeTokens, losing_the_sans_token_clears_the_family_and_resolves_text_styles) {
  TokenState theme;
  RecordingThemeHost host;
  theme.set_token_override(tokens_with({}, "Inter"), host);
  ASSERT_TRUE(theme.sans_family().has_value());
  host.calls.clear();

  theme.set_token_override(std::nullopt, host);  // the base has no "font-sans"
  EXPECT_EQ(host.calls, kChangedWithFamily);
  EXPECT_FALSE(theme.sans_family().has_value());

  // A different family text is a change of family too.
  host.calls.clear();
  theme.set_base_tokens(tokens_with({}, "Inter"), host);
  theme.set_token_override(tokens_with({}, "Noto Sans"), host);
  EXPECT_EQ(host.calls.size(), 8u);
  EXPECT_EQ(theme.sans_family(), std::optional<uint32_t>(style::StrInterner::intern("Noto Sans")));
}

TEST(TreeThemeTokens, a_nan_number_counts_as_a_change_every_time) {
  TokenState theme;
  RecordingThemeHost host;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    host.calls.clear();
    theme.set_token_override(tokens_with({{"radius", nan}}), host);
    EXPECT_EQ(host.calls, kChanged);
  }
  // Colours compare by bits: the same NaN colour is no change, -0 is.
  Tokens a;
  a.set_color("c", ThemeColor{{nan, 0, 0, 1}, {0, 0, 0, 1}});
  theme.set_token_override(a, host);
  host.calls.clear();
  theme.set_token_override(a, host);
  EXPECT_TRUE(host.calls.empty());
  Tokens b = a;
  b.set_color("c", ThemeColor{{nan, -0.0f, 0, 1}, {0, 0, 0, 1}});
  theme.set_token_override(b, host);
  EXPECT_EQ(host.calls, kChanged);
}

std::expected<element::script::ThemeOutcome, ThemeError> theme_hook(std::optional<std::string_view>) {
  element::script::ThemeOutcome outcome;
  outcome.tokens = tokens_with({{"radius", 2}}, "Inter");
  outcome.messages = {"unused key"};
  return outcome;
}

std::expected<element::script::ThemeOutcome, ThemeError> failing_hook(std::optional<std::string_view>) {
  return std::unexpected(ThemeError{"not JSON"});
}

TEST(TreeThemeTokens, installing_a_registry_takes_its_theme_then_runs_its_callbacks) {
  struct Case {
    const char* name;
    element::script::ThemeHook hook;
    std::optional<float> radius;  // of the base tokens afterwards
  };
  const Case cases[] = {
      {"theme", theme_hook, 2.0f},
      {"no provider", nullptr, 9.0f},
      {"provider error", failing_hook, 9.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenState theme;
    RecordingThemeHost host;
    theme.set_base_tokens(tokens_with({{"radius", 9}}), host);
    host.calls.clear();

    element::script::ScriptModule registry = element::script::ScriptModule::new_();
    registry.theme_hook = c.hook;
    std::vector<int> ran;
    auto& hooks = registry.start_hooks.make_mut();
    hooks.push_back(std::make_shared<const std::function<void()>>([&] { ran.push_back(1); }));
    hooks.push_back(std::make_shared<const std::function<void()>>([&] { ran.push_back(2); }));

    theme.install_registry(registry, host);
    EXPECT_EQ(theme.base_tokens()->number("radius"), c.radius);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    std::vector<std::string> expected =
        c.hook == theme_hook ? kChangedWithFamily : std::vector<std::string>{};
    expected.push_back("registration");
    expected.push_back("registration");
    EXPECT_EQ(host.calls, expected);
  }
}

}  // namespace
}  // namespace kiz_core::core::components
