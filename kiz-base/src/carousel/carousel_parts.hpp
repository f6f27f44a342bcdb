// The hosted carousel parts whose props records are shared: the content
// takes the children-only record, the item and the two arrows the table's.
#pragma once

#include <kiz_base/lib/hosted_widget.hpp>
#include <kiz_base/lib/widget_paths.hpp>
#include <kiz_base/radio/radio.hpp>
#include <kiz_base/table/table.hpp>

namespace kiz_base::carousel {

using CarouselContent = lib::HostedWidget<radio::RadioGroupProps, &lib::kCarouselContentPath>;
using CarouselItem = lib::HostedWidget<table::TableProps, &lib::kCarouselItemPath>;
using CarouselNext = lib::HostedWidget<table::TableProps, &lib::kCarouselNextPath>;
using CarouselPrevious = lib::HostedWidget<table::TableProps, &lib::kCarouselPreviousPath>;

}  // namespace kiz_base::carousel
