#include <fmt/format.h>

#include <array>
#include <deque>
#include <kiz_core/access/roots.hpp>

namespace kiz_core::access {

namespace {

constexpr std::array<std::string_view, 3> kPlaceholders = {kHomePlaceholder, kDataPlaceholder,
                                                           kPluginPlaceholder};

std::optional<std::string_view> leading_placeholder(std::string_view text) {
  for (std::string_view p : kPlaceholders) {
    if (text.starts_with(p)) return p;
  }
  return std::nullopt;
}

bool is_home_spelling(std::string_view root) {
  static constexpr std::array<std::string_view, 6> kHome = {
      "~", "$HOME", "${HOME}", "$USERPROFILE", "${USERPROFILE}", "%USERPROFILE%"};
  for (std::string_view h : kHome) {
    if (root == h) return true;
    if (root.size() > h.size() && root.starts_with(h) &&
        (root[h.size()] == '/' || root[h.size()] == '\\')) {
      return true;
    }
  }
  return false;
}

// Splits on "/" and joins the pieces with the native separator.
std::string pieces_to_native(std::string_view rest) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view piece = rest.substr(pos, end - pos);
    if (!piece.empty()) {
      if (!out.empty()) out += separator(kNativeStyle);
      out += piece;
    }
    pos = end + 1;
  }
  return out;
}

