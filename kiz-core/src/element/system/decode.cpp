#include <kiz_core/element/system/decode.hpp>
#include <kiz_core/element/system/host_task.hpp>

namespace kiz_core::element::system {

Decoded<Source> to_source(const HostValue& value) {
  if (std::optional<std::string> text = value.as_string()) return Source(std::move(*text));
  if (std::optional<std::vector<uint8_t>> bytes = value.as_bytes())
    return Source(std::move(*bytes));
  return std::unexpected(value.type_error("a URL or a Uint8Array"));
}

nlohmann::json to_optional_value(const HostValue& value) {
  if (value.kind() == HostValueKind::Undefined) return nullptr;
  return value.to_json();
}

std::expected<HostValue, HostError> font_family_value(ScriptHost& host, std::string_view family) {
  ServiceResult<HostValue> object = wrap(host, host.make_object());
  if (!object) return object;
  ServiceResult<HostValue> name = wrap(host, host.make_string(family));
  if (!name) return name;
  HostResult<void> set = host.set_property(object->id(), "family", name->id());
  if (!set) return std::unexpected(host_failure(std::move(set.error())));
  return object;
}

}  // namespace kiz_core::element::system
