// The element value: constructors, keyed lists, the plain test, attribute
// slots and handler delivery.
#include <kiz_core/element/element.hpp>

#include <fmt/format.h>

#include <kiz_core/element/once.hpp>

namespace kiz_core::element {

using kiz_core::reactive::ReactiveRuntime;

void ComponentObjectDeleter::operator()(ComponentObject* object) const noexcept { delete object; }

// --- Handlers ---

void ElementHandler::call(const NodeEventPayload& payload) const {
  const HandlerFn function = handler;  // the entry may go while it runs
  if (function == nullptr) return;
  if (owner.is_none()) {
    (*function)(payload);
    return;
  }
  if (!owner.is_live()) return;
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  struct Restore {
    ReactiveRuntime& runtime;
    uint32_t owner;
    uint32_t generation;
    ~Restore() { runtime.restore_owner(owner, generation); }
  } restore{runtime, runtime.owner, runtime.generation_of(runtime.owner)};
  runtime.owner = owner.node->index;
  (*function)(payload);
}

// --- Attributes ---

int ElementAttrs::set_class(std::vector<std::string_view>& classes, std::string_view name, bool on) {
  // Bisection over the sorted names: bytes over the shorter length, then
  // length (a prefix orders first).
  std::size_t low = 0;
  std::size_t high = classes.size();
  int last = 0;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int compared = classes[middle].compare(name);
    last = compared < 0 ? -1 : (compared > 0 ? 1 : 0);
    if (compared == 0) {
      if (on) return 0;
      classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(middle));
      return -1;
    }
    if (compared < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (!on) return last;
  classes.insert(classes.begin() + static_cast<std::ptrdiff_t>(low), name);
  return 1;
}

bool ElementAttrs::is_plain() const noexcept {
  const ElementAttrs empty;
  return !accessibility_label && !class_text && style_rules == nullptr && style_values.empty() &&
         classes.empty() && disabled == empty.disabled && state_bytes == empty.state_bytes &&
         role == AccessibilityRole::None && window.options == nullptr && !extra_padding &&
         !extra_margin;
}

bool operator==(const ElementAttrs& a, const ElementAttrs& b) noexcept {
  if (a.accessibility_label != b.accessibility_label || a.class_text != b.class_text) return false;
  if (a.disabled != b.disabled || a.state_bytes != b.state_bytes || a.role != b.role) return false;
  if (a.extra_padding != b.extra_padding || a.extra_margin != b.extra_margin) return false;
  if (a.style_rules != b.style_rules) {
    if (a.style_rules == nullptr || b.style_rules == nullptr) return false;
    const std::vector<StyleDecl>& x = *a.style_rules;
    const std::vector<StyleDecl>& y = *b.style_rules;
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_declaration(x[i], y[i])) return false;
    }
  }
  return a.style_values == b.style_values && a.classes == b.classes && a.window == b.window;
}

// --- StyleValue ---

bool StyleValue::same_key(const StyleValue& a, const StyleValue& b) noexcept {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case style_value_kind::kCustomProperty: {
      const auto* x = std::get_if<style_value::Named>(&a.payload);
      const auto* y = std::get_if<style_value::Named>(&b.payload);
      return x != nullptr && y != nullptr && x->name == y->name;
    }
    case style_value_kind::kNativeAnimation: {
      const auto* x = std::get_if<style_value::NamedAnimation>(&a.payload);
      const auto* y = std::get_if<style_value::NamedAnimation>(&b.payload);
      return x != nullptr && y != nullptr && x->name == y->name;
    }
    case style_value_kind::kStaticName: {
      const auto* x = std::get_if<style_value::StaticName>(&a.payload);
      const auto* y = std::get_if<style_value::StaticName>(&b.payload);
      return x != nullptr && y != nullptr && x->name == y->name;
    }
    default:
      break;
  }
  if (has_inner_tag(a.kind)) {
    const auto* x = std::get_if<style_value::Tagged>(&a.payload);
    const auto* y = std::get_if<style_value::Tagged>(&b.payload);
    if (x == nullptr || y == nullptr) return x == y;
    return x->tag == y->tag;
  }
  return true;
}

void StyleValueList::upsert(std::vector<StyleValue>& list, StyleValue value) {
  for (StyleValue& entry : list) {
    if (StyleValue::same_key(entry, value)) {
      entry = std::move(value);
      return;
    }
  }
  list.push_back(std::move(value));
}

// --- Element ---

Element Element::new_(ComponentContent content) {
  Element element;
  element.kind = kind::Component{std::move(content)};
  return element;
}

Element Element::from_closures(SharedFn<uint8_t()> condition, SharedFn<Element()> build,
                               std::optional<uint64_t> extra, SharedFn<Element()> fallback) {
  return new_(ClosurePair{std::move(condition), std::move(build), extra, std::move(fallback)});
}

Element Element::from_trait_object(std::string_view name) {
  Element element;
  element.kind = kind::NamedRef{name};
  return element;
}

Element Element::static_text(std::string_view text) { return from_trait_object(text); }

SharedStr Element::row_key(uint64_t row, uint64_t position) {
  return SharedStr::from_string(fmt::format("\x01{}.{}", row, position));
}

void Element::key_by_index(std::vector<KeyedElement>& out, uint64_t row,
                           std::optional<Owner> companion, std::vector<Element> elements) {
  out.reserve(out.size() + elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Element& element = elements[i];
    element.key = row_key(row, i);
    out.push_back(KeyedElement{std::move(element), companion});
  }
}

void Element::list_by_index(std::vector<KeyedElement>& out, uint64_t row, uint64_t count) {
  out.reserve(out.size() + count);
  for (uint64_t i = 0; i < count; ++i) {
    Element keep;
    keep.key = row_key(row, i);
    keep.kind = kind::Keep{};
    out.push_back(KeyedElement{std::move(keep), std::nullopt});
  }
}

std::vector<KeyedElement> KeyedElement::from_elements(std::vector<Element> elements,
                                                      std::optional<Owner> companion) {
  std::vector<KeyedElement> out;
  out.reserve(elements.size());
  for (Element& element : elements) out.push_back(KeyedElement{std::move(element), companion});
  return out;
}

bool Element::is_plain() const noexcept {
  const bool plain_style = (style.rules == nullptr || style.rules->empty()) && style.bindings.empty();
  return attrs.is_plain() && plain_style && handlers.empty() && children.empty() &&
         bindings.empty() && text_source == nullptr && !text.has_value();
}

}  // namespace kiz_core::element
