#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <kiz_core/element/system/io_error.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kiz_core::element::system {

namespace {

// The code of each numbered kind; empty where the kind has no name.
constexpr std::array<std::string_view, 39> kCodes = {
    "ENOENT",
    "EACCES",
    "ECONNREFUSED",
    "ECONNRESET",
    "EHOSTUNREACH",
    "ENETUNREACH",
    "ECONNABORTED",
    "ENOTCONN",
    "EADDRINUSE",
    "EADDRNOTAVAIL",
    "ENETDOWN",
    "EPIPE",
    "EEXIST",
    "EAGAIN",
    "ENOTDIR",
    "EISDIR",
    "ENOTEMPTY",
    "EROFS",
    "",
    "",
    "EINVAL",
    "",
    "ETIMEDOUT",
    "",
    "ENOSPC",
    "",
    "EDQUOT",
    "EFBIG",
    "EBUSY",
    "ETXTBSY",
    "EDEADLK",
    "EXDEV",
    "EMLINK",
    "ENAMETOOLONG",
    "E2BIG",
    "EINTR",
    "ENOTSUP",
    "",
    "ENOMEM",
};

#ifdef _WIN32
std::string win32_text(uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                        nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = fmt::format("os error {}", code);
  return text;
}
#endif

}  // namespace

IoError IoError::custom(IoErrorKind kind, std::string message) {
  return IoError{kind, std::nullopt, std::move(message)};
}

IoError IoError::from_errno(int code) {
  return IoError{kind_of_errno(code), code, std::strerror(code)};
}

IoError IoError::from_win32(uint32_t code) {
#ifdef _WIN32
  std::string message = win32_text(code);
#else
  std::string message = fmt::format("os error {}", code);
#endif
  return IoError{kind_of_win32(code), static_cast<int32_t>(code), std::move(message)};
}

IoError IoError::last_os_error() {
#ifdef _WIN32
  return from_win32(GetLastError());
#else
  return from_errno(errno);
#endif
}

std::string IoError::text() const {
  if (!os_code) return message;
  return fmt::format("{} (os error {})", message, *os_code);
}

std::optional<std::string_view> io_error_code(IoErrorKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= kCodes.size() || kCodes[index].empty()) return std::nullopt;
  return kCodes[index];
}

IoErrorKind kind_of_errno(int code) noexcept {
  using K = IoErrorKind;
  switch (code) {
    case E2BIG:
      return K::ArgumentListTooLong;
    case EADDRINUSE:
      return K::AddrInUse;
    case EADDRNOTAVAIL:
      return K::AddrNotAvailable;
    case EBUSY:
      return K::ResourceBusy;
    case ECONNABORTED:
      return K::ConnectionAborted;
    case ECONNREFUSED:
      return K::ConnectionRefused;
    case ECONNRESET:
      return K::ConnectionReset;
    case EDEADLK:
      return K::Deadlock;
#ifdef EDQUOT
    case EDQUOT:
      return K::FilesystemQuotaExceeded;
#endif
    case EEXIST:
      return K::AlreadyExists;
    case EFBIG:
      return K::FileTooLarge;
    case EHOSTUNREACH:
      return K::HostUnreachable;
    case EINTR:
      return K::Interrupted;
    case EINVAL:
      return K::InvalidInput;
    case EISDIR:
      return K::IsADirectory;
    case ELOOP:
      return K::FilesystemLoop;
    case ENOENT:
      return K::NotFound;
    case ENOMEM:
      return K::OutOfMemory;
    case ENOSPC:
      return K::StorageFull;
    case ENOSYS:
      return K::Unsupported;
    case EMLINK:
      return K::TooManyLinks;
    case ENAMETOOLONG:
      return K::InvalidFilename;
    case ENETDOWN:
      return K::NetworkDown;
    case ENETUNREACH:
      return K::NetworkUnreachable;
    case ENOTCONN:
      return K::NotConnected;
    case ENOTDIR:
      return K::NotADirectory;
    case ENOTEMPTY:
      return K::DirectoryNotEmpty;
    case EPIPE:
      return K::BrokenPipe;
    case EROFS:
      return K::ReadOnlyFilesystem;
    case ESPIPE:
      return K::NotSeekable;
#ifdef ESTALE
    case ESTALE:
      return K::StaleNetworkFileHandle;
#endif
    case ETIMEDOUT:
      return K::TimedOut;
    case ETXTBSY:
      return K::ExecutableFileBusy;
    case EXDEV:
      return K::CrossesDevices;
    case EINPROGRESS:
      return K::InProgress;
    case EACCES:
    case EPERM:
      return K::PermissionDenied;
    default:
      break;
  }
  // EAGAIN and EWOULDBLOCK may be one value; tested outside the switch.
  if (code == EAGAIN || code == EWOULDBLOCK) return K::WouldBlock;
  return K::Uncategorized;
}

