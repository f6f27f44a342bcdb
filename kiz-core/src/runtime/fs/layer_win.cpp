// The file layer on Windows: every component is opened with NtCreateFile
// relative to the handle of its parent (ObjectAttributes.RootDirectory), with
// FILE_OPEN_REPARSE_POINT so that links and junctions are opened themselves.
// A name-surrogate reparse point (a symbolic link or a junction) is resolved
// by the walk when it is a relative symbolic link and refused otherwise; its
// target is read with FSCTL_GET_REPARSE_POINT.
//
// Every handle the walk keeps is also checked by its final path
// (GetFinalPathNameByHandleW): it must lie below the root's final path. This
// catches links that a file system does not report as reparse points.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <deque>
#include <kiz_core/access/path.hpp>
#include <kiz_core/access/roots.hpp>
#include <kiz_core/access/wide.hpp>
#include <kiz_core/runtime/fs/layer.hpp>
#include <optional>
#include <vector>

namespace kiz_core::runtime::fs::layer {

namespace {

using access::PathStyle;

constexpr int kMaxLinks = 40;
// Creating a file that another opener makes at the same moment is retried.
constexpr int kCreateAttempts = 8;

constexpr NTSTATUS kObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kObjectPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kObjectNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr ULONG kSymlinkFlagRelative = 1;

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

// proc: an export of a module as a function of type F (through void(*)(),
// the one function type every other converts to without a warning).
template <class F>
F proc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct NtApi {
  NtCreateFileFn create_file = nullptr;
  RtlNtStatusToDosErrorFn status_to_error = nullptr;
};

const NtApi& nt() {
  static const NtApi api = [] {
    NtApi out;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      out.create_file = proc<NtCreateFileFn>(ntdll, "NtCreateFile");
      out.status_to_error = proc<RtlNtStatusToDosErrorFn>(ntdll, "RtlNtStatusToDosError");
    }
    return out;
  }();
  return api;
}

IoError status_error(NTSTATUS status) {
  const NtApi& api = nt();
  const ULONG code = api.status_to_error != nullptr ? api.status_to_error(status)
                                                    : static_cast<ULONG>(ERROR_GEN_FAILURE);
  return IoError::from_win32(code);
}

IoError bad_name(std::string_view name) {
  return IoError::custom(IoErrorKind::InvalidFilename,
                         "the name `" + std::string(name) + "` is not allowed in a path");
}

// nt_open: opens `name` relative to `dir`; an empty name reopens `dir`.
std::expected<OsHandle, NTSTATUS> nt_open(HANDLE dir, const std::wstring& name, ACCESS_MASK access,
                                          ULONG disposition, ULONG options) {
  const NtApi& api = nt();
  if (api.create_file == nullptr) return std::unexpected(static_cast<NTSTATUS>(0xC0000002L));
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = api.create_file(
      &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
      options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
          FILE_OPEN_FOR_BACKUP_INTENT,
      nullptr, 0);
  if (status < 0) return std::unexpected(status);
  return OsHandle(handle);
}

std::optional<std::string> handle_final_path(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return access::plain_form(access::from_wide(buffer));
}

struct TagInfo {
  DWORD attributes = 0;
  DWORD tag = 0;
};

std::optional<TagInfo> tag_info(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return std::nullopt;
  }
  return TagInfo{info.FileAttributes, info.ReparseTag};
}

bool is_link(const TagInfo& info) {
  return (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(info.tag);
}

// The target of a relative symbolic link; none for an absolute link, a
// junction or anything unreadable, which the walk refuses.
std::optional<std::string> relative_link_target(HANDLE handle) {
  struct SymlinkReparse {
    ULONG tag;
    USHORT data_length;
    USHORT reserved;
    USHORT substitute_offset;
    USHORT substitute_length;
    USHORT print_offset;
    USHORT print_length;
    ULONG flags;
    WCHAR path[1];
  };
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr) ||
      got < offsetof(SymlinkReparse, path)) {
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const SymlinkReparse*>(buffer.data());
  if (data->tag != IO_REPARSE_TAG_SYMLINK || (data->flags & kSymlinkFlagRelative) == 0) {
    return std::nullopt;
  }
  const std::size_t start = offsetof(SymlinkReparse, path) + data->substitute_offset;
  if (start + data->substitute_length > got) return std::nullopt;
  const auto* chars = reinterpret_cast<const wchar_t*>(buffer.data() + start);
  return access::from_wide(std::wstring_view(chars, data->substitute_length / sizeof(wchar_t)));
}

