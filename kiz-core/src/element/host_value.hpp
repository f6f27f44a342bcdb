// Values of a script host and the operations through which they are read and
// made.
//
// Components, props, events, method arguments and service members exchange
// values with a host: the side that owns script values (a script engine, or
// plain JSON data in `JsonHost`). Code outside the host holds a `HostValue`, a
// handle naming one value inside one host, and reaches the value only through
// the operations of `ScriptHost`. Hosts and handles belong to the engine
// thread; handles are never sent to another thread.
//
// Decoders built on the handle report a mismatch as one text, "expected {},
// got {}", with a fixed noun phrase and the host's description of the value;
// property readers prefix it with "`{name}`: ".
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>

namespace kiz_core::style {
class StyleDecl;                            // style/decl.hpp
using StyleDecls = std::vector<StyleDecl>;  // style/decls.hpp
}  // namespace kiz_core::style

namespace kiz_core::element {

class ScriptHost;
class HostValue;
class HostFunction;  // a callable script function (element/callback)
struct Point;        // element/window_options
struct Size;         // element/window_options

// HostResult: the answer of a fallible host operation. Host operations fail
// with a message only; decoders add prefixes to it and never code it.
template <class T>
using HostResult = std::expected<T, std::string>;

// Decoded: the result of a decoder: the typed value or the decode error text.
template <class T>
using Decoded = std::expected<T, std::string>;

// HostValueId: a host's name for one of its values. The meaning of the two
// words belongs to the host; callers copy the id and pass it back.
struct HostValueId {
  std::array<uint64_t, 2> words{};

