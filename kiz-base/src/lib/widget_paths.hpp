// The type paths of the widgets that "kiz/base" and "kiz/base/plot"
// register, named after their short names.
#pragma once

#include <string_view>

namespace kiz_base::lib {

// The type paths of the registered widgets.
inline constexpr std::string_view kAccordionPath = "kiz_base::accordion::Accordion";
inline constexpr std::string_view kAccordionItemPath = "kiz_base::accordion::AccordionItem";
inline constexpr std::string_view kAccordionHeaderPath = "kiz_base::accordion::AccordionHeader";
inline constexpr std::string_view kAccordionTriggerPath = "kiz_base::accordion::AccordionTrigger";
inline constexpr std::string_view kAccordionPanelPath = "kiz_base::accordion::AccordionPanel";
inline constexpr std::string_view kAvatarPath = "kiz_base::avatar::Avatar";
inline constexpr std::string_view kAvatarGroupPath = "kiz_base::avatar::AvatarGroup";
inline constexpr std::string_view kButtonPath = "kiz_base::button::Button";
inline constexpr std::string_view kLinkPath = "kiz_base::link::Link";
inline constexpr std::string_view kCheckboxPath = "kiz_base::checkbox::Checkbox";
inline constexpr std::string_view kCollapsiblePath = "kiz_base::collapsible::Collapsible";
inline constexpr std::string_view kPaginationPath = "kiz_base::pagination::Pagination";
inline constexpr std::string_view kRadioPath = "kiz_base::radio::Radio";
inline constexpr std::string_view kRadioGroupPath = "kiz_base::radio::RadioGroup";
inline constexpr std::string_view kSliderPath = "kiz_base::slider::Slider";
inline constexpr std::string_view kScrollbarPath = "kiz_base::scrollbar::Scrollbar";
inline constexpr std::string_view kSwitchPath = "kiz_base::switch::Switch";
inline constexpr std::string_view kProgressPath = "kiz_base::progress::Progress";
inline constexpr std::string_view kTabPath = "kiz_base::tabs::Tab";
inline constexpr std::string_view kTabsPath = "kiz_base::tabs::Tabs";
inline constexpr std::string_view kTogglePath = "kiz_base::toggle::Toggle";
inline constexpr std::string_view kToggleGroupPath = "kiz_base::toggle::ToggleGroup";
inline constexpr std::string_view kToolbarPath = "kiz_base::toolbar::Toolbar";
inline constexpr std::string_view kToolbarGroupPath = "kiz_base::toolbar::ToolbarGroup";
inline constexpr std::string_view kToolbarSeparatorPath = "kiz_base::toolbar::ToolbarSeparator";
inline constexpr std::string_view kContextMenuPath = "kiz_base::menu::ContextMenu";
inline constexpr std::string_view kMenuPath = "kiz_base::menu::Menu";
inline constexpr std::string_view kMenuItemPath = "kiz_base::menu::MenuItem";
inline constexpr std::string_view kMenuSeparatorPath = "kiz_base::menu::MenuSeparator";
inline constexpr std::string_view kSubmenuPath = "kiz_base::menu::Submenu";
inline constexpr std::string_view kPopoverPath = "kiz_base::popover::Popover";
inline constexpr std::string_view kHoverCardPath = "kiz_base::hover_card::HoverCard";
inline constexpr std::string_view kSheetPath = "kiz_base::sheet::Sheet";
inline constexpr std::string_view kTooltipPath = "kiz_base::tooltip::Tooltip";
inline constexpr std::string_view kSelectPath = "kiz_base::select::Select";
inline constexpr std::string_view kCommandPath = "kiz_base::command::Command";
inline constexpr std::string_view kComboboxPath = "kiz_base::combobox::Combobox";
inline constexpr std::string_view kToastPath = "kiz_base::toast::root::Toast";
inline constexpr std::string_view kToastStackPath = "kiz_base::toast::stack::ToastStack";
inline constexpr std::string_view kCalendarPath = "kiz_base::calendar::Calendar";
inline constexpr std::string_view kDatePickerPath = "kiz_base::date_picker::DatePicker";
inline constexpr std::string_view kTimeFieldPath = "kiz_base::time_field::TimeField";
inline constexpr std::string_view kColorPickerPath = "kiz_base::color_picker::ColorPicker";
inline constexpr std::string_view kColorAreaPath = "kiz_base::color_picker::ColorArea";
inline constexpr std::string_view kColorSliderPath = "kiz_base::color_picker::ColorSlider";
inline constexpr std::string_view kColorFieldPath = "kiz_base::color_picker::ColorField";
inline constexpr std::string_view kColorSwatchPath = "kiz_base::color_picker::ColorSwatch";
inline constexpr std::string_view kColorEyeDropperPath = "kiz_base::color_picker::ColorEyeDropper";
inline constexpr std::string_view kEmojiPickerPath = "kiz_base::emoji_picker::EmojiPicker";
inline constexpr std::string_view kCarouselPath = "kiz_base::carousel::Carousel";
inline constexpr std::string_view kCarouselContentPath = "kiz_base::carousel::CarouselContent";
inline constexpr std::string_view kCarouselItemPath = "kiz_base::carousel::CarouselItem";
inline constexpr std::string_view kCarouselPreviousPath = "kiz_base::carousel::CarouselPrevious";
inline constexpr std::string_view kCarouselNextPath = "kiz_base::carousel::CarouselNext";
inline constexpr std::string_view kCarouselPaginationPath = "kiz_base::carousel::CarouselPagination";
inline constexpr std::string_view kCarouselPaginationItemPath = "kiz_base::carousel::CarouselPaginationItem";
inline constexpr std::string_view kTreePath = "kiz_base::tree::Tree";
inline constexpr std::string_view kNumberInputPath = "kiz_base::number_input::NumberInput";
inline constexpr std::string_view kOtpInputPath = "kiz_base::otp_input::OtpInput";
inline constexpr std::string_view kTextViewPath = "kiz_base::text_view::view::TextView";
inline constexpr std::string_view kEditorPath = "kiz_base::editor::Editor";
inline constexpr std::string_view kDiffViewPath = "kiz_base::diff::DiffView";
inline constexpr std::string_view kRichEditorPath = "kiz_base::rich_editor::view::RichEditor";
inline constexpr std::string_view kDataTablePath = "kiz_base::data_table::DataTable";
inline constexpr std::string_view kTablePath = "kiz_base::table::Table";
inline constexpr std::string_view kTableHeaderPath = "kiz_base::table::TableHeader";
inline constexpr std::string_view kTableBodyPath = "kiz_base::table::TableBody";
inline constexpr std::string_view kTableFooterPath = "kiz_base::table::TableFooter";
inline constexpr std::string_view kTableRowPath = "kiz_base::table::TableRow";
inline constexpr std::string_view kTableHeadPath = "kiz_base::table::TableHead";
inline constexpr std::string_view kTableCellPath = "kiz_base::table::TableCell";
inline constexpr std::string_view kTableCaptionPath = "kiz_base::table::TableCaption";
inline constexpr std::string_view kDockAreaPath = "kiz_base::dock::dock_area::DockArea";
inline constexpr std::string_view kResizablePanelGroupPath = "kiz_base::resizable::panel::ResizablePanelGroup";
inline constexpr std::string_view kResizablePanelPath = "kiz_base::resizable::panel::ResizablePanel";
inline constexpr std::string_view kTerminalPath = "kiz_base::term::Terminal";
inline constexpr std::string_view kPlotPath = "kiz_base::plot::Plot";
inline constexpr std::string_view kPlotAppearScopePath = "kiz_base::plot::appear::PlotAppearScope";
inline constexpr std::string_view kLinePath = "kiz_base::plot::line::Line";
inline constexpr std::string_view kAreaPath = "kiz_base::plot::area::Area";
inline constexpr std::string_view kBarPath = "kiz_base::plot::bar::Bar";
inline constexpr std::string_view kRulePath = "kiz_base::plot::rule::Rule";
inline constexpr std::string_view kDotPath = "kiz_base::plot::dot::Dot";
inline constexpr std::string_view kCellPath = "kiz_base::plot::cell::Cell";
inline constexpr std::string_view kGridPath = "kiz_base::plot::grid::Grid";
inline constexpr std::string_view kPiePath = "kiz_base::plot::pie::Pie";
inline constexpr std::string_view kArcPath = "kiz_base::plot::pie::Arc";
inline constexpr std::string_view kRadialLinePath = "kiz_base::plot::radial_line::RadialLine";
inline constexpr std::string_view kRadialGridPath = "kiz_base::plot::radial_line::RadialGrid";
inline constexpr std::string_view kPlotAxisPath = "kiz_base::plot::axis::PlotAxis";
inline constexpr std::string_view kPlotLabelPath = "kiz_base::plot::label::PlotLabel";
inline constexpr std::string_view kSankeyPath = "kiz_base::plot::sankey::Sankey";
inline constexpr std::string_view kTreemapPath = "kiz_base::plot::treemap::Treemap";

}  // namespace kiz_base::lib