std::deque<access::PathComponent> relative_components(std::string_view path) {
  std::deque<access::PathComponent> out;
  for (access::PathComponent& c : access::components(path, PathStyle::Windows)) {
    if (c.kind == access::ComponentKind::CurDir) continue;
    out.push_back(std::move(c));
  }
  return out;
}

class Walk {
 public:
  explicit Walk(const Dir& root) : root_(root.handle().raw()), root_path_(root.final_path()) {}
  HANDLE current() const { return stack_.empty() ? root_ : stack_.back().raw(); }

  // inside: whether an open handle lies below the root by its final path.
  bool inside(HANDLE handle) const {
    std::optional<std::string> path = handle_final_path(handle);
    return path && access::strip_prefix_ci(*path, root_path_, PathStyle::Windows).has_value();
  }

  IoResult<std::optional<std::string>> resolve(std::string_view relative) {
    std::deque<access::PathComponent> queue = relative_components(relative);
    int links = 0;
    while (!queue.empty()) {
      access::PathComponent c = std::move(queue.front());
      queue.pop_front();
      if (c.kind == access::ComponentKind::ParentDir) {
        if (stack_.empty()) return std::unexpected(escape_error());
        stack_.pop_back();
        continue;
      }
      if (c.kind != access::ComponentKind::Normal) return std::unexpected(escape_error());
      if (!access::windows_name_is_safe(c.text)) return std::unexpected(bad_name(c.text));
      const bool last = queue.empty();
      std::optional<std::wstring> name = access::to_wide(c.text);
      if (!name) return std::unexpected(bad_name(c.text));
      std::expected<OsHandle, NTSTATUS> opened =
          nt_open(current(), *name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                  FILE_OPEN, 0);
      if (!opened) {
        if (last &&
            (opened.error() == kObjectNameNotFound || opened.error() == kObjectPathNotFound)) {
          return std::optional<std::string>(std::move(c.text));  // a file to create
        }
        return std::unexpected(status_error(opened.error()));
      }
      std::optional<TagInfo> info = tag_info(opened->raw());
      if (!info) return std::unexpected(IoError::last_os_error());
      if (is_link(*info)) {
        if (++links > kMaxLinks) return std::unexpected(IoError::from_win32(1921));
        std::optional<std::string> target = relative_link_target(opened->raw());
        if (!target) return std::unexpected(escape_error());
        std::deque<access::PathComponent> expanded = relative_components(*target);
        queue.insert(queue.begin(), expanded.begin(), expanded.end());
        continue;
      }
      if (last) return std::optional<std::string>(std::move(c.text));
      if ((info->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(IoError::from_win32(ERROR_DIRECTORY));
      }
      if (!inside(opened->raw())) return std::unexpected(escape_error());
      stack_.push_back(std::move(*opened));
    }
    return std::optional<std::string>();
  }

 private:
  HANDLE root_;
  std::string root_path_;
  std::vector<OsHandle> stack_;
};

}  // namespace

IoError escape_error() {
  return IoError::custom(IoErrorKind::PermissionDenied, std::string(kEscape));
}

void OsHandle::close() noexcept {
  if (raw_ != kInvalid && raw_ != nullptr) CloseHandle(raw_);
  raw_ = kInvalid;
}