bool under_any_root(const std::vector<std::string>& roots, const HostFolders& folders,
                    std::string_view resolved) {
  for (const std::string& root : roots) {
    std::expected<std::string, std::string> expanded = expand_root_placeholders(folders, root);
    if (!expanded) continue;
    std::expected<std::string, std::string> resolved_root = resolve_native_path(*expanded);
    if (!resolved_root) continue;
    // Both sides are canonical: components compare exactly.
    const std::vector<PathComponent> r = components(*resolved_root, kNativeStyle);
    const std::vector<PathComponent> p = components(resolved, kNativeStyle);
    if (r.size() <= p.size() && std::equal(r.begin(), r.end(), p.begin())) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> validate_root(std::string_view root) {
  if (is_home_spelling(root)) return std::string(kUseHomeDir);
  if (root.empty() || root.find('\0') != std::string_view::npos ||
      root.find('*') != std::string_view::npos) {
    return std::string(kBadRoot);
  }
  std::size_t search_from = 0;
  if (std::optional<std::string_view> placeholder = leading_placeholder(root)) {
    const std::string_view rest = root.substr(placeholder->size());
    if (!rest.empty() && rest[0] != '/') return std::string(kBadRoot);
    search_from = placeholder->size();
  }
  if (root.find("${", search_from) != std::string_view::npos) return std::string(kBadRoot);
  // Both separators split here, whatever the platform.
  if (has_parent_component(root, PathStyle::Windows)) return std::string(kBadRoot);
  return std::nullopt;
}

std::expected<std::string, std::string> join_anchor(std::string_view anchor, std::string_view rest,
                                                    std::string_view root_text) {
  auto leaves = [&] {
    return std::unexpected(fmt::format("filesystem root `{}` leaves its anchor", root_text));
  };
  std::string out(anchor);
  for (const PathComponent& c : components(rest, kNativeStyle)) {
    if (c.kind == ComponentKind::CurDir) continue;
    if (c.kind != ComponentKind::Normal) return leaves();
    out = join(out, c.text, kNativeStyle);
  }
  if (!strip_prefix_ci(out, anchor, kNativeStyle)) return leaves();
  return out;
}

std::expected<std::string, std::string> expand_root_placeholders(const HostFolders& folders,
                                                                 std::string_view root) {
  if (std::optional<std::string> refused = validate_root(root)) {
    return std::unexpected(std::move(*refused));
  }
  if (std::optional<std::string_view> placeholder = leading_placeholder(root)) {
    std::optional<std::string> anchor;
    if (*placeholder == kDataPlaceholder) {
      anchor = folders.data_dir.value_or(std::string());
    } else if (*placeholder == kPluginPlaceholder) {
      anchor = folders.plugin_dir;
    } else {
      anchor = folders.home_dir;
    }
    if (!anchor || !is_absolute(*anchor, kNativeStyle)) {
      return std::unexpected(fmt::format("host anchor {} unavailable", *placeholder));
    }
    return join_anchor(*anchor, pieces_to_native(root.substr(placeholder->size())), root);
  }
  if (is_absolute(root, kNativeStyle)) return std::string(root);
  if (folders.plugin_dir && is_absolute(*folders.plugin_dir, kNativeStyle)) {
    return join_anchor(*folders.plugin_dir, root, root);
  }
  return std::unexpected(std::string(kNoAppDir));
}

std::string plain_form(std::string_view verbatim) {
  std::string candidate;
  if (verbatim.starts_with("\\\\?\\UNC\\")) {
    candidate = "\\\\" + std::string(verbatim.substr(8));
  } else if (verbatim.size() >= 7 && verbatim.starts_with("\\\\?\\") &&
             std::isalpha(static_cast<unsigned char>(verbatim[4])) && verbatim[5] == ':' &&
             verbatim[6] == '\\') {
    candidate = std::string(verbatim.substr(4));
  } else {
    return std::string(verbatim);
  }
  if (candidate.size() >= 260) return std::string(verbatim);
  // The components of the candidate after its prefix; only "\" separates in
  // the verbatim form, so a "/" inside a name would change meaning.
  const std::size_t start = candidate.starts_with("\\\\") ? 2 : 3;
  std::string_view rest = std::string_view(candidate).substr(start);
  // A trailing separator ends the path; it is not an empty name.
  if (rest.ends_with('\\')) rest.remove_suffix(1);
  std::size_t pos = 0;
  while (!rest.empty() && pos <= rest.size()) {
    std::size_t end = rest.find('\\', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view name = rest.substr(pos, end - pos);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.back() == ' ' || name.back() == '.' || is_reserved_device_name(name)) {
      return std::string(verbatim);
    }
    pos = end + 1;
  }
  return candidate;
}

std::expected<std::string, std::string> canonicalize_existing(std::string_view path) {
  std::string current(path);
  std::deque<std::string> tail;
  for (;;) {
    std::expected<std::string, IoError> canonical = canonical_path(current);
    if (canonical) {
      std::string out = std::move(*canonical);
      for (const std::string& name : tail) out = join(out, name, kNativeStyle);
      return out;
    }
    std::optional<std::pair<std::string, std::string>> split = split_last(current, kNativeStyle);
    if (!split || split->first.empty()) return std::unexpected(std::string(kInvalidPath));
    tail.push_front(std::move(split->second));
    current = std::move(split->first);
  }
}

std::expected<std::string, std::string> resolve_native_path(std::string_view path) {
  if (!is_absolute(path, kNativeStyle) || has_parent_component(path, kNativeStyle)) {
    return std::unexpected(std::string(kNotAbsolute));
  }
  return canonicalize_existing(path);
}

FsCheck check_fs_path(const AccessGrants& grants, std::string_view path, const HostFolders& folders,
                      AccessMode mode) {
  std::string working(path);
  if (path.size() >= 2 && path.starts_with("${")) {
    std::expected<std::string, std::string> expanded = expand_root_placeholders(folders, path);
    if (!expanded) return fs_check::Invalid{std::move(expanded.error())};
    working = std::move(*expanded);
  }
  std::expected<std::string, std::string> resolved = resolve_native_path(working);
  if (!resolved) return fs_check::Invalid{std::move(resolved.error())};
  auto roots = [&](const Capabilities& c) -> const std::vector<std::string>& {
    return mode == AccessMode::Write ? c.fs_write : c.fs_read;
  };
  const bool granted = grants.both(
      [&](const Capabilities& c) { return under_any_root(roots(c), folders, *resolved); });
  if (!granted) {
    return fs_check::NotGranted{fmt::format("filesystem {} is not granted by capabilities.fs",
                                            mode == AccessMode::Write ? "write" : "read")};
  }
  return fs_check::Granted{std::move(*resolved)};
}

}  // namespace kiz_core::access
