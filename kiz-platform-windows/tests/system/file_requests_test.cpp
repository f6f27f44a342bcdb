// File requests: the worker gets the request and the owner window, its
// outcome comes back as the FileRequest event of the request's id, and a
// worker that cannot start drops the request with a warning. On Windows the
// Shell side runs for the requests that need no user.
#include <kiz_platform_windows/system/file_requests.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_testing/log_capture.hpp>

namespace {

namespace kpw = kiz_platform_windows;
namespace files = kpw::file_requests;
namespace core = kiz_core::core;
namespace payload = kiz_core::element::payload;

std::string describe(const payload::Fields& fields) {
  std::string out;
  for (const payload::Field& f : fields.fields) {
    if (!out.empty()) out += ' ';
    out += f.name + '=';
    if (const auto* n = std::get_if<payload::field::Number>(&f.value)) out += fmt::format("{}", n->value);
    if (const auto* t = std::get_if<payload::field::Text>(&f.value)) out += t->value;
  }
  return out;
}

std::vector<std::string> answers(const kpw::input::MessageCapture& capture) {
  std::vector<std::string> out;
  for (const auto& m : capture.messages) {
    const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
    if (e == nullptr) continue;
    EXPECT_EQ(e->node, 1u);
    EXPECT_EQ(e->kind, files::kEventFileRequest);
    const auto* fields = std::get_if<payload::Fields>(&e->payload);
    out.push_back(fields != nullptr ? describe(*fields) : "not an object");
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
TEST(FileRequestsWin, paths_that_do_not_exist_answer_the_shells_error) {
  const files::FileOps& ops = files::ops();
  for (const core::FileCommand& command :
       {core::FileCommand(core::file_command::RevealPath{"C:\\kiz-missing\\nothing.txt"}),
        core::FileCommand(core::file_command::MoveToTrash{"C:\\kiz-missing\\nothing.txt"})}) {
    SCOPED_TRACE(command.index());
    files::FileOutcome outcome = ops.execute(command, 0);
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
      files::ops().execute(core::FileCommand(core::file_command::MoveToTrash{file.string()}), 0);
  EXPECT_EQ(outcome.error.value_or("none"), "none");
  EXPECT_TRUE(outcome.paths.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}
#endif

}  // namespace
