#include <gtest/gtest.h>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/roots.hpp>

namespace kiz_core::access {
namespace {

using element::system::HostError;

AccessGrants pair(Capabilities granted, std::optional<Capabilities> limit = std::nullopt) {
  return AccessGrants{std::move(granted), std::move(limit)};
}

void expect_access_denied(const std::optional<HostError>& error, std::string_view message,
                          std::string_view permission, std::string_view resource) {
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), message);
  EXPECT_EQ(error->kind(), element::system::HostErrorKind::Failure);
  ASSERT_EQ(error->properties().size(), 3u);
  EXPECT_EQ(error->properties()[0].key, "code");
  EXPECT_EQ(error->properties()[0].value, "ERR_ACCESS_DENIED");
  EXPECT_EQ(error->properties()[1].key, "permission");
  EXPECT_EQ(error->properties()[1].value, permission);
  EXPECT_EQ(error->properties()[2].key, "resource");
  EXPECT_EQ(error->properties()[2].value, resource);
}

TEST(CapabilitiesTest, the_defaults_grant_devices_and_the_network_but_no_files_or_commands) {
  const Capabilities d = Capabilities::default_();
  EXPECT_EQ(d.network_hosts, std::vector<std::string>{"*"});
  ASSERT_TRUE(d.webview.has_value());
  EXPECT_EQ(d.webview->hosts, std::vector<std::string>{"*"});
  EXPECT_FALSE(d.webview->input);
  EXPECT_TRUE(d.webview->media.empty());
  ASSERT_TRUE(d.open_url.has_value());
  EXPECT_TRUE(d.open_url->empty());
  ASSERT_TRUE(d.windows.has_value());
  EXPECT_FALSE(d.windows->overlay);
  EXPECT_TRUE(d.audio && d.speech && d.picker && d.clipboard && d.notifications && d.status_bar);
  EXPECT_TRUE(d.fs_read.empty() && d.fs_write.empty() && d.process_execute.empty() &&
              d.process_env.empty() && d.host.empty() && d.network_sockets.empty());
  EXPECT_FALSE(d.process_exit);
  EXPECT_TRUE(AccessGrants::from_start(std::nullopt, std::nullopt)->is_default());
  EXPECT_TRUE(pair(d, d).is_default());
  Capabilities other = d;
  other.audio = false;
  EXPECT_FALSE(pair(d, other).is_default());
}

TEST(CapabilitiesTest, a_limit_refuses_what_it_does_not_grant) {
  Capabilities granted;
  Capabilities limit;
  limit.clipboard = false;
  EXPECT_TRUE(feature_granted(pair(granted), Feature::Clipboard));
  EXPECT_FALSE(feature_granted(pair(granted, limit), Feature::Clipboard));
  expect_access_denied(check_feature(pair(granted, limit), Feature::Clipboard), kClipboardRefused,
                       "clipboard", "");
  EXPECT_FALSE(check_feature(pair(granted, limit), Feature::Audio).has_value());
}

TEST(CapabilitiesTest, exit_and_commands_need_grants_in_both_sets) {
  Capabilities granted;
  granted.process_exit = true;
  granted.process_execute = {"git"};
  EXPECT_FALSE(check_exit(pair(granted)).has_value());
  expect_access_denied(check_exit(pair(granted, Capabilities{})), kExitRefused, "process", "exit");
  EXPECT_FALSE(check_command(pair(granted), "git").has_value());
  expect_access_denied(check_command(pair(granted), "Git"),
                       "`Git` is not granted by capabilities.process.execute", "process", "Git");
}

