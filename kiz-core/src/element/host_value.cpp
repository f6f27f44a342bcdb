#include <kiz_core/element/host_value.hpp>

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::element {

namespace {

// Reads one value as a primitive, as the defaults of the interface do.
HostPrimitive read_primitive(ScriptHost& host, const HostValueId& v) {
  switch (host.kind(v)) {
    case HostValueKind::Boolean:
      if (std::optional<bool> b = host.as_bool(v)) return host_primitive::Bool{*b};
      break;
    case HostValueKind::Number:
      if (std::optional<double> n = host.as_number(v)) return host_primitive::Number{*n};
      break;
    case HostValueKind::String:
      if (std::optional<std::string> s = host.as_string(v)) {
        return host_primitive::String{std::move(*s)};
      }
      break;
    case HostValueKind::Object:
      if (std::optional<double> t = host.as_date(v)) return host_primitive::Date{*t};
      break;
    default:
      break;
  }
  return host_primitive::Other{};
}

template <class T>
Decoded<T> to_integer(const HostValue& v, std::string_view expected, double low,
                      double high_exclusive) {
  std::optional<double> number = v.as_number();
  if (!number) return std::unexpected(v.type_error(kExpectNumber));
  const double x = *number;
  // NaN fails every comparison, so it falls into the error branch too.
  if (!(std::isfinite(x) && x == std::trunc(x) && x >= low && x < high_exclusive)) {
    return std::unexpected(v.type_error(expected));
  }
  return static_cast<T>(x);
}

constexpr double kTwoPow16 = 65536.0;
constexpr double kTwoPow31 = 2147483648.0;
constexpr double kTwoPow32 = 4294967296.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

}  // namespace

std::string prefix_property(std::string_view name, std::string_view message) {
  return fmt::format("`{}`: {}", name, message);
}

float narrow_to_f32(double value) noexcept {
  // Halfway between the largest float and 2^128: at or beyond it, rounding to
  // nearest gives infinity (a plain cast would be undefined there).
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::fabs(value) >= kOverflow) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return value > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(value);
}

// ---------------------------------------------------------------------------
// Defaults of the interface. Each uses only the other operations of the host.

HostResult<std::optional<std::vector<HostPrimitive>>> ScriptHost::array_primitives(
    const HostValueId& v) {
  HostResult<std::optional<uint64_t>> length = array_len(v);
  if (!length) return std::unexpected(std::move(length.error()));
  if (!*length) return std::optional<std::vector<HostPrimitive>>();
  std::vector<HostPrimitive> out;
  out.reserve(static_cast<std::size_t>(**length));
  for (uint64_t i = 0; i < **length; ++i) {
    HostResult<HostValueId> item = get_index(v, i);
    if (!item) return std::unexpected(std::move(item.error()));
    HostValue element(*this, *item);
    out.push_back(read_primitive(*this, element.id()));
  }
  return std::optional(std::move(out));
}

HostResult<std::vector<std::pair<std::string, HostPrimitive>>> ScriptHost::object_primitives(
    const HostValueId& v) {
  HostResult<std::vector<std::string>> names = keys(v);
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<std::pair<std::string, HostPrimitive>> out;
  out.reserve(names->size());
  for (std::string& name : *names) {
    HostResult<HostValueId> item = get_property(v, name);
    if (!item) return std::unexpected(std::move(item.error()));
    HostValue property(*this, *item);
    HostPrimitive primitive = read_primitive(*this, property.id());
    out.emplace_back(std::move(name), std::move(primitive));
  }
  return out;
}

std::optional<HostObjectClass> ScriptHost::object_class(const HostValueId& v) {
  switch (kind(v)) {
    case HostValueKind::Array:
      return HostObjectClass::Array;
    case HostValueKind::Function:
      return HostObjectClass::Function;
    case HostValueKind::Object:
      return as_date(v) ? HostObjectClass::Date : HostObjectClass::PlainObject;
    default:
      return std::nullopt;
  }
}

bool ScriptHost::same_value(const HostValueId& a, const HostValueId& b) {
  const HostValueKind kind_a = kind(a);
  if (kind_a != kind(b)) return false;
  switch (kind_a) {
    case HostValueKind::Undefined:
    case HostValueKind::Null:
      return true;
    case HostValueKind::Boolean:
      return as_bool(a) == as_bool(b);
    case HostValueKind::Number: {
      const std::optional<double> x = as_number(a);
      const std::optional<double> y = as_number(b);
      if (!x || !y) return false;
      if (std::isnan(*x)) return std::isnan(*y);
      return *x == *y && std::signbit(*x) == std::signbit(*y);
    }
    case HostValueKind::String:
      return as_string(a) == as_string(b);
    default:
      return false;  // no identity test for arrays, functions and objects
  }
}

HostResult<std::optional<std::vector<HostValueId>>> ScriptHost::array_items(
    const HostValueId& v) {
  HostResult<std::optional<uint64_t>> length = array_len(v);
  if (!length) return std::unexpected(std::move(length.error()));
  if (!*length) return std::optional<std::vector<HostValueId>>();
  // Held as handles so that an error releases what was gathered.
  std::vector<HostValue> items;
  items.reserve(static_cast<std::size_t>(**length));
  for (uint64_t i = 0; i < **length; ++i) {
    HostResult<HostValueId> item = get_index(v, i);
    if (!item) return std::unexpected(std::move(item.error()));
    items.emplace_back(*this, *item);
  }
  std::vector<HostValueId> ids;
  ids.reserve(items.size());
  for (HostValue& item : items) ids.push_back(std::move(item).into_id());
  return std::optional(std::move(ids));
}

