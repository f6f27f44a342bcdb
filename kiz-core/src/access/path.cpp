#include <array>
#include <cctype>
#include <kiz_core/access/path.hpp>

namespace kiz_core::access {

namespace {

bool is_win_sep(char c) noexcept { return c == '\\' || c == '/'; }

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

struct Prefix {
  PrefixKind kind;
  std::size_t length;  // bytes of the path that the prefix takes
  std::string text;    // with "\" as its separator
};

// The end of the component that starts at `from`.
std::size_t component_end(std::string_view path, std::size_t from, bool verbatim) {
  std::size_t i = from;
  while (i < path.size() && !(verbatim ? path[i] == '\\' : is_win_sep(path[i]))) ++i;
  return i;
}

std::string with_backslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// parse_prefix: the Windows prefix that `path` starts with.
std::optional<Prefix> parse_prefix(std::string_view path) {
  if (path.size() >= 2 && is_win_sep(path[0]) && is_win_sep(path[1])) {
    // The verbatim prefix counts only when written with backslashes: its
    // meaning would change with another separator.
    const std::string_view head = path.substr(0, std::min<std::size_t>(path.size(), 8));
    if (path.substr(2, 2) == "?\\" && head.find('/') == std::string_view::npos) {
      if (path.substr(4, 4) == "UNC\\") {
        const std::size_t server_end = component_end(path, 8, true);
        std::size_t end = server_end;
        if (server_end < path.size()) end = component_end(path, server_end + 1, true);
        return Prefix{PrefixKind::VerbatimUnc, end, std::string(path.substr(0, end))};
      }
      if (path.size() >= 6 && std::isalpha(static_cast<unsigned char>(path[4])) && path[5] == ':' &&
          (path.size() == 6 || path[6] == '\\')) {
        return Prefix{PrefixKind::VerbatimDisk, 6, std::string(path.substr(0, 6))};
      }
      const std::size_t end = component_end(path, 4, true);
      return Prefix{PrefixKind::Verbatim, end, std::string(path.substr(0, end))};
    }
    if (path.size() >= 4 && path[2] == '.' && is_win_sep(path[3])) {
      const std::size_t end = component_end(path, 4, false);
      return Prefix{PrefixKind::DeviceNs, end, with_backslashes(path.substr(0, end))};
    }
    const std::size_t server_end = component_end(path, 2, false);
    std::size_t end = server_end;
    if (server_end < path.size()) end = component_end(path, server_end + 1, false);
    return Prefix{PrefixKind::Unc, end, with_backslashes(path.substr(0, end))};
  }
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return Prefix{PrefixKind::Disk, 2, std::string(path.substr(0, 2))};
  }
  return std::nullopt;
}

std::string component_text(const PathComponent& c, PathStyle style) {
  if (c.kind == ComponentKind::RootDir) return std::string(1, separator(style));
  return c.text;
}

// Writes components back as a path.
std::string assemble(const std::vector<PathComponent>& parts, PathStyle style) {
  std::string out;
  bool need_sep = false;
  for (const PathComponent& c : parts) {
    switch (c.kind) {
      case ComponentKind::Prefix:
        out += c.text;
        need_sep = false;
        break;
      case ComponentKind::RootDir:
        out += separator(style);
        need_sep = false;
        break;
      default:
        if (need_sep) out += separator(style);
        out += c.text;
        need_sep = true;
        break;
    }
  }
  return out;
}

}  // namespace

bool is_separator(char c, PathStyle style) noexcept {
  return style == PathStyle::Windows ? is_win_sep(c) : c == '/';
}

bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<PrefixKind> prefix_kind(std::string_view path, PathStyle style) {
  if (style != PathStyle::Windows) return std::nullopt;
  std::optional<Prefix> prefix = parse_prefix(path);
  if (!prefix) return std::nullopt;
  return prefix->kind;
}

