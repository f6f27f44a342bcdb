// The file layer on Windows: links and junctions that lead out of a root.
// Under Wine, Windows links cannot be made (CreateSymbolicLinkW reports
// success and makes nothing) and junctions are not supported; the tests
// then make Unix symbolic links with /bin/ln, which Wine shows as plain
// files and folders: only the layer's final-path check catches them.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include "runtime/fs_fixture.hpp"

namespace kiz_testing {
namespace {

bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// unix_path: the Unix path of a Windows path (Wine only).
std::optional<std::string> unix_path(const std::filesystem::path& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::nullopt;
  char* text = convert(path.c_str());
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  HeapFree(GetProcessHeap(), 0, text);
  return out;
}

// run_unix: runs a Unix program under Wine and waits for it. Wine signals a
// Unix child's handle before the child is done, so the caller polls for the
// effect it expects.
bool run_unix(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring command = program;
  for (const std::string& arg : args)
    command += L" \"" + std::filesystem::path(arg).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool present(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

template <class F>
bool eventually(F&& condition) {
  for (int i = 0; i < 100; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

// make_link: a symbolic link at `link` to `target`; false when the system
// makes none.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& link,
               bool directory) {
  if (under_wine()) {
    std::optional<std::string> from = unix_path(target);
    std::optional<std::string> to = unix_path(link);
    if (!from || !to || !run_unix(L"Z:\\bin\\ln", {"-s", *from, *to})) return false;
    return eventually([&] { return present(link); });
  }
  const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && present(link);
}

// remove_link: removes a link made by `make_link` (Wine shows Unix links as
// plain entries, which the removal of the test folder would follow).
void remove_link(const std::filesystem::path& link) {
  if (under_wine()) {
    if (std::optional<std::string> path = unix_path(link)) {
      run_unix(L"Z:\\bin\\rm", {"-f", *path});
      eventually([&] { return !present(link); });
    }
    return;
  }
  if (!DeleteFileW(link.c_str())) RemoveDirectoryW(link.c_str());
}

// make_junction: a junction (mount point) at `link` to `target`.
bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const std::wstring print = target.wstring();
  std::vector<unsigned char> buffer(8 + 8 + (substitute.size() + print.size() + 2) * 2);
  auto* header = reinterpret_cast<ULONG*>(buffer.data());
  header[0] = IO_REPARSE_TAG_MOUNT_POINT;
  auto* data = reinterpret_cast<USHORT*>(buffer.data() + 4);
  data[0] = static_cast<USHORT>(buffer.size() - 8);  // data length
  data[1] = 0;
  data[2] = 0;                                                 // substitute offset
  data[3] = static_cast<USHORT>(substitute.size() * 2);        // substitute length
  data[4] = static_cast<USHORT>((substitute.size() + 1) * 2);  // print offset
  data[5] = static_cast<USHORT>(print.size() * 2);             // print length
  auto* names = reinterpret_cast<wchar_t*>(buffer.data() + 16);
  std::copy(substitute.begin(), substitute.end(), names);
  std::copy(print.begin(), print.end(), names + substitute.size() + 1);
  DWORD returned = 0;
  const BOOL ok =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  if (!ok) RemoveDirectoryW(link.c_str());
  return ok != FALSE;
}

class FsLayerWinTest : public FsTest {
 protected:
  Poller poller;
  std::vector<std::filesystem::path> links;

  // link: `make_link`, removed again before the test folder goes.
  bool link(const std::filesystem::path& target, const std::filesystem::path& at, bool directory) {
    if (!make_link(target, at, directory)) return false;
    links.push_back(at);
    return true;
  }
  void TearDown() override {
    for (const std::filesystem::path& l : links) remove_link(l);
  }

  fs::ServiceResult<fs::FileContent> read(std::string_view path) {
    auto task = fs::call_read_file(std::string(path), false, context());
    if (!task) return std::unexpected(std::move(task.error()));
    return poller.drive(*task);
  }
  fs::ServiceResult<element::task::Unit> write(std::string_view path, std::string data) {
    auto task =
        fs::call_write_file(std::string(path), fs::file_data::Text{std::move(data)}, context());
    if (!task) return std::unexpected(std::move(task.error()));
    return poller.drive(*task);
  }
  void expect_escape(std::string_view path) {
    SCOPED_TRACE(path);
    fs::ServiceResult<fs::FileContent> content = read(path);
    ASSERT_FALSE(content.has_value()) << content->content;
    EXPECT_NE(content.error().message().find("a path led outside of the filesystem"),
              std::string::npos)
        << content.error().message();
    EXPECT_EQ(content.error().code(), "EACCES");
    EXPECT_EQ(content.error().property("syscall"), "open");
  }
};

TEST_F(FsLayerWinTest, symbolic_links_out_of_a_root_are_refused_skipped_without_links) {
  dir.write("outside/secret", "secret");
  if (!link(dir / "outside/secret", dir / "data/notes/file-link", false) ||
      !link(dir / "outside", dir / "data/notes/dir-link", true)) {
    GTEST_SKIP() << "this system makes no symbolic links for an unprivileged process";
  }
  expect_escape("file-link");
  expect_escape("dir-link/secret");
  expect_escape(native("data/notes/dir-link/secret"));
  // A write through the linked folder makes nothing outside the root.
  fs::ServiceResult<element::task::Unit> written = write("dir-link/new.txt", "x");
  EXPECT_FALSE(written.has_value());
  EXPECT_FALSE(present(dir / "outside/new.txt"));
  EXPECT_TRUE(present(dir / "outside/secret"));
}

TEST_F(FsLayerWinTest, junctions_out_of_a_root_are_refused_skipped_without_junctions) {
  dir.write("outside/secret", "secret");
  if (!make_junction(dir / "outside", dir / "data/notes/junction")) {
    GTEST_SKIP() << "this file system makes no junctions (Wine has none)";
  }
  expect_escape("junction/secret");
  fs::ServiceResult<element::task::Unit> written = write("junction/new.txt", "x");
  EXPECT_FALSE(written.has_value());
  EXPECT_FALSE(dir.exists("outside/new.txt"));
}

TEST_F(FsLayerWinTest, names_that_win32_changes_never_reach_the_file_system) {
  dir.write("data/notes/a.txt", "a");
  const auto before = dir.snapshot();
  for (std::string_view name :
       {"CON", "nul", "aux.txt", "COM1", "a.txt:stream", "a.txt.", "a.txt ", "new:$DATA"}) {
    SCOPED_TRACE(name);
    fs::ServiceResult<element::task::Unit> written = write(name, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code(), "ERR_ACCESS_DENIED");
  }
  // The layer refuses them on its own too, as the target of a walk.
  fs::layer::IoResult<fs::layer::Dir> root = fs::layer::Dir::open(native("data/notes"));
  ASSERT_TRUE(root.has_value());
  for (std::string_view relative :
       {"CON", "a.txt:stream", "sub.\\x", "..\\notes\\a.txt", "C:x", "\\\\?\\C:\\x", "\\x"}) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(
        fs::layer::open_file(*root, relative, {.write = true, .create = true}).has_value());
  }
  EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(FsLayerWinTest, a_root_cannot_be_removed_while_a_step_works_below_it) {
  fs::layer::IoResult<fs::layer::Dir> root = fs::layer::Dir::open(native("data/notes"));
  ASSERT_TRUE(root.has_value());
  std::error_code error;
  std::filesystem::rename(dir / "data/notes", dir / "data/moved", error);
  EXPECT_TRUE(error) << "the root moved while open";
}

}  // namespace
}  // namespace kiz_testing