IoErrorKind kind_of_win32(uint32_t code) noexcept {
  using K = IoErrorKind;
  // Win32 and Winsock numbers, as in winerror.h and winsock2.h.
  switch (code) {
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
      return K::NotFound;
    case 5:      // ERROR_ACCESS_DENIED
    case 10013:  // WSAEACCES
      return K::PermissionDenied;
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 14:  // ERROR_OUTOFMEMORY
      return K::OutOfMemory;
    case 17:
      return K::CrossesDevices;  // ERROR_NOT_SAME_DEVICE
    case 19:
      return K::ReadOnlyFilesystem;  // ERROR_WRITE_PROTECT
    case 39:                         // ERROR_HANDLE_DISK_FULL
    case 112:                        // ERROR_DISK_FULL
      return K::StorageFull;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return K::AlreadyExists;
    case 87:     // ERROR_INVALID_PARAMETER
    case 10022:  // WSAEINVAL
      return K::InvalidInput;
    case 109:  // ERROR_BROKEN_PIPE
    case 232:  // ERROR_NO_DATA
      return K::BrokenPipe;
    case 120:
      return K::Unsupported;  // ERROR_CALL_NOT_IMPLEMENTED
    case 123:                 // ERROR_INVALID_NAME
    case 161:                 // ERROR_BAD_PATHNAME
    case 206:                 // ERROR_FILENAME_EXCED_RANGE
      return K::InvalidFilename;
    case 132:
      return K::NotSeekable;  // ERROR_SEEK_ON_DEVICE
    case 145:
      return K::DirectoryNotEmpty;  // ERROR_DIR_NOT_EMPTY
    case 170:
      return K::ResourceBusy;  // ERROR_BUSY
    case 223:
      return K::FileTooLarge;  // ERROR_FILE_TOO_LARGE
    case 267:
      return K::NotADirectory;  // ERROR_DIRECTORY
    case 336:
      return K::IsADirectory;  // ERROR_DIRECTORY_NOT_SUPPORTED
    case 121:                  // ERROR_SEM_TIMEOUT
    case 258:                  // WAIT_TIMEOUT
    case 1053:                 // ERROR_SERVICE_REQUEST_TIMEOUT
    case 1121:                 // ERROR_COUNTER_TIMEOUT
    case 1460:                 // ERROR_TIMEOUT
    case 5910:                 // ERROR_RESOURCE_CALL_TIMED_OUT
    case 10060:                // WSAETIMEDOUT
      return K::TimedOut;
    case 1131:
      return K::Deadlock;  // ERROR_POSSIBLE_DEADLOCK
    case 1142:
      return K::TooManyLinks;  // ERROR_TOO_MANY_LINKS
    case 1231:                 // ERROR_NETWORK_UNREACHABLE
    case 10051:                // WSAENETUNREACH
      return K::NetworkUnreachable;
    case 1232:   // ERROR_HOST_UNREACHABLE
    case 10065:  // WSAEHOSTUNREACH
      return K::HostUnreachable;
    case 1295:
      return K::FilesystemQuotaExceeded;  // ERROR_DISK_QUOTA_EXCEEDED
    case 1921:
      return K::FilesystemLoop;  // ERROR_CANT_RESOLVE_FILENAME
    case 10035:
      return K::WouldBlock;  // WSAEWOULDBLOCK
    case 10036:
      return K::InProgress;  // WSAEINPROGRESS
    case 10048:
      return K::AddrInUse;  // WSAEADDRINUSE
    case 10049:
      return K::AddrNotAvailable;  // WSAEADDRNOTAVAIL
    case 10050:
      return K::NetworkDown;  // WSAENETDOWN
    case 10053:
      return K::ConnectionAborted;  // WSAECONNABORTED
    case 10054:
      return K::ConnectionReset;  // WSAECONNRESET
    case 10057:
      return K::NotConnected;  // WSAENOTCONN
    case 10061:
      return K::ConnectionRefused;  // WSAECONNREFUSED
    case 10069:
      return K::FilesystemQuotaExceeded;  // WSAEDQUOT
    default:
      return K::Uncategorized;
  }
}

}  // namespace kiz_core::element::system
