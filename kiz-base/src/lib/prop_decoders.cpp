#include <kiz_base/lib/prop_decoders.hpp>

#include <kiz_core/base/log.hpp>

#include <kiz_base/lib/prop_table.hpp>
#include <kiz_base/lib/unbuilt.hpp>

namespace kiz_base::lib {

using kiz_core::element::HostValueKind;

Decoded<NumberOrText> to_number_or_text(const HostValue& value) {
  switch (value.kind()) {
    case HostValueKind::Number: {
      Decoded<double> n = value.to_f64();
      if (!n) return std::unexpected(std::move(n.error()));
      return NumberOrText(*n);
    }
    case HostValueKind::String: {
      Decoded<kiz_core::base::SharedStr> text = value.to_shared_str();
      if (!text) return std::unexpected(std::move(text.error()));
      return NumberOrText(std::move(*text));
    }
    default:
      return std::unexpected(value.type_error(kExpectNumberOrText));
  }
}

Decoded<nlohmann::json> to_json_value(const HostValue& value) { return value.to_json(); }

kiz_core::element::Element unbuilt_view(std::string_view type_path) {
  KIZ_WARN(kUnbuiltTarget, "{}: this widget is not built in this build; it renders nothing",
           type_path);
  return kiz_core::element::Element();
}

}  // namespace kiz_base::lib