HostResult<HostValueId> ScriptHost::call_by_name(const HostValueId&, std::string_view name) {
  return std::unexpected(fmt::format("`{}` cannot be called here", name));
}

HostResult<HostValueId> ScriptHost::make_file(const HostFile&) {
  return std::unexpected(std::string("a `File` cannot be made here"));
}

HostCallback ScriptHost::register_callback(HostCallback callback) {
  { HostCallback dropped = std::move(callback); }
  return [] {};
}

// ---------------------------------------------------------------------------
// HostValue

HostValue HostValue::from_number(ScriptHost& host, double value) {
  return HostValue(host, host.make_number(value));
}

HostResult<HostValue> HostValue::from_str(ScriptHost& host, const base::SharedStr& text) {
  HostResult<HostValueId> id = host.make_string(text.view());
  if (!id) return std::unexpected(std::move(id.error()));
  return HostValue(host, *id);
}

ScriptHost& HostValue::host() const {
  KIZ_ASSERT(host_ != nullptr, "a host value was used after it was moved or dropped");
  return *host_;
}

HostValueKind HostValue::kind() const { return host().kind(id_); }
std::optional<bool> HostValue::as_bool() const { return host().as_bool(id_); }
std::optional<double> HostValue::as_number() const { return host().as_number(id_); }
std::optional<std::string> HostValue::as_string() const { return host().as_string(id_); }
std::optional<std::vector<uint8_t>> HostValue::as_bytes() const { return host().as_bytes(id_); }
HostResult<std::optional<uint64_t>> HostValue::array_len() const { return host().array_len(id_); }

HostResult<HostValue> HostValue::get_index(uint64_t index) const {
  ScriptHost& h = host();
  HostResult<HostValueId> id = h.get_index(id_, index);
  if (!id) return std::unexpected(std::move(id.error()));
  return HostValue(h, *id);
}

HostResult<HostValue> HostValue::get_property(std::string_view name) const {
  ScriptHost& h = host();
  HostResult<HostValueId> id = h.get_property(id_, name);
  if (!id) return std::unexpected(std::move(id.error()));
  return HostValue(h, *id);
}

HostResult<std::vector<std::string>> HostValue::keys() const { return host().keys(id_); }
nlohmann::json HostValue::to_json() const { return host().to_json(id_); }
std::string HostValue::describe() const { return host().describe(id_); }

std::string HostValue::type_error(std::string_view expected) const {
  return fmt::format("expected {}, got {}", expected, describe());
}

Decoded<bool> HostValue::to_bool() const {
  if (std::optional<bool> b = as_bool()) return *b;
  return std::unexpected(type_error("a boolean"));
}

Decoded<double> HostValue::to_f64() const {
  if (std::optional<double> n = as_number()) return *n;
  return std::unexpected(type_error(kExpectNumber));
}

Decoded<float> HostValue::to_f32() const {
  if (std::optional<double> n = as_number()) return narrow_to_f32(*n);
  return std::unexpected(type_error(kExpectNumber));
}

Decoded<int32_t> HostValue::to_i32() const {
  return to_integer<int32_t>(*this, kExpectI32, -kTwoPow31, kTwoPow31);
}
Decoded<uint16_t> HostValue::to_u16() const {
  return to_integer<uint16_t>(*this, kExpectU16, 0.0, kTwoPow16);
}
Decoded<uint32_t> HostValue::to_u32() const {
  return to_integer<uint32_t>(*this, kExpectU32, 0.0, kTwoPow32);
}
Decoded<uint64_t> HostValue::to_u64() const {
  return to_integer<uint64_t>(*this, kExpectU64, 0.0, kTwoPow64);
}
Decoded<std::size_t> HostValue::to_usize() const {
  static_assert(sizeof(std::size_t) == 8, "usize is a 64-bit word on the supported targets");
  return to_integer<std::size_t>(*this, kExpectUsize, 0.0, kTwoPow64);
}

Decoded<std::string> HostValue::to_string() const {
  if (std::optional<std::string> s = as_string()) return std::move(*s);
  return std::unexpected(type_error("a string"));
}

Decoded<base::SharedStr> HostValue::to_shared_str() const {
  if (std::optional<std::string> s = as_string()) return base::SharedStr::from_string(std::move(*s));
  return std::unexpected(type_error("a string"));
}

Decoded<std::shared_ptr<HostFunction>> HostValue::to_function() const {
  if (std::shared_ptr<HostFunction> f = host().as_function(id_)) return f;
  return std::unexpected(type_error("a function"));
}

Decoded<float> HostValue::required_f32_property(std::string_view name) const {
  HostResult<HostValue> property = get_property(name);
  if (!property) return std::unexpected(std::move(property.error()));
  if (std::optional<double> n = property->as_number()) return narrow_to_f32(*n);
  return std::unexpected(prefix_property(name, property->type_error(kExpectNumber)));
}

Decoded<std::optional<base::SharedStr>> HostValue::optional_string_property(
    std::string_view name) const {
  return optional_property(name, &HostValue::to_shared_str);
}

}  // namespace kiz_core::element
