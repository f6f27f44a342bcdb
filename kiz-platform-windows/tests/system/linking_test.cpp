// URL schemes, file types and the launch hand-over, OS-independent parts:
// the names derived from the app id, argument classification, the link
// payload, the launch record's JSON and the order of the registry writes.
#include <kiz_platform_windows/system/linking.hpp>
#include <kiz_platform_windows/system/single_instance.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <kiz_testing/log_capture.hpp>

namespace {

namespace linking = kiz_platform_windows::linking;
namespace single_instance = kiz_platform_windows::single_instance;
using linking::FileTypeDecl;

TEST(LinkingNames, derive_from_the_sanitized_app_id) {
  EXPECT_EQ(linking::mutex_name("com.pemsal.nostrel"), "Local\\kiz-app-com.pemsal.nostrel");
  EXPECT_EQ(linking::marker_name("com.pemsal.nostrel"), "kiz.app.com.pemsal.nostrel");
  EXPECT_EQ(linking::prog_id("com.pemsal.nostrel", 1), "com.pemsal.nostrel.1");
  EXPECT_EQ(linking::prog_id("com.pemsal.nostrel", 2), "com.pemsal.nostrel.2");
  EXPECT_EQ(linking::sanitize_id("my app/x"), "my_app_x");
  EXPECT_EQ(linking::sanitize_id("a-b.C9"), "a-b.C9");
  EXPECT_EQ(linking::sanitize_id("r\xC3\xA9sum\xC3\xA9\\key"), "r_sum__key");  // one "_" per character
  EXPECT_EQ(linking::command_of("C:\\Apps\\dovra.exe"), "\"C:\\Apps\\dovra.exe\" \"%1\"");
}

class LinkingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kiz-linking-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "folder.txt");
    std::ofstream(dir_ / "a.txt") << "a";
    std::ofstream(dir_ / "B.MD") << "b";
    std::ofstream(dir_ / "c.png") << "c";
    std::ofstream(dir_ / "with space#1.txt") << "d";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string absolute(const char* name) const {
    const std::u8string text = (dir_ / name).u8string();
    return std::string(text.begin(), text.end());
  }
  std::filesystem::path dir_;
};

TEST_F(LinkingFiles, arguments_are_scheme_urls_or_files_of_declared_types) {
  const std::vector<std::string> schemes{"myscheme", "dovra"};
  const std::vector<FileTypeDecl> types{{"Text", {"txt"}}, {"Markdown", {"md", "markdown"}}};
  const std::string a_url = *linking::file_url(dir_ / "a.txt");
  struct Case {
    std::string argument;
    bool with_cwd;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"MyScheme:open", false, "MyScheme:open"},
      {"dovra://t/1?x=y", false, "dovra://t/1?x=y"},
      {"other:open", false, std::nullopt},
      {"dovra:evil\nline", false, std::nullopt},  // control characters are not passed on
      {"a.txt", true, a_url},                     // relative to the current directory
      {"a.txt", false, std::nullopt},             // relative without one
      {absolute("a.txt"), false, a_url},
      {absolute("B.MD"), false, *linking::file_url(dir_ / "B.MD")},  // extension case ignored
      {absolute("c.png"), false, std::nullopt},    // not a declared type
      {absolute("folder.txt"), false, std::nullopt},  // a directory
      {absolute("missing.txt"), false, std::nullopt},
      {"-a.txt", true, std::nullopt},              // an option, never a file
      {"", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::optional<std::filesystem::path> cwd =
        c.with_cwd ? std::optional(dir_) : std::nullopt;
    EXPECT_EQ(linking::classify_argument(c.argument, cwd, schemes, types), c.link);
  }
  EXPECT_EQ(linking::classify_argument(absolute("a.txt"), std::nullopt, schemes, {}), std::nullopt)
      << "no declared file types: no file links";
  EXPECT_EQ(linking::links_from_args({"x", "dovra:1", absolute("a.txt"), "dovra:2"}, std::nullopt,
                                     schemes, types),
            (std::vector<std::string>{"dovra:1", a_url, "dovra:2"}));
}

TEST_F(LinkingFiles, file_urls_are_standard_and_escaped) {
  const std::optional<std::string> url = linking::file_url(dir_ / "with space#1.txt");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->starts_with("file://"));
  EXPECT_NE(url->find("with%20space%231.txt"), std::string::npos) << *url;
  EXPECT_EQ(url->find(' '), std::string::npos);
  EXPECT_EQ(linking::file_url("relative/a.txt"), std::nullopt);
