#include <fmt/format.h>

#include <algorithm>
#include <kiz_core/element/system/host_error.hpp>

namespace kiz_core::element::system {

void HostErrorObject::remove_property(std::string_view key) {
  std::erase_if(properties, [&](const HostErrorProperty& p) { return p.key == key; });
}

HostError HostError::type_error(std::string message) {
  return HostError(host_error_form::Type{std::move(message)});
}

HostError HostError::range_error(std::string message) {
  return HostError(host_error_form::Range{std::move(message)});
}

HostError HostError::failure(std::string message) {
  return HostError(host_error_form::Failure{std::move(message)});
}

HostError HostError::with_code(std::string_view code, std::string message) {
  return failure(std::move(message)).set_code(code);
}

HostError HostError::access_denied(std::string message, std::string_view permission,
                                   std::string_view resource) {
  return failure(std::move(message))
      .with_property("code", kErrAccessDenied)
      .with_property("permission", permission)
      .with_property("resource", resource);
}

HostError HostError::from_io(IoError error) {
  std::optional<std::string_view> code = io_error_code(error);
  HostError out = failure(error.text());
  if (code) return std::move(out).set_code(*code);
  return out;
}

HostError HostError::argument(std::string decode_error, std::string_view label,
                              std::string_view param) {
  return type_error(fmt::format("{}: `{}`: {}", label, param, decode_error));
}

HostError HostError::illegal_invocation(std::string_view label, std::string_view class_name) {
  return type_error(fmt::format("{}: Illegal invocation: not a {}", label, class_name));
}

HostError HostError::disposed(std::string_view class_name) {
  return type_error(fmt::format("{} is disposed", class_name));
}

std::string HostError::reentrant(std::string_view class_name) {
  return fmt::format("{} used re-entrantly", class_name);
}

HostErrorObject& HostError::make_object() {
  if (auto* object = std::get_if<HostErrorObject>(&form_)) return *object;
  HostErrorObject object;
  object.kind = kind();
  std::visit(
      [&](auto& form) {
        if constexpr (requires { form.message; }) object.message = std::move(form.message);
      },
      form_);
  form_ = std::move(object);
  return std::get<HostErrorObject>(form_);
}

HostError HostError::with_property(std::string_view key, std::string_view value) && {
  return std::move(*this).with_property_owned(key, std::string(value));
}

HostError HostError::with_property_owned(std::string_view key, std::string value) && {
  HostErrorObject& object = make_object();
  object.remove_property(key);
  object.properties.push_back(HostErrorProperty{key, nlohmann::json(std::move(value))});
  return std::move(*this);
}

const std::string& HostError::message() const noexcept {
  return std::visit([](const auto& form) -> const std::string& { return form.message; }, form_);
}

HostErrorKind HostError::kind() const noexcept {
  switch (form_.index()) {
    case 0:
      return HostErrorKind::Type;
    case 1:
      return HostErrorKind::Range;
    case 2:
      return HostErrorKind::Failure;
    default:
      return std::get<HostErrorObject>(form_).kind;
  }
}

std::span<const HostErrorProperty> HostError::properties() const noexcept {
  if (const auto* object = std::get_if<HostErrorObject>(&form_)) return object->properties;
  return {};
}

std::optional<std::string_view> HostError::property(std::string_view key) const {
  for (const HostErrorProperty& p : properties()) {
    if (p.key == key && p.value.is_string()) return p.value.get_ref<const std::string&>();
  }
  return std::nullopt;
}

std::string describe(const HostError& error) {
  std::string out = error.message();
  for (const HostErrorProperty& p : error.properties()) {
    out += fmt::format(" [{}={}]", p.key, p.value.dump());
  }
  return out;
}

}  // namespace kiz_core::element::system
