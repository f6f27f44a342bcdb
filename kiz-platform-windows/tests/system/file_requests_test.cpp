// File requests: the worker gets the request and the owner window, its
// outcome comes back as the FileRequest event of the request's id, and a
// worker that cannot start drops the request with a warning. On Windows the
// Shell side runs for the requests that need no user.
#include <kiz_platform_windows/system/file_requests.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_testing/log_capture.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace kpw = kiz_platform_windows;
namespace files = kpw::file_requests;
namespace core = kiz_core::core;
namespace payload = kiz_core::element::payload;

std::string describe(const payload::FileAnswer& answer) {
  std::string out = fmt::format("id={} files={}", answer.id, fmt::join(answer.files, "\n"));
  if (answer.error) out += " error=" + *answer.error;
  return out;
}

std::vector<std::string> answers(const kpw::input::MessageCapture& capture) {
  std::vector<std::string> out;
  for (const auto& m : capture.messages) {
    const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
    if (e == nullptr) continue;
    EXPECT_EQ(e->node, 1u);
    EXPECT_EQ(e->kind, files::kEventFileRequest);
    const auto* answer = std::get_if<payload::FileAnswer>(&e->payload);
    out.push_back(answer != nullptr ? describe(*answer) : "not a file answer");
  }
  return out;
}

// FakeShell: workers run at once; each request is answered from `outcomes`.
struct FakeShell {
  static inline std::vector<std::string> seen;
  static inline std::vector<std::string> threads;
  static inline std::optional<std::string> spawn_failure;
  files::FileOps previous;

  FakeShell() {
    seen.clear();
    threads.clear();
    spawn_failure.reset();
    previous = files::set_ops({
        [](const core::FileCommand& command, uintptr_t owner) {
          return std::visit(
              [&](const auto& r) -> files::FileOutcome {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, core::OpenDialog>) {
                  seen.push_back(fmt::format("open {:#x} {}", owner, r.multiple));
                  return {{"C:/feeds/a.opml", "C:/feeds/b.opml"}, std::nullopt};
                } else if constexpr (std::is_same_v<R, core::SaveDialog>) {
                  seen.push_back("save " + r.file_name.value_or("-"));
                  return {};  // cancelled
                } else {
                  seen.push_back("path " + r.path);
                  return {{}, std::string("The system cannot find the file specified")};
                }
              },
              command);
        },
        [](const char* name, std::move_only_function<void()> body) -> std::optional<std::string> {
          threads.emplace_back(name);
          if (spawn_failure) return spawn_failure;
          body();
          return std::nullopt;
        },
    });
  }
  ~FakeShell() { files::set_ops(previous); }
};

TEST(FileRequests, each_request_is_answered_with_its_id_from_a_worker) {
  FakeShell fake;
  auto s = kpw::surface::Surface::make();
  s->set_window(0x4444);
  kpw::input::MessageCapture capture;
  core::OpenDialog open;
  open.multiple = true;
  kpw::system::handle_request(s, core::request::FileRequest{3, core::FileCommand(open)});
  kpw::system::handle_request(
      s, core::request::FileRequest{4, core::FileCommand(core::SaveDialog{"feeds.opml"})});
  kpw::system::handle_request(
      s, core::request::FileRequest{5, core::FileCommand(core::file_command::MoveToTrash{"C:/x"})});

  EXPECT_EQ(FakeShell::seen,
            (std::vector<std::string>{"open 0x4444 true", "save feeds.opml", "path C:/x"}));
  EXPECT_EQ(FakeShell::threads, (std::vector<std::string>{"kiz-paths", "kiz-paths", "kiz-paths"}));
  EXPECT_EQ(answers(capture), (std::vector<std::string>{
                                  "id=3 files=C:/feeds/a.opml\nC:/feeds/b.opml",
                                  "id=4 files=",
                                  "id=5 files= error=The system cannot find the file specified",
                              }));
}

