// Element builder methods and the decoders of handler arguments.
#include <kiz_core/element/element.hpp>

#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::element {

using style::StyleProperty;

// --- Builders ---

Element Element::text_node(std::string text) {
  Element element;
  element.builtin = builtin::kText;
  element.text = SharedStr::from_string(std::move(text));
  return element;
}

Element Element::native_component(std::string_view name) {
  Element element;
  element.builtin = builtin::kNativeComponent;
  StyleValue& component = element.attrs.style_values.emplace_back();
  component.kind = style_value_kind::kNativeComponent;
  component.payload.emplace<style_value::Text>(style_value::Text{SharedStr::copy(name)});
  return element;
}

Element Element::insets_probe() {
  Element element;
  element.builtin = builtin::kInsetsProbe;
  element.handlers.push_back(ElementHandler{
      event_kind::kInsets, make_shared_fn<void(const NodeEventPayload&)>([](const NodeEventPayload&) {}),
      Owner::current()});
  return element;
}

Element Element::push_child(Element child) && {
  children.push_back(std::move(child));
  return std::move(*this);
}

Element Element::set_role(AccessibilityRole role) && {
  attrs.role = role;
  return std::move(*this);
}

Element Element::set_style_value(StyleValue value) && {
  StyleValueList::upsert(attrs.style_values, std::move(value));
  return std::move(*this);
}

Element Element::push_style(StyleDecl declaration) && {
  style.push_rule(std::move(declaration));
  return std::move(*this);
}

Element Element::set_style(uint8_t property, style::StyleValue value) && {
  style.push_rule(decl::Set{property, std::move(value)});
  return std::move(*this);
}

Element Element::set_style_opt(uint8_t property, std::optional<style::StyleValue> value) && {
  if (value) style.push_rule(decl::Set{property, std::move(*value)});
  return std::move(*this);
}

Element Element::set_style_length(uint8_t property, float length) && {
  style::StyleParseResult value = style::parse_number_property(property, length);
  if (value) style.push_rule(decl::Set{property, std::move(*value)});
  return std::move(*this);
}

Element Element::set_style_many(std::span<const uint8_t> properties, ColorPair colors) && {
  for (const uint8_t property : properties) style.push_rule(decl::Colors{property, colors});
  return std::move(*this);
}

Element Element::set_four_sides_f32(float length) && {
  for (const uint8_t side : {StyleProperty::Top, StyleProperty::Right, StyleProperty::Bottom,
                             StyleProperty::Left}) {
    // Each side through the optional setter: a later value of a side
    // overrides an earlier one.
    style::StyleParseResult value = style::parse_number_property(side, length);
    if (value) style.push_rule(decl::Set{side, std::move(*value)});
  }
  return std::move(*this);
}

Element Element::set_four_sides_zero() && { return std::move(*this).set_four_sides_f32(0.0f); }

Element Element::on_scroll(OwnedHandler<ScrollInfo> callback) && {
  return std::move(*this).on_text_input<ScrollInfo>(event_kind::kScroll, &decode_scroll,
                                                    std::move(callback));
}

std::optional<Element> from_prop_kind(element::reactive::Prop<std::optional<std::string_view>> slot) {
  const std::optional<std::string_view> name = slot.get();
  if (!name) return std::nullopt;
  return Element::from_trait_object(*name);
}

// --- Decoders ---

EventArg<payload::PointerEvent> decode_pointer(const NodeEventPayload& payload) {
  if (const auto* pointer = std::get_if<payload::Pointer>(&payload)) {
    return event_arg::Borrowed<payload::PointerEvent>{&pointer->event};
  }
  return event_arg::Owned<payload::PointerEvent>{payload::PointerEvent{}};
}

EventArg<payload::PressEvent> decode_press(const NodeEventPayload& payload) {
  if (const auto* press = std::get_if<payload::Press>(&payload)) {
    return event_arg::Borrowed<payload::PressEvent>{&press->event};
  }
  return event_arg::Owned<payload::PressEvent>{payload::PressEvent{}};
}

EventArg<std::string_view> decode_text(const NodeEventPayload& payload) {
  if (const auto* text = std::get_if<payload::Text>(&payload)) {
    return event_arg::Owned<std::string_view>{text->text};
  }
  return event_arg::Skip{};
}

EventArg<payload::TouchRecord> decode_touch(const NodeEventPayload& payload) {
  if (const auto* touches = std::get_if<payload::Touches>(&payload); touches && touches->record) {
    return event_arg::Borrowed<payload::TouchRecord>{touches->record.get()};
  }
  return event_arg::Skip{};
}

EventArg<payload::NativeEvent> decode_native_event(const NodeEventPayload& payload) {
  if (const auto* event = std::get_if<payload::NativeEvent>(&payload)) {
    return event_arg::Owned<payload::NativeEvent>{payload::NativeEvent{event->name, event->value}};
  }
  return event_arg::Skip{};
}

namespace {

// first_field: the value of the first field named `name`, or null.
const payload::FieldValue* first_field(const payload::Fields& fields, std::string_view name) {
  for (const payload::Field& field : fields.fields) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

}  // namespace

EventArg<ScrollInfo> decode_scroll(const NodeEventPayload& payload) {
  ScrollInfo info;
  if (const auto* point = std::get_if<payload::Point>(&payload)) {
    info.offset = point->value;
  } else if (const auto* fields = std::get_if<payload::Fields>(&payload)) {
    if (const payload::FieldValue* v = first_field(*fields, "offset")) {
      if (const auto* p = std::get_if<payload::field::Point>(v)) info.offset = p->value;
    }
    if (const payload::FieldValue* v = first_field(*fields, "contentSize")) {
      if (const auto* s = std::get_if<payload::field::Size>(v)) info.content_size = s->value;
    }
    if (const payload::FieldValue* v = first_field(*fields, "size")) {
      if (const auto* s = std::get_if<payload::field::Size>(v)) info.size = s->value;
    }
    if (const payload::FieldValue* v = first_field(*fields, "zoomScale")) {
      if (const auto* n = std::get_if<payload::field::Number>(v)) {
        info.zoom_scale = static_cast<float>(n->value);
      }
    }
  }
  return event_arg::Owned<ScrollInfo>{info};
}

}  // namespace kiz_core::element
