#include <fmt/format.h>
#include <gtest/gtest.h>

#include <kiz_core/runtime/fs.hpp>

#include "runtime/fs_fixture.hpp"

#ifndef _WIN32
#include <pthread.h>
#include <sys/stat.h>
#endif

namespace kiz_testing {
namespace {

using fs::ContentKind;
using fs::FileContent;
using system_::HostError;
using system_::kQuotaFsBytes;
using system_::kQuotaFsPending;

class FsReadTest : public FsTest {
 protected:
  Poller poller;

  // read: the whole road below the binding: entry, task, result.
  fs::ServiceResult<FileContent> read(std::string_view path, bool text = false) {
    auto task = fs::call_read_file(std::string(path), text, context());
    if (!task) return std::unexpected(std::move(task.error()));
    return poller.drive(*task);
  }

  void expect_error(const fs::ServiceResult<FileContent>& result, std::string_view message,
                    std::vector<std::pair<std::string_view, std::string>> properties) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), message);
    std::vector<std::pair<std::string_view, std::string>> got;
    for (const system_::HostErrorProperty& p : result.error().properties()) {
      got.emplace_back(p.key, p.value.get<std::string>());
    }
    EXPECT_EQ(got, properties);
  }
};

TEST_F(FsReadTest, a_file_is_read_as_bytes_or_text_with_its_length_reserved) {
  dir.write("data/notes/a.txt", "hello \xE6\x96\x87");
  fs::ServiceResult<FileContent> bytes = read("${dataDir}/notes/a.txt");
  ASSERT_TRUE(bytes.has_value()) << describe(bytes);
  EXPECT_EQ(bytes->kind, ContentKind::Bytes);
  EXPECT_EQ(bytes->content, "hello \xE6\x96\x87");
  ASSERT_EQ(bytes->reservations.size(), 1u);
  EXPECT_EQ(bytes->reservations[0].amount(), 9u);
  EXPECT_EQ(used(kQuotaFsBytes), 9u);
  // The pending unit is back as soon as the result is ready.
  EXPECT_EQ(used(kQuotaFsPending), 0u);

  fs::ServiceResult<FileContent> text = read("a.txt", true);
  ASSERT_TRUE(text.has_value()) << describe(text);
  EXPECT_EQ(text->kind, ContentKind::Text);
  EXPECT_EQ(used(kQuotaFsBytes), 18u);
  bytes = std::unexpected(HostError::failure("dropped"));
  text = std::unexpected(HostError::failure("dropped"));
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
}

TEST_F(FsReadTest, an_empty_file_reserves_nothing) {
  dir.write("data/notes/empty", "");
  fs::ServiceResult<FileContent> empty = read("empty", true);
  ASSERT_TRUE(empty.has_value()) << describe(empty);
  EXPECT_EQ(empty->content, "");
  EXPECT_EQ(empty->reservations.at(0).amount(), 0u);
}

TEST_F(FsReadTest, a_missing_file_is_a_file_error_with_its_call_and_path) {
  fs::ServiceResult<FileContent> missing = read("${dataDir}/notes/missing.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message().starts_with("cannot read `missing.txt`: "))
      << missing.error().message();
  EXPECT_EQ(missing.error().code(), "ENOENT");
  EXPECT_EQ(missing.error().property("syscall"), "open");
  EXPECT_EQ(missing.error().property("path"), "${dataDir}/notes/missing.txt");
  EXPECT_EQ(missing.error().properties()[0].key, "code");
  EXPECT_EQ(missing.error().properties()[1].key, "syscall");
  EXPECT_EQ(missing.error().properties()[2].key, "path");
  EXPECT_EQ(used(kQuotaFsPending), 0u);
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
}

TEST_F(FsReadTest, a_directory_is_not_a_regular_file) {
  dir.mkdir("data/notes/sub");
  expect_error(read("sub"), "cannot read `sub`: not a regular file",
               {{"code", "EISDIR"}, {"syscall", "open"}, {"path", "sub"}});
  expect_error(read("."), "cannot read `.`: not a regular file",
               {{"code", "EISDIR"}, {"syscall", "open"}, {"path", "."}});
}

TEST_F(FsReadTest, text_that_is_not_utf8_fails_with_eilseq_and_bytes_still_read) {
  dir.write("data/notes/bad.txt", "abc\xFF");
  expect_error(read("bad.txt", true),
               "cannot decode `bad.txt` as UTF-8: invalid utf-8 sequence of 1 bytes from index 3",
               {{"code", "EILSEQ"}, {"path", "bad.txt"}});
  fs::ServiceResult<FileContent> bytes = read("bad.txt");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->content.size(), 4u);
}

