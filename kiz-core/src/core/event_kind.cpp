#include <kiz_core/core/event_kind.hpp>

#include <array>

namespace kiz_core::core {
namespace {

struct KindTexts {
  std::string_view name;
  std::string_view prop_name;
};

constexpr std::array<KindTexts, kEventKindCount> kTexts{{
    {"Press", "onPress"},
    {"LongPress", "onLongPress"},
    {"PanStart", "onPanStart"},
    {"PanEnd", "onPanEnd"},
    {"Refresh", "onRefresh"},
    {"LoadMore", "onLoadMore"},
    {"ScrollEnd", "onScrollEnd"},
    {"Load", "onLoad"},
    {"Error", "onError"},
    {"ChangeText", "onChangeText"},
    {"SubmitEditing", "onSubmitEditing"},
    {"Focus", "onFocus"},
    {"Blur", "onBlur"},
    {"PressDown", "onPressIn"},
    {"PressUp", "onPressOut"},
    {"Layout", "onLayout"},
    {"PinchStart", "onPinchStart"},
    {"PinchEnd", "onPinchEnd"},
    {"RotationStart", "onRotationStart"},
    {"RotationEnd", "onRotationEnd"},
    {"AccessibilityAction", "onAccessibilityAction"},
    {"Dismiss", "onDismiss"},
    {"RequestClose", "onRequestClose"},
    {"Show", "onShow"},
    {"Insets", "onInsets"},
    {"LoadStart", "onLoadStart"},
    {"Message", "onMessage"},
    {"NavigationStateChange", "onNavigationStateChange"},
    {"Progress", "onProgress"},
    {"End", "onEnd"},
    {"Buffer", "onBuffer"},
    {"ViewableItemsChange", "onViewableItemsChange"},
    {"BackPress", "onBackPress"},
    {"Scroll", "onScroll"},
    {"ScrollDragStart", "onScrollDragStart"},
    {"ScrollDragEnd", "onScrollDragEnd"},
    {"MomentumStart", "onMomentumStart"},
    {"MomentumEnd", "onMomentumEnd"},
    {"Dialog", "onDialog"},
    {"Touch", "onTouch"},
    {"SelectionChange", "onSelectionChange"},
    {"KeyPress", "onKeyPress"},
    {"LoadEnd", "onLoadEnd"},
    {"ImageInfo", "onImageInfo"},
    {"TextLayout", "onTextLayout"},
    {"ContentSizeChange", "onContentSizeChange"},
    {"BackRequest", "onBackRequest"},
    {"NativeEvent", "onNativeEvent"},
    {"Clipboard", "onClipboard"},
    {"KeyCommand", "onKeyCommand"},
    {"Menu", "onMenu"},
    {"MouseEnter", "onMouseEnter"},
    {"MouseLeave", "onMouseLeave"},
    {"FileDragEnter", "onFileDragEnter"},
    {"FileDragLeave", "onFileDragLeave"},
    {"FileDrop", "onFileDrop"},
    {"MouseMove", "onMouseMove"},
    {"ContextMenu", "onContextMenu"},
    {"CompositionChange", "onCompositionChange"},
    {"PressOutside", "onPressOutside"},
    {"Cancel", "onCancel"},
    {"Position", "onPosition"},
    {"Host", "onHost"},
    {"Pick", "onPick"},
    {"LoadMoreAtStart", "onLoadMoreAtStart"},
    {"OpenUrl", "onOpenUrl"},
    {"CaretMove", "onCaretMove"},
    {"Paste", "onPaste"},
    {"ScreenColor", "onScreenColor"},
    {"FileRequest", "onFileRequest"},
    {"Speech", "onSpeech"},
    {"Download", "onDownload"},
    {"Notification", "onNotification"},
    {"UrlScheme", "onUrlScheme"},
    {"SecondInstance", "onSecondInstance"},
    {"Audio", "onAudio"},
    {"Window", "onWindow"},
    {"EditAction", "onEditAction"},
    {"Wheel", "onWheel"},
    {"WebEvaluation", "onWebEvaluation"},
    {"MouseUp", "onMouseUp"},
}};

}  // namespace

std::string_view event_kind_name(EventKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kTexts.size() ? kTexts[index].name : std::string_view{};
}

std::string_view event_prop_name(EventKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kTexts.size() ? kTexts[index].prop_name : std::string_view{};
}

}  // namespace kiz_core::core
