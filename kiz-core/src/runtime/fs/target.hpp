// Resolution of the paths that apps pass to `Fs` against the granted roots.
//
// The resolution is textual plus one canonicalisation of each root per
// runtime; it opens nothing. It answers the roots that may hold the path,
// each with the path below it, and the steps then open the target inside the
// root directory itself (runtime/fs/layer), which refuses any way out that
// the text did not show.
#pragma once

#include <kiz_core/element/system/context.hpp>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/task.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiz_core::runtime::fs {

using element::system::HostError;
using element::system::ServiceContext;

template <class T>
using ServiceResult = std::expected<T, HostError>;

// RootCandidate: a granted root folder (canonical) and the path below it
// ("." for the root itself, never empty).
struct RootCandidate {
  std::string root;
  std::string relative;

  friend bool operator==(const RootCandidate&, const RootCandidate&) = default;
};

// FsTarget: the resolved target of one path.
struct FsTarget {
  std::vector<RootCandidate> candidates;  // every granted root that holds the path, in grant order
  std::string shown;                      // the first candidate's relative path: what messages name
  std::string path;  // the path as the app gave it: access errors and `path` properties
  bool write = false;
};

// GrantedRoot: one root text of a grant list, expanded.
struct GrantedRoot {
  std::string normalised;  // expanded and lexically normalised
  std::string canonical;   // its canonical form
};

// FsRootCache: the canonical form of each root of a runtime, computed once.
// Filed in the runtime's service states; entries are never refreshed.
struct FsRootCache {
  element::task::BorrowFlag flag{"the root cache"};
  std::unordered_map<std::string, std::optional<std::string>> roots;
};

// granted_root: the root text expanded, normalised and canonicalised; none
// when the root is unusable (invalid, no anchor, cannot be canonicalised).
std::optional<GrantedRoot> granted_root(FsRootCache& cache, const ServiceContext& context,
                                        std::string_view root_text);

// resolve_target: `path` against the read roots, or the write roots when
// `write` is set, of both grant sets.
ServiceResult<FsTarget> resolve_target(const ServiceContext& context, std::string_view path,
                                       bool write);

// not_granted: the access refusal of a path.
HostError not_granted(std::string_view path, bool write);

}  // namespace kiz_core::runtime::fs