TEST(Utf8ErrorTest, the_first_bad_sequence_is_described_as_rust_does) {
  struct Case {
    std::string_view bytes;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"plain \xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},        // overlong
      {"ab\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 2"},  // a surrogate
      {"\xE6\x96", "incomplete utf-8 byte sequence from index 0"},
      {"x\xE6\x96y", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(fs::utf8_error(c.bytes), c.error);
  }
}

TEST_F(FsReadTest, the_size_limit_is_tested_before_anything_is_read) {
  { std::ofstream out(dir / "data/notes/big.bin", std::ios::binary); }
  std::filesystem::resize_file(dir / "data/notes/big.bin", fs::kReadLimit + 1);  // sparse
  expect_error(read("big.bin"),
               "`big.bin` is 67108865 bytes, over the 67108864-byte limit for fs.readFile; read it "
               "in pieces or keep it out of the script",
               {{"code", "ERR_FS_FILE_TOO_LARGE"}});
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
  std::filesystem::resize_file(dir / "data/notes/big.bin", fs::kReadLimit);
  fs::ServiceResult<FileContent> limit = read("big.bin");
  ASSERT_TRUE(limit.has_value()) << describe(limit);
  EXPECT_EQ(limit->content.size(), fs::kReadLimit);
  EXPECT_EQ(used(kQuotaFsBytes), fs::kReadLimit);
}

TEST_F(FsReadTest, a_read_is_refused_while_other_data_fills_the_byte_quota) {
  dir.write("data/notes/small.txt", "0123456789");
  std::optional<system_::QuotaReservation> held =
      quotas->reserve(kQuotaFsBytes, system_::kLimitFsBytes, system_::kLimitFsBytes);
  ASSERT_TRUE(held.has_value());
  expect_error(read("small.txt"),
               "cannot read `small.txt`: the runtime already holds 67108864 bytes of file data in "
               "flight",
               {{"code", "ERR_KIZ_QUOTA_EXCEEDED"}});
  EXPECT_EQ(used(kQuotaFsBytes), system_::kLimitFsBytes);
  held.reset();
  EXPECT_TRUE(read("small.txt").has_value());
}

// A pool that runs each step when the test says so lets a file grow between
// the open and the chunks.
class FsGrowthTest : public FsReadTest {
 protected:
  ManualPool pool;
  fs::EnterBlockingPool enter{&pool};

  std::optional<fs::ServiceResult<FileContent>> step(
      fs::Task<fs::ServiceResult<FileContent>>& task) {
    auto out = poller.poll(task);
    if (out) return out;
    EXPECT_TRUE(pool.run_one());
    return std::nullopt;
  }
};

TEST_F(FsGrowthTest, a_file_that_grows_while_read_is_returned_whole) {
  dir.write("data/notes/log", std::string(100, 'a'));
  auto task = fs::call_read_file("log", false, context());
  ASSERT_TRUE(task.has_value());
  ASSERT_FALSE(step(*task));  // opens
  {
    std::ofstream out(dir / "data/notes/log", std::ios::binary | std::ios::app);
    out << std::string(50, 'b');
  }
  std::optional<fs::ServiceResult<FileContent>> result;
  for (int i = 0; i < 10 && !result; ++i) result = step(*task);
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ((*result)->content, std::string(100, 'a') + std::string(50, 'b'));
  ASSERT_EQ((*result)->reservations.size(), 1u);
  EXPECT_EQ((*result)->reservations[0].amount(), 150u);
  EXPECT_EQ(used(kQuotaFsBytes), 150u);
}

TEST_F(FsGrowthTest, growing_past_the_byte_quota_fails_and_gives_everything_back) {
  dir.write("data/notes/log", std::string(100, 'a'));
  std::optional<system_::QuotaReservation> held =
      quotas->reserve(kQuotaFsBytes, system_::kLimitFsBytes - 120, system_::kLimitFsBytes);
  auto task = fs::call_read_file("log", false, context());
  ASSERT_TRUE(task.has_value());
  ASSERT_FALSE(step(*task));
  {
    std::ofstream out(dir / "data/notes/log", std::ios::binary | std::ios::app);
    out << std::string(50, 'b');
  }
  std::optional<fs::ServiceResult<FileContent>> result;
  for (int i = 0; i < 10 && !result; ++i) result = step(*task);
  ASSERT_TRUE(result.has_value());
  expect_error(*result,
               "cannot read `log`: the runtime already holds 67108864 bytes of file data in flight",
               {{"code", "ERR_KIZ_QUOTA_EXCEEDED"}});
  EXPECT_EQ(used(kQuotaFsBytes), system_::kLimitFsBytes - 120);
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

TEST_F(FsGrowthTest, dropping_a_read_gives_its_reservations_back_at_once) {
  dir.write("data/notes/a", std::string(1000, 'x'));
  {
    auto task = fs::call_read_file("a", false, context());
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(used(kQuotaFsPending), 1u);
    ASSERT_FALSE(step(*task));         // opens
    ASSERT_FALSE(poller.poll(*task));  // the chunk step waits in the pool
    EXPECT_EQ(used(kQuotaFsBytes), 1000u);
  }
  EXPECT_EQ(used(kQuotaFsPending), 0u);
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
  // The dropped step still runs on its worker; its result goes nowhere.
  EXPECT_TRUE(pool.run_one());
}

TEST_F(FsGrowthTest, a_task_dropped_before_its_first_poll_starts_nothing) {
  dir.write("data/notes/a", "x");
  { auto task = fs::call_read_file("a", false, context()); }
  EXPECT_EQ(pool.queued(), 0u);
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

TEST_F(FsGrowthTest, a_step_that_aborts_or_is_dropped_by_the_pool_reports_the_join_failure) {
  auto panicking = fs::run_blocking<int>(
      []() -> fs::ServiceResult<int> { kiz_core::base::panic("boom \"quoted\""); });
  EXPECT_FALSE(poller.poll(panicking));
  EXPECT_TRUE(pool.run_one());
  fs::ServiceResult<int> aborted = poller.drive(panicking);
  ASSERT_FALSE(aborted.has_value());
  EXPECT_EQ(aborted.error().message(), "task 1 panicked with message \"boom \\\"quoted\\\"\"");
  EXPECT_TRUE(aborted.error().properties().empty());

  auto silent = fs::run_blocking<int>([]() -> fs::ServiceResult<int> { throw 7; });
  EXPECT_FALSE(poller.poll(silent));
  EXPECT_TRUE(pool.run_one());
  EXPECT_EQ(poller.drive(silent).error().message(), "task 2 panicked");

  auto cancelled = fs::run_blocking<int>([]() -> fs::ServiceResult<int> { return 1; });
  EXPECT_FALSE(poller.poll(cancelled));
  EXPECT_TRUE(pool.drop_one());
  EXPECT_EQ(poller.drive(cancelled).error().message(), "task 3 was cancelled");
}

TEST_F(FsReadTest, without_a_pool_a_step_runs_on_its_own_kiz_files_thread) {
  const std::thread::id engine = std::this_thread::get_id();
  auto step = fs::run_blocking<std::string>([engine]() -> fs::ServiceResult<std::string> {
    EXPECT_NE(std::this_thread::get_id(), engine);
#ifndef _WIN32
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string(name);
#else
    return std::string("kiz-files");
#endif
  });
  fs::ServiceResult<std::string> name = poller.drive(step);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "kiz-files");

  auto aborting =
      fs::run_blocking<int>([]() -> fs::ServiceResult<int> { kiz_core::base::panic("stopped"); });
  fs::ServiceResult<int> closed = poller.drive(aborting);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "channel closed");
}

TEST_F(FsReadTest, the_first_root_that_exists_is_used) {
  caps.fs_read = {"${dataDir}/missing", "${dataDir}/notes"};
  dir.write("data/notes/a.txt", "found");
  fs::ServiceResult<FileContent> content = read("a.txt");
  ASSERT_TRUE(content.has_value()) << describe(content);
  EXPECT_EQ(content->content, "found");
  caps.fs_read = {"${dataDir}/missing", "${dataDir}/gone"};
  fs::ServiceResult<FileContent> none = read("a.txt");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "cannot read `a.txt`: entity not found");
  EXPECT_EQ(none.error().code(), "ENOENT");
}