std::vector<PathComponent> components(std::string_view path, PathStyle style) {
  std::vector<PathComponent> out;
  std::size_t pos = 0;
  bool verbatim = false;
  if (style == PathStyle::Windows) {
    if (std::optional<Prefix> prefix = parse_prefix(path)) {
      verbatim = prefix->kind == PrefixKind::Verbatim || prefix->kind == PrefixKind::VerbatimUnc ||
                 prefix->kind == PrefixKind::VerbatimDisk;
      out.push_back(PathComponent{ComponentKind::Prefix, std::move(prefix->text), prefix->kind});
      pos = prefix->length;
    }
  }
  auto is_sep = [&](char c) { return verbatim ? c == '\\' : is_separator(c, style); };
  const bool has_prefix = !out.empty();
  bool has_root = false;
  if (pos < path.size() && is_sep(path[pos])) {
    out.push_back(PathComponent{ComponentKind::RootDir, std::string(1, separator(style)), {}});
    has_root = true;
  }
  bool first = true;
  while (pos <= path.size()) {
    while (pos < path.size() && is_sep(path[pos])) ++pos;
    if (pos >= path.size()) break;
    std::size_t end = pos;
    while (end < path.size() && !is_sep(path[end])) ++end;
    const std::string_view piece = path.substr(pos, end - pos);
    if (piece == ".") {
      // Kept only as the start of a relative path.
      if (first && !has_prefix && !has_root) {
        out.push_back(PathComponent{ComponentKind::CurDir, ".", {}});
      }
    } else if (piece == "..") {
      out.push_back(PathComponent{ComponentKind::ParentDir, "..", {}});
    } else {
      out.push_back(PathComponent{ComponentKind::Normal, std::string(piece), {}});
    }
    first = false;
    pos = end;
  }
  return out;
}

bool is_absolute(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return !path.empty() && path[0] == '/';
  std::optional<Prefix> prefix = parse_prefix(path);
  if (!prefix) return false;
  if (prefix->kind != PrefixKind::Disk) return true;
  return path.size() > 2 && is_win_sep(path[2]);
}

std::string join(std::string_view base, std::string_view rest, PathStyle style) {
  if (style == PathStyle::Posix) {
    if (!rest.empty() && rest[0] == '/') return std::string(rest);
  } else {
    if (parse_prefix(rest)) return std::string(rest);
    if (!rest.empty() && is_win_sep(rest[0])) {
      // A root without a prefix keeps only the base's prefix.
      std::optional<Prefix> prefix = parse_prefix(base);
      std::string out = prefix ? prefix->text : std::string();
      out += rest;
      return out;
    }
  }
  std::string out(base);
  if (rest.empty()) return out;
  const bool base_is_bare_drive = style == PathStyle::Windows && out.size() == 2 &&
                                  std::isalpha(static_cast<unsigned char>(out[0])) && out[1] == ':';
  if (!out.empty() && !is_separator(out.back(), style) && !base_is_bare_drive) {
    out += separator(style);
  }
  out += rest;
  return out;
}

std::string normalize_lexically(std::string_view path, PathStyle style) {
  std::vector<PathComponent> kept;
  std::size_t floor = 0;  // prefix and root are never removed
  for (PathComponent& c : components(path, style)) {
    switch (c.kind) {
      case ComponentKind::Prefix:
      case ComponentKind::RootDir:
        kept.push_back(std::move(c));
        floor = kept.size();
        break;
      case ComponentKind::CurDir:
        break;
      case ComponentKind::ParentDir:
        if (kept.size() > floor) kept.pop_back();
        break;
      case ComponentKind::Normal:
        kept.push_back(std::move(c));
        break;
    }
  }
  return assemble(kept, style);
}

std::optional<std::string> strip_prefix_ci(std::string_view path, std::string_view base,
                                           PathStyle style) {
  const std::vector<PathComponent> p = components(path, style);
  const std::vector<PathComponent> b = components(base, style);
  if (b.size() > p.size()) return std::nullopt;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!ascii_iequal(component_text(p[i], style), component_text(b[i], style))) {
      return std::nullopt;
    }
  }
  std::string rest;
  for (std::size_t i = b.size(); i < p.size(); ++i) {
    if (!rest.empty()) rest += separator(style);
    rest += component_text(p[i], style);
  }
  return rest;
}

bool has_parent_component(std::string_view path, PathStyle style) {
  for (const PathComponent& c : components(path, style)) {
    if (c.kind == ComponentKind::ParentDir) return true;
  }
  return false;
}

std::optional<std::pair<std::string, std::string>> split_last(std::string_view path,
                                                              PathStyle style) {
  std::vector<PathComponent> parts = components(path, style);
  if (parts.empty() || parts.back().kind != ComponentKind::Normal) return std::nullopt;
  std::string name = std::move(parts.back().text);
  parts.pop_back();
  return std::pair<std::string, std::string>(assemble(parts, style), std::move(name));
}

bool is_reserved_device_name(std::string_view name) noexcept {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kPlain) {
    if (ascii_iequal(stem, device)) return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view head = stem.substr(0, 3);
  if (!ascii_iequal(head, "COM") && !ascii_iequal(head, "LPT")) return false;
  const std::string_view digit = stem.substr(3);
  if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
  // Superscript one, two and three (U+00B9, U+00B2, U+00B3) in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool windows_name_is_safe(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20) return false;
    switch (ch) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
      case '/':
      case '\\':
        return false;
      default:
        break;
    }
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  return !is_reserved_device_name(name);
}

}  // namespace kiz_core::access
