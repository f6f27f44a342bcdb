// A desktop service context over a temporary folder: `data` is the data
// folder, `app` the app directory, `home` the home folder.
#pragma once

#include <gtest/gtest.h>

#include <kiz_core/runtime/fs.hpp>

#include "runtime/service_host.hpp"

namespace kiz_testing {

namespace fs = kiz_core::runtime::fs;
namespace access = kiz_core::access;

class FsTest : public ::testing::Test {
 protected:
  TempDir dir;
  access::Capabilities caps;
  std::optional<access::Capabilities> limit;
  std::shared_ptr<system_::QuotaTable> quotas = system_::QuotaTable::make();
  std::shared_ptr<system_::ServiceStates> states = std::make_shared<system_::ServiceStates>();
  const std::string sep = std::string(1, access::separator(access::kNativeStyle));

  void SetUp() override {
    dir.mkdir("data/notes");
    dir.mkdir("app");
    dir.mkdir("home");
    caps.fs_read = {"${dataDir}/notes"};
    caps.fs_write = {"${dataDir}/notes"};
  }

  // native: the absolute native path of `relative` below the temporary folder.
  std::string native(std::string_view relative) const {
    std::string out = dir.text();
    for (std::string_view piece : split(relative)) out += sep + std::string(piece);
    return out;
  }

  system_::ServiceContext context(uint8_t platform = system_::kPlatformWindows) const {
    system_::ServiceContext out = system_::ServiceContext::builtin();
    out.data_dir = native("data");
    out.plugin_dir = native("app");
    out.home_dir = native("home");
    out.grants = std::make_shared<const access::AccessGrants>(access::AccessGrants{caps, limit});
    out.quotas = quotas;
    out.services = states;
    out.platform = platform;
    return out;
  }

  uint64_t used(std::string_view name) const { return quotas->used(name).value_or(0); }

 private:
  static std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t end = text.find('/', pos);
      if (end == std::string_view::npos) end = text.size();
      if (end > pos) out.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return out;
  }
};

template <class T>
std::string describe(const std::expected<T, system_::HostError>& result) {
  return result ? std::string("ok") : system_::describe(result.error());
}

}  // namespace kiz_testing
