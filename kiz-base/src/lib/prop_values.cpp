#include <kiz_base/lib/prop_values.hpp>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/json_style.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

#include <kiz_base/lib/list.hpp>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostValueKind;
namespace json_style = kiz_core::element::json_style;

// The thread's render cell: nothing writes it, so it stays 0.
thread_local uint32_t tls_render_host = 0;

// StyleCollector: the member decoder of the style walk; appends one rule
// per accepted member.
struct StyleCollector {
  std::vector<kiz_core::element::StyleRule>* rules;

  uint8_t operator()(std::string_view key, const json_style::JsonStyleInput& input) const {
    using kiz_core::style::StyleProperty;
    const uint8_t property = StyleProperty::from_name(key);
    if (property == StyleProperty::kNone) return json_style::kUnsupportedProperty;
    const kiz_core::style::StyleInput raw = std::visit(
        [](const auto& in) -> kiz_core::style::StyleInput {
          using In = std::decay_t<decltype(in)>;
          if constexpr (std::is_same_v<In, json_style::style_input::Number>) {
            return kiz_core::style::StyleInput::number(in.value);
          } else if constexpr (std::is_same_v<In, json_style::style_input::Str>) {
            return kiz_core::style::StyleInput::text(in.text);
          } else {
            return kiz_core::style::StyleInput::null();
          }
        },
        input);
    kiz_core::style::StyleParseResult value = kiz_core::style::parse_property_value(property, raw);
    if (!value) return json_style::kInvalidValue;
    rules->push_back(kiz_core::element::StyleRule{
        0, 0, 0, 0, kiz_core::element::decl::Set{property, std::move(*value)}});
    return json_style::kDone;
  }
};

}  // namespace

uint32_t render_host_cell() noexcept { return tls_render_host; }

Decoded<RenderFn> to_render_fn(const HostValue& value, std::string_view prop) {
  switch (value.kind()) {
    case HostValueKind::Undefined:
    case HostValueKind::Null:
      return RenderFn(render_fn::None{});
    case HostValueKind::Function:
      // The host is not asked for the function: the reference names it by
      // the render cell and the prop.
      return RenderFn(render_fn::HostRef{render_host_cell(), prop});
    default:
      return std::unexpected(value.type_error(kExpectFunction));
  }
}

Decoded<ElementStyle> to_element_style(const HostValue& value) {
  ElementStyle style;
  if (value.is_nullish()) return style;
  auto rules = std::make_shared<std::vector<kiz_core::element::StyleRule>>();
  kiz_core::element::walk_json_style(value.to_json(), StyleCollector{rules.get()});
  style.rules = std::move(rules);
  return style;
}

Decoded<StyleMap> to_style_map(const HostValue& value) {
  StyleMap out;
  if (value.is_nullish()) return out;
  kiz_core::element::HostResult<std::vector<std::string>> names = value.keys();
  if (!names) return std::unexpected(std::move(names.error()));
  for (std::string& name : *names) {
    kiz_core::element::HostResult<HostValue> property = value.get_property(name);
    if (!property) return std::unexpected(std::move(property.error()));
    Decoded<ElementStyle> style = to_element_style(*property);
    if (!style) return std::unexpected(std::move(style.error()));
    out.insert_or_assign(std::move(name), std::move(*style));
  }
  return out;
}

Decoded<SecondaryStyle> to_element_style_2(const HostValue& value) {
  Decoded<ElementStyle> style = to_element_style(value);
  if (!style) return std::unexpected(std::move(style.error()));
  return SecondaryStyle{std::move(*style)};
}

Decoded<std::vector<DatePreset>> to_date_preset_vec(const HostValue& value) {
  return to_vec(value, &to_date_preset);
}

}  // namespace kiz_base::lib
