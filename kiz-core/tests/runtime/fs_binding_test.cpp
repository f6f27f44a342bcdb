// The `Fs` members from the script's call to its promise, through a script
// host with services.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <kiz_core/runtime/fs.hpp>

#include "runtime/fs_fixture.hpp"

namespace kiz_testing {
namespace {

namespace script = kiz_core::element::script;
using system_::HostError;
using system_::kQuotaFsBytes;
using system_::kQuotaFsPending;

const script::ScriptMember& fs_member(std::string_view name) {
  for (const script::ScriptMember& m : fs::Fs::kDescriptor.members) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no such member");
}

class FsBindingTest : public FsTest {
 protected:
  ServiceTestHost host;
  Poller poller;

  void SetUp() override {
    FsTest::SetUp();
    host.context = context();
  }

  // call: the member's binding with `args`.
  std::expected<system_::DeferredTask, HostError> call(std::string_view member,
                                                       std::vector<nlohmann::json> args) {
    host.args = std::move(args);
    host.context = context();
    return std::get<script::TaskBinding>(fs_member(member).binding)(host);
  }

  // settle: runs the task as a host does: calls it, drives its future and
  // converts the result. Answers the script value as JSON, or the error.
  std::expected<nlohmann::json, HostError> settle(system_::DeferredTask task) {
    system_::BoxedHostFuture future = task();
    system_::HostFuturePoll pollable{std::move(future)};
    system_::HostOutput output = poller.drive(pollable);
    if (!output) return std::unexpected(std::move(output.error()));
    std::expected<element::HostValue, HostError> value = std::move(**output).into_host_value(host);
    if (!value) return std::unexpected(std::move(value.error()));
    return host.json_of(*value);
  }

