#include <kiz_core/core/components/theme_tokens.hpp>

#include <utility>
#include <variant>

#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_core::core::components {

namespace {

template <class V>
void merge_map(TokenMap<V>& into, const TokenMap<V>& over) {
  for (const auto& [name, value] : over) into.insert_or_assign(name, value);
}

}  // namespace

Tokens merge_tokens(const Tokens& override_tokens, const Tokens& base) {
  Tokens merged = base;
  merge_map(merged.colors, override_tokens.colors);
  merge_map(merged.numbers, override_tokens.numbers);
  merge_map(merged.fonts, override_tokens.fonts);
  return merged;
}

SharedTokens builtin_tokens() {
  static const SharedTokens kBuiltin = std::make_shared<const Tokens>();
  return kBuiltin;
}

TokenState::TokenState(SharedTokens base) : base_(std::move(base)), effective_(base_) {
  if (const base::SharedStr* sans = effective_->font(kSansFontToken)) {
    sans_family_ = style::StrInterner::intern(sans->view());
  }
}

void TokenState::set_base_tokens(Tokens tokens, ThemeTokenHost& host) {
  base_ = std::make_shared<const Tokens>(std::move(tokens));
  refresh_tokens(host);
}

void TokenState::set_token_override(std::optional<Tokens> tokens, ThemeTokenHost& host) {
  override_ = tokens ? std::make_shared<const Tokens>(std::move(*tokens)) : nullptr;
  refresh_tokens(host);
}

bool TokenState::refresh_tokens(ThemeTokenHost& host) {
  // 1. The candidate: the override merged over the base, or the base itself.
  SharedTokens candidate =
      override_ ? std::make_shared<const Tokens>(merge_tokens(*override_, *base_)) : base_;

  // 2. Equal tokens replace the record and change nothing else.
  if (*candidate == *effective_) {
    effective_ = std::move(candidate);
    return false;
  }

  // 3 and 4. Publish to components, then to the platform.
  effective_ = candidate;
  host.publish_tokens(candidate);
  host.queue_tokens_request(candidate);

  // 5. The default family.
  std::optional<uint32_t> sans;
  if (const base::SharedStr* family = candidate->font(kSansFontToken)) {
    sans = style::StrInterner::intern(family->view());
  }
  if (sans != sans_family_) {
    sans_family_ = sans;
    host.resolve_text_styles();
  }

  // 6. What depends on a changed token.
  host.retheme(candidate);
  return true;
}

void TokenState::install_registry(const element::script::ScriptModule& registry,
                                   ThemeTokenHost& host) {
  // 1. The provider's theme; its messages or its error are dropped.
  element::script::ThemeHookResult theme =
      element::script::Registry::run_theme_hook(registry, std::nullopt);
  if (auto* outcome = std::get_if<element::script::ThemeOutcome>(&theme)) {
    set_base_tokens(std::move(outcome->tokens), host);
  }
  // 2. The registration callbacks, in order. The list is copied first: a
  //    callback may reach the registry.
  const auto callbacks = registry.start_hooks.get();
  for (const auto& callback : callbacks) {
    if (callback) host.run_registration(*callback);
  }
}

}  // namespace kiz_core::core::components
