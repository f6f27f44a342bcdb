// JsonHost: the script host over plain JSON data, the only host of this build.
//
// It lets every decoder written against host values run on a JSON document:
// make a JsonHost, push the document, wrap the id into a HostValue, decode,
// drop the host. Every read copies the value it reads into a new table entry,
// and entries are only appended, so a host is meant for one short decoding.
//
// Objects keep their keys in ascending byte order (the JSON library's map),
// so every walk over an object runs in key order. Numbers are unsigned 64-bit
// integers, signed 64-bit integers (negative values only) or finite floats;
// a float that is not finite is held as null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/json_style.hpp>

namespace kiz_core::element {

// JsonEntry: one entry of a JsonHost's value table.
namespace json_entry {
struct Undefined {};
struct Json {
  nlohmann::json value;
};
struct Function {
  std::shared_ptr<NativeFunction> function;
};
}  // namespace json_entry

using JsonEntry = std::variant<json_entry::Undefined, json_entry::Json, json_entry::Function>;

// StyleMemberDecoder: takes one member of a JSON style object and answers as
// the JSON style decoder does (json_style::kDone and the other codes).
using StyleMemberDecoder =
    std::function<uint8_t(std::string_view key, const json_style::JsonStyleInput& input)>;

// walk_json_style: the inline-style walk. Arrays are walked element by element
// (nested arrays flatten), objects member by member in key order; strings,
// numbers (narrowed to floats) and nulls are handed to `decode`, booleans,
// arrays and objects as member values are skipped. An unknown key or a
// refused value is logged as a warning and the walk goes on.
void walk_json_style(const nlohmann::json& value, const StyleMemberDecoder& decode);

class JsonHost : public ScriptHost {
 public:
  JsonHost() = default;
  ~JsonHost() override;
  JsonHost(const JsonHost&) = delete;
  JsonHost& operator=(const JsonHost&) = delete;

  // push: appends an entry; its id is (its index, 0).
  HostValueId push(JsonEntry entry);
  // push_copy: pushes a copy of `value` and wraps its id into a handle.
  HostValue push_copy(const nlohmann::json& value);

  // walk_style: runs `walk_json_style` over a copy of value `v` (nothing for
  // undefined and functions).
  void walk_style(const HostValueId& v, const StyleMemberDecoder& decode);

  // ScriptHost
  HostValueKind kind(const HostValueId& v) override;
  std::optional<bool> as_bool(const HostValueId& v) override;
  std::optional<double> as_number(const HostValueId& v) override;
  std::optional<std::string> as_string(const HostValueId& v) override;
  std::optional<std::vector<uint8_t>> as_bytes(const HostValueId& v) override;
  HostResult<std::optional<uint64_t>> array_len(const HostValueId& v) override;
  HostResult<HostValueId> get_index(const HostValueId& v, uint64_t index) override;
  HostResult<HostValueId> get_property(const HostValueId& v, std::string_view name) override;
  HostResult<std::vector<std::string>> keys(const HostValueId& v) override;
  std::optional<double> as_date(const HostValueId& v) override;
  std::optional<std::vector<uint8_t>> as_buffer(const HostValueId& v) override;
  nlohmann::json to_json(const HostValueId& v) override;
  std::string describe(const HostValueId& v) override;
  // to_style: the inline-style walk over the value, decoded into style
  // declarations; refused members are logged and skipped. Always a success.
  HostResult<style::StyleDecls> to_style(const HostValueId& v) override;
  std::optional<uint32_t> as_node(const HostValueId& v) override;
  HostValueId make_null_alias() override;
  std::optional<base::AnyRc> as_native_object(const HostValueId& v) override;
  std::shared_ptr<HostFunction> as_function(const HostValueId& v) override;
  std::optional<base::AnyRc> as_shared_handle(const HostValueId& v) override;
  void release(const HostValueId& v) override;
  HostValueId make_undefined() override;
  HostValueId make_null() override;
  HostValueId make_bool(bool value) override;
  HostValueId make_number(double value) override;
  HostResult<HostValueId> make_string(std::string_view text) override;
  HostResult<HostValueId> make_bytes(std::span<const uint8_t> bytes) override;
  HostResult<HostValueId> make_date(double time) override;
  HostResult<HostValueId> make_array(std::vector<HostValueId> items) override;
  HostResult<HostValueId> make_object() override;
  HostResult<void> set_property(const HostValueId& object, std::string_view name,
                                const HostValueId& value) override;
  HostResult<HostValueId> from_json(const nlohmann::json& value) override;
  HostResult<HostValueId> make_function(NativeFunction function) override;
  HostResult<HostValueId> make_instance(base::AnyRc object) override;
  HostValueId argument(uint64_t index) override;
  HostValueId this_value() override;
  HostResult<HostValueId> make_instance_alias(base::AnyRc object) override;
  void accept_callback(HostCallback callback) override;
  std::optional<base::SharedStr> as_imported_asset(const HostValueId& v) override;

 private:
  class SharedBorrow;
  class ExclusiveBorrow;

  // append: pushes an entry whose JSON value needs no normalizing.
  HostValueId append(JsonEntry entry);
  // The entry named by `v`; call it under a borrow.
  const JsonEntry& entry(const HostValueId& v) const;
  JsonEntry& entry(const HostValueId& v);
  // A copy of the entry named by `v`.
  JsonEntry copy_entry(const HostValueId& v) const;
  // Calls `read` with the JSON value of `v`, or returns `absent` for
  // undefined and functions.
  template <class R, class F>
  R read_json(const HostValueId& v, R absent, F&& read) const;

  // The arguments of the current call; every host the system makes has none.
  std::vector<nlohmann::json> arguments_;
  std::vector<JsonEntry> values_;
  // Shared readers count up; an exclusive writer sets -1.
  mutable int32_t borrow_ = 0;
};

}  // namespace kiz_core::element
