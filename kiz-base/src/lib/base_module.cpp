#include <kiz_base/lib/base_module.hpp>

#include <kiz_core/base/type_id.hpp>

#include <kiz_base/alert_dialog/alert_dialog.hpp>
#include <kiz_base/calendar/calendar.hpp>
#include <kiz_base/carousel/carousel_parts.hpp>
#include <kiz_base/color_picker/color_eye_dropper.hpp>
#include <kiz_base/date_picker/date_picker.hpp>
#include <kiz_base/lib/schema.hpp>
#include <kiz_base/lib/unbuilt.hpp>
#include <kiz_base/lib/widget_paths.hpp>
#include <kiz_base/lib/widget_schemas.hpp>
#include <kiz_base/menu/menu_separator.hpp>
#include <kiz_base/radio/radio.hpp>
#include <kiz_base/scrollbar/scrollbar.hpp>
#include <kiz_base/scrollbar/view_scrollbar.hpp>
#include <kiz_base/table/table.hpp>
#include <kiz_base/theme/tokens.hpp>
#include <kiz_base/time_field/time_field.hpp>
#include <kiz_base/toolbar/toolbar_group.hpp>
#include <kiz_base/toolbar/toolbar_separator.hpp>

namespace kiz_base::lib {

namespace {

using kiz_core::base::type_id;
using kiz_core::base::TypeId;
using kiz_core::element::script::Registry;
using kiz_core::element::script::empty_schema;
using kiz_core::element::script::EventsSchemaFn;
using kiz_core::element::script::HostedFactory;
using kiz_core::element::script::MethodsSchemaFn;
using kiz_core::element::script::PropsSchemaFn;
using kiz_core::element::script::RuntimeMethod;
using kiz_core::element::script::ScriptClass;

// ComponentTag<Path>: the native identity of a registered widget type.
template <const std::string_view* Path>
struct ComponentTag {};

// WidgetEntry: what the registration of one widget fixes.
struct WidgetEntry {
  const std::string_view* type_path;
  PropsSchemaFn props;
  EventsSchemaFn events;
  MethodsSchemaFn methods;
  HostedFactory factory;
  TypeId (*type_id)();
  uint8_t flag_a;
  uint8_t flag_b;
};

// Widgets whose component is not part of this build carry empty schemas and
// the stand-in factory (lib/unbuilt) until their widget is built.
constexpr WidgetEntry kRegisterBasic[] = {
    {&kAccordionPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAccordionPath>, &type_id<ComponentTag<&kAccordionPath>>, 0, 0},
    {&kAccordionItemPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAccordionItemPath>, &type_id<ComponentTag<&kAccordionItemPath>>, 0, 0},
    {&kAccordionHeaderPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAccordionHeaderPath>, &type_id<ComponentTag<&kAccordionHeaderPath>>, 0, 0},
    {&kAccordionTriggerPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAccordionTriggerPath>, &type_id<ComponentTag<&kAccordionTriggerPath>>, 0, 0},
    {&kAccordionPanelPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAccordionPanelPath>, &type_id<ComponentTag<&kAccordionPanelPath>>, 0, 0},
    {&kAvatarPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAvatarPath>, &type_id<ComponentTag<&kAvatarPath>>, 0, 0},
    {&kAvatarGroupPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAvatarGroupPath>, &type_id<ComponentTag<&kAvatarGroupPath>>, 0, 0},
    {&kButtonPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kButtonPath>, &type_id<ComponentTag<&kButtonPath>>, 0, 0},
    {&kLinkPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kLinkPath>, &type_id<ComponentTag<&kLinkPath>>, 0, 0},
    {&kCheckboxPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCheckboxPath>, &type_id<ComponentTag<&kCheckboxPath>>, 0, 0},
    {&kCollapsiblePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCollapsiblePath>, &type_id<ComponentTag<&kCollapsiblePath>>, 0, 0},
    {&kPaginationPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPaginationPath>, &type_id<ComponentTag<&kPaginationPath>>, 0, 0},
    {&kRadioPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kRadioPath>, &type_id<ComponentTag<&kRadioPath>>, 0, 0},
    {&kRadioGroupPath, &radio::RadioGroup::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &radio::RadioGroup::new_hosted, &type_id<ComponentTag<&kRadioGroupPath>>, 0, 0},
    {&kSliderPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kSliderPath>, &type_id<ComponentTag<&kSliderPath>>, 0, 0},
    {&kScrollbarPath, &scrollbar_prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &scrollbar::Scrollbar::new_hosted, &type_id<ComponentTag<&kScrollbarPath>>, 0, 0},
    {&kSwitchPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kSwitchPath>, &type_id<ComponentTag<&kSwitchPath>>, 0, 0},
    {&kProgressPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kProgressPath>, &type_id<ComponentTag<&kProgressPath>>, 0, 0},
    {&kTabPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTabPath>, &type_id<ComponentTag<&kTabPath>>, 0, 0},
    {&kTabsPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTabsPath>, &type_id<ComponentTag<&kTabsPath>>, 0, 0},
    {&kTogglePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTogglePath>, &type_id<ComponentTag<&kTogglePath>>, 0, 0},
    {&kToggleGroupPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kToggleGroupPath>, &type_id<ComponentTag<&kToggleGroupPath>>, 0, 0},
    {&kToolbarPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kToolbarPath>, &type_id<ComponentTag<&kToolbarPath>>, 0, 0},
    {&kToolbarGroupPath, &toolbar::ToolbarGroup::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &toolbar::ToolbarGroup::new_hosted, &type_id<ComponentTag<&kToolbarGroupPath>>, 0, 0},
    {&kToolbarSeparatorPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &toolbar::ToolbarSeparator::new_hosted, &type_id<ComponentTag<&kToolbarSeparatorPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterMenu[] = {
    {&kContextMenuPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kContextMenuPath>, &type_id<ComponentTag<&kContextMenuPath>>, 1, 0},
    {&kMenuPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kMenuPath>, &type_id<ComponentTag<&kMenuPath>>, 1, 0},
    {&kMenuItemPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kMenuItemPath>, &type_id<ComponentTag<&kMenuItemPath>>, 0, 0},
    {&kMenuSeparatorPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &menu::MenuSeparator::new_hosted, &type_id<ComponentTag<&kMenuSeparatorPath>>, 0, 0},
    {&kSubmenuPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kSubmenuPath>, &type_id<ComponentTag<&kSubmenuPath>>, 1, 0},
};
constexpr WidgetEntry kRegisterOverlays[] = {
    {&kPopoverPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPopoverPath>, &type_id<ComponentTag<&kPopoverPath>>, 1, 0},
    {&kHoverCardPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kHoverCardPath>, &type_id<ComponentTag<&kHoverCardPath>>, 1, 0},
    {&kSheetPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kSheetPath>, &type_id<ComponentTag<&kSheetPath>>, 1, 0},
    {&kTooltipPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTooltipPath>, &type_id<ComponentTag<&kTooltipPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterSelect[] = {
    {&kSelectPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kSelectPath>, &type_id<ComponentTag<&kSelectPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterCommand[] = {
    {&kCommandPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCommandPath>, &type_id<ComponentTag<&kCommandPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterCombobox[] = {
    {&kComboboxPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kComboboxPath>, &type_id<ComponentTag<&kComboboxPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterToast[] = {
    {&kToastPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kToastPath>, &type_id<ComponentTag<&kToastPath>>, 0, 0},
    {&kToastStackPath, &toast_stack_prop_names, &toast_stack_event_names, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kToastStackPath>, &type_id<ComponentTag<&kToastStackPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterCalendar[] = {
    {&kCalendarPath, &calendar::Calendar::prop_names, &calendar::Calendar::event_names, &empty_schema<RuntimeMethod>, &calendar::Calendar::new_hosted, &type_id<ComponentTag<&kCalendarPath>>, 0, 0},
    {&kDatePickerPath, &date_picker::DatePicker::prop_names, &date_picker::DatePicker::event_names, &empty_schema<RuntimeMethod>, &date_picker::DatePicker::new_hosted, &type_id<ComponentTag<&kDatePickerPath>>, 0, 0},
    {&kTimeFieldPath, &time_field::TimeField::prop_names, &calendar::Calendar::event_names, &empty_schema<RuntimeMethod>, &time_field::TimeField::new_hosted, &type_id<ComponentTag<&kTimeFieldPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterColorPicker[] = {
    {&kColorPickerPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kColorPickerPath>, &type_id<ComponentTag<&kColorPickerPath>>, 0, 0},
    {&kColorAreaPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kColorAreaPath>, &type_id<ComponentTag<&kColorAreaPath>>, 0, 0},
    {&kColorSliderPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kColorSliderPath>, &type_id<ComponentTag<&kColorSliderPath>>, 0, 0},
    {&kColorFieldPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kColorFieldPath>, &type_id<ComponentTag<&kColorFieldPath>>, 0, 0},
    {&kColorSwatchPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kColorSwatchPath>, &type_id<ComponentTag<&kColorSwatchPath>>, 0, 0},
    {&kColorEyeDropperPath, &color_picker::ColorEyeDropper::prop_names, &color_picker::ColorEyeDropper::event_names, &empty_schema<RuntimeMethod>, &color_picker::ColorEyeDropper::new_hosted, &type_id<ComponentTag<&kColorEyeDropperPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterEmojiPicker[] = {
    {&kEmojiPickerPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kEmojiPickerPath>, &type_id<ComponentTag<&kEmojiPickerPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterCarousel[] = {
    {&kCarouselPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCarouselPath>, &type_id<ComponentTag<&kCarouselPath>>, 0, 0},
    {&kCarouselContentPath, &carousel::CarouselContent::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &carousel::CarouselContent::new_hosted, &type_id<ComponentTag<&kCarouselContentPath>>, 0, 0},
    {&kCarouselItemPath, &carousel::CarouselItem::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &carousel::CarouselItem::new_hosted, &type_id<ComponentTag<&kCarouselItemPath>>, 0, 0},
    {&kCarouselPreviousPath, &carousel::CarouselPrevious::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &carousel::CarouselPrevious::new_hosted, &type_id<ComponentTag<&kCarouselPreviousPath>>, 0, 0},
    {&kCarouselNextPath, &carousel::CarouselNext::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &carousel::CarouselNext::new_hosted, &type_id<ComponentTag<&kCarouselNextPath>>, 0, 0},
    {&kCarouselPaginationPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCarouselPaginationPath>, &type_id<ComponentTag<&kCarouselPaginationPath>>, 0, 0},
    {&kCarouselPaginationItemPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCarouselPaginationItemPath>, &type_id<ComponentTag<&kCarouselPaginationItemPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterTree[] = {
    {&kTreePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTreePath>, &type_id<ComponentTag<&kTreePath>>, 0, 0},
};
constexpr WidgetEntry kRegisterNumberInputs[] = {
    {&kNumberInputPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kNumberInputPath>, &type_id<ComponentTag<&kNumberInputPath>>, 0, 0},
    {&kOtpInputPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kOtpInputPath>, &type_id<ComponentTag<&kOtpInputPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterTextView[] = {
    {&kTextViewPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTextViewPath>, &type_id<ComponentTag<&kTextViewPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterEditor[] = {
    {&kEditorPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kEditorPath>, &type_id<ComponentTag<&kEditorPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterDiff[] = {
    {&kDiffViewPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kDiffViewPath>, &type_id<ComponentTag<&kDiffViewPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterRichEditor[] = {
    {&kRichEditorPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kRichEditorPath>, &type_id<ComponentTag<&kRichEditorPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterDataTable[] = {
    {&kDataTablePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kDataTablePath>, &type_id<ComponentTag<&kDataTablePath>>, 0, 1},
};
constexpr WidgetEntry kRegisterTable[] = {
    {&kTablePath, &table::Table::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::Table::new_hosted, &type_id<ComponentTag<&kTablePath>>, 0, 0},
    {&kTableHeaderPath, &table::TableHeader::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableHeader::new_hosted, &type_id<ComponentTag<&kTableHeaderPath>>, 0, 0},
    {&kTableBodyPath, &table::TableBody::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableBody::new_hosted, &type_id<ComponentTag<&kTableBodyPath>>, 0, 0},
    {&kTableFooterPath, &table::TableFooter::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableFooter::new_hosted, &type_id<ComponentTag<&kTableFooterPath>>, 0, 0},
    {&kTableRowPath, &table::TableRow::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableRow::new_hosted, &type_id<ComponentTag<&kTableRowPath>>, 0, 0},
    {&kTableHeadPath, &table::TableHead::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableHead::new_hosted, &type_id<ComponentTag<&kTableHeadPath>>, 0, 0},
    {&kTableCellPath, &table::TableCell::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableCell::new_hosted, &type_id<ComponentTag<&kTableCellPath>>, 0, 0},
    {&kTableCaptionPath, &table::TableCaption::prop_names, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &table::TableCaption::new_hosted, &type_id<ComponentTag<&kTableCaptionPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterDock[] = {
    {&kDockAreaPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kDockAreaPath>, &type_id<ComponentTag<&kDockAreaPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterResizable[] = {
    {&kResizablePanelGroupPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kResizablePanelGroupPath>, &type_id<ComponentTag<&kResizablePanelGroupPath>>, 1, 0},
    {&kResizablePanelPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kResizablePanelPath>, &type_id<ComponentTag<&kResizablePanelPath>>, 0, 0},
};
constexpr WidgetEntry kRegisterTerminal[] = {
    {&kTerminalPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTerminalPath>, &type_id<ComponentTag<&kTerminalPath>>, 0, 0},
};
constexpr WidgetEntry kPlotEntries[] = {
    {&kPlotPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPlotPath>, &type_id<ComponentTag<&kPlotPath>>, 0, 1},
    {&kPlotAppearScopePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPlotAppearScopePath>, &type_id<ComponentTag<&kPlotAppearScopePath>>, 0, 0},
    {&kLinePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kLinePath>, &type_id<ComponentTag<&kLinePath>>, 0, 1},
    {&kAreaPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kAreaPath>, &type_id<ComponentTag<&kAreaPath>>, 0, 1},
    {&kBarPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kBarPath>, &type_id<ComponentTag<&kBarPath>>, 0, 1},
    {&kRulePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kRulePath>, &type_id<ComponentTag<&kRulePath>>, 0, 1},
    {&kDotPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kDotPath>, &type_id<ComponentTag<&kDotPath>>, 0, 1},
    {&kCellPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kCellPath>, &type_id<ComponentTag<&kCellPath>>, 0, 1},
    {&kGridPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kGridPath>, &type_id<ComponentTag<&kGridPath>>, 0, 0},
    {&kPiePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPiePath>, &type_id<ComponentTag<&kPiePath>>, 0, 1},
    {&kArcPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kArcPath>, &type_id<ComponentTag<&kArcPath>>, 0, 0},
    {&kRadialLinePath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kRadialLinePath>, &type_id<ComponentTag<&kRadialLinePath>>, 0, 1},
    {&kRadialGridPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kRadialGridPath>, &type_id<ComponentTag<&kRadialGridPath>>, 0, 0},
    {&kPlotAxisPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPlotAxisPath>, &type_id<ComponentTag<&kPlotAxisPath>>, 0, 0},
    {&kPlotLabelPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kPlotLabelPath>, &type_id<ComponentTag<&kPlotLabelPath>>, 0, 0},
    {&kSankeyPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kSankeyPath>, &type_id<ComponentTag<&kSankeyPath>>, 0, 1},
    {&kTreemapPath, &empty_schema<PropSpec>, &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>, &unbuilt_factory<&kTreemapPath>, &type_id<ComponentTag<&kTreemapPath>>, 0, 1},
};

void register_entries(ScriptModule& module, std::span<const WidgetEntry> entries) {
  for (const WidgetEntry& e : entries) {
    Registry::register_component(
        module,
        Registry::register_type(*e.type_path, {}, e.props, e.events, e.methods, e.flag_a, e.flag_b),
        e.factory, e.type_id(), std::span<const ScriptClass* const>());
  }
}

constexpr WidgetSet kWidgetSets[] = {
    {"core", &widgets::register_basic},
    {"menu", &widgets::register_menu},
    {"overlays", &widgets::register_overlays},
    {"select", &widgets::register_select},
    {"command", &widgets::register_command},
    {"combobox", &widgets::register_combobox},
    {"toast", &widgets::register_toast},
    {"pickers", &widgets::register_calendar},
    {"color_picker", &widgets::register_color_picker},
    {"emoji_picker", &widgets::register_emoji_picker},
    {"carousel", &widgets::register_carousel},
    {"tree", &widgets::register_tree},
    {"fields", &widgets::register_number_inputs},
    {"text_view", &widgets::register_text_view},
    {"editor", &widgets::register_editor},
    {"diff", &widgets::register_diff},
    {"rich_editor", &widgets::register_rich_editor},
    {"data_table", &widgets::register_data_table},
    {"table", &widgets::register_table},
    {"dock", &widgets::register_dock},
    {"resizable", &widgets::register_resizable},
    {"plot", &widgets::register_plot_set},
    {"term", &widgets::register_terminal},
};

}  // namespace

std::span<const WidgetSet> widget_set_table() { return kWidgetSets; }

namespace widgets {

void register_basic(ScriptModule& module) {
  // Up to and including Scrollbar; then the scroll bar factory.
  const std::span<const WidgetEntry> all(kRegisterBasic);
  register_entries(module, all.first(16));
  scrollbar::Scrollbar::register_namespace(module);
  module.scrollbar_factory = scrollbar::ViewScrollbar::scrollbar_factory();
  register_entries(module, all.subspan(16));
  alert_dialog::AlertDialog::register_namespace(module);
}
void register_menu(ScriptModule& module) { register_entries(module, kRegisterMenu); }
void register_overlays(ScriptModule& module) { register_entries(module, kRegisterOverlays); }
void register_select(ScriptModule& module) { register_entries(module, kRegisterSelect); }
void register_command(ScriptModule& module) { register_entries(module, kRegisterCommand); }
void register_combobox(ScriptModule& module) { register_entries(module, kRegisterCombobox); }
void register_toast(ScriptModule& module) {
  register_entries(module, kRegisterToast);
  // FIXME: the script class `ToastManager` joins with the toast manager.
}
void register_calendar(ScriptModule& module) { register_entries(module, kRegisterCalendar); }
void register_color_picker(ScriptModule& module) {
  register_entries(module, kRegisterColorPicker);
}
void register_emoji_picker(ScriptModule& module) {
  register_entries(module, kRegisterEmojiPicker);
}
void register_carousel(ScriptModule& module) { register_entries(module, kRegisterCarousel); }
void register_tree(ScriptModule& module) { register_entries(module, kRegisterTree); }
void register_number_inputs(ScriptModule& module) {
  register_entries(module, kRegisterNumberInputs);
}
void register_text_view(ScriptModule& module) {
  register_entries(module, kRegisterTextView);
  // FIXME: the script namespace `TextView` joins with the text view.
}
void register_editor(ScriptModule& module) { register_entries(module, kRegisterEditor); }
void register_diff(ScriptModule& module) { register_entries(module, kRegisterDiff); }
void register_rich_editor(ScriptModule& module) {
  register_entries(module, kRegisterRichEditor);
  // FIXME: the rich editor's script API (`RichEditorApi::register_all`)
  // joins with the rich editor.
}
void register_data_table(ScriptModule& module) { register_entries(module, kRegisterDataTable); }
void register_table(ScriptModule& module) { register_entries(module, kRegisterTable); }
void register_dock(ScriptModule& module) { register_entries(module, kRegisterDock); }
void register_resizable(ScriptModule& module) { register_entries(module, kRegisterResizable); }
void register_terminal(ScriptModule& module) { register_entries(module, kRegisterTerminal); }

ScriptModule register_plot() {
  ScriptModule plot = ScriptModule::new_();
  plot.specifier = "kiz/base/plot";
  register_entries(plot, kPlotEntries);
  return plot;
}

void register_plot_set(ScriptModule& module) {
  Registry::add_submodule(module, register_plot());
}

}  // namespace widgets

namespace base_module {

ScriptModule build() {
  ScriptModule module = ScriptModule::new_();
  module.specifier = "kiz/base";
  for (const WidgetSet& set : kWidgetSets) set.register_set(module);
  static constexpr std::string_view kExports[] = {"NavStack", "NavPage", "Dialog",
                                                   "createNavStack", "Input"};
  module.add_export_names(kExports);
  module.theme_hook = &theme::parse_theme;
  return module;
}

}  // namespace base_module

}  // namespace kiz_base::lib
