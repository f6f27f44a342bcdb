#include <kiz_base/lib/list.hpp>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/geometry.hpp>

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

// indexed_bounds_object: `{ index, bounds }`; a failure releases the
// object made so far.
HostResult<HostValue> indexed_bounds_object(ScriptHost& host, const IndexedBounds& item) {
  HostResult<HostValueId> made = host.make_object();
  if (!made) return std::unexpected(std::move(made.error()));
  HostValue object(host, *made);
  HostValue index = HostValue::from_number(host, static_cast<double>(item.index));
  if (HostResult<void> set = host.set_property(object.id(), "index", index.id()); !set) {
    return std::unexpected(std::move(set.error()));
  }
  HostResult<HostValue> bounds = rect_to_host_value(item.bounds, host);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  if (HostResult<void> set = host.set_property(object.id(), "bounds", bounds->id()); !set) {
    return std::unexpected(std::move(set.error()));
  }
  return object;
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

Decoded<std::vector<uint32_t>> to_color_vec(const HostValue& value) {
  return to_vec(value, &to_color);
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

HostResult<HostValue> from_indexed_bounds_list(std::span<const IndexedBounds> items,
                                               ScriptHost& host) {
  return array_from_list(items, host, [](ScriptHost& h, const IndexedBounds& item) {
    return indexed_bounds_object(h, item);
  });
}

}  // namespace kiz_base::lib
