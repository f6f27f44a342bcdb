// The engine tree's theme tokens: the override and registry entry points,
// and the tree's work once the effective tokens changed.
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/core/tree_op.hpp>
#include <kiz_core/element/ambient.hpp>

namespace kiz_core::core {

void TreeEngine::apply_theme_override(std::optional<base::AnyBox> theme) {
  if (!theme) {
    tokens_.set_token_override(std::nullopt, token_host_);
    return;
  }
  components::Tokens* tokens = theme->try_get<components::Tokens>();
  if (tokens == nullptr) {
    KIZ_WARN("kiz_core::core", "a theme override that is not a token record is ignored");
    return;
  }
  tokens_.set_token_override(std::move(*tokens), token_host_);
}

void TreeEngine::install_registry(const element::script::ScriptModule& registry) {
  tokens_.install_registry(registry, token_host_);
}

void TreeEngine::set_base_tokens(components::Tokens tokens) {
  tokens_.set_base_tokens(std::move(tokens), token_host_);
}

void TreeEngine::TokenHost::publish_tokens(const components::SharedTokens& tokens) {
  element::ambient::set_tokens(*engine_.runtime_, tokens);
}

void TreeEngine::TokenHost::queue_tokens_request(const components::SharedTokens& tokens) {
  engine_.tree_->platform_requests.emplace_back(
      ComponentTree::kRootId, request::Tokens{tokens});
}

void TreeEngine::TokenHost::resolve_text_styles() {
  // Texts without a family of their own follow the "font-sans" token; every
  // text is laid out again.
  ComponentTree& tree = *engine_.tree_;
  tree.default_font_family = engine_.tokens_.sans_family();
  for (uint32_t slab = 0; slab < tree.slab_size(); ++slab) {
    if (tree.is_live(slab)) tree.text_changed(slab);
  }
}

void TreeEngine::TokenHost::retheme(const components::SharedTokens& tokens) {
  // Style values name no tokens here, so the style cache lists no entry that
  // depends on one; components that read tokens re-run through the ambient
  // value. Utility classes name the tokens as theme variables.
  RuntimeScope scope(engine_);
  classes::set_theme_variables(*engine_.tree_, tokens);
}

void TreeEngine::TokenHost::run_registration(const std::function<void()>& callback) {
  RuntimeScope scope(engine_);
  callback();
}

}  // namespace kiz_core::core
