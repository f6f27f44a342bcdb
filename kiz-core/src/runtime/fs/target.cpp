#include <fmt/format.h>

#include <kiz_core/access/path.hpp>
#include <kiz_core/access/roots.hpp>
#include <kiz_core/runtime/fs/target.hpp>

namespace kiz_core::runtime::fs {

namespace {

using access::kNativeStyle;
using element::system::kErrUnavailable;

constexpr std::string_view kNoNativeFs = "native filesystem unavailable on this platform";

// The "${" fallback: a path may climb with ".." after its placeholder as
// long as the place it ends up in is granted; a root text may not.
std::optional<std::string> placeholder_fallback(const access::HostFolders& folders,
                                                std::string_view path) {
  const std::size_t close = path.find('}');
  const std::string_view prefix =
      close == std::string_view::npos ? path : path.substr(0, close + 1);
  const std::string_view rest =
      close == std::string_view::npos ? std::string_view() : path.substr(close + 1);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  if (rest.find('\0') != std::string_view::npos || rest.find('*') != std::string_view::npos) {
    return std::nullopt;
  }
  bool climbs = false;
  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0; pos <= rest.size();) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view piece = rest.substr(pos, end - pos);
    if (piece == "..") climbs = true;
    if (!piece.empty()) pieces.push_back(piece);
    pos = end + 1;
  }
  if (!climbs) return std::nullopt;
  std::expected<std::string, std::string> anchor =
      access::expand_root_placeholders(folders, prefix);
  if (!anchor) return std::nullopt;
  std::string working = std::move(*anchor);
  for (std::string_view piece : pieces) working = access::join(working, piece, kNativeStyle);
  return working;
}

// strip_either: the candidate below a root by its canonical spelling, or
// failing that by its normalised one.
std::optional<std::string> strip_either(std::string_view candidate, const GrantedRoot& root) {
  if (std::optional<std::string> rest = access::strip_root_prefix(candidate, root.canonical)) {
    return rest;
  }
  return access::strip_root_prefix(candidate, root.normalised);
}

// Paths that an app may not name at all on Windows: a prefix other than a
// drive with its root (UNC shares, "\\?\" and "\\.\" forms, "C:name"), and
// names that Win32 would turn into another name or a device.
bool names_are_safe(const FsTarget& target) {
  if constexpr (kNativeStyle == access::PathStyle::Windows) {
    for (const RootCandidate& candidate : target.candidates) {
      for (const access::PathComponent& c : access::components(candidate.relative, kNativeStyle)) {
        if (c.kind == access::ComponentKind::Normal && !access::windows_name_is_safe(c.text)) {
          return false;
        }
      }
    }
  }
  return true;
}

bool path_form_is_safe(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  if constexpr (kNativeStyle == access::PathStyle::Windows) {
    std::optional<access::PrefixKind> prefix = access::prefix_kind(path, kNativeStyle);
    if (prefix &&
        (*prefix != access::PrefixKind::Disk || !access::is_absolute(path, kNativeStyle))) {
      return false;
    }
  }
  return true;
}

}  // namespace

HostError not_granted(std::string_view path, bool write) {
  return HostError::access_denied(
      fmt::format("filesystem {} of `{}` is not granted by capabilities.fs.",
                  write ? "write" : "read", path),
      "fs", path);
}

std::optional<GrantedRoot> granted_root(FsRootCache& cache, const ServiceContext& context,
                                        std::string_view root_text) {
  std::expected<std::string, std::string> expanded =
      access::expand_root_placeholders(context.folders(), root_text);
  if (!expanded) return std::nullopt;
  std::string normalised = access::normalize_lexically(*expanded, kNativeStyle);
  std::optional<std::string> canonical;
  bool cached = false;
  {
    element::task::BorrowFlag::Guard guard = cache.flag.borrow();
    auto it = cache.roots.find(normalised);
    if (it != cache.roots.end()) {
      canonical = it->second;
      cached = true;
    }
  }
  if (!cached) {
    // Canonicalised outside the borrow: it is a file system query.
    std::expected<std::string, std::string> made = access::canonicalize_existing(normalised);
    if (made) canonical = std::move(*made);
    element::task::BorrowFlag::Guard guard = cache.flag.borrow();
    cache.roots.emplace(normalised, canonical);
  }
  if (!canonical) return std::nullopt;
  return GrantedRoot{std::move(normalised), std::move(*canonical)};
}