IoResult<Dir> Dir::open(std::string_view native_path) {
  std::optional<std::wstring> wide = access::to_wide(native_path);
  if (!wide) return std::unexpected(IoError::from_win32(ERROR_INVALID_NAME));
  // Shares reading and writing, not deletion: the root stays where it is
  // while the step works below it.
  HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(IoError::last_os_error());
  OsHandle owned(handle);
  std::optional<TagInfo> info = tag_info(handle);
  if (!info) return std::unexpected(IoError::last_os_error());
  if ((info->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(IoError::from_win32(ERROR_DIRECTORY));
  }
  std::optional<std::string> path = handle_final_path(handle);
  if (!path) return std::unexpected(IoError::last_os_error());
  return Dir(std::move(owned), std::move(*path));
}

IoResult<Dir> Dir::create_all(std::string_view native_path) {
  std::string prefix;
  for (const access::PathComponent& c : access::components(native_path, PathStyle::Windows)) {
    prefix = access::join(prefix, c.text, PathStyle::Windows);
    if (c.kind != access::ComponentKind::Normal) continue;
    std::optional<std::wstring> wide = access::to_wide(prefix);
    if (!wide) return std::unexpected(IoError::from_win32(ERROR_INVALID_NAME));
    if (!CreateDirectoryW(wide->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(IoError::last_os_error());
    }
  }
  return open(native_path);
}

IoResult<Metadata> File::metadata() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_.raw(), &info)) {
    return std::unexpected(IoError::last_os_error());
  }
  Metadata out;
  std::optional<TagInfo> tag = tag_info(handle_.raw());
  if (tag && is_link(*tag)) {
    out.type = FileType::Symlink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    out.type = FileType::Directory;
  } else {
    // A device opened by some other road reports itself as a character or
    // pipe file; only disk files count as regular files.
    out.type = GetFileType(handle_.raw()) == FILE_TYPE_DISK ? FileType::File : FileType::Other;
  }
  out.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return out;
}

IoResult<std::size_t> File::read(std::span<uint8_t> buffer) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 0x7fffffff));
  DWORD got = 0;
  if (!ReadFile(handle_.raw(), buffer.data(), want, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(IoError::last_os_error());
  }
  return got;
}

IoResult<std::size_t> File::write(std::span<const uint8_t> bytes) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7fffffff));
  DWORD wrote = 0;
  if (!WriteFile(handle_.raw(), bytes.data(), want, &wrote, nullptr)) {
    return std::unexpected(IoError::last_os_error());
  }
  return wrote;
}

IoResult<void> File::set_len(uint64_t length) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFileInformationByHandle(handle_.raw(), FileEndOfFileInfo, &info, sizeof info)) {
    return std::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<File> open_file(const Dir& root, std::string_view relative, const OpenOptions& options) {
  if (access::prefix_kind(relative, PathStyle::Windows) ||
      (!relative.empty() && access::is_separator(relative[0], PathStyle::Windows))) {
    return std::unexpected(escape_error());
  }
  Walk walk(root);
  IoResult<std::optional<std::string>> name = walk.resolve(relative);
  if (!name) return std::unexpected(std::move(name.error()));
  std::wstring wide_name;
  if (*name) {
    std::optional<std::wstring> wide = access::to_wide(**name);
    if (!wide) return std::unexpected(bad_name(**name));
    wide_name = std::move(*wide);
  }
  const ACCESS_MASK access = options.write ? (GENERIC_WRITE | FILE_READ_ATTRIBUTES) : GENERIC_READ;
  std::expected<OsHandle, NTSTATUS> opened = std::unexpected(kObjectNameNotFound);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    opened = nt_open(walk.current(), wide_name, access, FILE_OPEN, 0);
    if (opened || !(options.write && options.create && *name) ||
        opened.error() != kObjectNameNotFound) {
      break;
    }
    // FILE_CREATE makes a new entry and never opens an existing one, so it
    // cannot write through a link that appeared meanwhile.
    opened = nt_open(walk.current(), wide_name, access, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (opened || opened.error() != kObjectNameCollision) break;
  }
  if (!opened) return std::unexpected(status_error(opened.error()));
  std::optional<TagInfo> info = tag_info(opened->raw());
  if (!info) return std::unexpected(IoError::last_os_error());
  // A link in the final component was resolved by the walk; one found here
  // appeared since, and is not followed.
  if (is_link(*info) || !walk.inside(opened->raw())) return std::unexpected(escape_error());
  return File(std::move(*opened));
}

}  // namespace kiz_core::runtime::fs::layer
