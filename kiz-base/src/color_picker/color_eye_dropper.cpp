#include <kiz_base/color_picker/color_eye_dropper.hpp>

namespace kiz_base::color_picker {

namespace {
using P = ColorEyeDropperProps;
constexpr lib::PropField<P> kTable[] = {
    lib::value_field<&P::disabled>("disabled", lib::decode_bool),
    lib::value_field<&P::accessibility_label>("accessibilityLabel", lib::decode_optional_text),
    lib::children_field<&P::children>(),
};
}  // namespace

std::span<const lib::PropField<ColorEyeDropperProps>> ColorEyeDropperProps::table() {
  return kTable;
}

std::vector<lib::EventSpec> ColorEyeDropper::event_names(lib::TypeCollector&) {
  std::vector<lib::EventSpec> out;
  out.reserve(1);
  out.push_back(lib::payload_event("pick"));
  return out;
}

}  // namespace kiz_base::color_picker
