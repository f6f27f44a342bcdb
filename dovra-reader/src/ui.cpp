#include <dovra_reader/ui.hpp>

#include <memory>
#include <utility>

#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/flow.hpp>
#include <kiz_core/element/style.hpp>
#include <kiz_core/style/property.hpp>

namespace dovra_reader::ui {

using kiz_core::base::SharedStr;
using kiz_core::element::ElementStyle;
using kiz_core::element::make_shared_fn;
using kiz_core::element::SharedFn;
using kiz_core::element::StyleSelector;
using kiz_core::style::StyleProperty;
namespace decl = kiz_core::element::decl;
namespace state = kiz_core::element::state;

kiz_core::style::StyleValue value_of(uint8_t property, StyleInput input) {
  kiz_core::style::StyleParseResult value = kiz_core::style::parse_property_value(property, input);
  if (!value) {
    kiz_core::base::panic(fmt::format("a view sets a valid value of {}", StyleProperty::name(property)));
  }
  return std::move(*value);
}

Element box() { return Element{}; }

Element text(std::string_view content) { return Element::text_node(std::string(content)); }

Element bound_text(std::function<std::string()> content) {
  Element element = Element::text_node(std::string());
  element.text = SharedStr::from_static("");
  element.text_source = make_shared_fn<SharedStr()>(
      [content = std::move(content)] { return SharedStr::from_string(content()); });
  return element;
}

Element set(Element element, uint8_t property, float number) {
  return std::move(element).set_style(property, value_of(property, StyleInput::number(number)));
}

Element set(Element element, uint8_t property, std::string_view text) {
  return std::move(element).set_style(property, value_of(property, StyleInput::text(text)));
}

Element flex1(Element element) {
  element = set(std::move(element), StyleProperty::FlexGrow, 1.0f);
  element = set(std::move(element), StyleProperty::FlexShrink, 1.0f);
  return set(std::move(element), StyleProperty::FlexBasis, 0.0f);
}

namespace {

Element in_state(Element element, uint16_t when, uint8_t property, StyleInput input) {
  ElementStyle group;
  group.push_rule(decl::Set{property, value_of(property, input)});
  element.style.add_style(StyleSelector{when, 0, 0, 0}, std::move(group));
  return element;
}

}  // namespace

Element hover(Element element, uint8_t property, StyleInput input) {
  return in_state(std::move(element), state::kHover, property, input);
}

Element pressed(Element element, uint8_t property, StyleInput input) {
  return in_state(std::move(element), state::kPressed, property, input);
}

Element bind(Element element, uint8_t property, std::function<StyleInput()> compute) {
  element.style.bindings.push_back(std::make_shared<std::move_only_function<void(ElementStyle&)>>(
      [property, compute = std::move(compute)](ElementStyle& style) {
        // An absent value writes nothing (the optional setter's rule).
        kiz_core::style::StyleParseResult value =
            kiz_core::style::parse_property_value(property, compute());
        if (value) style.push_rule(decl::Set{property, std::move(*value)});
      }));
  return element;
}

Element on_press(Element element, std::function<void()> action) {
  return std::move(element).on_press(
      [action = std::move(action)](const kiz_core::element::payload::PressEvent&) { action(); });
}

Element region(std::function<bool()> condition, std::function<Element()> view,
               std::function<Element()> fallback) {
  SharedFn<Element()> otherwise;
  if (fallback) otherwise = make_shared_fn<Element()>([fallback = std::move(fallback)] { return fallback(); });
  return Element::from_closures(
      make_shared_fn<uint8_t()>(
          [condition = std::move(condition)] { return static_cast<uint8_t>(condition() ? 1 : 0); }),
      make_shared_fn<Element()>([view = std::move(view)] { return view(); }), std::nullopt,
      std::move(otherwise));
}

Element post_list(std::function<std::vector<FeedItem>()> items,
                  std::function<Element(Signal_FeedItem)> row) {
  using Flow = kiz_core::element::KeyedFlow<FeedItem, std::string>;
  kiz_core::element::KeyedList list{
      make_shared_fn<void(kiz_core::element::FlowSink)>(
          [items = std::move(items), row = std::move(row)](kiz_core::element::FlowSink sink) {
            auto flow = std::make_shared<Flow>(
                Flow::ItemsFn(make_shared_fn<std::vector<FeedItem>()>(items)),
                [](const FeedItem& item) { return item.id; },
                make_shared_fn<std::vector<Element>(Flow::ItemSignal, Flow::PositionSignal)>(
                    [row](Flow::ItemSignal item, Flow::PositionSignal) {
                      std::vector<Element> built;
                      built.push_back(row(item));
                      return built;
                    }));
            Flow::mount(std::move(flow), std::move(sink));
          })};
  return Element::new_(std::move(list));
}

}  // namespace dovra_reader::ui
