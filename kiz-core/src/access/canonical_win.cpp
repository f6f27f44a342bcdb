// canonical_path on Windows: the final path of a handle to the entry.
#include <windows.h>

#include <kiz_core/access/roots.hpp>
#include <kiz_core/access/wide.hpp>

namespace kiz_core::access {

std::expected<std::string, IoError> canonical_path(std::string_view path) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide) {
    return std::unexpected(IoError::custom(element::system::IoErrorKind::InvalidInput,
                                           "path is not valid UTF-8 text"));
  }
  // No access rights: only the name is asked for. Backup semantics let a
  // folder be opened.
  HANDLE handle =
      CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(IoError::last_os_error());
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= buffer.size()) {
    IoError error = IoError::last_os_error();
    CloseHandle(handle);
    return std::unexpected(std::move(error));
  }
  CloseHandle(handle);
  buffer.resize(length);
  return plain_form(from_wide(buffer));
}

}  // namespace kiz_core::access
