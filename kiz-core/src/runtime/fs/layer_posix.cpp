// The file layer on POSIX systems: a walk of openat(2) calls with
// O_NOFOLLOW, links read with readlinkat(2) and resolved by the walk.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <kiz_core/access/path.hpp>
#include <kiz_core/runtime/fs/layer.hpp>
#include <optional>
#include <vector>

namespace kiz_core::runtime::fs::layer {

namespace {

// kMaxLinks: the links one walk may follow, as the kernel's own limit.
constexpr int kMaxLinks = 40;

IoError last_error() { return IoError::from_errno(errno); }

int retry_open(int dir, const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// read_link: the target of `name` in `dir` when it is a symbolic link.
std::optional<std::string> read_link(int dir, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Names of a relative path in order; "." dropped. An absolute path, or one
// with a root, is refused by the caller.
std::deque<access::PathComponent> relative_components(std::string_view path) {
  std::deque<access::PathComponent> out;
  for (access::PathComponent& c : access::components(path, access::PathStyle::Posix)) {
    if (c.kind == access::ComponentKind::CurDir) continue;
    out.push_back(std::move(c));
  }
  return out;
}

// Walk: the directories entered below the root, innermost last.
class Walk {
 public:
  explicit Walk(const Dir& root) : root_(root.handle().raw()) {}
  int current() const { return stack_.empty() ? root_ : stack_.back().raw(); }

  // resolve: walks every component but the last name, which it answers
  // (none: the target is the current directory itself). Links on the way,
  // and a link in the final name, are followed inside the root.
  IoResult<std::optional<std::string>> resolve(std::string_view relative) {
    if (access::is_absolute(relative, access::PathStyle::Posix)) {
      return std::unexpected(escape_error());
    }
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
      const bool last = queue.empty();
      // A link is expanded in place: its target's components come next.
      if (std::optional<std::string> target = read_link(current(), c.text)) {
        if (++links > kMaxLinks) return std::unexpected(IoError::from_errno(ELOOP));
        if (target->empty() || (*target)[0] == '/') return std::unexpected(escape_error());
        std::deque<access::PathComponent> expanded = relative_components(*target);
        queue.insert(queue.begin(), expanded.begin(), expanded.end());
        continue;
      }
      if (last) return std::optional<std::string>(std::move(c.text));
      const int fd = retry_open(current(), c.text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (fd < 0) {
        // A link swapped in since `read_link` looked is refused, not followed.
        if (errno == ELOOP) return std::unexpected(escape_error());
        return std::unexpected(last_error());
      }
      stack_.emplace_back(fd);
    }
    return std::optional<std::string>();
  }

 private:
  int root_;
  std::vector<OsHandle> stack_;
};

IoResult<Metadata> stat_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
  Metadata out;
  if (S_ISREG(st.st_mode)) {
    out.type = FileType::File;
  } else if (S_ISDIR(st.st_mode)) {
    out.type = FileType::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    out.type = FileType::Symlink;
  }
  out.size = static_cast<uint64_t>(st.st_size);
  out.read_only = (st.st_mode & 0222) == 0;
  return out;
}

}  // namespace

IoError escape_error() {
  return IoError::custom(IoErrorKind::PermissionDenied, std::string(kEscape));
}

void OsHandle::close() noexcept {
  if (raw_ != kInvalid) ::close(std::exchange(raw_, kInvalid));
}

IoResult<Dir> Dir::open(std::string_view native_path) {
  const std::string path(native_path);
  const int fd = retry_open(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::unexpected(last_error());
  return Dir(OsHandle(fd), path);
}

IoResult<Dir> Dir::create_all(std::string_view native_path) {
  std::string prefix;
  for (const access::PathComponent& c : access::components(native_path, access::PathStyle::Posix)) {
    prefix = access::join(prefix, c.text, access::PathStyle::Posix);
    if (c.kind != access::ComponentKind::Normal) continue;
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(last_error());
  }
  return open(native_path);
}

IoResult<Metadata> File::metadata() const { return stat_fd(handle_.raw()); }

IoResult<std::size_t> File::read(std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(handle_.raw(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

IoResult<std::size_t> File::write(std::span<const uint8_t> bytes) {
  for (;;) {
    const ssize_t n = ::write(handle_.raw(), bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

IoResult<void> File::set_len(uint64_t length) {
  if (::ftruncate(handle_.raw(), static_cast<off_t>(length)) != 0) {
    return std::unexpected(last_error());
  }
  return {};
}

IoResult<File> open_file(const Dir& root, std::string_view relative, const OpenOptions& options) {
  Walk walk(root);
  IoResult<std::optional<std::string>> name = walk.resolve(relative);
  if (!name) return std::unexpected(std::move(name.error()));
  const int access_flags = options.write ? O_WRONLY : O_RDONLY;
  if (!*name) {
    // The target is a directory reached by the walk (the root, or "a/..").
    const int fd = retry_open(walk.current(), ".", O_RDONLY);
    if (fd < 0) return std::unexpected(last_error());
    return File(OsHandle(fd));
  }
  // O_NOFOLLOW: a link that appeared since the walk looked is refused, and
  // O_CREAT never creates through one.
  // O_NONBLOCK: opening a FIFO or a device must not hang the worker; the
  // caller refuses anything but a regular file.
  int flags = access_flags | O_NOFOLLOW | O_NONBLOCK;
  if (options.write && options.create) flags |= O_CREAT;
  const int fd = retry_open(walk.current(), (*name)->c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(escape_error());
    // A directory opened for writing fails with EISDIR: open it for reading
    // so that the caller reports "not a regular file".
    if (errno == EISDIR) {
      const int dir_fd = retry_open(walk.current(), (*name)->c_str(), O_RDONLY | O_NOFOLLOW);
      if (dir_fd >= 0) return File(OsHandle(dir_fd));
      errno = EISDIR;
    }
    return std::unexpected(last_error());
  }
  OsHandle handle(fd);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    return std::unexpected(last_error());
  }
  return File(std::move(handle));
}

}  // namespace kiz_core::runtime::fs::layer

#endif
