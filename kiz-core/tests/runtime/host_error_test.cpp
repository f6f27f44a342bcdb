#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <kiz_core/element/system.hpp>
#include <kiz_core/runtime/fs/errors.hpp>

namespace kiz_core::element::system {
namespace {

TEST(HostErrorTest, the_first_property_boxes_the_error_and_keeps_its_kind) {
  HostError error = HostError::range_error("out of range");
  EXPECT_TRUE(error.properties().empty());
  error = std::move(error).with_property("code", "ERR_OUT_OF_RANGE");
  EXPECT_EQ(error.kind(), HostErrorKind::Range);
  EXPECT_EQ(error.message(), "out of range");
  ASSERT_TRUE(std::holds_alternative<HostErrorObject>(error.form()));
  EXPECT_EQ(error.code(), "ERR_OUT_OF_RANGE");
}

TEST(HostErrorTest, setting_a_key_again_replaces_it_and_moves_it_last) {
  HostError error = HostError::with_code("A", "m").with_property("path", "p").set_code("B");
  ASSERT_EQ(error.properties().size(), 2u);
  EXPECT_EQ(error.properties()[0].key, "path");
  EXPECT_EQ(error.properties()[1].key, "code");
  EXPECT_EQ(error.properties()[1].value, "B");
  HostErrorObject object = std::get<HostErrorObject>(error.form());
  object.remove_property("code");
  EXPECT_EQ(object.properties.size(), 1u);
}

TEST(HostErrorTest, the_common_forms_have_their_wording) {
  EXPECT_EQ(HostError::argument("expected a string, got 42", "Storage.setItem", "key").message(),
            "Storage.setItem: `key`: expected a string, got 42");
  EXPECT_EQ(HostError::illegal_invocation("Stats.size", "Stats").message(),
            "Stats.size: Illegal invocation: not a Stats");
  EXPECT_EQ(HostError::disposed("Stats").message(), "Stats is disposed");
  EXPECT_EQ(HostError::reentrant("Dirent"), "Dirent used re-entrantly");
  EXPECT_EQ(HostError::argument("x", "a", "b").kind(), HostErrorKind::Type);
  HostError denied = HostError::access_denied("no", "fs", "");
  ASSERT_EQ(denied.properties().size(), 3u);
  EXPECT_EQ(denied.properties()[2].value, "");
}

TEST(HostErrorTest, io_errors_carry_the_code_of_their_kind_when_it_has_one) {
  HostError missing = HostError::from_io(IoError::from_errno(ENOENT));
  EXPECT_EQ(missing.code(), "ENOENT");
  EXPECT_EQ(missing.kind(), HostErrorKind::Failure);
  EXPECT_TRUE(missing.message().ends_with(fmt::format("(os error {})", ENOENT)));
  HostError invalid = HostError::from_io(IoError::custom(IoErrorKind::InvalidData, "bad data"));
  EXPECT_TRUE(invalid.properties().empty());
  EXPECT_EQ(invalid.message(), "bad data");
}

TEST(IoErrorTest, the_code_table_is_indexed_by_the_kind_number) {
  struct Case {
    IoErrorKind kind;
    std::optional<std::string_view> code;
  };
  const Case cases[] = {
      {IoErrorKind::NotFound, "ENOENT"},          {IoErrorKind::PermissionDenied, "EACCES"},
      {IoErrorKind::NetworkDown, "ENETDOWN"},     {IoErrorKind::FilesystemLoop, std::nullopt},
      {IoErrorKind::InvalidInput, "EINVAL"},      {IoErrorKind::InvalidData, std::nullopt},
      {IoErrorKind::WriteZero, std::nullopt},     {IoErrorKind::StorageFull, "ENOSPC"},
      {IoErrorKind::Deadlock, "EDEADLK"},         {IoErrorKind::InvalidFilename, "ENAMETOOLONG"},
      {IoErrorKind::UnexpectedEof, std::nullopt}, {IoErrorKind::OutOfMemory, "ENOMEM"},
      {IoErrorKind::Other, std::nullopt},         {IoErrorKind::Uncategorized, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(io_error_code(c.kind), c.code);
  }
}

TEST(IoErrorTest, windows_error_numbers_are_classified) {
  EXPECT_EQ(kind_of_win32(2), IoErrorKind::NotFound);
  EXPECT_EQ(kind_of_win32(3), IoErrorKind::NotFound);
  EXPECT_EQ(kind_of_win32(5), IoErrorKind::PermissionDenied);
  EXPECT_EQ(kind_of_win32(80), IoErrorKind::AlreadyExists);
  EXPECT_EQ(kind_of_win32(145), IoErrorKind::DirectoryNotEmpty);
  EXPECT_EQ(kind_of_win32(112), IoErrorKind::StorageFull);
  EXPECT_EQ(kind_of_win32(267), IoErrorKind::NotADirectory);
  EXPECT_EQ(kind_of_win32(10061), IoErrorKind::ConnectionRefused);
  EXPECT_EQ(kind_of_win32(999999), IoErrorKind::Uncategorized);
  EXPECT_EQ(IoError::from_win32(2).os_code, 2);
}

TEST(FileErrorTest, a_failed_call_names_its_verb_target_call_and_path) {
  kiz_core::runtime::fs::FsTarget target;
  target.shown = "notes/a.txt";
  target.path = "${dataDir}/notes/a.txt";
  HostError error =
      kiz_core::runtime::fs::file_error(target, "read", "open", IoError::from_errno(ENOENT));
  EXPECT_EQ(error.message(), fmt::format("cannot read `notes/a.txt`: {} (os error {})",
                                         std::strerror(ENOENT), ENOENT));
  ASSERT_EQ(error.properties().size(), 3u);
  EXPECT_EQ(error.properties()[0].key, "code");
  EXPECT_EQ(error.properties()[1].key, "syscall");
  EXPECT_EQ(error.properties()[1].value, "open");
  EXPECT_EQ(error.properties()[2].value, "${dataDir}/notes/a.txt");
  HostError no_code = kiz_core::runtime::fs::file_error(
      target, "read", "read", IoError::custom(IoErrorKind::InvalidData, "bad"));
  ASSERT_EQ(no_code.properties().size(), 2u);
  EXPECT_EQ(no_code.properties()[0].key, "syscall");
}

TEST(QuotaTest, a_reservation_counts_until_dropped_and_limits_hold_exactly) {
  std::shared_ptr<QuotaTable> table = QuotaTable::make();
  std::optional<QuotaReservation> a = table->reserve("q", 30, 32);
  ASSERT_TRUE(a.has_value());
  std::optional<QuotaReservation> b = table->reserve("q", 2, 32);  // exactly the limit
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(table->reserve("q", 1, 32).has_value());
  EXPECT_EQ(table->used("q"), 32u);
  EXPECT_EQ(table->used("other"), std::nullopt);
  a.reset();
  EXPECT_EQ(table->used("q"), 2u);
  b->release();
  b->release();
  EXPECT_EQ(table->used("q"), 0u);
}

TEST(QuotaTest, a_refused_first_reservation_still_files_its_name_and_overflow_is_refused) {
  std::shared_ptr<QuotaTable> table = QuotaTable::make();
  EXPECT_FALSE(table->reserve("fs.bytes", 10, 5).has_value());
  EXPECT_EQ(table->used("fs.bytes"), 0u);
  std::optional<QuotaReservation> big = table->reserve("fs.bytes", UINT64_MAX - 1, UINT64_MAX);
  ASSERT_TRUE(big.has_value());
  EXPECT_FALSE(table->reserve("fs.bytes", 2, UINT64_MAX).has_value());
  EXPECT_EQ(table->used("fs.bytes"), UINT64_MAX - 1);
  EXPECT_TRUE(table->reserve("fs.pending", 0, 0).has_value());
}

TEST(QuotaTest, a_reservation_keeps_its_table_alive_and_moves_its_charge) {
  std::optional<QuotaReservation> kept;
  std::weak_ptr<QuotaTable> weak;
  {
    std::shared_ptr<QuotaTable> table = QuotaTable::make();
    weak = table;
    kept = table->reserve("n", 1, 1);
  }
  EXPECT_FALSE(weak.expired());
  QuotaReservation moved = std::move(*kept);
  kept.reset();
  EXPECT_EQ(weak.lock()->used("n"), 1u);
  moved.release();
  EXPECT_EQ(weak.lock(), nullptr);
}

}  // namespace
}  // namespace kiz_core::element::system
