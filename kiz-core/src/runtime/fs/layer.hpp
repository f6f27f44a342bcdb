// The directory-relative file layer of the file system service.
//
// A step opens a granted root as a `Dir` and then reaches files only by paths
// relative to that handle. Every component is opened relative to the handle
// of its parent, without following links; a symbolic link (or, on Windows, a
// junction) is resolved by the layer itself, and only when its target stays
// inside the root. A path that would lead outside through "..", an absolute
// link target or a junction is refused with "a path led outside of the
// filesystem" (kind permission denied). Because the walk holds handles, a
// folder swapped for a link while the walk runs cannot carry it out either.
//
// On Windows every opened handle is also checked against the root by its
// final path, and names that Win32 treats specially (devices, streams,
// trailing dots and blanks) are refused.
#pragma once

#include <cstdint>
#include <expected>
#include <kiz_core/element/system/io_error.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kiz_core::runtime::fs::layer {

using element::system::IoError;
using element::system::IoErrorKind;

template <class T>
using IoResult = std::expected<T, IoError>;

inline constexpr std::string_view kEscape = "a path led outside of the filesystem";

// escape_error: the refusal of a path that leads outside its root.
IoError escape_error();

// OsHandle: an owned file descriptor (POSIX) or HANDLE (Windows); closed
// when dropped.
class OsHandle {
 public:
#ifdef _WIN32
  using Raw = void*;
  static inline const Raw kInvalid = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
  using Raw = int;
  static constexpr Raw kInvalid = -1;
#endif

  OsHandle() = default;
  explicit OsHandle(Raw raw) noexcept : raw_(raw) {}
  OsHandle(OsHandle&& other) noexcept : raw_(std::exchange(other.raw_, kInvalid)) {}
  OsHandle& operator=(OsHandle&& other) noexcept {
    if (this != &other) {
      close();
      raw_ = std::exchange(other.raw_, kInvalid);
    }
    return *this;
  }
  OsHandle(const OsHandle&) = delete;
  OsHandle& operator=(const OsHandle&) = delete;
  ~OsHandle() { close(); }

  Raw raw() const noexcept { return raw_; }
  bool valid() const noexcept { return raw_ != kInvalid; }
  void close() noexcept;

 private:
  Raw raw_ = kInvalid;
};

enum class FileType : uint8_t { File, Directory, Symlink, Other };

// Metadata: what the steps read of an open entry.
struct Metadata {
  FileType type = FileType::Other;
  uint64_t size = 0;
  bool read_only = false;
};

// Dir: an open directory handle. On Windows it keeps its own final path,
// against which every handle opened below it is checked.
class Dir {
 public:
  // open: a directory for reading; it cannot be moved or removed while open
  // (Windows). A path that names no directory fails with "not a directory".
  static IoResult<Dir> open(std::string_view native_path);
  // create_all: creates `native_path` and its missing parents, then opens it.
  static IoResult<Dir> create_all(std::string_view native_path);

  const OsHandle& handle() const noexcept { return handle_; }
  const std::string& final_path() const noexcept { return final_path_; }

 private:
  Dir(OsHandle handle, std::string final_path)
      : handle_(std::move(handle)), final_path_(std::move(final_path)) {}
  OsHandle handle_;
  std::string final_path_;
};

// OpenOptions: how `open_file` opens its target. A link in the final
// component is always followed (inside the root only).
struct OpenOptions {
  bool write = false;   // write access; false: read access only
  bool create = false;  // with `write`: make the file when it is missing
};

// File: an open file.
class File {
 public:
  explicit File(OsHandle handle) noexcept : handle_(std::move(handle)) {}

  IoResult<Metadata> metadata() const;
  // read: up to `buffer.size()` bytes from the current position; 0 at the end.
  IoResult<std::size_t> read(std::span<uint8_t> buffer);
  // write: some of `bytes` at the current position; the count written.
  IoResult<std::size_t> write(std::span<const uint8_t> bytes);
  // set_len: truncates or extends the file.
  IoResult<void> set_len(uint64_t length);

  void close() noexcept { handle_.close(); }

 private:
  OsHandle handle_;
};

// open_file: opens `relative` (never empty; "." is the root itself) below
// `root`. Files share reading, writing and deletion with other openers; an
// existing file is neither truncated nor appended to.
IoResult<File> open_file(const Dir& root, std::string_view relative, const OpenOptions& options);

}  // namespace kiz_core::runtime::fs::layer
