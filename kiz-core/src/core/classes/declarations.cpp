#include <kiz_core/core/classes/declarations.hpp>

#include <kiz_core/core/classes/current_color.hpp>
#include <kiz_core/css/current_color.hpp>

namespace kiz_core::core::classes {

uint8_t composite_color_kind(uint8_t target) noexcept {
  switch (target) {
    case 0: return record::kShadowColor;
    case 1: return record::kInsetShadowColor;
    case 2: return record::kTextShadowColor;
    case 3: return record::kDropShadowColor;
    case 4: return record::kRingColor;
    case 5: return record::kInsetRingColor;
    case 6: return record::kRingOffsetColor;
    case 7: return record::kGradientStartColor;
    case 8: return record::kGradientMiddleColor;
    default: return record::kGradientEndColor;
  }
}

namespace {

ChildSeparator& separator_of(ContainerStyle& container) {
  if (!container.separator) container.separator = ChildSeparator{};
  return *container.separator;
}

struct Applier {
  uint8_t dark;
  uint8_t layer;
  style::ComputedStyle& style;
  ContainerStyle& container;
  CompositeState& composite;

  void operator()(const decl::Property& d) const { (void)style.apply(d.code, d.value); }
  void operator()(const decl::EarlyProperty&) const {}
  void operator()(const decl::Entry& d) const { (void)d.entry.apply(style); }
  void operator()(const decl::Composite& d) const { composite.add(d.record); }
  void operator()(const decl::Separator& d) const {
    struct Item {
      const Applier& a;
      void operator()(const decl::SeparatorStyle& s) const { a.container.separator_style = s.style; }
      void operator()(const decl::SeparatorColor& s) const { a.container.separator_color = s.color; }
      void operator()(const decl::SeparatorValue& s) const {
        ChildSeparator& sep = separator_of(a.container);
        if (s.axis == 0) {
          sep.x = s.value;
          sep.x_pass = a.layer;
        } else {
          sep.y = s.value;
          sep.y_pass = a.layer;
        }
      }
      void operator()(const decl::SeparatorReverse& s) const {
        ChildSeparator& sep = separator_of(a.container);
        (s.axis == 0 ? sep.x_reverse : sep.y_reverse) = 1;
      }
    };
    std::visit(Item{*this}, d.item);
  }
  void operator()(const decl::ViewportLength& d) const {
    composite.viewport_lengths.emplace_back(d.width_factor, d.code, d.height_factor);
    composite.touched |= group::kViewport;
  }
  void operator()(const decl::LightDark& d) const {
    (void)style.apply(d.code, dark == 1 ? d.dark : d.light);
  }
  void operator()(const decl::LightDarkComposite& d) const {
    composite.add(dark == 1 ? d.dark : d.light);
  }
  void operator()(const decl::EarlyCurrentColor&) const {}
  void operator()(const decl::CurrentColorOpacity& d) const {
    set_color(style, d.code, scale_alpha(composite.current_color, d.opacity));
  }
  void operator()(const decl::CompositeColorOpacity& d) const {
    const uint32_t color = scale_alpha(composite.current_color, d.opacity);
    if (d.target == 10) {
      container.separator_color = color;
      return;
    }
    CompositeRecord r;
    r.kind = composite_color_kind(d.target);
    r.color = color;
    r.byte = d.target >= 7 ? 1 : 0;
    composite.add(r);
  }
  void operator()(const decl::ZeroWidthLength& d) const {
    const float n = composite.zero_width * d.factor;
    const style::StyleParseResult value = css::keyword_value(d.code, style::StyleInput::number(n));
    if (value) (void)style.apply(d.code, *value);
  }
};

}  // namespace

void apply_declaration(const StyleDecl& declaration, uint8_t dark, uint8_t layer,
                       style::ComputedStyle& style, ContainerStyle& container,
                       CompositeState& composite) {
  std::visit(Applier{dark, layer, style, container, composite},
             static_cast<const StyleDecl::variant&>(declaration));
}

}  // namespace kiz_core::core::classes