TEST_F(FsReadTest, many_concurrent_reads_on_threads_keep_the_quotas_exact) {
  constexpr int kCalls = 64;
  for (int i = 0; i < kCalls; ++i)
    dir.write(fmt::format("data/notes/f{}", i), std::string(i + 1, 'q'));
  std::vector<fs::Task<fs::ServiceResult<FileContent>>> tasks;
  for (int i = 0; i < kCalls; ++i) {
    auto task = fs::call_read_file(fmt::format("f{}", i), false, context());
    ASSERT_TRUE(task.has_value());
    tasks.push_back(std::move(*task));
  }
  EXPECT_EQ(used(kQuotaFsPending), static_cast<uint64_t>(kCalls));
  std::vector<std::optional<fs::ServiceResult<FileContent>>> results(kCalls);
  int done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (done < kCalls && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < kCalls; ++i) {
      if (results[i]) continue;
      if (auto out = poller.poll(tasks[i])) {
        results[i] = std::move(out);
        ++done;
      }
    }
    if (done < kCalls) poller.signal->wait(std::chrono::milliseconds(50));
    EXPECT_EQ(used(kQuotaFsPending), static_cast<uint64_t>(kCalls - done));
  }
  ASSERT_EQ(done, kCalls);
  uint64_t total = 0;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(results[i]->has_value()) << describe(*results[i]);
    EXPECT_EQ((*results[i])->content, std::string(i + 1, 'q'));
    total += static_cast<uint64_t>(i + 1);
  }
  EXPECT_EQ(used(kQuotaFsBytes), total);
  results.clear();
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