  friend bool operator==(const HostValueId&, const HostValueId&) = default;
};

// HostValueKind: the kind of a host value. Undefined and Null are nullish.
enum class HostValueKind : uint8_t {
  Undefined = 0,
  Null = 1,
  Boolean = 2,
  Number = 3,
  String = 4,
  Array = 5,
  Function = 6,  // a function or another host object
  Object = 7,
};

constexpr bool is_nullish(HostValueKind kind) noexcept { return static_cast<uint8_t>(kind) < 2; }

// HostObjectClass: the class of a value that is not a primitive. Codes 3 to 8
// are left to hosts that tell more classes apart.
enum class HostObjectClass : uint8_t { Array = 0, Function = 1, Date = 2, PlainObject = 9 };

// HostPrimitive: one scalar read out of a host value. `Other` stands for
// undefined, null, arrays, functions and objects that are not dates.
namespace host_primitive {
struct Other {
  friend bool operator==(const Other&, const Other&) = default;
};
struct Bool {
  bool value;
  friend bool operator==(const Bool&, const Bool&) = default;
};
struct Number {
  double value;
  friend bool operator==(const Number&, const Number&) = default;
};
struct String {
  std::string value;
  friend bool operator==(const String&, const String&) = default;
};
struct Date {
  double value;  // the time value as the host keeps it
  friend bool operator==(const Date&, const Date&) = default;
};
}  // namespace host_primitive

using HostPrimitive = std::variant<host_primitive::Other, host_primitive::Bool,
                                   host_primitive::Number, host_primitive::String,
                                   host_primitive::Date>;

// HostFile: the description of a file that `make_file` turns into a `File`
// value: its path, its name and media type, and its modification time.
struct HostFile {
  std::string path;
  std::string name;
  std::string type;
  int64_t modified_seconds = 0;
  uint32_t modified_nanoseconds = 0;
};

// NativeFunction: a native closure that a host wraps as a function value. It
// may be called any number of times; during a call the host's `argument` and
// `this_value` name the call's arguments and receiver.
using NativeFunction = std::move_only_function<HostResult<HostValueId>(ScriptHost& host)>;

// HostCallback: an owned callable handed to the host (`accept_callback`,
// `register_callback`), and the one operation of the handle that
// `register_callback` returns.
using HostCallback = std::move_only_function<void()>;

// ScriptHost: the operations of a script host on its values, in table order.
// Operations on a value take its id; operations that make a value return a
// new id, which the caller wraps into a `HostValue` with the same host.
// Reading operations never fail: a value of the wrong kind gives none. An
// operation is never called from inside another operation of the same host.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  //  0: the kind of the value.
  virtual HostValueKind kind(const HostValueId& v) = 0;
  //  1: the value if it is a boolean.
  virtual std::optional<bool> as_bool(const HostValueId& v) = 0;
  //  2: the value if it is a number.
  virtual std::optional<double> as_number(const HostValueId& v) = 0;
  //  3: a copy of the value if it is a string.
  virtual std::optional<std::string> as_string(const HostValueId& v) = 0;
  //  4: the value as bytes when it is a byte buffer in the host's sense.
  virtual std::optional<std::vector<uint8_t>> as_bytes(const HostValueId& v) = 0;
  //  5: the element count of an array; none for other values.
  virtual HostResult<std::optional<uint64_t>> array_len(const HostValueId& v) = 0;
  //  6: element `index` of an array; undefined when absent.
  virtual HostResult<HostValueId> get_index(const HostValueId& v, uint64_t index) = 0;
  //  7: property `name` of an object; undefined when absent.
  virtual HostResult<HostValueId> get_property(const HostValueId& v, std::string_view name) = 0;
  //  8: the property names of an object; empty for other values.
  virtual HostResult<std::vector<std::string>> keys(const HostValueId& v) = 0;
  //  9: the time value when the value is a date.
  virtual std::optional<double> as_date(const HostValueId& v) = 0;
  // 10: the elements of an array read as primitives; none for a non-array.
  virtual HostResult<std::optional<std::vector<HostPrimitive>>> array_primitives(
      const HostValueId& v);
  // 11: the properties of an object read as primitives, in `keys` order.
  virtual HostResult<std::vector<std::pair<std::string, HostPrimitive>>> object_primitives(
      const HostValueId& v);
  // 12: the class of a non-primitive value; none for primitives.
  virtual std::optional<HostObjectClass> object_class(const HostValueId& v);
  // 13: whether two values are the same value (NaN is NaN, +0 is not -0,
  // arrays, functions and objects are never the same).
  virtual bool same_value(const HostValueId& a, const HostValueId& b);
  // 14: a second byte-buffer reading.
  virtual std::optional<std::vector<uint8_t>> as_buffer(const HostValueId& v) = 0;
  // 15: the element ids of an array, in order; none for a non-array.
  virtual HostResult<std::optional<std::vector<HostValueId>>> array_items(const HostValueId& v);
  // 16: calls the function `name` of `target`. The default cannot call.
  virtual HostResult<HostValueId> call_by_name(const HostValueId& target, std::string_view name);
  // 17: the value as plain JSON data.
  virtual nlohmann::json to_json(const HostValueId& v) = 0;
  // 18: a short rendering of the value for messages.
  virtual std::string describe(const HostValueId& v) = 0;
  // 19: the value read as inline style declarations (include
  // style/decls.hpp to call it).
  virtual HostResult<style::StyleDecls> to_style(const HostValueId& v) = 0;
  // 20: the node that the value stands for, when it is a node reference.
  virtual std::optional<uint32_t> as_node(const HostValueId& v) = 0;
  // 21: a new null (kept for hosts that tell two nulls apart).
  virtual HostValueId make_null_alias() = 0;
  // 22: the native object behind a script object.
  virtual std::optional<base::AnyRc> as_native_object(const HostValueId& v) = 0;
  // 23: the value as a callable function; null when it is none.
  virtual std::shared_ptr<HostFunction> as_function(const HostValueId& v) = 0;
  // 24: a shared host-side handle that stands for the value.
  virtual std::optional<base::AnyRc> as_shared_handle(const HostValueId& v) = 0;
  // 25: the handle that named `v` is gone.
  virtual void release(const HostValueId& v) = 0;
  // 26 to 29: new undefined, null, boolean and number values.
  virtual HostValueId make_undefined() = 0;
  virtual HostValueId make_null() = 0;
  virtual HostValueId make_bool(bool value) = 0;
  virtual HostValueId make_number(double value) = 0;
  // 30: a new string; the text is copied.
  virtual HostResult<HostValueId> make_string(std::string_view text) = 0;
  // 31: a new byte buffer; the bytes are copied.
  virtual HostResult<HostValueId> make_bytes(std::span<const uint8_t> bytes) = 0;
  // 32: a new date with the time value `time`.
  virtual HostResult<HostValueId> make_date(double time) = 0;
  // 33: a new array of the given values, in order. The host takes the ids.
  virtual HostResult<HostValueId> make_array(std::vector<HostValueId> items) = 0;
  // 34: a new empty object.
  virtual HostResult<HostValueId> make_object() = 0;
  // 35: sets property `name` of `object` to `value`.
  virtual HostResult<void> set_property(const HostValueId& object, std::string_view name,
                                        const HostValueId& value) = 0;
  // 36: a new value equal to the JSON data.
  virtual HostResult<HostValueId> from_json(const nlohmann::json& value) = 0;
  // 37: a new `File` value. The default cannot make one.
  virtual HostResult<HostValueId> make_file(const HostFile& file);
  // 38: a new function value that calls `function`.
  virtual HostResult<HostValueId> make_function(NativeFunction function) = 0;
  // 39: a new script object wrapping a native object.
  virtual HostResult<HostValueId> make_instance(base::AnyRc object) = 0;
  // 40: argument `index` of the current call; undefined past the end.
  virtual HostValueId argument(uint64_t index) = 0;
  // 41: the `this` value of the current call.
  virtual HostValueId this_value() = 0;
  // 42: as `make_instance` (kept for hosts with a second instance form).
  virtual HostResult<HostValueId> make_instance_alias(base::AnyRc object) = 0;
  // 43: the environment of the current call.
  // FIXME: `context` joins the table with `ServiceContext` of the host bridge
  // (element/system); its default gives default grants and empty quotas.
  // 44: hands an owned callable to the host.
  virtual void accept_callback(HostCallback callback) = 0;
  // 45: the asset that an imported-file value stands for (its URL).
  virtual std::optional<base::SharedStr> as_imported_asset(const HostValueId& v) = 0;
  // 46: hands an owned callable to the host and returns the handle's one
  // operation. The default drops the callable and returns a no-op.
  virtual HostCallback register_callback(HostCallback callback);
};