  std::expected<nlohmann::json, HostError> run(std::string_view member,
                                               std::vector<nlohmann::json> args) {
    auto task = call(member, std::move(args));
    if (!task) return std::unexpected(std::move(task.error()));
    return settle(std::move(*task));
  }
};

TEST_F(FsBindingTest, read_file_settles_with_text_or_bytes) {
  dir.write("data/notes/a.txt", "hi");
  EXPECT_EQ(run("readFile", {"${dataDir}/notes/a.txt", "utf8"}), nlohmann::json("hi"));
  EXPECT_EQ(run("readFile", {"a.txt", "UTF-8"}), nlohmann::json("hi"));
  EXPECT_EQ(run("readFile", {"a.txt", {{"encoding", "Utf-8"}}}), nlohmann::json("hi"));
  EXPECT_EQ(run("readFile", {"a.txt"}), nlohmann::json({104, 105}));
  EXPECT_EQ(run("readFile", {"a.txt", nullptr}), nlohmann::json({104, 105}));
  // The byte reservations were given back with the conversions.
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

TEST_F(FsBindingTest, the_byte_reservation_lasts_until_the_value_is_made) {
  dir.write("data/notes/a.txt", "12345");
  auto task = call("readFile", {"a.txt"});
  ASSERT_TRUE(task.has_value());
  system_::HostFuturePoll pollable{(*task)()};
  system_::HostOutput output = poller.drive(pollable);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(used(kQuotaFsPending), 0u);
  EXPECT_EQ(used(kQuotaFsBytes), 5u);
  ASSERT_TRUE(std::move(**output).into_host_value(host).has_value());
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
}

TEST_F(FsBindingTest, arguments_are_decoded_before_the_context_is_asked_for) {
  struct Case {
    std::string_view member;
    std::vector<nlohmann::json> args;
    std::string_view message;
  };
  const Case cases[] = {
      {"readFile", {42}, "readFile: `path`: expected a string, got 42"},
      {"readFile", {}, "readFile: `path`: expected a string, got undefined"},
      {"readFile",
       {"a", "latin1"},
       "readFile: `encoding`: expected \"utf8\" (only UTF-8 text decoding is supported), got "
       "\"latin1\""},
      {"readFile",
       {"a", {{"encoding", "utf8"}, {"flag", "r"}}},
       "readFile: `encoding`: unknown field `flag`"},
      {"readFile",
       {"a", {{"encoding", 8}}},
       "readFile: `encoding`: expected \"utf8\" (only UTF-8 text decoding is supported), got "
       "{\"encoding\":8}"},
      {"readFile",
       {"a", 8},
       "readFile: `encoding`: expected \"utf8\" (only UTF-8 text decoding is supported), got 8"},
      {"writeFile", {"a", 42}, "writeFile: `data`: expected a string or Uint8Array, got 42"},
      {"mkdir", {"d", "yes"}, "mkdir: `options`: expected an object, got \"yes\""},
      {"mkdir",
       {"d", {{"recursive", 1}}},
       "mkdir: `options`: `recursive`: expected a boolean, got 1"},
      {"mkdir", {"d", {{"parents", true}}}, "mkdir: `options`: unknown field `parents`"},
      {"readdir",
       {"d", {{"withFileTypes", "x"}}},
       "readdir: `options`: `withFileTypes`: expected a boolean, got \"x\""},
      {"rename", {"a", nullptr}, "rename: `to`: expected a string, got null"},
      {"exists", {true}, "exists: `path`: expected a string, got true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    host.contexts_made = 0;
    auto task = call(c.member, c.args);
    ASSERT_FALSE(task.has_value());
    EXPECT_EQ(task.error().message(), c.message);
    EXPECT_EQ(task.error().kind(), system_::HostErrorKind::Type);
    EXPECT_EQ(host.contexts_made, 0);
  }
}

TEST_F(FsBindingTest, refusals_come_back_at_once_and_touch_nothing) {
  dir.write("data/notes/keep.txt", "keep");
  dir.write("outside/keep.txt", "keep");
  const auto before = dir.snapshot();
  const std::vector<std::vector<nlohmann::json>> writes = {
      {"../outside/new.txt", "x"},       {"${dataDir}/notes/../../outside/keep.txt", "x"},
      {native("outside/keep.txt"), "x"}, {native("data/new.txt"), "x"},
      {"${homeDir}/new.txt", "x"},       {"${dataDir}/../x", "x"},
  };
  for (const auto& args : writes) {
    SCOPED_TRACE(args[0].dump());
    auto task = call("writeFile", args);
    ASSERT_FALSE(task.has_value());
    EXPECT_EQ(used(kQuotaFsPending), 0u);
    EXPECT_EQ(used(kQuotaFsBytes), 0u);
  }
  for (std::string_view member : {"unlink", "rmdir", "mkdir"}) {
    auto task = call(member, {native("outside/keep.txt")});
    ASSERT_FALSE(task.has_value());
    EXPECT_EQ(task.error().code(), "ERR_ACCESS_DENIED");
  }
  auto rename = call("rename", {native("outside/keep.txt"), "inside.txt"});
  ASSERT_FALSE(rename.has_value());
  EXPECT_EQ(rename.error().property("resource"), native("outside/keep.txt"));
  EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(FsBindingTest, write_file_replaces_the_content_within_its_limits) {
  dir.write("data/notes/a.txt", "a much longer old content");
  EXPECT_EQ(run("writeFile", {"a.txt", "new"}), nlohmann::json(nullptr));
  EXPECT_EQ(dir.read("data/notes/a.txt"), "new");
  EXPECT_EQ(run("writeFile", {"bytes.bin", {0, 1, 255}}), nlohmann::json(nullptr));
  EXPECT_EQ(dir.read("data/notes/bytes.bin"), std::string("\x00\x01\xFF", 3));
  EXPECT_EQ(used(kQuotaFsPending), 0u);
  EXPECT_EQ(used(kQuotaFsBytes), 0u);

  // A missing folder inside the root is not made.
  std::expected<nlohmann::json, HostError> missing = run("writeFile", {"no/such/a.txt", "x"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(
      missing.error().message().starts_with("cannot write `no" + sep + "such" + sep + "a.txt`"))
      << missing.error().message();
  EXPECT_EQ(missing.error().property("syscall"), "open");
  EXPECT_FALSE(dir.exists("data/notes/no"));
}

TEST_F(FsBindingTest, write_file_makes_a_write_root_that_does_not_exist_yet) {
  caps.fs_write = {"${dataDir}/later/deeper"};
  EXPECT_EQ(run("writeFile", {"${dataDir}/later/deeper/a.txt", "x"}), nlohmann::json(nullptr));
  EXPECT_EQ(dir.read("data/later/deeper/a.txt"), "x");
}

TEST_F(FsBindingTest, write_file_checks_the_path_then_the_size_then_the_quotas) {
  const std::string exactly(fs::kWriteLimit, 'w');
  EXPECT_EQ(run("writeFile", {"big", exactly}), nlohmann::json(nullptr));
  auto over = call("writeFile", {"big", exactly + "w"});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(),
            "`big` write is 8388609 bytes, over the 8388608-byte fs.writeFile limit");
  EXPECT_EQ(over.error().code(), "ERR_OUT_OF_RANGE");
  EXPECT_EQ(over.error().kind(), system_::HostErrorKind::Range);
  // A declared length above the limit is refused without copying.
  auto declared = call("writeFile", {"big", {{"byteLength", 1e12}}});
  ASSERT_FALSE(declared.has_value());
  EXPECT_EQ(declared.error().message(),
            "`big` write is 1000000000000 bytes, over the 8388608-byte fs.writeFile limit");
  // Outside the roots the access refusal comes first.
  auto outside = call("writeFile", {"../big", {{"byteLength", 1e12}}});
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().code(), "ERR_ACCESS_DENIED");
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

TEST_F(FsBindingTest, eight_writes_in_flight_fill_the_byte_quota) {
  ManualPool pool;
  fs::EnterBlockingPool enter(&pool);
  const std::string data(fs::kWriteLimit, 'w');
  std::vector<system_::DeferredTask> tasks;
  for (int i = 0; i < 8; ++i) {
    auto task = call("writeFile", {fmt::format("w{}", i), data});
    ASSERT_TRUE(task.has_value()) << i;
    tasks.push_back(std::move(*task));
  }
  EXPECT_EQ(used(kQuotaFsBytes), system_::kLimitFsBytes);
  auto refused = call("writeFile", {"one", "1"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "fs exceeded the per-runtime limit of 67108864 bytes of file data in flight");
  EXPECT_EQ(refused.error().code(), "ERR_KIZ_QUOTA_EXCEEDED");
  EXPECT_EQ(used(kQuotaFsPending), 8u);
  auto empty = call("writeFile", {"zero", ""});
  EXPECT_TRUE(empty.has_value());
  tasks.clear();
  EXPECT_EQ(used(kQuotaFsBytes), 0u);
}

TEST_F(FsBindingTest, unbuilt_operations_take_and_give_back_their_quota) {
  std::expected<nlohmann::json, HostError> stat = run("stat", {"a.txt"});
  ASSERT_FALSE(stat.has_value());
  EXPECT_EQ(stat.error().code(), "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM");
  EXPECT_EQ(used(kQuotaFsPending), 0u);
}

TEST_F(FsBindingTest, the_json_host_has_no_native_file_system) {
  element::JsonHost json;
  // No roots are granted by default: the path is refused, not unavailable.
  auto task = std::get<script::TaskBinding>(fs_member("readFile").binding)(json);
  ASSERT_FALSE(task.has_value());
  EXPECT_EQ(task.error().message(), "readFile: `path`: expected a string, got undefined");
  system_::ServiceContext builtin = system_::service_context(json);
  EXPECT_EQ(builtin.platform, 0);
  EXPECT_TRUE(builtin.grants->is_default());
  auto refused = fs::call_read_file("a", false, std::move(builtin));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "ERR_ACCESS_DENIED");
}

}  // namespace
}  // namespace kiz_testing
