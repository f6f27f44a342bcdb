// I/O failures as the services see them: a kind from a fixed list, the
// operating system's error number when there is one, and the text shown to
// the app.
//
// The kinds are numbered; the number indexes the table of POSIX-style codes
// ("ENOENT", "EACCES", ...) that errors carry to apps. Operating-system error
// numbers (errno on POSIX, GetLastError and WSA codes on Windows) are
// classified into kinds here, in portable code, so both tables can be tested
// on any build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiz_core::element::system {

// IoErrorKind: the kinds of I/O failure. 0 to 38 have a fixed number that
// indexes the code table; the last three have no code.
enum class IoErrorKind : uint8_t {
  NotFound = 0,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,  // 10
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,  // 20
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  FilesystemQuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,  // 30
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,  // 38
  InProgress,
  Other,
  Uncategorized,
};

// IoError: one failure. `os_code` is set for errors that the operating
// system reported; `message` is then the system's own text, else the text
// of the layer that made the error.
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::optional<int32_t> os_code;
  std::string message;

  // custom: an error made by the I/O layer itself.
  static IoError custom(IoErrorKind kind, std::string message);
  // from_errno: a POSIX error number with the C library's text.
  static IoError from_errno(int code);
  // from_win32: a Windows error number with the system's text (the text is
  // looked up on Windows only; elsewhere it is "os error N").
  static IoError from_win32(uint32_t code);
  // last_os_error: errno on POSIX, GetLastError on Windows.
  static IoError last_os_error();

  // text: what apps see: the message, and for system errors " (os error N)".
  std::string text() const;
};

// kind_of_errno / kind_of_win32: the classification of one error number.
IoErrorKind kind_of_errno(int code) noexcept;
IoErrorKind kind_of_win32(uint32_t code) noexcept;

// io_error_code: the POSIX-style name of a kind, or none.
std::optional<std::string_view> io_error_code(IoErrorKind kind) noexcept;
inline std::optional<std::string_view> io_error_code(const IoError& error) noexcept {
  return io_error_code(error.kind);
}

}  // namespace kiz_core::element::system
