#include <kiz_engine/engine/folder_assets.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace kiz_engine {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// decode_segment: the segment with its %XX escapes decoded; a "%" that
// starts no escape stays as it is (RFC 3986, section 2.1).
std::string decode_segment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int high = hex_value(segment[i + 1]);
      const int low = hex_value(segment[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(segment[i]);
  }
  return out;
}

bool is_safe_segment(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::filesystem::path from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace

std::string FolderAssets::name() const {
  const std::u8string folder = folder_.generic_u8string();
  return "folder " + std::string(reinterpret_cast<const char*>(folder.data()), folder.size());
}

std::expected<std::filesystem::path, std::string> FolderAssets::file_of(
    std::string_view path) const {
  std::filesystem::path file = folder_;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view raw =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const std::string name = decode_segment(raw);
    if (!is_safe_segment(name)) {
      return std::unexpected(
          fmt::format("{}: bundled files are named by a path inside the app's files", path));
    }
    file /= from_utf8(name);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return file;
}

std::expected<std::vector<uint8_t>, std::string> FolderAssets::read(std::string_view path) {
  std::expected<std::filesystem::path, std::string> file = file_of(path);
  if (!file) return std::unexpected(std::move(file.error()));
  // Only regular files: a directory or a device name (CON, NUL on Windows)
  // is no bundled file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) {
    return std::unexpected(fmt::format("{}: no such file in the app's files", path));
  }
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("{}: the file cannot be opened", path));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(fmt::format("{}: the file cannot be read", path));
  return bytes;
}

}  // namespace kiz_engine