// Expectation texts shared by the number decoders.
inline constexpr std::string_view kExpectNumber = "a number";
inline constexpr std::string_view kExpectI32 = "an integer that fits i32";
inline constexpr std::string_view kExpectU16 = "an integer that fits u16";
inline constexpr std::string_view kExpectU32 = "an integer that fits u32";
inline constexpr std::string_view kExpectU64 = "an integer that fits u64";
inline constexpr std::string_view kExpectUsize = "an integer that fits usize";

// prefix_property: "`{name}`: {message}", the prefix of property readers.
std::string prefix_property(std::string_view name, std::string_view message);

// narrow_to_f32: a double rounded to the nearest float; values beyond the
// float range become infinite, NaN stays NaN.
float narrow_to_f32(double value) noexcept;

// Nullable: a value that may be not given, given as null, or given. Records
// of changes use it for fields that null clears.
template <class T>
class Nullable {
 public:
  constexpr Nullable() = default;  // not given
  constexpr Nullable(T value) : value_(std::move(value)), null_(false) {}  // NOLINT: implicit
  static constexpr Nullable null() {
    Nullable out;
    out.null_ = true;
    return out;
  }

  constexpr bool is_absent() const noexcept { return !value_ && !null_; }
  constexpr bool is_null() const noexcept { return null_; }
  constexpr bool has_value() const noexcept { return value_.has_value(); }
  constexpr const T& operator*() const { return *value_; }
  constexpr T& operator*() { return *value_; }
  constexpr const T* operator->() const { return &*value_; }
  constexpr T* operator->() { return &*value_; }
  // value: the given value, or none for absent and null.
  constexpr const std::optional<T>& value() const noexcept { return value_; }

  friend bool operator==(const Nullable&, const Nullable&) = default;

 private:
  std::optional<T> value_;
  bool null_ = false;
};

// HostValue: a handle owning one value id of one host. Move-only; dropping
// it calls the host's `release` once. The host outlives its handles.
class HostValue {
 public:
  HostValue(ScriptHost& host, HostValueId id) noexcept : host_(&host), id_(id) {}
  HostValue(HostValue&& other) noexcept
      : host_(std::exchange(other.host_, nullptr)), id_(other.id_) {}
  HostValue& operator=(HostValue&& other) noexcept {
    if (this != &other) {
      reset();
      host_ = std::exchange(other.host_, nullptr);
      id_ = other.id_;
    }
    return *this;
  }
  HostValue(const HostValue&) = delete;
  HostValue& operator=(const HostValue&) = delete;
  ~HostValue() { reset(); }

  // from_number: a new number made by `make_number`.
  static HostValue from_number(ScriptHost& host, double value);
  // from_str: a new string made by `make_string` from the text's bytes.
  static HostResult<HostValue> from_str(ScriptHost& host, const base::SharedStr& text);

  ScriptHost& host() const;
  const HostValueId& id() const noexcept { return id_; }

  // drop: releases the handle now (the destructor does it otherwise).
  void drop() && { reset(); }
  // into_id: gives up the handle without releasing it, for operations that
  // take ids over (`make_array`).
  HostValueId into_id() && {
    host_ = nullptr;
    return id_;
  }

  // One-call wrappers of the host operations.
  HostValueKind kind() const;
  bool is_nullish() const { return element::is_nullish(kind()); }
  std::optional<bool> as_bool() const;
  std::optional<double> as_number() const;
  std::optional<std::string> as_string() const;
  std::optional<std::vector<uint8_t>> as_bytes() const;
  HostResult<std::optional<uint64_t>> array_len() const;
  HostResult<HostValue> get_index(uint64_t index) const;
  HostResult<HostValue> get_property(std::string_view name) const;
  HostResult<std::vector<std::string>> keys() const;
  nlohmann::json to_json() const;
  std::string describe() const;