TEST(CapabilitiesTest, host_function_names_follow_the_name_rule_then_the_grants) {
  Capabilities granted;
  granted.host = {"app.*", "exact:name"};
  const AccessGrants grants = pair(granted);
  struct Case {
    std::string name;
    bool valid;
    bool granted;
  };
  const Case cases[] = {
      {"app.open", true, true},
      {"app.", true, true},
      {"app", true, false},  // shorter than the prefix
      {"exact:name", true, true},
      {"exact:names", true, false},
      {std::string(128, 'a'), true, false},
      {std::string(129, 'a'), false, false},
      {"app..x", false, false},
      {"app x", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HostError> error = check_host_function(grants, c.name);
    if (c.granted) {
      EXPECT_FALSE(error.has_value());
    } else if (!c.valid) {
      ASSERT_TRUE(error.has_value());
      EXPECT_TRUE(error->properties().empty());
      EXPECT_EQ(error->message(), "kiz/host: invalid function name " + access::quoted(c.name) +
                                      " (1 to 128 of A-Z a-z 0-9 _ . : -, without `..`)");
    } else {
      expect_access_denied(
          error,
          "kiz/host: `" + c.name + "` is not granted: add it to capabilities.host in kiz.json",
          "host", c.name);
    }
  }
  Capabilities everything;
  everything.host = {"*"};
  EXPECT_FALSE(check_host_function(pair(everything), "any.valid:name_1").has_value());
  EXPECT_TRUE(check_host_function(pair(everything, Capabilities{}), "x").has_value());
}

TEST(CapabilitiesTest, open_url_grants_schemes_lower_cased) {
  Capabilities mailto;
  mailto.open_url = std::vector<std::string>{"mailto"};
  Capabilities none;
  none.open_url.reset();
  EXPECT_TRUE(open_url_granted(pair(Capabilities{}), "https://x"));
  EXPECT_FALSE(open_url_granted(pair(Capabilities{}), "no-colon"));
  EXPECT_TRUE(open_url_granted(pair(mailto), "MAILTO:a@b"));
  EXPECT_FALSE(open_url_granted(pair(mailto), "https://x"));
  EXPECT_FALSE(open_url_granted(pair(Capabilities{}, none), "https://x"));
  HostError refusal = open_url_refusal("tel:123");
  EXPECT_EQ(refusal.message(),
            "openUrl: `tel:` URLs are not granted: add `\"openUrl\": true` (or `tel` to "
            "`\"openUrl\": { \"schemes\": [...] }`) to capabilities in kiz.json");
  EXPECT_EQ(refusal.property("resource"), "tel:123");
}

TEST(CapabilitiesTest, windows_are_tested_by_kind_count_level_and_attribute) {
  element::WindowAttributes plain;
  EXPECT_EQ(check_window(pair(Capabilities{}), WindowKind::Dialog, plain, 99), std::nullopt);
  EXPECT_EQ(check_window(pair(Capabilities{}), WindowKind::Overlay, plain, 0),
            "a window of kind `overlay` is not granted by capabilities.windows (overlays need "
            "`overlay: true`)");
  Capabilities limited;
  limited.windows = WindowGrant{{WindowKind::Normal}, {WindowLevel::Normal}, 2, false};
  EXPECT_EQ(check_window(pair(limited), WindowKind::Panel, plain, 0),
            "a window of kind `panel` is not granted by capabilities.windows");
  EXPECT_EQ(check_window(pair(limited), WindowKind::Normal, plain, 2),
            "capabilities.windows.max windows are open already");
  element::WindowAttributes floating;
  floating.level = WindowLevel::Floating;
  EXPECT_EQ(check_window(pair(limited), WindowKind::Normal, floating, 0),
            "the window level `floating` is not granted by capabilities.windows.levels");
  element::WindowAttributes pass_through;
  pass_through.pointer_events = element::WindowPointerEvents::None;
  EXPECT_EQ(check_window(pair(limited), WindowKind::Normal, pass_through, 0),
            "the window attribute `pointerEvents` is not granted by capabilities.windows");
  Capabilities no_windows;
  no_windows.windows.reset();
  EXPECT_EQ(check_window(pair(no_windows), WindowKind::Normal, plain, 0),
            "windows of the app's own are not granted by capabilities.windows");

  element::WindowAttributes both = floating;
  both.pointer_events = element::WindowPointerEvents::None;
  EXPECT_EQ(filter_window_attributes(pair(limited), both),
            (std::vector<std::string_view>{"level", "pointerEvents"}));
  EXPECT_FALSE(both.level.has_value());
  EXPECT_EQ(both.pointer_events, element::WindowPointerEvents::Auto);
}

TEST(CapabilitiesTest, the_environment_allow_list_holds_presentation_variables_only) {
  const AccessGrants defaults = pair(Capabilities{});
  for (std::string_view name : {"LANG", "lang", "Lc_All", "TZ", "PROCESSOR_ARCHITECTURE", "TERM"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(env_allowlist(defaults, name));
  }
  for (std::string_view name : {"HOME", "USERPROFILE", "PATH", "LANGX", "LAN", "", "#"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(env_allowlist(defaults, name));
  }
  Capabilities granted;
  granted.process_env = {"home"};
  EXPECT_TRUE(env_allowlist(pair(granted), "HOME"));
  EXPECT_FALSE(env_allowlist(pair(granted, Capabilities{}), "HOME"));
  EXPECT_TRUE(env_allowlist(pair(granted, Capabilities{}), "LANG"));
  Capabilities limit = granted;
  EXPECT_TRUE(env_allowlist(pair(granted, limit), "Home"));
}

TEST(CapabilitiesTest, quoted_escapes_quotes_backslashes_and_controls) {
  EXPECT_EQ(quoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
}

}  // namespace
}  // namespace kiz_core::access
