#include <algorithm>
#include <kiz_core/access/roots.hpp>

namespace kiz_core::access {

// The variables every app may read, compiled into the program.
const std::string_view kEnvAllowlist =
    R"(# Environment variables that every app can read from `process.env` without
# listing them in `capabilities.process.env`.
#
# "#" starts a comment. A name matches regardless of case.
#
# A variable belongs here only when it is presentation metadata: how to format
# text and time. Nothing that tells who the user is, where their files live or
# how to reach anything goes on this list: no user or machine names, paths,
# proxies or session addresses. An app that needs such a variable names it in
# its manifest.

# Language and time.
LANG
LANGUAGE
LC_ALL
LC_ADDRESS
LC_COLLATE
LC_CTYPE
LC_IDENTIFICATION
LC_MEASUREMENT
LC_MESSAGES
LC_MONETARY
LC_NAME
LC_NUMERIC
LC_PAPER
LC_TELEPHONE
LC_TIME
TZ

# The terminal's capabilities (colour output of command-line tools).
TERM
COLORTERM

# The kind of desktop and machine, for following its conventions.
XDG_CURRENT_DESKTOP
XDG_SESSION_TYPE
DESKTOP_SESSION
PROCESSOR_ARCHITECTURE
)";

namespace {

bool trim_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool allow_listed(std::string_view name) {
  std::string_view text = kEnvAllowlist;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    while (!line.empty() && trim_is_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && trim_is_space(line.back())) line.remove_suffix(1);
    if (!line.empty() && ascii_iequal(line, name)) return true;
  }
  return false;
}

}  // namespace

bool env_allowlist(const AccessGrants& grants, std::string_view name) {
  if (allow_listed(name)) return true;
  return grants.both([&](const Capabilities& c) {
    return std::any_of(c.process_env.begin(), c.process_env.end(),
                       [&](const std::string& entry) { return ascii_iequal(entry, name); });
  });
}

}  // namespace kiz_core::access
