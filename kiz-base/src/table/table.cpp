#include <kiz_base/table/table.hpp>

#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::table {

namespace {
using P = TableProps;
constexpr lib::PropField<P> kTable[] = {
    lib::value_field<&P::accessibility_label>("accessibilityLabel", lib::decode_optional_text),
    lib::children_field<&P::children>(),
};
}  // namespace

std::span<const lib::PropField<TableProps>> TableProps::table() { return kTable; }

}  // namespace kiz_base::table
