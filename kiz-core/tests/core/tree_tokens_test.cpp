// Theme tokens on the engine's tree: overrides, registries and the default
// family reach components, the platform and the text styles.
#include <string>

#include <gtest/gtest.h>

#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/ambient.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_core::core {
namespace {

using components::Tokens;

Tokens radius_tokens(float radius, std::optional<const char*> sans = std::nullopt) {
  Tokens t;
  t.set_number("radius", radius);
  if (sans) t.set_font(components::kSansFontToken, *sans);
  return t;
}

// token_requests: the queued "Tokens" platform requests.
std::size_t token_requests(ComponentTree& tree) {
  std::size_t n = 0;
  for (const auto& [id, request] : tree.platform_requests) {
    if (request_name(request) == "Tokens") {
      EXPECT_EQ(id, ComponentTree::kRootId);
      ++n;
    }
  }
  return n;
}

std::optional<float> ambient_radius(TreeEngine& engine) {
  TreeEngine::RuntimeScope scope(engine);
  return element::ambient::tokens()->number("radius");
}

TEST(TreeTokens, components_read_the_builtin_tokens_before_any_theme) {
  TreeEngine engine;
  EXPECT_EQ(ambient_radius(engine), std::nullopt);
  EXPECT_EQ(token_requests(engine.tree()), 0u);
}

TEST(TreeTokens, an_override_reaches_components_and_the_platform_once) {
  TreeEngine engine;
  engine.apply_theme_override(base::AnyBox(radius_tokens(6)));
  EXPECT_EQ(ambient_radius(engine), std::optional<float>(6));
  EXPECT_EQ(token_requests(engine.tree()), 1u);

  // The same override again changes nothing.
  engine.apply_theme_override(base::AnyBox(radius_tokens(6)));
  EXPECT_EQ(token_requests(engine.tree()), 1u);

  // Clearing it goes back to the base tokens.
  engine.apply_theme_override(std::nullopt);
  EXPECT_EQ(ambient_radius(engine), std::nullopt);
  EXPECT_EQ(token_requests(engine.tree()), 2u);
}

TEST(TreeTokens, an_override_of_another_type_is_ignored) {
  TreeEngine engine;
  engine.apply_theme_override(base::AnyBox(radius_tokens(6)));
  engine.apply_theme_override(base::AnyBox(std::string("radius: 9")));
  EXPECT_EQ(ambient_radius(engine), std::optional<float>(6));
  EXPECT_EQ(token_requests(engine.tree()), 1u);
}

TEST(TreeTokens, the_sans_token_is_the_default_family_of_texts) {
  TreeEngine engine;
  engine.set_base_tokens(radius_tokens(2, "Inter"));
  ASSERT_TRUE(engine.tree().default_font_family.has_value());
  EXPECT_EQ(engine.tree().default_font_family, engine.tokens().sans_family());
  EXPECT_EQ(engine.tree().default_font_family, style::StrInterner::intern("Inter"));

  // An override that keeps the family leaves it; a base without it clears it.
  engine.apply_theme_override(base::AnyBox(radius_tokens(3)));
  EXPECT_EQ(engine.tree().default_font_family, style::StrInterner::intern("Inter"));
  engine.apply_theme_override(std::nullopt);
  engine.set_base_tokens(radius_tokens(2));
  EXPECT_EQ(engine.tree().default_font_family, std::nullopt);
}

std::expected<element::script::ThemeOutcome, components::ThemeError> theme_hook(
    std::optional<std::string_view>) {
  element::script::ThemeOutcome outcome;
  outcome.tokens = radius_tokens(4);
  return outcome;
}

TEST(TreeTokens, an_installed_registry_gives_the_base_and_runs_its_callbacks_in_the_runtime) {
  TreeEngine engine;
  element::script::ScriptModule registry = element::script::ScriptModule::new_();
  registry.theme_hook = theme_hook;
  bool ran_in_runtime = false;
  registry.start_hooks.make_mut().push_back(std::make_shared<const std::function<void()>>(
      [&] { ran_in_runtime = &reactive::ReactiveRuntime::current() == &engine.runtime(); }));
  engine.install_registry(registry);
  EXPECT_EQ(ambient_radius(engine), std::optional<float>(4));
  EXPECT_TRUE(ran_in_runtime);
}

}  // namespace
}  // namespace kiz_core::core
