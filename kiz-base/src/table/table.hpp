// The hosted `Table` and its seven parts. The parts take the children-only
// record of `RadioGroup`; `Table` has a label and children, a record that
// the carousel's item and arrows share.
#pragma once

#include <optional>
#include <span>

#include <kiz_base/lib/hosted_widget.hpp>
#include <kiz_base/lib/widget_paths.hpp>
#include <kiz_base/radio/radio.hpp>

namespace kiz_base::table {

using kiz_core::base::SharedStr;
using kiz_core::element::prop::PropSlot;

// TableProps: accessibilityLabel (absent) and children (false).
struct TableProps : lib::PropsRecord<TableProps> {
  PropSlot<std::optional<SharedStr>> accessibility_label;
  PropSlot<bool> children;

  static std::span<const lib::PropField<TableProps>> table();
};

using Table = lib::HostedWidget<TableProps, &lib::kTablePath>;
using TableHeader = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableHeaderPath>;
using TableBody = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableBodyPath>;
using TableFooter = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableFooterPath>;
using TableRow = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableRowPath>;
using TableHead = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableHeadPath>;
using TableCell = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableCellPath>;
using TableCaption = lib::HostedWidget<radio::RadioGroupProps, &lib::kTableCaptionPath>;

}  // namespace kiz_base::table
