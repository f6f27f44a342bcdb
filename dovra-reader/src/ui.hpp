// The element patterns of the reader's views: boxes and texts, constant and
// hovered/pressed styles, reactive style bindings, bound texts, conditional
// regions and keyed post lists.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <kiz_core/element/element.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/style/parse.hpp>

#include <dovra_reader/rss.hpp>

namespace dovra_reader::ui {

using kiz_core::element::Element;
using kiz_core::style::StyleInput;
using rss::FeedItem;
using Signal_FeedItem = kiz_core::element::reactive::Signal<FeedItem>;

// The value of `property` for a raw input; a refusal is a fault of the view.
kiz_core::style::StyleValue value_of(uint8_t property, StyleInput input);

Element box();
Element text(std::string_view content);
// bound_text: a text element whose content `content` computes from signals.
Element bound_text(std::function<std::string()> content);

// Constant styles, one declaration each.
Element set(Element element, uint8_t property, float number);
Element set(Element element, uint8_t property, std::string_view text);
// flex1: flexGrow 1, flexShrink 1, flexBasis 0.
Element flex1(Element element);
// hover / pressed: a declaration that applies while the element is hovered
// or pressed.
Element hover(Element element, uint8_t property, StyleInput input);
Element pressed(Element element, uint8_t property, StyleInput input);
// bind: a reactive style binding: `compute` reads signals and gives the
// property's raw value (a colour text or a length); the tree re-runs it
// when what it read changes.
Element bind(Element element, uint8_t property, std::function<StyleInput()> compute);
// on_press: `action` on every press.
Element on_press(Element element, std::function<void()> action);

// region: shows `view` while `condition` holds, else `fallback` (or nothing).
Element region(std::function<bool()> condition, std::function<Element()> view,
               std::function<Element()> fallback = nullptr);

// post_list: one row per item of `items`, kept by the item's `id`.
Element post_list(std::function<std::vector<FeedItem>()> items,
                  std::function<Element(Signal_FeedItem)> row);

// hex: "#RRGGBB" text of a colour written as 8-bit channels.
inline constexpr std::string_view kWhite = "#FFFFFF";
inline constexpr std::string_view kBorderGrey = "#E5E6EB";
inline constexpr std::string_view kSecondaryGrey = "#8A9099";
inline constexpr std::string_view kHoverGrey = "#F2F3F5";
inline constexpr std::string_view kAccentBlue = "#2E7BE6";
inline constexpr std::string_view kSelectedTint = "#E8F3FF";
inline constexpr std::string_view kLinuxDoGreen = "#07C160";
inline constexpr std::string_view kTextDark = "#1F2329";

}  // namespace dovra_reader::ui
