// RecordingHost: a script host that keeps its values in a JsonHost and records
// every `release`, so tests can check that handles are released once, in
// order, on every path. The interface defaults are not overridden, so they run
// against the inner host's answers.
#pragma once

#include <vector>

#include <kiz_core/element/json_host.hpp>

namespace kiz_testing {

class RecordingHost final : public kiz_core::element::ScriptHost {
 public:
  using Id = kiz_core::element::HostValueId;
  template <class T>
  using Result = kiz_core::element::HostResult<T>;

  kiz_core::element::HostValue push_copy(const nlohmann::json& value) {
    return kiz_core::element::HostValue(*this, inner.push(kiz_core::element::json_entry::Json{value}));
  }

  // The ids released, in order.
  std::vector<uint64_t> released;
  // How many values were made or read (each one is an entry of the inner host).
  std::size_t made() const { return made_; }

  kiz_core::element::HostValueKind kind(const Id& v) override { return inner.kind(v); }
  std::optional<bool> as_bool(const Id& v) override { return inner.as_bool(v); }
  std::optional<double> as_number(const Id& v) override { return inner.as_number(v); }
  std::optional<std::string> as_string(const Id& v) override { return inner.as_string(v); }
  std::optional<std::vector<uint8_t>> as_bytes(const Id& v) override { return inner.as_bytes(v); }
  Result<std::optional<uint64_t>> array_len(const Id& v) override { return inner.array_len(v); }
  Result<Id> get_index(const Id& v, uint64_t index) override {
    ++made_;
    return inner.get_index(v, index);
  }
  Result<Id> get_property(const Id& v, std::string_view name) override {
    ++made_;
    return inner.get_property(v, name);
  }
  Result<std::vector<std::string>> keys(const Id& v) override { return inner.keys(v); }
  std::optional<double> as_date(const Id& v) override { return inner.as_date(v); }
  std::optional<std::vector<uint8_t>> as_buffer(const Id& v) override { return inner.as_buffer(v); }
  nlohmann::json to_json(const Id& v) override { return inner.to_json(v); }
  std::string describe(const Id& v) override { return inner.describe(v); }
  Result<kiz_core::style::StyleDecls> to_style(const Id& v) override { return inner.to_style(v); }
  std::optional<uint32_t> as_node(const Id& v) override { return inner.as_node(v); }
  Id make_null_alias() override { return inner.make_null_alias(); }
  std::optional<kiz_core::base::AnyRc> as_native_object(const Id& v) override {
    return inner.as_native_object(v);
  }
  std::shared_ptr<kiz_core::element::HostFunction> as_function(const Id& v) override {
    return inner.as_function(v);
  }
  std::optional<kiz_core::base::AnyRc> as_shared_handle(const Id& v) override {
    return inner.as_shared_handle(v);
  }
  void release(const Id& v) override { released.push_back(v.words[0]); }
  Id make_undefined() override { return inner.make_undefined(); }
  Id make_null() override { return inner.make_null(); }
  Id make_bool(bool value) override { return inner.make_bool(value); }
  Id make_number(double value) override { return inner.make_number(value); }
  Result<Id> make_string(std::string_view text) override { return inner.make_string(text); }
  Result<Id> make_bytes(std::span<const uint8_t> bytes) override { return inner.make_bytes(bytes); }
  Result<Id> make_date(double time) override { return inner.make_date(time); }
  Result<Id> make_array(std::vector<Id> items) override { return inner.make_array(std::move(items)); }
  Result<Id> make_object() override { return inner.make_object(); }
  Result<void> set_property(const Id& object, std::string_view name, const Id& value) override {
    return inner.set_property(object, name, value);
  }
  Result<Id> from_json(const nlohmann::json& value) override { return inner.from_json(value); }
  Result<Id> make_function(kiz_core::element::NativeFunction function) override {
    return inner.make_function(std::move(function));
  }
  Result<Id> make_instance(kiz_core::base::AnyRc object) override {
    return inner.make_instance(std::move(object));
  }
  Id argument(uint64_t index) override { return inner.argument(index); }
  Id this_value() override { return inner.this_value(); }
  Result<Id> make_instance_alias(kiz_core::base::AnyRc object) override {
    return inner.make_instance_alias(std::move(object));
  }
  void accept_callback(kiz_core::element::HostCallback callback) override {
    inner.accept_callback(std::move(callback));
  }
  std::optional<kiz_core::base::SharedStr> as_imported_asset(const Id& v) override {
    return inner.as_imported_asset(v);
  }

  kiz_core::element::JsonHost inner;

 private:
  std::size_t made_ = 0;
};

}  // namespace kiz_testing
