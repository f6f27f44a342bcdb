#include <kiz_base/radio/radio.hpp>

namespace kiz_base::radio {

namespace {
using P = RadioGroupProps;
constexpr lib::PropField<P> kTable[] = {lib::children_field<&P::children>()};
}  // namespace

std::span<const lib::PropField<RadioGroupProps>> RadioGroupProps::table() { return kTable; }

}  // namespace kiz_base::radio