TEST(FileRequests, no_engine_link_or_no_worker_drops_the_request) {
  FakeShell fake;
  auto s = kpw::surface::Surface::make();
  const core::request::FileRequest reveal{1, core::FileCommand(core::file_command::RevealPath{"C:/"})};
  // Without an engine link there is nobody to answer: no worker starts.
  kpw::system::handle_request(s, reveal);
  EXPECT_TRUE(FakeShell::threads.empty());

  kiz_testing::LogCapture log;
  kpw::input::MessageCapture capture;
  FakeShell::spawn_failure = "out of threads";
  kpw::system::handle_request(s, reveal);
  EXPECT_TRUE(FakeShell::seen.empty());
  EXPECT_TRUE(answers(capture).empty());
  int warnings = 0;
  for (const auto& record : log.records()) {
    if (record.level == kiz_core::base::Level::Warn && record.target == files::kTarget &&
        record.message == "cannot carry out a file request: out of threads") {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 1);
}

TEST(FileRequests, filters_become_named_patterns) {
  const std::vector<core::FileFilter> filters = {{"Images", {"png", "jpg"}}, {"All", {"*"}}};
  EXPECT_EQ(files::filter_types(filters),
            (std::vector<files::FilterType>{{"Images (*.png;*.jpg)", "*.png;*.jpg"},
                                            {"All (*.*)", "*.*"}}));
  EXPECT_TRUE(files::filter_types({}).empty());
}

#if defined(_WIN32)
// CancelEveryDialog: while alive, a thread presses Cancel on every dialog
// box this process shows (the Shell's file dialogs are dialog boxes).
class CancelEveryDialog {
 public:
  CancelEveryDialog() {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        EnumWindows(
            [](HWND window, LPARAM counter) -> BOOL {
              DWORD process = 0;
              GetWindowThreadProcessId(window, &process);
              wchar_t name[16] = {};
              GetClassNameW(window, name, 16);
              if (process == GetCurrentProcessId() && std::wstring_view(name) == L"#32770" &&
                  IsWindowVisible(window)) {
                PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                ++*reinterpret_cast<std::atomic<int>*>(counter);
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&cancelled));
        Sleep(50);
      }
    });
  }
  ~CancelEveryDialog() {
    stop_.store(true);
    thread_.join();
  }
  std::atomic<int> cancelled{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// execute_on_worker: the Shell side on a thread of its own, as requests
// run (its own apartment, whatever this thread's is).
files::FileOutcome execute_on_worker(const core::FileCommand& command) {
  files::FileOutcome outcome;
  std::thread([&] { outcome = files::ops().execute(command, 0); }).join();
  return outcome;
}

TEST(FileRequestsWin, a_cancelled_dialog_answers_no_paths_and_no_error_NeedsDisplay) {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               nullptr, nullptr);
  if (probe == nullptr) GTEST_SKIP() << "no window can be created here";
  DestroyWindow(probe);
  core::OpenDialog open;
  open.multiple = true;
  open.filters = {{"Feeds", {"opml", "xml"}}};
  open.title = "Import feeds";
  open.button_label = "Import";
  open.directory = "C:\\kiz-no-such-folder";
  core::OpenDialog folders;
  folders.kind = kiz_core::core::components::OpenDialogKind::Folders;
  folders.filters = {{"Ignored", {"x"}}};
  core::SaveDialog save;
  save.file_name = "feeds.opml";
  save.filters = {{"OPML", {"opml"}}};
  for (const core::FileCommand& command :
       {core::FileCommand(open), core::FileCommand(folders), core::FileCommand(save)}) {
    SCOPED_TRACE(command.index());
    CancelEveryDialog canceller;
    EXPECT_EQ(execute_on_worker(command), files::FileOutcome{});
    EXPECT_GE(canceller.cancelled.load(), 1);
  }
}

TEST(FileRequestsWin, paths_that_do_not_exist_answer_the_shells_error) {
  for (const core::FileCommand& command :
       {core::FileCommand(core::file_command::RevealPath{"C:\\kiz-missing\\nothing.txt"}),
        core::FileCommand(core::file_command::MoveToTrash{"C:\\kiz-missing\\nothing.txt"})}) {
    SCOPED_TRACE(command.index());
    files::FileOutcome outcome = execute_on_worker(command);
    EXPECT_TRUE(outcome.paths.empty());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_FALSE(outcome.error->empty());
    EXPECT_FALSE(outcome.error->ends_with("\n"));
  }
}

TEST(FileRequestsWin, a_file_moved_to_the_recycle_bin_is_gone_from_its_folder) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "kiz-trash-test.txt";
  { std::ofstream(file) << "old feed list"; }
  ASSERT_TRUE(std::filesystem::exists(file));
  files::FileOutcome outcome =
      execute_on_worker(core::FileCommand(core::file_command::MoveToTrash{file.string()}));
  EXPECT_EQ(outcome.error.value_or("none"), "none");
  EXPECT_TRUE(outcome.paths.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}
#endif

}  // namespace