ServiceResult<FsTarget> resolve_target(const ServiceContext& context, std::string_view path,
                                       bool write) {
  const access::AccessGrants& grants = *context.grants;
  auto list_of = [&](const access::Capabilities& c) -> const std::vector<std::string>& {
    return write ? c.fs_write : c.fs_read;
  };
  const std::vector<std::string>& roots = list_of(grants.granted);
  // 1. The native file system exists on desktop hosts only.
  if (!element::system::is_desktop_platform(context.platform) && !roots.empty()) {
    return std::unexpected(HostError::with_code(kErrUnavailable, std::string(kNoNativeFs)));
  }
  if (!path_form_is_safe(path)) return std::unexpected(not_granted(path, write));
  const access::HostFolders folders = context.folders();

  // 2. The working path.
  std::string working(path);
  if (path.size() > 1 && path.starts_with("${")) {
    std::expected<std::string, std::string> expanded =
        access::expand_root_placeholders(folders, path);
    if (expanded) {
      working = std::move(*expanded);
    } else if (std::optional<std::string> fallback = placeholder_fallback(folders, path)) {
      working = std::move(*fallback);
    } else {
      return std::unexpected(HostError::type_error(std::move(expanded.error())));
    }
  }
  const bool absolute = access::is_absolute(working, kNativeStyle);

  FsRootCache& cache = *context.services->get_or_insert<FsRootCache>();
  // 3. The roots of the second set.
  std::vector<GrantedRoot> second;
  if (grants.limit) {
    for (const std::string& text : list_of(*grants.limit)) {
      if (std::optional<GrantedRoot> root = granted_root(cache, context, text)) {
        second.push_back(std::move(*root));
      }
    }
  }

  // 4. Every granted root that holds the path.
  FsTarget target;
  for (const std::string& text : roots) {
    std::optional<GrantedRoot> root = granted_root(cache, context, text);
    if (!root) continue;
    const std::string candidate = access::normalize_lexically(
        absolute ? working : access::join(root->canonical, working, kNativeStyle), kNativeStyle);
    std::optional<std::string> relative = strip_either(candidate, *root);
    if (!relative) continue;
    if (!grants.limit) {
      target.candidates.push_back(RootCandidate{root->canonical, std::move(*relative)});
      continue;
    }
    const GrantedRoot* inner = nullptr;
    std::optional<std::string> inner_relative;
    for (const GrantedRoot& s : second) {
      inner_relative = strip_either(candidate, s);
      if (inner_relative) {
        inner = &s;
        break;
      }
    }
    if (inner == nullptr) continue;  // outside the second set
    if (access::strip_root_prefix(inner->canonical, root->canonical)) {
      target.candidates.push_back(RootCandidate{inner->canonical, std::move(*inner_relative)});
    } else {
      target.candidates.push_back(RootCandidate{root->canonical, std::move(*relative)});
    }
  }

  // 5. No root holds it.
  if (target.candidates.empty()) return std::unexpected(not_granted(path, write));
  // 6. The shown text and the rest.
  for (RootCandidate& candidate : target.candidates) {
    if (candidate.relative.empty()) candidate.relative.assign(1, '.');
  }
  if (!names_are_safe(target)) return std::unexpected(not_granted(path, write));
  target.shown = target.candidates.front().relative;
  target.path = std::string(path);
  target.write = write;
  return target;
}

}  // namespace kiz_core::runtime::fs