#if defined(_WIN32)
  EXPECT_EQ(linking::file_url(L"C:\\notes\\a.txt"), "file:///C:/notes/a.txt");
  EXPECT_EQ(linking::file_url(L"\\\\server\\share\\a b.txt"), "file://server/share/a%20b.txt");
#else
  EXPECT_EQ(linking::file_url("/notes/a.txt"), "file:///notes/a.txt");
#endif
}

TEST(LinkingPayload, link_bytes_are_utf16le_and_decode_back) {
  const std::string text = "dovra://t/\xE4\xB8\xAD\xF0\x9F\x98\x80";  // 中 and an emoji
  const std::vector<uint8_t> bytes = linking::link_bytes(text);
  EXPECT_EQ(bytes.size(), 2u * (10 + 1 + 2));
  EXPECT_EQ(linking::link_text(bytes.data(), bytes.size()), text);
  // An odd byte count loses the last byte.
  std::vector<uint8_t> odd = linking::link_bytes("ab");
  odd.push_back('c');
  EXPECT_EQ(linking::link_text(odd.data(), odd.size()), "ab");
  // Unpaired surrogates become U+FFFD.
  const uint8_t lone[] = {0x00, 0xD8, 'x', 0x00, 0x00, 0xDC};
  EXPECT_EQ(linking::link_text(lone, sizeof lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(LinkingLaunch, records_round_trip_and_malformed_ones_are_refused) {
  const single_instance::LaunchRecord launch{{"dovra:1", "C:\\a b.txt"}, "C:\\Users\\me"};
  const std::string text = single_instance::launch_to_text(launch);
  EXPECT_EQ(text, R"({"args":["dovra:1","C:\\a b.txt"],"cwd":"C:\\Users\\me"})");
  EXPECT_EQ(single_instance::launch_from_text(text), launch);
  EXPECT_EQ(single_instance::launch_to_text({}), R"({"args":[],"cwd":""})");

  struct Case {
    std::string text;
    std::optional<single_instance::LaunchRecord> record;
  };
  const Case cases[] = {
      {R"({"args":[],"cwd":""} )" "\t\r\n", single_instance::LaunchRecord{}},
      {R"({"args":["x"],"cwd":5})", single_instance::LaunchRecord{{"x"}, ""}},
      {R"({"args":["x"]})", single_instance::LaunchRecord{{"x"}, ""}},
      {R"({"args":["x"],"cwd":""} x)", std::nullopt},  // trailing text
      {R"({"args":["x"],"cwd":""}{})", std::nullopt},
      {R"({"args":"x","cwd":""})", std::nullopt},
      {R"({"args":["x",1],"cwd":""})", std::nullopt},
      {R"({"cwd":""})", std::nullopt},
      {R"([])", std::nullopt},
      {"", std::nullopt},
      {R"({"args":[)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(single_instance::launch_from_text(c.text), c.record);
  }
}

// FakeRegistry: values by (key, name); "" names the default value. Writes to
// keys containing `fail_on` fail.
class FakeRegistry final : public linking::Registry {
 public:
  std::optional<std::string> read_default(const std::string& key) override {
    auto it = values.find({key, ""});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::expected<void, linking::SystemError> set_string(const std::string& key,
                                                       const std::optional<std::string>& name,
                                                       const std::string& data) override {
    writes.push_back(key + "|" + name.value_or(""));
    if (!fail_on.empty() && key.find(fail_on) != std::string::npos) {
      return std::unexpected(linking::SystemError{5, "Access is denied"});
    }
    values[{key, name.value_or("")}] = data;
    return {};
  }
  std::map<std::pair<std::string, std::string>, std::string> values;
  std::vector<std::string> writes;
  std::string fail_on;
};

constexpr std::string_view kExe = "C:\\Apps\\dovra.exe";
const std::string kCommand = "\"C:\\Apps\\dovra.exe\" \"%1\"";

TEST(LinkingRegistry, schemes_are_written_in_full_command_last_unless_current) {
  FakeRegistry registry;
  registry.values[{"Software\\Classes\\fresh\\shell\\open\\command", ""}] = "\"D:\\old.exe\" \"%1\"";
  registry.values[{"Software\\Classes\\current\\shell\\open\\command", ""}] = kCommand;
  linking::register_schemes(registry, std::string(kExe), "Dovra", {"fresh", "current"});
  EXPECT_EQ(registry.writes, (std::vector<std::string>{
                                 "Software\\Classes\\fresh|",
                                 "Software\\Classes\\fresh|URL Protocol",
                                 "Software\\Classes\\fresh\\DefaultIcon|",
                                 "Software\\Classes\\fresh\\shell\\open\\command|",
                             }));
  EXPECT_EQ((registry.values[{"Software\\Classes\\fresh", ""}]), "URL:Dovra");
  EXPECT_EQ((registry.values[{"Software\\Classes\\fresh", "URL Protocol"}]), "");
  EXPECT_EQ((registry.values[{"Software\\Classes\\fresh\\DefaultIcon", ""}]), "C:\\Apps\\dovra.exe,0");
  EXPECT_EQ((registry.values[{"Software\\Classes\\fresh\\shell\\open\\command", ""}]), kCommand);
}

TEST(LinkingRegistry, a_failed_scheme_is_logged_and_the_next_one_is_registered) {
  FakeRegistry registry;
  registry.fail_on = "bad\\DefaultIcon";
  kiz_testing::LogCapture logs;
  linking::register_schemes(registry, std::string(kExe), "Dovra", {"bad", "good"});
  EXPECT_FALSE(registry.values.contains({"Software\\Classes\\bad\\shell\\open\\command", ""}))
      << "the command is written last, after the writes before it succeeded";
  EXPECT_EQ((registry.values[{"Software\\Classes\\good\\shell\\open\\command", ""}]), kCommand);
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, kiz_core::base::Level::Warn);
  EXPECT_EQ(records[0].target, "kiz_platform_windows::linking");
  EXPECT_EQ(records[0].message, "links: cannot register the scheme bad: Access is denied");

  FakeRegistry none;
  kiz_testing::LogCapture no_exe;
  linking::register_schemes(none, std::unexpected(linking::SystemError{2, "not found"}), "Dovra",
                            {"a"});
  EXPECT_TRUE(none.writes.empty());
  ASSERT_EQ(no_exe.records().size(), 1u);
  EXPECT_EQ(no_exe.records()[0].message, "links: cannot register the scheme a: not found");
}

TEST(LinkingRegistry, file_types_list_their_progids_every_start) {
  FakeRegistry registry;
  const std::vector<FileTypeDecl> types{{"Text", {"txt", "text"}}, {"Markdown", {"md"}}};
  // The first ProgID is current: only its extensions are written again.
  registry.values[{"Software\\Classes\\com.pemsal.nostrel.1\\shell\\open\\command", ""}] = kCommand;
  linking::register_file_types(registry, std::string(kExe), "com.pemsal.nostrel", types);
  EXPECT_EQ(registry.writes, (std::vector<std::string>{
                                 "Software\\Classes\\.txt\\OpenWithProgids|com.pemsal.nostrel.1",
                                 "Software\\Classes\\.text\\OpenWithProgids|com.pemsal.nostrel.1",
                                 "Software\\Classes\\.md\\OpenWithProgids|com.pemsal.nostrel.2",
                                 "Software\\Classes\\com.pemsal.nostrel.2|",
                                 "Software\\Classes\\com.pemsal.nostrel.2\\DefaultIcon|",
                                 "Software\\Classes\\com.pemsal.nostrel.2\\shell\\open\\command|",
                             }));
  EXPECT_EQ((registry.values[{"Software\\Classes\\com.pemsal.nostrel.2", ""}]), "Markdown");
  EXPECT_EQ((registry.values[{"Software\\Classes\\.md\\OpenWithProgids", "com.pemsal.nostrel.2"}]), "");
}

TEST(LinkingRegistry, the_first_file_type_failure_stops_the_rest) {
  FakeRegistry registry;
  registry.fail_on = "nostrel.1\\DefaultIcon";
  kiz_testing::LogCapture logs;
  linking::register_file_types(registry, std::string(kExe), "com.pemsal.nostrel",
                               {{"Text", {"txt"}}, {"Markdown", {"md"}}});
  for (const std::string& w : registry.writes) EXPECT_EQ(w.find(".md"), std::string::npos) << w;
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].message, "links: cannot register the app's file types: Access is denied");
}

}  // namespace
