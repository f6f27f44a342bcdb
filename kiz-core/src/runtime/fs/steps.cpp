#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <kiz_core/access/path.hpp>
#include <kiz_core/access/roots.hpp>
#include <kiz_core/runtime/fs/steps.hpp>

namespace kiz_core::runtime::fs {

namespace {

using access::kNativeStyle;
using element::system::IoErrorKind;
using layer::IoResult;

// The size of the probe read that tells the end of a file whose buffer is
// full from more data, without growing the buffer.
constexpr std::size_t kProbeSize = 8192;

}  // namespace

IoResult<RootedPath> open_in_roots(const FsTarget& target, ResolveMode mode) {
  std::optional<IoError> kept;
  for (const RootCandidate& candidate : target.candidates) {
    // 2. The first root that opens.
    IoResult<layer::Dir> root = layer::Dir::open(candidate.root);
    if (!root) {
      if (root.error().kind != IoErrorKind::NotFound && !kept) kept = std::move(root.error());
      continue;
    }
    // 3. The part to resolve.
    std::string part = candidate.relative;
    std::optional<std::string> final_name;
    if (mode == ResolveMode::Parent) {
      if (std::optional<std::pair<std::string, std::string>> split =
              access::split_last(candidate.relative, kNativeStyle)) {
        part = split->first.empty() ? std::string(".") : std::move(split->first);
        final_name = std::move(split->second);
      }
    }
    // 4-5. Its canonical form below the root: links inside the root are
    // resolved here; a way out leaves the path to the file layer, which
    // refuses it.
    std::optional<std::string> resolved;
    std::expected<std::string, std::string> canonical =
        access::canonicalize_existing(access::join(candidate.root, part, kNativeStyle));
    if (canonical) resolved = access::strip_root_prefix(*canonical, candidate.root);
    // 6. The relative path.
    std::string relative;
    if (!resolved) {
      relative = candidate.relative;
    } else {
      relative = std::move(*resolved);
      if (final_name) relative = access::join(relative, *final_name, kNativeStyle);
      if (relative.empty()) relative.assign(1, '.');
    }
    return RootedPath{std::move(*root), std::move(relative)};
  }
  // 8. No root opened.
  if (kept) return std::unexpected(std::move(*kept));
  if (target.candidates.empty() || !target.write) {
    return std::unexpected(IoError::custom(IoErrorKind::NotFound, "entity not found"));
  }
  const RootCandidate& first = target.candidates.front();
  IoResult<layer::Dir> made = layer::Dir::create_all(first.root);
  if (!made) return std::unexpected(std::move(made.error()));
  return RootedPath{std::move(*made), first.relative};
}

IoResult<layer::File> open_regular_file(const layer::Dir& root, std::string_view relative,
                                        bool write) {
  IoResult<layer::File> file =
      layer::open_file(root, relative, layer::OpenOptions{.write = write, .create = write});
  if (!file) return std::unexpected(std::move(file.error()));
  IoResult<layer::Metadata> metadata = file->metadata();
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  switch (metadata->type) {
    case layer::FileType::File:
      return file;
    case layer::FileType::Directory:
      return std::unexpected(IoError::custom(IoErrorKind::IsADirectory, "not a regular file"));
    default:
      return std::unexpected(IoError::custom(IoErrorKind::InvalidInput, "not a regular file"));
  }
}

ServiceResult<ReadOpened> read_open(FsTarget target) {
  IoResult<RootedPath> rooted = open_in_roots(target, ResolveMode::Whole);
  if (!rooted)
    return std::unexpected(file_error(target, "read", "open", std::move(rooted.error())));
  IoResult<layer::File> file = open_regular_file(rooted->root, rooted->relative, false);
  { RootedPath closed = std::move(*rooted); }  // the root handle is closed right after the open
  if (!file) return std::unexpected(file_error(target, "read", "open", std::move(file.error())));
  IoResult<layer::Metadata> metadata = file->metadata();
  if (!metadata) {
    return std::unexpected(file_error(target, "read", "fstat", std::move(metadata.error())));
  }
  const uint64_t size = metadata->size;
  return ReadOpened{std::move(target), std::move(*file), size};
}

ServiceResult<ReadChunk> read_chunk(ReadBuffer buffer, std::shared_ptr<const FsTarget> target,
                                    layer::File file, uint64_t limit) {
  uint64_t appended = 0;
  while (appended < limit) {
    const uint64_t want_total = limit - appended;
    std::size_t got = 0;
    if (buffer.size() < buffer.capacity()) {
      // Read straight into the room the buffer has.
      const std::size_t old = buffer.size();
      const std::size_t room =
          static_cast<std::size_t>(std::min<uint64_t>(buffer.capacity() - old, want_total));
      buffer.resize(old + room);
      IoResult<std::size_t> n =
          file.read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer.data()) + old, room));
      buffer.resize(old + (n ? *n : 0));
      if (!n) return std::unexpected(file_error(*target, "read", "read", std::move(n.error())));
      got = *n;
    } else {
      // A full buffer: a small probe tells the end from more data.
      std::array<uint8_t, kProbeSize> probe;
      const std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(probe.size(), want_total));
      IoResult<std::size_t> n = file.read(std::span<uint8_t>(probe.data(), want));
      if (!n) return std::unexpected(file_error(*target, "read", "read", std::move(n.error())));
      got = *n;
      buffer.append(reinterpret_cast<const char*>(probe.data()), got);
    }
    if (got == 0) break;
    appended += got;
  }
  return ReadChunk{std::move(buffer), std::move(file), appended == limit};
}

