#include <kiz_platform_windows/system/linking.hpp>
#include <kiz_core/base/utf8.hpp>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>

namespace kiz_platform_windows::linking {
namespace {

bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
char to_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return to_lower(x) == to_lower(y); });
}

using kiz_core::base::append_utf8;

// The code points of UTF-8 text; each invalid byte gives U+FFFD.
std::u32string code_points(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2
                                   : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; ok && k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// scheme_of: the text before the first ":" when it has the form of a URL
// scheme (an ASCII letter, then letters, digits, "+", "-" and ".").
std::optional<std::string_view> scheme_of(std::string_view argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = argument.substr(0, colon);
  if (!is_alpha(scheme.front())) return std::nullopt;
  for (char c : scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return scheme;
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool unreserved(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void encode_into(std::string& out, std::string_view text, bool keep_drive_colon) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (unreserved(c) || c == '/' || (keep_drive_colon && i == 1 && c == ':')) {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
}

}  // namespace

std::string sanitize_id(std::string_view app_id) {
  std::string out;
  for (char32_t c : code_points(app_id)) {
    const bool keep = c < 0x80 && (is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) ||
                                   c == '-' || c == '.');
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out;
}

std::string marker_name(std::string_view app_id) { return "kiz.app." + sanitize_id(app_id); }
std::string mutex_name(std::string_view app_id) { return "Local\\kiz-app-" + sanitize_id(app_id); }
std::string prog_id(std::string_view app_id, std::size_t n) {
  return fmt::format("{}.{}", sanitize_id(app_id), n);
}
std::string command_of(std::string_view exe) { return fmt::format("\"{}\" \"%1\"", exe); }

std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::optional<std::string> file_url(const std::filesystem::path& path) {
  // The native form: the generic one may fold the leading separators.
  const std::u8string native8 = path.u8string();
  std::string raw(native8.begin(), native8.end());
#if defined(_WIN32)
  std::replace(raw.begin(), raw.end(), '\\', '/');
#endif
  std::string out = "file:";
  // \\server\share\...: the server is the URL's host.
  if (raw.size() > 2 && raw.starts_with("//") && raw[2] != '/') {
    out += "//";
    encode_into(out, std::string_view(raw).substr(2), false);
    return out;
  }
  if (!path.is_absolute()) return std::nullopt;
  const std::u8string generic8 = path.lexically_normal().generic_u8string();
  const std::string generic(generic8.begin(), generic8.end());
  if (generic.starts_with("/")) {
    out += "//";
    encode_into(out, generic, false);
  } else if (generic.size() >= 2 && is_alpha(generic[0]) && generic[1] == ':') {
    out += "///";
    encode_into(out, generic, true);
  } else {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> classify_argument(std::string_view argument,
                                             const std::optional<std::filesystem::path>& cwd,
                                             const std::vector<std::string>& schemes,
                                             const std::vector<FileTypeDecl>& file_types) {
  if (const std::optional<std::string_view> scheme = scheme_of(argument)) {
    const bool ours = std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) {
      return equal_ignoring_case(*scheme, s);
    });
    // A link from outside with control characters in it is not passed on.
    if (ours) return has_control(argument) ? std::nullopt : std::optional<std::string>(argument);
  }
  if (file_types.empty() || argument.empty() || argument.front() == '-') return std::nullopt;
  if (has_control(argument)) return std::nullopt;
  std::filesystem::path path = path_of(argument);
  if (!path.is_absolute() && cwd) path = *cwd / path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::u8string extension8 = path.extension().u8string();
  if (extension8.size() < 2) return std::nullopt;
  const std::string extension(extension8.begin() + 1, extension8.end());
  const bool declared = std::any_of(file_types.begin(), file_types.end(), [&](const FileTypeDecl& t) {
    return std::any_of(t.extensions.begin(), t.extensions.end(),
                       [&](const std::string& e) { return equal_ignoring_case(e, extension); });
  });
  if (!declared) return std::nullopt;
  return file_url(path);
}

std::vector<std::string> links_from_args(const std::vector<std::string>& args,
                                         const std::optional<std::filesystem::path>& cwd,
                                         const std::vector<std::string>& schemes,
                                         const std::vector<FileTypeDecl>& file_types) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    if (std::optional<std::string> link = classify_argument(arg, cwd, schemes, file_types)) {
      out.push_back(std::move(*link));
    }
  }
  return out;
}

std::string link_text(const uint8_t* bytes, std::size_t size) {
  std::string out;
  const std::size_t units = size / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : char32_t(u));
  }
  return out;
}

std::vector<uint8_t> link_bytes(std::string_view link) {
  std::vector<uint8_t> out;
  auto put = [&](char16_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (char32_t c : code_points(link)) {
    if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return out;
}

void register_schemes(Registry& registry, const std::expected<std::string, SystemError>& exe,
                      std::string_view app_name, const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes) {
    if (!exe) {
      KIZ_WARN(kTarget, "links: cannot register the scheme {}: {}", scheme, exe.error().text);
      continue;
    }
    const std::string key = "Software\\Classes\\" + scheme;
    const std::string command_key = key + "\\shell\\open\\command";
    const std::string command = command_of(*exe);
    if (registry.read_default(command_key) == command) continue;  // already registered
    std::expected<void, SystemError> written =
        registry.set_string(key, std::nullopt, fmt::format("URL:{}", app_name));
    if (written) written = registry.set_string(key, "URL Protocol", "");
    if (written) written = registry.set_string(key + "\\DefaultIcon", std::nullopt, *exe + ",0");
    if (written) written = registry.set_string(command_key, std::nullopt, command);
    if (!written) {
      KIZ_WARN(kTarget, "links: cannot register the scheme {}: {}", scheme, written.error().text);
    }
  }
}

void register_file_types(Registry& registry, const std::expected<std::string, SystemError>& exe,
                         std::string_view app_id, const std::vector<FileTypeDecl>& file_types) {
  if (file_types.empty()) return;
  if (!exe) {
    KIZ_WARN(kTarget, "links: cannot register the app's file types: {}", exe.error().text);
    return;
  }
  const std::string command = command_of(*exe);
  auto failed = [](const SystemError& error) {
    KIZ_WARN(kTarget, "links: cannot register the app's file types: {}", error.text);
  };
  for (std::size_t n = 1; n <= file_types.size(); ++n) {
    const FileTypeDecl& type = file_types[n - 1];
    const std::string id = prog_id(app_id, n);
    for (const std::string& extension : type.extensions) {
      if (auto written = registry.set_string("Software\\Classes\\." + extension + "\\OpenWithProgids",
                                             id, "");
          !written) {
        return failed(written.error());
      }
    }
    const std::string key = "Software\\Classes\\" + id;
    const std::string command_key = key + "\\shell\\open\\command";
    if (registry.read_default(command_key) == command) continue;
    std::expected<void, SystemError> written = registry.set_string(key, std::nullopt, type.name);
    if (written) written = registry.set_string(key + "\\DefaultIcon", std::nullopt, *exe + ",0");
    if (written) written = registry.set_string(command_key, std::nullopt, command);
    if (!written) return failed(written.error());
  }
}

}  // namespace kiz_platform_windows::linking
