// A JSON host for decoder tests that can fail chosen operations and counts
// the element and property handles it gave out and that are not released.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <kiz_core/element/json_host.hpp>

namespace kiz_base::testing {

using kiz_core::element::HostResult;
using kiz_core::element::HostValueId;

class FaultyHost : public kiz_core::element::JsonHost {
 public:
  std::optional<uint64_t> fail_index;        // get_index of this index fails
  std::optional<std::string> fail_property;  // get_property of this name fails
  // undefined_property: a property of this name reads as undefined (JSON
  // has no undefined member).
  std::optional<std::string> undefined_property;
  std::optional<int> fail_string_at;         // the n-th make_string fails (from 0)
  bool fail_keys = false;                    // every key listing fails
  int strings_made = 0;

  std::vector<nlohmann::json> call_args;     // the arguments of the current call

  HostValueId argument(uint64_t index) override {
    if (index < call_args.size()) return push_copy(call_args[index]).into_id();
    return make_undefined();
  }

  // open: handles from get_index and get_property not yet released.
  std::size_t open() const { return issued_.size(); }

  HostResult<HostValueId> get_index(const HostValueId& v, uint64_t index) override {
    if (fail_index == index) return std::unexpected("host failed at " + std::to_string(index));
    return track(JsonHost::get_index(v, index));
  }
  HostResult<HostValueId> get_property(const HostValueId& v, std::string_view name) override {
    if (fail_property && *fail_property == name) {
      return std::unexpected("host failed reading " + std::string(name));
    }
    if (undefined_property && *undefined_property == name) {
      return track(HostResult<HostValueId>(make_undefined()));
    }
    return track(JsonHost::get_property(v, name));
  }
  HostResult<std::vector<std::string>> keys(const HostValueId& v) override {
    if (fail_keys) return std::unexpected(std::string("host failed listing keys"));
    return JsonHost::keys(v);
  }
  HostResult<HostValueId> make_string(std::string_view text) override {
    if (fail_string_at == strings_made++) return std::unexpected(std::string("no strings left"));
    return JsonHost::make_string(text);
  }
  void release(const HostValueId& v) override {
    auto it = std::find(issued_.begin(), issued_.end(), v);
    if (it != issued_.end()) issued_.erase(it);
    JsonHost::release(v);
  }

 private:
  HostResult<HostValueId> track(HostResult<HostValueId> id) {
    if (id) issued_.push_back(*id);
    return id;
  }
  std::vector<HostValueId> issued_;
};

}  // namespace kiz_base::testing
