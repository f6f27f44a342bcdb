#include <fmt/format.h>

#include <filesystem>
#include <kiz_core/access/path.hpp>
#include <kiz_core/access/url.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/image/digest.hpp>
#include <kiz_core/runtime/media.hpp>
#include <system_error>

namespace kiz_core::runtime::media {

namespace {

using element::system::IoErrorKind;

thread_local LoadOptions* t_context = nullptr;

IoError not_granted() { return IoError::custom(IoErrorKind::PermissionDenied, std::string(kNotGranted)); }

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Base64 symbol values; both the standard and the URL-safe alphabet.
int base64_value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t component_count(std::string_view path) {
  return access::components(path, access::kNativeStyle).size();
}

}  // namespace

std::vector<std::string_view> asset_folders(const MediaSource& source) {
  return std::visit(
      Overloaded{[](const media_source::None&) { return std::vector<std::string_view>{}; },
                 [](const media_source::BaseUrl&) { return std::vector<std::string_view>{}; },
                 [](const media_source::StaticFolder& s) {
                   return std::vector<std::string_view>{s.folder};
                 },
                 [](const media_source::Folder& f) {
                   return std::vector<std::string_view>{f.folder};
                 },
                 [](const media_source::Folders& list) {
                   std::vector<std::string_view> out;
                   for (const media_source::Folder& f : list.folders) out.push_back(f.folder);
                   return out;
                 }},
      source);
}

FileRoots FileRoots::from_compiled(const access::CompiledRoots& compiled) {
  auto convert = [](const std::vector<access::CompiledRoot>& list) {
    std::vector<ReadRoot> out;
    out.reserve(list.size());
    for (const access::CompiledRoot& r : list) out.push_back({r.normalised, r.canonical});
    return out;
  };
  FileRoots roots;
  roots.roots = convert(compiled.granted);
  if (compiled.limit) roots.narrowing = convert(*compiled.limit);
  return roots;
}

LoadOptions LoadOptions::snapshot() {
  const LoadOptions* context = t_context;
  KIZ_ASSERT(context != nullptr, "the engine thread's media context is installed");
  return *context;
}

void MediaContext::install(LoadOptions options) {
  LoadOptions* old = std::exchange(t_context, new LoadOptions(std::move(options)));
  delete old;
}

void MediaContext::clear() noexcept { delete std::exchange(t_context, nullptr); }

const LoadOptions* MediaContext::current() noexcept { return t_context; }

std::expected<DecodedDataUri, std::string> decode_data_uri(std::string_view text) {
  // 1. The case-sensitive prefix.
  if (text.size() < 5 || !text.starts_with("data:")) {
    return std::unexpected(std::string(kNotDataUri));
  }
  // 2.-3. Header and payload around the first ','.
  const std::size_t comma = text.find(',', 5);
  if (comma == std::string_view::npos) return std::unexpected(std::string(kMalformedDataUri));
  const std::string_view header = text.substr(5, comma - 5);
  const std::string_view payload = text.substr(comma + 1);
  DecodedDataUri out;
  // 4. Base64.
  if (header.ends_with(";base64")) {
    out.media_type = header.substr(0, header.size() - 7);
    out.bytes.reserve(payload.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (char c : payload) {
      if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
      const int v = base64_value(c);
      if (v < 0) return std::unexpected(std::string(kInvalidBase64));
      bits = (bits << 6) | static_cast<uint32_t>(v);
      count += 6;
      if (count >= 8) {
        count -= 8;
        out.bytes.push_back(static_cast<uint8_t>(bits >> count));
        bits &= (1u << count) - 1;
      }
    }
    return out;
  }
  // 5. Percent-decoding; anything else is copied as it stands.
  out.media_type = header;
  out.bytes.reserve(payload.size());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '%' && i + 2 < payload.size()) {
      const int hi = hex_value(payload[i + 1]);
      const int lo = hex_value(payload[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.bytes.push_back(static_cast<uint8_t>(payload[i]));
  }
  return out;
}

std::string bytes_source_key(std::string_view media_type, std::span<const uint8_t> bytes) {
  const std::string_view main = media_type.substr(0, media_type.find(';'));
  return fmt::format("data:{};kiz-key={}", main, image::hex_prefix16(bytes));
}

std::string normalize_sound_source(std::string_view text) {
  // 1. A scheme: a ':' with no '/' before it.
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && text.substr(0, colon).find('/') == std::string_view::npos) {
    return std::string(text);
  }
  // 2. Rooted paths stay.
  if (text.starts_with('/')) return std::string(text);
  // 3. An asset URL, without leading "./".
  while (text.starts_with("./")) text.remove_prefix(2);
  return "asset:/" + std::string(text);
}

std::optional<std::string> root_remainder(const ReadRoot& root, std::string_view path) {
  if (!root.resolved.empty()) {
    if (std::optional<std::string> rest = access::strip_prefix_ci(path, root.resolved,
                                                                   access::kNativeStyle)) {
      return rest;
    }
  }
  if (root.written.empty()) return std::nullopt;
  return access::strip_prefix_ci(path, root.written, access::kNativeStyle);
}

const ReadRoot* deepest_root(std::span<const ReadRoot> candidates, std::string_view path,
                             const ReadRoot* first) {
  auto depth = [&](const ReadRoot& r) {
    // The form that contains the path decides the depth.
    if (!r.resolved.empty() &&
        access::strip_prefix_ci(path, r.resolved, access::kNativeStyle)) {
      return component_count(r.resolved);
    }
    return component_count(r.written);
  };
  const ReadRoot* best = first;
  std::size_t best_depth = best ? depth(*best) : 0;
  for (const ReadRoot& r : candidates) {
    if (&r == first || !root_remainder(r, path)) continue;
    const std::size_t d = depth(r);
    // Later candidates win ties: compare positions when the depths are equal.
    if (best == nullptr || d > best_depth || (d == best_depth && &r > best)) {
      best = &r;
      best_depth = d;
    }
  }
  return best;
}

std::expected<OpenedInRoots, IoError> open_in_read_roots(const FileRoots& roots,
                                                         std::string_view path) {
  // 1. No roots: no check applies.
  if (roots.roots.empty()) return OpenedInRoots(opened::NoCheck{});
  // 2. Lexical normalisation.
  const std::string normal = access::normalize_lexically(path, access::kNativeStyle);
  // 3. Some granted root must contain the path.
  bool inside = false;
  for (const ReadRoot& r : roots.roots) {
    if (root_remainder(r, normal)) {
      inside = true;
      break;
    }
  }
  if (!inside) return std::unexpected(not_granted());
  // 4. The candidates.
  std::vector<ReadRoot> narrowed;
  std::span<const ReadRoot> candidates = roots.roots;
  if (roots.narrowing) {
    for (const ReadRoot& n : *roots.narrowing) {
      for (const ReadRoot& r : roots.roots) {
        if (root_remainder(r, n.resolved) || root_remainder(r, n.written)) {
          narrowed.push_back(n);
          break;
        }
      }
    }
    if (narrowed.empty()) return std::unexpected(not_granted());
    candidates = narrowed;
  }
  // 5. The first candidate that contains the path.
  const ReadRoot* first = nullptr;
  for (const ReadRoot& r : candidates) {
    if (root_remainder(r, normal)) {
      first = &r;
      break;
    }
  }
  if (first == nullptr) return std::unexpected(not_granted());
  // 6. The deepest candidate.
  const ReadRoot* winner = deepest_root(candidates, normal, first);
  std::optional<std::string> rest = root_remainder(*winner, normal);
  KIZ_ASSERT(rest.has_value(), "the deepest root contains the path");
  // 7. The root's folder in its resolved form: a folder, not a link.
  const std::string& folder = winner->resolved.empty() ? winner->written : winner->resolved;
  {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(
        std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec);
    if (!ec && status.type() == std::filesystem::file_type::symlink) {
      return std::unexpected(
          IoError::custom(IoErrorKind::NotADirectory, "the read root is a link"));
    }
  }
  fs::layer::IoResult<fs::layer::Dir> dir = fs::layer::Dir::open(folder);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // 8. The remainder, relative to the folder handle.
  fs::layer::IoResult<fs::layer::File> file =
      fs::layer::open_file(*dir, rest->empty() ? std::string_view(".") : std::string_view(*rest),
                           fs::layer::OpenOptions{});
  if (!file) {
    // A folder that the layer refuses to open as a file is still a folder.
    if (file.error().kind == IoErrorKind::IsADirectory) {
      return std::unexpected(
          IoError::custom(IoErrorKind::IsADirectory, std::string(kNotRegularFile)));
    }
    return std::unexpected(std::move(file.error()));
  }
  fs::layer::IoResult<fs::layer::Metadata> meta = file->metadata();
  if (!meta) return std::unexpected(std::move(meta.error()));
  if (meta->type != fs::layer::FileType::File) {
    return std::unexpected(IoError::custom(meta->type == fs::layer::FileType::Directory
                                               ? IoErrorKind::IsADirectory
                                               : IoErrorKind::InvalidInput,
                                           std::string(kNotRegularFile)));
  }
  // 9. The opened file.
  return OpenedInRoots(std::move(*file));
}

std::expected<std::string, std::string> check_redirect_target(const access::AccessGrants& grants,
                                                              std::string_view current,
                                                              std::string_view location) {
  // 1. Resolve as a URL reference; the text unchanged when either does not parse.
  std::string target(location);
  if (std::optional<access::url::Url> base = access::url::parse(current)) {
    if (std::optional<access::url::Url> resolved = access::url::parse(location, &*base)) {
      target = resolved->href();
    }
  }
  // 2. http(s) only.
  if (!target.starts_with("http://") && !target.starts_with("https://")) {
    return std::unexpected(fmt::format("redirect to `{}` is not an http(s) URL", target));
  }
  // 3. The default grants accept every http(s) target.
  if (grants.is_default()) return target;
  // 4. The network grants.
  if (access::refused(access::check_source(grants, target, std::nullopt, nullptr))) {
    return std::unexpected(
        fmt::format("redirect to `{}` is not granted by capabilities.network", target));
  }
  // 5.
  return target;
}

}  // namespace kiz_core::runtime::media
