// ServiceContext: what every service call is given: the app's folders, its
// capability grants, the runtime's quota table and service states, optional
// handles of the embedding side, and the kind of host platform.
//
// A script host makes one for each service call; the binding moves it into
// the service operation, which keeps it (or the shared parts it needs) as
// long as its work runs. The shared parts are reference counted, so a future
// that holds a context keeps the runtime's quota table and states alive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/roots.hpp>
#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/system/quota.hpp>
#include <kiz_core/element/system/service_states.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kiz_core::element {
class ScriptHost;
}

namespace kiz_core::element::system {

// HostRecord: a record the embedding host may fill; the built-in host leaves
// it empty.
struct HostRecord {
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::array<uint64_t, 4> values{};
};

// NetworkCheck: the embedding side's own test of a network target (a socket
// target text or a URL), made after the grant tests.
class NetworkCheck {
 public:
  virtual ~NetworkCheck() = default;
  virtual std::optional<HostError> check(std::string_view target) = 0;
};

// ExitHandler: ends the process with an exit code.
using ExitHandler = std::function<void(int32_t code)>;

// Host platform kinds. 2, 3 and 4 are desktop kinds: only they have the
// native file system and child processes.
inline constexpr uint8_t kPlatformBuiltin = 0;
inline constexpr uint8_t kPlatformWindows = 2;
constexpr bool is_desktop_platform(uint8_t platform) noexcept {
  return platform >= 2 && platform <= 4;
}

struct ServiceContext {
  std::optional<std::string> data_dir;    // ${dataDir}
  std::optional<std::string> plugin_dir;  // ${pluginDir}: the app directory
  std::optional<std::string> home_dir;    // ${homeDir}
  std::shared_ptr<const access::AccessGrants> grants;
  std::shared_ptr<QuotaTable> quotas;
  std::shared_ptr<ServiceStates> services;
  std::shared_ptr<const HostRecord> host_record;
  std::optional<base::AnyRc> host_any;
  std::optional<base::AnyRc> websocket_transport;
  std::optional<base::AnyRc> host_handle_1;
  std::shared_ptr<NetworkCheck> network_check;  // host_handle_2
  std::optional<base::AnyRc> shell;
  std::optional<base::SharedStr> base_url;
  std::shared_ptr<const ExitHandler> exit_handler;
  uint8_t platform = kPlatformBuiltin;
  bool text_only_clipboard = false;

  // builtin: the context of a host that runs no scripts: the default grants
  // without a limit, a fresh quota table, empty service states, an empty
  // host record, no folders and no handles, platform 0.
  static ServiceContext builtin();

  // folders: the anchors of the root placeholders.
  access::HostFolders folders() const { return {home_dir, plugin_dir, data_dir}; }
};

}  // namespace kiz_core::element::system