std::optional<std::string> utf8_error(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::size_t start = i;
    const unsigned char first = bytes[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    auto invalid = [&](int length) {
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, start);
    };
    auto incomplete = [&] {
      return fmt::format("incomplete utf-8 byte sequence from index {}", start);
    };
    const int width = (first >= 0xC2 && first <= 0xDF)   ? 2
                      : (first >= 0xE0 && first <= 0xEF) ? 3
                      : (first >= 0xF0 && first <= 0xF4) ? 4
                                                         : 0;
    if (width == 0) return invalid(1);
    // The second byte's range depends on the first (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    if (i + 1 >= size) return incomplete();
    const unsigned char second = bytes[i + 1];
    bool second_ok = false;
    switch (width) {
      case 2:
        second_ok = (second & 0xC0) == 0x80;
        break;
      case 3:
        second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                    (first >= 0xE1 && first <= 0xEC && second >= 0x80 && second <= 0xBF) ||
                    (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                    (first >= 0xEE && second >= 0x80 && second <= 0xBF);
        break;
      case 4:
        second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                    (first >= 0xF1 && first <= 0xF3 && second >= 0x80 && second <= 0xBF) ||
                    (first == 0xF4 && second >= 0x80 && second <= 0x8F);
        break;
    }
    if (!second_ok) return invalid(1);
    for (int k = 2; k < width; ++k) {
      if (i + static_cast<std::size_t>(k) >= size) return incomplete();
      if ((bytes[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return invalid(k);
    }
    i += static_cast<std::size_t>(width);
  }
  return std::nullopt;
}

ServiceResult<std::string> read_decode(ReadBuffer buffer, std::shared_ptr<const FsTarget> target) {
  if (std::optional<std::string> bad = utf8_error(buffer)) {
    buffer = ReadBuffer();
    return std::unexpected(
        HostError::failure(fmt::format("cannot decode `{}` as UTF-8: {}", target->shown, *bad))
            .set_code("EILSEQ")
            .with_property("path", target->path));
  }
  return buffer;
}

ServiceResult<element::task::Unit> write_whole(FsTarget target, std::string bytes) {
  IoResult<RootedPath> rooted = open_in_roots(target, ResolveMode::Whole);
  if (!rooted) {
    return std::unexpected(file_error(target, "write", "open", std::move(rooted.error())));
  }
  IoResult<layer::File> file = open_regular_file(rooted->root, rooted->relative, true);
  { RootedPath closed = std::move(*rooted); }  // the root handle is closed right after the open
  if (!file) return std::unexpected(file_error(target, "write", "open", std::move(file.error())));
  if (IoResult<void> cut = file->set_len(0); !cut) {
    return std::unexpected(file_error(target, "write", "ftruncate", std::move(cut.error())));
  }
  std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  while (!rest.empty()) {
    IoResult<std::size_t> n = file->write(rest);
    if (!n) return std::unexpected(file_error(target, "write", "write", std::move(n.error())));
    if (*n == 0) {
      return std::unexpected(
          file_error(target, "write", "write",
                     IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer")));
    }
    rest = rest.subspan(*n);
  }
  file->close();
  return element::task::Unit{};
}

}  // namespace kiz_core::runtime::fs
