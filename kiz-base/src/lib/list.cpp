#include <kiz_base/lib/list.hpp>

namespace kiz_base::lib {

namespace {

Decoded<std::optional<float>> optional_f32(const HostValue& v) {
  if (v.is_nullish()) return std::optional<float>();
  Decoded<float> f = v.to_f32();
  if (!f) return std::unexpected(std::move(f.error()));
  return std::optional<float>(*f);
}

HostResult<HostValue> make_str(ScriptHost& host, std::string_view text) {
  HostResult<HostValueId> id = host.make_string(text);
  if (!id) return std::unexpected(std::move(id.error()));
  return HostValue(host, *id);
}

}  // namespace

Decoded<std::vector<kiz_core::base::SharedStr>> to_shared_str_vec(const HostValue& value) {
  return to_vec(value, &HostValue::to_shared_str);
}
Decoded<std::vector<std::string>> to_string_vec(const HostValue& value) {
  return to_vec(value, &HostValue::to_string);
}
Decoded<std::vector<uint32_t>> to_u32_vec(const HostValue& value) {
  return to_vec(value, &HostValue::to_u32);
}
Decoded<std::vector<std::optional<float>>> to_optional_f32_vec(const HostValue& value) {
  return to_vec(value, &optional_f32);
}

HostResult<HostValue> from_shared_str_list(std::span<const kiz_core::base::SharedStr> items,
                                           ScriptHost& host) {
  return array_from_list(items, host, [](ScriptHost& h, const kiz_core::base::SharedStr& s) {
    return make_str(h, s.view());
  });
}

HostResult<HostValue> from_string_list(std::span<const std::string> items, ScriptHost& host) {
  return array_from_list(items, host,
                         [](ScriptHost& h, const std::string& s) { return make_str(h, s); });
}

}  // namespace kiz_base::lib
