// The hosted `RadioGroup` and its children-only props record, which the
// table parts and the carousel content share.
#pragma once

#include <span>

#include <kiz_base/lib/hosted_widget.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::radio {

using kiz_core::element::prop::PropSlot;

// RadioGroupProps: `children` alone, false at first.
struct RadioGroupProps : lib::PropsRecord<RadioGroupProps> {
  PropSlot<bool> children;

  static std::span<const lib::PropField<RadioGroupProps>> table();
};

using RadioGroup = lib::HostedWidget<RadioGroupProps, &lib::kRadioGroupPath>;

}  // namespace kiz_base::radio
