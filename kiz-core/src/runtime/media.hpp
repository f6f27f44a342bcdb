// What every media load shares: its options (`LoadOptions`), where "asset:/"
// URLs resolve (`MediaSource`), the engine thread's media context, `data:`
// URIs, the keys of in-memory sources, sound source names, the opening of
// media files inside the file read grant, and the check of redirect targets.
//
// Media sources are untrusted input: a `data:` URI, a path or a redirect
// Location comes from an app or a server. Everything here fails with a
// message instead of guessing.
#pragma once

#include <cstdint>
#include <expected>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/network.hpp>
#include <kiz_core/element/system/io_error.hpp>
#include <kiz_core/runtime/fs/layer.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiz_core::image {
class ImageCache;
class FetchHook;
}  // namespace kiz_core::image

namespace kiz_core::runtime::media {

using element::system::IoError;

// AssetProvider: serves "asset:/" paths when the app has no asset folder
// (installed by the host). `read` may be called on any io thread.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // name: identifies the provider in job keys.
  virtual std::string name() const = 0;
  // read: the bytes of `path`, or a message.
  virtual std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) = 0;
};

// MediaSource: where "asset:/" URLs of media loads resolve.
namespace media_source {
struct None {};
struct BaseUrl {
  std::string url;
};
struct StaticFolder {
  std::string_view folder;
};
// Folder: an owned folder with the flag that the asset resolution reads.
struct Folder {
  std::string folder;
  bool flag = false;
};
struct Folders {
  std::vector<Folder> folders;
};
}  // namespace media_source
using MediaSource = std::variant<media_source::None, media_source::BaseUrl,
                                 media_source::StaticFolder, media_source::Folder,
                                 media_source::Folders>;

// asset_folders: the folders that `source` names (none for None and BaseUrl).
std::vector<std::string_view> asset_folders(const MediaSource& source);

// ReadRoot: one read root, as written and resolved (canonical).
struct ReadRoot {
  std::string written;
  std::string resolved;
};

// FileRoots: the file read grant. With `narrowing`, a file must also lie
// inside one of its roots.
struct FileRoots {
  std::vector<ReadRoot> roots;
  std::optional<std::vector<ReadRoot>> narrowing;

  // from_compiled: the grant of the engine's compiled read roots.
  static FileRoots from_compiled(const access::CompiledRoots& compiled);
};

// LoadOptions: the options a load carries. Copies share every handle.
struct LoadOptions {
  MediaSource assets;
  std::shared_ptr<const access::AccessGrants> grants = access::AccessGrants::defaults();
  std::shared_ptr<const FileRoots> file_roots = std::make_shared<const FileRoots>();
  std::shared_ptr<AssetProvider> provider;
  std::shared_ptr<image::ImageCache> cache;
  std::shared_ptr<image::FetchHook> fetch_hook;

  // snapshot: a copy of the engine thread's media context. Panics when the
  // calling thread has none (only the engine thread takes snapshots).
  static LoadOptions snapshot();
};

// MediaContext: the engine thread's `LoadOptions`, in a thread-local slot.
class MediaContext {
 public:
  // install: makes `options` this thread's context, dropping the old one.
  static void install(LoadOptions options);
  // clear: drops this thread's context (at the end of the engine thread).
  static void clear() noexcept;
  // current: this thread's context, or nullptr.
  static const LoadOptions* current() noexcept;
};

// DecodedDataUri: a decoded `data:` URI; `media_type` borrows the URI.
struct DecodedDataUri {
  std::string_view media_type;
  std::vector<uint8_t> bytes;
};

inline constexpr std::string_view kNotDataUri = "not a data: URI";
inline constexpr std::string_view kMalformedDataUri = "malformed data: URI";
inline constexpr std::string_view kInvalidBase64 = "invalid base64 in a data: URI";

// decode_data_uri: RFC 2397 `data:` URIs; Base64 (standard or URL-safe
// alphabet, white space and "=" skipped) or percent-decoding.
std::expected<DecodedDataUri, std::string> decode_data_uri(std::string_view text);

// bytes_source_key: "data:" + the main media type + ";kiz-key=" + 32 hex
// digits of the bytes' SHA-256.
std::string bytes_source_key(std::string_view media_type, std::span<const uint8_t> bytes);

// normalize_sound_source: a source without scheme or leading "/" becomes an
// "asset:/" URL ("./" prefixes removed).
std::string normalize_sound_source(std::string_view text);

// root_remainder: the path components after `root`'s (ASCII case ignored;
// native style), or none when the root does not contain the path. The
// resolved form is tried first, then the written one.
std::optional<std::string> root_remainder(const ReadRoot& root, std::string_view path);

// deepest_root: among `candidates` containing `path`, the one with the most
// components (the later one on a tie), starting from `first`.
const ReadRoot* deepest_root(std::span<const ReadRoot> candidates, std::string_view path,
                             const ReadRoot* first);

inline constexpr std::string_view kNotGranted = "not granted";
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// OpenedInRoots: what `open_in_read_roots` answers.
namespace opened {
struct NoCheck {};  // the grant lists no roots: the caller opens the path itself
}  // namespace opened
using OpenedInRoots = std::variant<opened::NoCheck, fs::layer::File>;

// open_in_read_roots: opens `path` for reading only inside the grant: below
// the deepest granted root, relative to that root's folder handle, so that
// no link or ".." leads outside it. The opened object must be a regular file.
std::expected<OpenedInRoots, IoError> open_in_read_roots(const FileRoots& roots,
                                                         std::string_view path);

// check_redirect_target: the absolute target of a redirect from `current` to
// `location`, when it is http(s) and, with grants other than the defaults,
// granted by capabilities.network.
std::expected<std::string, std::string> check_redirect_target(const access::AccessGrants& grants,
                                                              std::string_view current,
                                                              std::string_view location);

}  // namespace kiz_core::runtime::media
