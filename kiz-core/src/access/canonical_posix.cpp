// canonical_path on POSIX systems: realpath(3).
#ifndef _WIN32

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <kiz_core/access/roots.hpp>
#include <memory>

namespace kiz_core::access {

std::expected<std::string, IoError> canonical_path(std::string_view path) {
  const std::string text(path);
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(IoError::custom(element::system::IoErrorKind::InvalidInput,
                                           "file name contained an unexpected NUL byte"));
  }
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(text.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(IoError::from_errno(errno));
  return std::string(resolved.get());
}

}  // namespace kiz_core::access

#endif