  // type_error: "expected {expected}, got {describe}".
  std::string type_error(std::string_view expected) const;

  // Typed decoders. Each fails with the type error of its expectation.
  [[nodiscard]] Decoded<bool> to_bool() const;                     // "a boolean"
  [[nodiscard]] Decoded<double> to_f64() const;                    // "a number"
  [[nodiscard]] Decoded<float> to_f32() const;                     // "a number", narrowed
  [[nodiscard]] Decoded<int32_t> to_i32() const;                   // finite, whole, in range
  [[nodiscard]] Decoded<uint16_t> to_u16() const;
  [[nodiscard]] Decoded<uint32_t> to_u32() const;
  [[nodiscard]] Decoded<uint64_t> to_u64() const;
  [[nodiscard]] Decoded<std::size_t> to_usize() const;
  [[nodiscard]] Decoded<std::string> to_string() const;            // "a string"
  [[nodiscard]] Decoded<base::SharedStr> to_shared_str() const;    // "a string"
  [[nodiscard]] Decoded<std::shared_ptr<HostFunction>> to_function() const;  // "a function"
  // Objects with numeric `x`, `y` / `width`, `height`, narrowed to floats.
  [[nodiscard]] Decoded<Point> to_point() const;  // "an object with x and y"
  [[nodiscard]] Decoded<Size> to_size() const;    // "an object with width and height"

  // required_f32_property: property `name`, a number narrowed to a float.
  // A host error passes unchanged; a type error is prefixed with the name.
  [[nodiscard]] Decoded<float> required_f32_property(std::string_view name) const;

  // optional_member: absent when this value is nullish, else `decode(*this)`.
  template <class F>
  auto optional_member(F&& decode) const;

  // nullable_property: property `name`: undefined is absent; null is absent,
  // or null when `allow_null`; anything else goes to `decode` and its error
  // is prefixed with the name. Host errors pass unchanged.
  template <class F>
  auto nullable_property(std::string_view name, bool allow_null, F&& decode) const;

  // optional_property: property `name`, absent when missing, undefined or
  // null, else decoded; errors prefixed with the name.
  template <class F>
  auto optional_property(std::string_view name, F&& decode) const;

  [[nodiscard]] Decoded<std::optional<base::SharedStr>> optional_string_property(
      std::string_view name) const;

  // FIXME: `object_or_default` (the value's style declarations in an element
  // style, empty for nullish values) and the prop applier `native_or_decode`
  // join with the element style and element value types.

 private:
  void reset() noexcept {
    if (ScriptHost* host = std::exchange(host_, nullptr)) host->release(id_);
  }

  ScriptHost* host_;
  HostValueId id_;
};

namespace detail {
// The value type of a decoder's `Decoded<T>` result.
template <class F>
using decoded_value_t =
    typename std::remove_cvref_t<std::invoke_result_t<F&, const HostValue&>>::value_type;
}  // namespace detail

template <class F>
auto HostValue::optional_member(F&& decode) const {
  using T = detail::decoded_value_t<F>;
  if (is_nullish()) return Decoded<std::optional<T>>(std::nullopt);
  Decoded<T> value = std::invoke(decode, *this);
  if (!value) return Decoded<std::optional<T>>(std::unexpected(std::move(value.error())));
  return Decoded<std::optional<T>>(std::move(*value));
}

template <class F>
auto HostValue::nullable_property(std::string_view name, bool allow_null, F&& decode) const {
  using T = detail::decoded_value_t<F>;
  using Out = Decoded<Nullable<T>>;
  HostResult<HostValue> property = get_property(name);
  if (!property) return Out(std::unexpected(std::move(property.error())));
  switch (property->kind()) {
    case HostValueKind::Undefined:
      return Out(Nullable<T>());
    case HostValueKind::Null:
      return Out(allow_null ? Nullable<T>::null() : Nullable<T>());
    default:
      break;
  }
  Decoded<T> value = std::invoke(decode, *property);
  if (!value) return Out(std::unexpected(prefix_property(name, value.error())));
  return Out(Nullable<T>(std::move(*value)));
}

template <class F>
auto HostValue::optional_property(std::string_view name, F&& decode) const {
  using T = detail::decoded_value_t<F>;
  using Out = Decoded<std::optional<T>>;
  Decoded<Nullable<T>> value = nullable_property(name, false, std::forward<F>(decode));
  if (!value) return Out(std::unexpected(std::move(value.error())));
  if (!value->has_value()) return Out(std::nullopt);
  return Out(std::move(**value));
}

}  // namespace kiz_core::element
