#include <kiz_base/theme/tokens.hpp>

#include <kiz_core/base/panic.hpp>

namespace kiz_base::theme {

namespace {

using Field = ThemeColor ThemeTokens::*;

constexpr std::array<Field, 31> kFields = {
    &ThemeTokens::background,
    &ThemeTokens::foreground,
    &ThemeTokens::card,
    &ThemeTokens::card_foreground,
    &ThemeTokens::popover,
    &ThemeTokens::popover_foreground,
    &ThemeTokens::primary,
    &ThemeTokens::primary_foreground,
    &ThemeTokens::secondary,
    &ThemeTokens::secondary_foreground,
    &ThemeTokens::muted,
    &ThemeTokens::muted_foreground,
    &ThemeTokens::accent,
    &ThemeTokens::accent_foreground,
    &ThemeTokens::destructive,
    &ThemeTokens::border,
    &ThemeTokens::input,
    &ThemeTokens::ring,
    &ThemeTokens::chart_1,
    &ThemeTokens::chart_2,
    &ThemeTokens::chart_3,
    &ThemeTokens::chart_4,
    &ThemeTokens::chart_5,
    &ThemeTokens::sidebar,
    &ThemeTokens::sidebar_foreground,
    &ThemeTokens::sidebar_primary,
    &ThemeTokens::sidebar_primary_foreground,
    &ThemeTokens::sidebar_accent,
    &ThemeTokens::sidebar_accent_foreground,
    &ThemeTokens::sidebar_border,
    &ThemeTokens::sidebar_ring,
};

std::optional<kiz_core::base::SharedStr> font_of(const Tokens& tokens, std::string_view name) {
  if (const kiz_core::base::SharedStr* family = tokens.font(name)) return *family;
  return std::nullopt;
}

// The cache cell of a thread, made on first use. The thread-local slot
// holds only its address; `clear_tokens_cache` frees it.
struct CacheCell {
  std::shared_ptr<const ThemeTokens> record;
  bool borrowed = false;
};

thread_local CacheCell* t_cache = nullptr;

CacheCell& cache_cell() {
  CacheCell* cell = t_cache;
  if (cell == nullptr) {
    cell = new CacheCell();
    t_cache = cell;
  }
  return *cell;
}

}  // namespace

const ThemeColor& ThemeTokens::color(std::size_t index) const {
  KIZ_ASSERT(index < kFields.size(), "a theme colour index is below 31");
  return this->*kFields[index];
}

ThemeTokens ThemeTokens::build(SharedTokens source) {
  KIZ_ASSERT(source != nullptr, "theme tokens are built from a theme");
  const Tokens& fallback = default_theme();
  ThemeTokens out;
  for (std::size_t i = 0; i < kTokenNames.size(); ++i) {
    if (std::optional<ThemeColor> c = source->color(kTokenNames[i])) {
      out.*kFields[i] = *c;
    } else if (std::optional<ThemeColor> d = fallback.color(kTokenNames[i])) {
      out.*kFields[i] = *d;
    }
  }
  if (std::optional<float> r = source->number("radius")) {
    out.radius = *r;
  } else if (std::optional<float> d = fallback.number("radius")) {
    out.radius = *d;
  }
  out.font_sans = font_of(*source, "font-sans");
  out.font_mono = font_of(*source, "font-mono");
  out.source = std::move(source);
  return out;
}

std::expected<std::pair<ThemeTokens, Messages>, ThemeError> ThemeTokens::from_css_vars(
    std::string_view text) {
  Tokens tokens = default_theme();
  std::expected<Messages, ThemeError> applied = apply_css_vars(tokens, text);
  if (!applied) return std::unexpected(std::move(applied.error()));
  ThemeTokens built = build(std::make_shared<const Tokens>(std::move(tokens)));
  return std::pair<ThemeTokens, Messages>(std::move(built), std::move(*applied));
}

Tokens ThemeTokens::into_tokens(ThemeTokens tokens) {
  tokens.font_sans.reset();
  tokens.font_mono.reset();
  SharedTokens source = std::move(tokens.source);
  if (source == nullptr) return Tokens{};
  if (source.use_count() == 1) {
    // The only holder: the value is moved out (the block is ours alone).
    return std::move(const_cast<Tokens&>(*source));
  }
  return *source;
}

ThemeTokens ThemeTokens::default_() { return default_theme_tokens(); }

std::shared_ptr<const ThemeTokens> current_tokens(SharedTokens theme) {
  CacheCell& cell = cache_cell();
  KIZ_ASSERT(!cell.borrowed, "already borrowed: the theme tokens cache");
  cell.borrowed = true;
  struct Release {
    CacheCell& cell;
    ~Release() { cell.borrowed = false; }
  } release{cell};
  if (cell.record != nullptr && cell.record->source == theme) return cell.record;
  cell.record = std::make_shared<const ThemeTokens>(ThemeTokens::build(std::move(theme)));
  return cell.record;
}

void clear_tokens_cache() {
  CacheCell* cell = t_cache;
  if (cell == nullptr) return;
  KIZ_ASSERT(!cell->borrowed, "already borrowed: the theme tokens cache");
  t_cache = nullptr;
  delete cell;
}

std::expected<kiz_core::element::script::ThemeOutcome, ThemeError> parse_theme(
    std::optional<std::string_view> text) {
  using kiz_core::element::script::ThemeOutcome;
  if (!text) return ThemeOutcome{ThemeTokens::into_tokens(ThemeTokens::default_()), {}};
  auto built = ThemeTokens::from_css_vars(*text);
  if (!built) return std::unexpected(std::move(built.error()));
  return ThemeOutcome{ThemeTokens::into_tokens(std::move(built->first)),
                      std::move(built->second)};
}

}  // namespace kiz_base::theme
