// The theme tokens of the component tree: the base tokens (from the
// registry's theme provider, or the built-in ones), an optional override
// (from a theme override message or the start record) and the effective
// tokens that components see, which are the override merged over the base.
//
// Setting the base or the override recomputes the effective tokens; only
// when they really changed are they published, sent to the platform, the
// default font family re-read and the token-dependent styles re-applied.
// The equality test keeps a repeated override from re-running components.
// Engine thread only; the shared records are immutable and may be handed to
// other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <kiz_core/core/components/tokens.hpp>

namespace kiz_core::element::script {
class ScriptModule;
}  // namespace kiz_core::element::script

namespace kiz_core::core::components {

using SharedTokens = std::shared_ptr<const Tokens>;

// The font token whose family is the default one.
inline constexpr std::string_view kSansFontToken = "font-sans";

// merge_tokens: the entries of `override_tokens` over those of `base`, map by
// map.
[[nodiscard]] Tokens merge_tokens(const Tokens& override_tokens, const Tokens& base);

// builtin_tokens: what the base tokens are until a registry gives a theme:
// no tokens (the theme data belongs to the widget library).
SharedTokens builtin_tokens();

// ThemeTokenHost: the work of the tree once the effective tokens changed,
// called in this order.
class ThemeTokenHost {
 public:
  virtual ~ThemeTokenHost() = default;
  // publish_tokens: sets the runtime's ambient token value (with the tree's
  // reactive runtime entered), so that components reading tokens re-run.
  virtual void publish_tokens(const SharedTokens& tokens) = 0;
  // queue_tokens_request: appends the platform request that carries the
  // tokens to the user-interface thread with the next frame batch.
  virtual void queue_tokens_request(const SharedTokens& tokens) = 0;
  // resolve_text_styles: the default family changed; text styles are
  // resolved again.
  virtual void resolve_text_styles() = 0;
  // retheme: re-applies what depends on a changed token: the nodes the
  // style cache lists, then its (node, slot, text) entries, then the class
  // index nodes, then the keyed style records, each list collected first.
  virtual void retheme(const SharedTokens& tokens) = 0;
  // run_registration: calls one registration callback of an installed
  // registry with the tree's reactive runtime entered.
  virtual void run_registration(const std::function<void()>& callback) = 0;
};

// TokenState: the tree's base tokens, token override, effective tokens and
// the interned default family, kept consistent by the setters.
class TokenState {
 public:
  explicit TokenState(SharedTokens base = builtin_tokens());

  const SharedTokens& base_tokens() const noexcept { return base_; }
  const SharedTokens& token_override() const noexcept { return override_; }
  const SharedTokens& effective_tokens() const noexcept { return effective_; }
  // sans_family: the interned family of the effective "font-sans" token.
  std::optional<uint32_t> sans_family() const noexcept { return sans_family_; }

  // set_base_tokens: replaces the base tokens and recomputes.
  void set_base_tokens(Tokens tokens, ThemeTokenHost& host);
  // set_token_override: replaces the override (none clears it) and
  // recomputes.
  void set_token_override(std::optional<Tokens> tokens, ThemeTokenHost& host);
  // refresh_tokens: recomputes the effective tokens; answers whether they
  // changed (and the host did its work).
  bool refresh_tokens(ThemeTokenHost& host);

  // install_registry: the registry's theme, when its provider gives one,
  // becomes the base tokens (the provider's messages and errors are dropped
  // unlogged); then every registration callback of the registry runs, in
  // order. The tree keeps the registry itself.
  void install_registry(const element::script::ScriptModule& registry, ThemeTokenHost& host);

 private:
  SharedTokens base_;
  SharedTokens override_;
  SharedTokens effective_;
  std::optional<uint32_t> sans_family_;
};

}  // namespace kiz_core::core::components
