#include <gtest/gtest.h>

#include <kiz_core/access/network.hpp>

#include "runtime/service_host.hpp"

namespace kiz_core::access {
namespace {

AccessGrants pair(Capabilities granted, std::optional<Capabilities> limit = std::nullopt) {
  return AccessGrants{std::move(granted), std::move(limit)};
}

Capabilities no_network() {
  Capabilities caps;
  caps.network_hosts.clear();
  return caps;
}

TEST(UrlTest, special_urls_parse_to_their_normalised_form) {
  struct Case {
    std::string_view input;
    std::optional<std::string_view> href;
  };
  const Case cases[] = {
      {"https://Example.COM/a/./b/../c?q=1#f", "https://example.com/a/c?q=1#f"},
      {"HTTP://example.com:80/", "http://example.com/"},
      {"https://example.com:8443", "https://example.com:8443/"},
      {"wss://x.test/socket", "wss://x.test/socket"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://example.com/%2e%2E/x", "https://example.com/x"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"https://ex%41mple.com/", "https://example.com/"},
      {"  https://example.com/\t\n ", "https://example.com/"},
      {"https://exa mple.com/", std::nullopt},
      {"https://example.com:99999/", std::nullopt},
      {"https://\xC3\xA9xample.com/", std::nullopt},
      {"https:///", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"http://256.0.0.1/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::optional<url::Url> u = url::parse(c.input);
    if (!c.href) {
      EXPECT_FALSE(u.has_value()) << u->href();
    } else {
      ASSERT_TRUE(u.has_value());
      EXPECT_EQ(u->href(), *c.href);
    }
  }
}

TEST(UrlTest, references_resolve_against_a_base) {
  std::optional<url::Url> base = url::parse("https://example.com/dir/page.html?x#y");
  ASSERT_TRUE(base.has_value());
  struct Case {
    std::string_view input;
    std::string_view href;
  };
  const Case cases[] = {
      {"img.png", "https://example.com/dir/img.png"},
      {"../up.png", "https://example.com/up.png"},
      {"/root.png", "https://example.com/root.png"},
      {"//cdn.test/a", "https://cdn.test/a"},
      {"?q", "https://example.com/dir/page.html?q"},
      {"#frag", "https://example.com/dir/page.html?x#frag"},
      {"https:other", "https://example.com/dir/other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::optional<url::Url> u = url::parse(c.input, &*base);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->href(), c.href);
  }
}

TEST(NetworkTest, host_patterns_match_labels_not_letters) {
  EXPECT_TRUE(host_pattern_matches("*", "anything"));
  EXPECT_TRUE(host_pattern_matches("*.example.com", "a.example.com"));
  EXPECT_TRUE(host_pattern_matches("*.example.com", "a.b.example.com"));
  EXPECT_FALSE(host_pattern_matches("*.example.com", "example.com"));
  EXPECT_FALSE(host_pattern_matches("*.example.com", "badexample.com"));
  EXPECT_FALSE(host_pattern_matches("*.example.com", ".example.com"));
  EXPECT_TRUE(host_pattern_matches("example.com", "example.com"));
  EXPECT_FALSE(host_pattern_matches("example.com", "Example.com"));
}

TEST(NetworkTest, http_rules_test_host_method_scheme_port_and_path) {
  Capabilities caps = no_network();
  caps.network_http = {
      HttpRule{"api.test", {"GET"}, {}, {"/exact"}, {"/v1", "/files/"}, std::nullopt},
      HttpRule{"port.test", {}, {"https"}, {}, {}, 8443},
  };
  const AccessGrants grants = pair(caps);
  struct Case {
    std::string_view method;
    std::string_view url;
    bool granted;
  };
  const Case cases[] = {
      {"get", "https://api.test/exact", true},  // methods ignore case
      {"POST", "https://api.test/exact", false},
      {"GET", "https://api.test/v1", true},
      {"GET", "https://api.test/v1/users", true},
      {"GET", "https://api.test/v10", false},
      {"GET", "https://api.test/files/a", true},
      {"GET", "https://api.test/files", false},
      {"GET", "https://api.test/other", false},
      {"GET", "https://port.test/", false},  // 443 is not 8443
      {"GET", "https://port.test:8443/", true},
      {"GET", "http://port.test:8443/", false},  // the scheme is not listed
      {"GET", "ftp://api.test/exact", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.url));
    EXPECT_EQ(!refused(check_fetch(grants, c.method, c.url)), c.granted);
  }
}

TEST(NetworkTest, check_fetch_rewrites_to_the_normalised_url) {
  const AccessGrants defaults = pair(Capabilities{});
  EXPECT_EQ(check_fetch(defaults, "GET", "https://example.com/a"),
            CheckOutcome(outcome::AsGiven{}));
  EXPECT_EQ(check_fetch(defaults, "GET", "HTTPS://EXAMPLE.com/a"),
            CheckOutcome(outcome::Rewritten{"https://example.com/a"}));
  EXPECT_TRUE(refused(check_fetch(defaults, "GET", "file:///etc/passwd")));
  EXPECT_TRUE(refused(check_fetch(defaults, "GET", "not a url")));
  EXPECT_EQ(check_fetch(pair(no_network()), "GET", "asset:/fonts/a.ttf"),
            CheckOutcome(outcome::AsGiven{}));
  EXPECT_TRUE(refused(check_fetch(pair(Capabilities{}, no_network()), "GET", "https://x.test/")));
}

TEST(NetworkTest, sockets_need_an_exact_host_and_port) {
  Capabilities caps;
  caps.network_sockets = {{"db.test", 5432}, {"::1", 22}};
  const AccessGrants grants = pair(caps);
  EXPECT_TRUE(socket_granted(grants, "db.test", 5432));
  EXPECT_TRUE(socket_granted(grants, "DB.Test.", 5432));
  EXPECT_TRUE(socket_granted(grants, "[::1]", 22));
  EXPECT_FALSE(socket_granted(grants, "db.test", 5433));
  for (std::string_view host : {"db.test/x", "db.test?", "a@db.test", "db.test#", ""}) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(socket_granted(grants, host, 5432));
  }
  EXPECT_FALSE(socket_granted(pair(caps, Capabilities{}), "db.test", 5432));
}

TEST(NetworkTest, web_view_pages_follow_the_web_view_hosts) {
  Capabilities caps;
  caps.webview = WebviewGrant{{"*.docs.test"}, {}, false};
  EXPECT_TRUE(webview_page_granted(pair(caps), "about:blank"));
  EXPECT_TRUE(webview_page_granted(pair(caps), "https://a.docs.test/page"));
  EXPECT_FALSE(webview_page_granted(pair(caps), "https://docs.test/"));
  EXPECT_FALSE(webview_page_granted(pair(caps), "file:///C:/x.html"));
  Capabilities none;
  none.webview.reset();
  EXPECT_FALSE(webview_page_granted(pair(none), "about:blank"));
  EXPECT_TRUE(webview_page_granted(pair(Capabilities{}), "https://anything.test/"));
}

TEST(NetworkTest, the_hostless_rule_needs_a_star_without_restrictions) {
  Capabilities caps = no_network();
  EXPECT_FALSE(hostless_request_granted(caps, "GET", "https"));
  caps.network_http = {HttpRule{"*", {}, {}, {"/x"}, {}, std::nullopt}};
  EXPECT_FALSE(hostless_request_granted(caps, "GET", "https"));
  caps.network_http = {HttpRule{"*", {"GET"}, {"https"}, {}, {}, std::nullopt}};
  EXPECT_TRUE(hostless_request_granted(caps, "get", "https"));
  EXPECT_FALSE(hostless_request_granted(caps, "GET", "http"));
  EXPECT_TRUE(hostless_request_granted(Capabilities{}, "GET", "ws"));
  EXPECT_FALSE(hostless_request_granted(Capabilities{}, "GET", "ftp"));
}

TEST(NetworkTest, app_file_urls_name_a_path_inside_the_app) {
  for (std::string_view ok :
       {"asset:/img/a.png", "ASSET:/a", "asset:/a%20b.png", "asset:/.hidden"}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(is_app_file_url(ok));
  }
  for (std::string_view bad : std::initializer_list<std::string_view>{
           "asset:img.png", "asset:/../x", "asset:/a/./b", "asset:/%2e%2E/x", "asset:/a/.%2e/x",
           "asset:/a%2fb", "asset:/a%5Cb", "asset:/a%00", "asset:/a%3Ab", "asset:/a:b",
           "asset:/a\\b", std::string_view("asset:/a\0b", 10)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_app_file_url(bad));
  }
}

TEST(NetworkTest, resource_sources_under_the_defaults) {
  const AccessGrants defaults = pair(Capabilities{});
  struct Case {
    std::string_view source;
    bool granted;
  };
  const Case cases[] = {
      {"data:image/png;base64,AAAA", true},
      {"blob:https://x/1", true},
      {"asset:/a.png", true},
      {"asset:../a.png", true},  // malformed, but the defaults take it as given
      {"relative/a.png", true},
      {"https://cdn.test/a.png", true},
      {"ftp://cdn.test/a.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(!refused(check_source(defaults, c.source, std::nullopt, nullptr)), c.granted);
  }
}

TEST(NetworkTest, resource_sources_under_narrower_grants) {
  Capabilities caps = no_network();
  caps.network_hosts = {"cdn.test"};
  const AccessGrants grants = pair(caps);
  const std::optional<std::string> base = "https://cdn.test/app/index.html";
  struct Case {
    std::string_view source;
    std::optional<std::string> base;
    CheckOutcome expected;
  };
  const Case cases[] = {
      {"data:x", std::nullopt, outcome::AsGiven{}},
      {"asset:/a.png", std::nullopt, outcome::AsGiven{}},
      {"asset:../a.png", std::nullopt, outcome::Refused{}},
      {"img/a.png", base, outcome::AsGiven{}},
      {"img/a.png", std::nullopt, outcome::Refused{}},
      {"   ", std::nullopt, outcome::AsGiven{}},
      {"https://cdn.test/a.png", std::nullopt, outcome::AsGiven{}},
      {"HTTPS://CDN.test/a.png", std::nullopt, outcome::Rewritten{"https://cdn.test/a.png"}},
      {"//cdn.test/a.png", base, outcome::Rewritten{"https://cdn.test/a.png"}},
      {"//cdn.test/a.png", std::nullopt, outcome::Refused{}},
      {"https://other.test/a.png", std::nullopt, outcome::Refused{}},
      {"https://cdn.test\\@other.test/", std::nullopt, outcome::Refused{}},
      {"C:\\secret.png", std::nullopt, outcome::Refused{}},  // no read roots
      {"/etc/passwd", std::nullopt, outcome::Refused{}},
      {"file:///etc/passwd", std::nullopt, outcome::Refused{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(check_source(grants, c.source, c.base, nullptr), c.expected);
  }
}

#ifndef _WIN32
TEST(NetworkTest, local_files_are_read_only_under_the_compiled_read_roots) {
  kiz_testing::TempDir dir;
  dir.write("data/img/a.png", "png");
  dir.write("other/b.png", "png");
  std::filesystem::create_symlink(dir / "other/b.png", dir / "data/img/link.png");
  Capabilities caps = no_network();
  caps.fs_read = {"${dataDir}/img"};
  const AccessGrants grants = pair(caps);
  HostFolders folders;
  folders.data_dir = dir.text() + "/data";
  const CompiledRoots roots = compile_read_roots(grants, folders);
  ASSERT_EQ(roots.granted.size(), 1u);
  const std::string inside = dir.text() + "/data/img/a.png";
  EXPECT_EQ(check_source(grants, inside, std::nullopt, &roots), CheckOutcome(outcome::AsGiven{}));
  EXPECT_EQ(check_source(grants, "file://" + inside, std::nullopt, &roots),
            CheckOutcome(outcome::AsGiven{}));
  EXPECT_EQ(check_source(grants, dir.text() + "/data/img/../img/a.png", std::nullopt, &roots),
            CheckOutcome(outcome::Rewritten{inside}));
  EXPECT_TRUE(refused(check_source(grants, dir.text() + "/other/b.png", std::nullopt, &roots)));
  EXPECT_TRUE(refused(
      check_source(grants, dir.text() + "/data/img/../../other/b.png", std::nullopt, &roots)));
  // A link inside a root that resolves outside it is refused.
  EXPECT_TRUE(
      refused(check_source(grants, dir.text() + "/data/img/link.png", std::nullopt, &roots)));
  EXPECT_TRUE(refused(check_source(grants, inside, std::nullopt, nullptr)));
}
#endif

TEST(NetworkTest, redirects_stay_on_http_and_inside_the_grants) {
  Capabilities caps = no_network();
  caps.network_hosts = {"a.test"};
  EXPECT_EQ(check_redirect(pair(caps), "https://a.test/x", "/y"), "https://a.test/y");
  EXPECT_EQ(check_redirect(pair(caps), "https://a.test/x", "https://b.test/"),
            std::unexpected(std::string(
                "redirect to `https://b.test/` is not granted by capabilities.network")));
  EXPECT_EQ(check_redirect(pair(Capabilities{}), "https://a.test/x", "ftp://b.test/"),
            std::unexpected(std::string("redirect to `ftp://b.test/` is not an http(s) URL")));
  EXPECT_EQ(check_redirect(pair(Capabilities{}), "https://a.test/x", "https://b.test/"),
            "https://b.test/");
}

TEST(NetworkTest, the_network_hint_names_the_host_to_add) {
  EXPECT_EQ(network_hint("https://cdn.test/a", "network.hosts"),
            "add `cdn.test` to capabilities.network.hosts in kiz.json");
  EXPECT_EQ(network_hint("https:/", "network.hosts"),
            "it names no host a grant could add: write it as an http(s) URL with a host, a "
            "backslash as `%5C` and no control characters");
}

}  // namespace
}  // namespace kiz_core::access
