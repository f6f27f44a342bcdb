#include <kiz_platform_windows/app_json.hpp>

#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/utf8.hpp>

namespace kiz_platform_windows::app_json {
namespace {

using nlohmann::json;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const kiz_core::css::Utf8Char ch = kiz_core::css::decode_utf8(text, at);
    // A real U+FFFD takes three bytes; a one-byte one marks a bad sequence.
    if (ch.code_point == 0xFFFD && ch.length == 1) return false;
    at += ch.length;
  }
  return true;
}

bool holds_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const kiz_core::css::Utf8Char ch = kiz_core::css::decode_utf8(text, at);
    if (kiz_core::css::is_white_space(ch.code_point)) return true;
    at += ch.length;
  }
  return false;
}

// within_depth: whether no array or object of the text lies deeper than
// kMaxDepth. Exact for valid JSON, which is all that matters: anything else
// fails to parse anyway.
bool within_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// read_entry: one element of `fileTypes`, or the message that rejects it.
std::expected<FileTypeDecl, std::string> read_entry(const json& entry) {
  const json* name_value = member(entry, "name");
  std::string_view trimmed;
  if (name_value != nullptr && name_value->is_string()) {
    trimmed = kiz_core::css::trim(name_value->get_ref<const std::string&>());
  }
  if (trimmed.empty()) return std::unexpected(fmt::format("{} has no `name`", entry.dump()));

  FileTypeDecl decl;
  decl.name = std::string(trimmed);
  auto extensions = read_string_list(entry, decl.name, "extensions", is_valid_extension);
  if (!extensions) return std::unexpected(std::move(extensions.error()));
  auto mime_types = read_string_list(entry, decl.name, "mimeTypes", is_valid_mime_type);
  if (!mime_types) return std::unexpected(std::move(mime_types.error()));
  auto content_types = read_string_list(entry, decl.name, "contentTypes", is_valid_content_type);
  if (!content_types) return std::unexpected(std::move(content_types.error()));

  if (const json* role = member(entry, "role")) {
    if (role->is_string() && role->get_ref<const std::string&>() == "editor") {
      decl.editor = true;
    } else if (!role->is_string() || role->get_ref<const std::string&>() != "viewer") {
      return std::unexpected(
          fmt::format("`{}`: `role` is `\"viewer\"` or `\"editor\"`", decl.name));
    }
  }
  if (extensions->empty() && content_types->empty()) {
    return std::unexpected(
        fmt::format("`{}` names no files: give `extensions` or `contentTypes`", decl.name));
  }
  for (std::string& extension : *extensions) {
    for (char& c : extension) c = ascii_lower(c);
  }
  decl.extensions = std::move(*extensions);
  decl.mime_types = std::move(*mime_types);
  decl.content_types = std::move(*content_types);
  return decl;
}

}  // namespace

RuntimeLimits RuntimeLimits::unlimited() {
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  constexpr Duration kForever{kNone, 999'999'999};
  return RuntimeLimits{{0, 4'194'304, kNone, kNone, kNone}, {kForever, kForever}};
}

std::expected<std::vector<std::string>, std::string> read_string_list(
    const nlohmann::json& entry, std::string_view name, std::string_view key,
    const StringTest& test) {
  std::vector<std::string> out;
  const json* value = member(entry, key);
  if (value == nullptr) return out;
  const auto not_strings = [&] {
    return std::unexpected(fmt::format("`{}`: `{}` is not an array of strings", name, key));
  };
  if (!value->is_array()) return not_strings();
  for (const json& element : *value) {
    if (!element.is_string()) return not_strings();
  }
  for (const json& element : *value) {
    const std::string& text = element.get_ref<const std::string&>();
    if (!test(text)) {
      return std::unexpected(
          fmt::format("`{}`: {} is not valid in `{}`", name, element.dump(), key));
    }
    bool seen = false;
    for (const std::string& earlier : out) {
      if (equal_ignoring_ascii_case(earlier, text)) {
        seen = true;
        break;
      }
    }
    if (!seen) out.push_back(text);
  }
  return out;
}

bool is_valid_extension(std::string_view text) {
  if (text.empty() || text.front() == '.') return false;
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

bool is_valid_mime_type(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
  return text.find(';') == std::string_view::npos && !holds_white_space(text);
}

bool is_valid_content_type(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '-' && c != '.') return false;
  }
  return true;
}

FileTypeDecl::Read FileTypeDecl::read_entries(const nlohmann::json& value) {
  Read read;
  if (!value.is_array()) {
    read.messages.push_back(fmt::format(
        "fileTypes: {} is not an array of file types (`[{{ \"name\": \"Video\", \"extensions\": "
        "[\"mp4\"] }}]`)",
        value.dump()));
    return read;
  }
  for (const json& element : value) {
    auto entry = read_entry(element);
    if (entry) {
      read.entries.push_back(std::move(*entry));
    } else {
      read.messages.push_back("fileTypes: " + entry.error());
    }
  }
  return read;
}

std::vector<FileTypeDecl> FileTypeDecl::read_list(const nlohmann::json& value) {
  return read_entries(value).entries;
}

std::optional<nlohmann::json> parse(std::string_view text) {
  // A byte order mark is not JSON white space; the parser would skip it.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!is_valid_utf8(text) || !within_depth(text)) return std::nullopt;
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                           /*ignore_comments=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void apply(AppConfig& config, const nlohmann::json& value) {
  if (const json* id = member(value, "id"); id != nullptr && id->is_string()) {
    config.id = id->get<std::string>();
  }
  if (const json* name = member(value, "name"); name != nullptr && name->is_string()) {
    config.name = name->get<std::string>();
  }
  if (const json* schemes = member(value, "schemes"); schemes != nullptr && schemes->is_array()) {
    config.schemes.clear();
    for (const json& scheme : *schemes) {
      if (scheme.is_string()) config.schemes.push_back(scheme.get<std::string>());
    }
  }
  if (const json* file_types = member(value, "fileTypes")) {
    config.file_types = FileTypeDecl::read_list(*file_types);
  }
  if (const json* single = member(value, "singleInstance")) {
    config.single_instance = single->is_boolean() && single->get<bool>();
  }
  if (const json* appearance = member(value, "appearance");
      appearance != nullptr && appearance->is_string()) {
    const std::string& text = appearance->get_ref<const std::string&>();
    config.appearance = text == "dark"    ? Appearance::Dark
                        : text == "light" ? Appearance::Light
                                          : Appearance::System;
  }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
#ifdef _WIN32
  std::FILE* raw = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* raw = std::fopen(path.c_str(), "rb");
#endif
  if (raw == nullptr) return std::nullopt;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
}

}  // namespace kiz_platform_windows::app_json
