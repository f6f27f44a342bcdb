#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <kiz_core/access/path.hpp>
#include <kiz_core/image/cache.hpp>
#include <kiz_core/image/fetch.hpp>
#include <kiz_core/image/read.hpp>

#ifdef _WIN32
#include <windows.h>
#include <kiz_core/access/wide.hpp>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kiz_core::image {

namespace {

namespace layer = runtime::fs::layer;
using element::system::IoError;
using element::system::IoErrorKind;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// starts_with_folder: the normalised path lies below the normalised folder,
// component by component.
bool starts_with_folder(std::string_view path, std::string_view folder) {
  const auto p = access::components(path, access::kNativeStyle);
  const auto f = access::components(access::normalize_lexically(folder, access::kNativeStyle),
                                    access::kNativeStyle);
  if (f.empty() || f.size() > p.size()) return false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (p[i].kind != f[i].kind || p[i].text != f[i].text) return false;
  }
  return true;
}

// open_direct: opens a trusted path for reading, without a grant check.
std::expected<layer::File, IoError> open_direct(const std::string& path) {
#ifdef _WIN32
  std::optional<std::wstring> wide = access::to_wide(path);
  if (!wide) return std::unexpected(IoError::custom(IoErrorKind::InvalidInput, "invalid file name"));
  HANDLE h = CreateFileW(wide->c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(IoError::last_os_error());
  return layer::File(layer::OsHandle(h));
#else
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(IoError::custom(IoErrorKind::InvalidInput,
                                           "file name contained an unexpected NUL byte"));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return layer::File(layer::OsHandle(fd));
#endif
}

// read_bounded: the whole file, failing past 67108864 bytes.
std::expected<std::vector<uint8_t>, std::string> read_bounded(layer::File& file) {
  std::vector<uint8_t> out;
  std::array<uint8_t, 65536> chunk;
  for (;;) {
    layer::IoResult<std::size_t> n = file.read(chunk);
    if (!n) return std::unexpected(n.error().text());
    if (*n == 0) return out;
    if (out.size() + *n > kMaxSourceBytes) return std::unexpected(size_message());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

LoadResult read_file(const std::string& path, const LoadOptions& options) {
  auto fail = [&](std::string_view message) {
    return LoadResult(std::unexpected(fmt::format("{}: {}", path, message)));
  };
  // 1. Files below an asset folder are trusted; all others use the read grant.
  const std::vector<std::string_view> folders = runtime::media::asset_folders(options.assets);
  bool trusted = false;
  if (!folders.empty()) {
    const std::string normal = access::normalize_lexically(path, access::kNativeStyle);
    for (std::string_view folder : folders) {
      if (starts_with_folder(normal, folder)) {
        trusted = true;
        break;
      }
    }
  }
  // 2. The grant's opener, or a direct open when no rule applies.
  std::optional<layer::File> file;
  if (!trusted) {
    std::expected<runtime::media::OpenedInRoots, IoError> opened =
        runtime::media::open_in_read_roots(*options.file_roots, path);
    if (!opened) return fail(opened.error().text());
    if (auto* f = std::get_if<layer::File>(&*opened)) file = std::move(*f);
  }
  if (!file) {
    std::expected<layer::File, IoError> direct = open_direct(path);
    if (!direct) return fail(direct.error().text());
    file = std::move(*direct);
  }
  // 3. Bounded read.
  std::expected<std::vector<uint8_t>, std::string> bytes = read_bounded(*file);
  if (!bytes) return fail(bytes.error());
  return Loaded{share_bytes(std::move(*bytes)), nullptr};
}

LoadResult read_url(const std::string& url, const LoadOptions& options, const CancelFlag& cancel,
                    const ProgressFn& progress) {
  auto fail = [&](std::string_view message) {
    return LoadResult(std::unexpected(fmt::format("{}: {}", url, message)));
  };
  // 1. Through the cache.
  if (options.cache) {
    std::expected<SharedBytes, std::string> body =
        options.cache->fetch(url, CacheRequest{options, cancel, progress});
    if (!body) return fail(body.error());
    return Loaded{std::move(*body), nullptr};
  }
  // 2.-3. The plain fetch; only 2xx is a result.
  FetchResult result = fetch_with_hook(url, {}, options, cancel, progress);
  if (!result) return fail(result.error());
  if (result->status < 200 || result->status > 299) {
    return fail(fmt::format("HTTP {}", result->status));
  }
  return Loaded{share_bytes(std::move(result->body)), nullptr};
}

}  // namespace

LoadResult read_source_bytes(const LoadSource& source, const LoadOptions& options,
                             const CancelFlag& cancel, const ProgressFn& progress) {
  return std::visit(
      Overloaded{
          [&](const load_source::Url& s) { return read_url(s.url, options, cancel, progress); },
          [&](const load_source::File& s) { return read_file(s.path, options); },
          [&](const load_source::DataUri& s) -> LoadResult {
            std::expected<runtime::media::DecodedDataUri, std::string> decoded =
                runtime::media::decode_data_uri(s.uri);
            if (!decoded) return std::unexpected(std::move(decoded.error()));
            return Loaded{share_bytes(std::move(decoded->bytes)), nullptr};
          },
          [&](const load_source::Bytes& s) -> LoadResult { return Loaded{s.bytes, s.companion}; },
          [&](const load_source::Provided& s) -> LoadResult {
            if (!s.provider) return std::unexpected(std::string("no asset provider"));
            std::expected<std::vector<uint8_t>, std::string> bytes = s.provider->read(s.path);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            return Loaded{share_bytes(std::move(*bytes)), nullptr};
          }},
      source);
}

}  // namespace kiz_core::image