TEST_F(FsReadTest, the_1025th_pending_call_is_refused_until_one_finishes) {
  ManualPool pool;
  fs::EnterBlockingPool enter(&pool);
  dir.write("data/notes/a", "x");
  std::vector<fs::Task<fs::ServiceResult<FileContent>>> pending;
  for (uint64_t i = 0; i < system_::kLimitFsPending; ++i) {
    auto task = fs::call_read_file("a", false, context());
    ASSERT_TRUE(task.has_value()) << i;
    pending.push_back(std::move(*task));
  }
  auto refused = fs::call_read_file("a", false, context());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "fs exceeded the per-runtime outstanding host task limit of 1024");
  EXPECT_EQ(refused.error().code(), "ERR_KIZ_QUOTA_EXCEEDED");
  EXPECT_EQ(used(kQuotaFsPending), system_::kLimitFsPending);
  // Run one to its end: its unit comes back before its value is converted.
  std::optional<fs::ServiceResult<FileContent>> first;
  while (!(first = poller.poll(pending.front()))) ASSERT_TRUE(pool.run_one());
  EXPECT_EQ(used(kQuotaFsPending), system_::kLimitFsPending - 1);
  EXPECT_TRUE(fs::call_read_file("a", false, context()).has_value());
  pending.clear();
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

#ifndef _WIN32
TEST_F(FsReadTest, symbolic_links_that_leave_the_root_are_refused_by_the_file_layer) {
  dir.write("outside/secret", "secret");
  dir.write("data/notes/inner.txt", "inner");
  std::filesystem::create_symlink(dir / "outside/secret", dir / "data/notes/abs-link");
  std::filesystem::create_symlink("../../outside/secret", dir / "data/notes/rel-link");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "data/notes/dir-link");
  std::filesystem::create_symlink("inner.txt", dir / "data/notes/good-link");
  for (std::string_view path : {"abs-link", "rel-link", "dir-link/secret"}) {
    SCOPED_TRACE(path);
    expect_error(read(path),
                 fmt::format("cannot read `{}`: a path led outside of the filesystem", path),
                 {{"code", "EACCES"}, {"syscall", "open"}, {"path", std::string(path)}});
  }
  fs::ServiceResult<FileContent> good = read("good-link");
  ASSERT_TRUE(good.has_value()) << describe(good);
  EXPECT_EQ(good->content, "inner");
}

TEST_F(FsReadTest, the_file_layer_refuses_escapes_even_when_the_text_check_is_passed) {
  // The layer alone: a link swapped in after resolution cannot lead out.
  dir.write("outside/secret", "secret");
  dir.mkdir("data/notes/sub");
  fs::layer::IoResult<fs::layer::Dir> root = fs::layer::Dir::open(native("data/notes"));
  ASSERT_TRUE(root.has_value());
  std::filesystem::remove(dir / "data/notes/sub");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "data/notes/sub");
  for (std::string_view relative :
       {"sub/secret", "../outside/secret", "sub/../../outside/secret"}) {
    SCOPED_TRACE(relative);
    auto file = fs::layer::open_file(*root, relative, {});
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().message, fs::layer::kEscape);
    EXPECT_EQ(file.error().kind, system_::IoErrorKind::PermissionDenied);
  }
  // Writing through a dangling link creates nothing outside.
  std::filesystem::create_symlink(dir / "outside/new", dir / "data/notes/dangling");
  auto created = fs::layer::open_file(*root, "dangling", {.write = true, .create = true});
  EXPECT_FALSE(created.has_value());
  EXPECT_FALSE(dir.exists("outside/new"));
}

TEST_F(FsReadTest, a_fifo_in_a_root_does_not_hang_a_read) {
  ASSERT_EQ(::mkfifo((dir / "data/notes/pipe").c_str(), 0600), 0);
  expect_error(read("pipe"), "cannot read `pipe`: not a regular file",
               {{"code", "EINVAL"}, {"syscall", "open"}, {"path", "pipe"}});
}
#endif

}  // namespace
}  // namespace kiz_testing
