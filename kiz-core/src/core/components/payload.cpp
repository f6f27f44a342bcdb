#include <kiz_core/base/numeric.hpp>
#include <kiz_core/core/components/payload.hpp>

namespace kiz_core::core::components {

namespace field = element::payload::field;

namespace {

template <class Form>
const Form* find(const Fields& fields, std::string_view name) noexcept {
  for (const element::payload::Field& f : fields) {
    if (f.name != name) continue;
    if (const Form* value = std::get_if<Form>(&f.value)) return value;
  }
  return nullptr;
}

}  // namespace

const Fields* payload_fields(const NodeEventPayload& payload) noexcept {
  const auto* fields = std::get_if<element::payload::Fields>(&payload);
  return fields == nullptr ? nullptr : &fields->fields;
}

std::optional<double> fields_number(const Fields& fields, std::string_view name) noexcept {
  const field::Number* number = find<field::Number>(fields, name);
  if (number == nullptr) return std::nullopt;
  return number->value;
}

std::optional<double> payload_number(const NodeEventPayload& payload,
                                     std::string_view name) noexcept {
  const Fields* fields = payload_fields(payload);
  if (fields == nullptr) return std::nullopt;
  return fields_number(*fields, name);
}

const std::string* fields_text(const Fields& fields, std::string_view name) noexcept {
  const field::Text* text = find<field::Text>(fields, name);
  return text == nullptr ? nullptr : &text->value;
}

uint8_t fields_bool(const Fields& fields, std::string_view name) noexcept {
  const field::Bool* value = find<field::Bool>(fields, name);
  if (value == nullptr) return kFieldAbsent;
  return value->value ? 1 : 0;
}

bool fields_flag_opened(const Fields& fields) noexcept {
  return fields_bool(fields, "opened") == 1;
}
bool fields_flag_closed(const Fields& fields) noexcept {
  return fields_bool(fields, "closed") == 1;
}
uint8_t fields_flag_registered(const Fields& fields) noexcept {
  return fields_bool(fields, "registered");
}

const std::string* fields_url(const Fields& fields) noexcept { return fields_text(fields, "url"); }

std::optional<std::string> fields_error(const Fields& fields) {
  const std::string* text = fields_text(fields, "error");
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<std::array<float, 4>> fields_bounds(const Fields& fields) noexcept {
  const field::Rect* rect = find<field::Rect>(fields, "bounds");
  if (rect == nullptr) return std::nullopt;
  return std::array<float, 4>{rect->x, rect->y, rect->width, rect->height};
}

uint8_t fields_change(const Fields& fields) noexcept {
  const std::string* text = fields_text(fields, "change");
  if (text == nullptr) return kChangeAbsent;
  if (*text == "back") return kChangeBack;
  if (*text == "forward") return kChangeForward;
  if (*text == "address") return kChangeAddress;
  return kChangeOther;
}

std::optional<access::url::Url> fields_base(const Fields& fields) {
  const std::string* text = fields_text(fields, "base");
  if (text == nullptr) return std::nullopt;
  return access::url::parse(*text);
}

uint32_t id_from_number(double value) noexcept { return base::saturating_cast<uint32_t>(value); }

std::optional<uint32_t> payload_id(const NodeEventPayload& payload) noexcept {
  std::optional<double> number = payload_number(payload, "id");
  if (!number) return std::nullopt;
  return id_from_number(*number);
}

}  // namespace kiz_core::core::components
