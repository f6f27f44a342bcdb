// The app.json format: parsing rules, the keys and their types, and the
// file-type reader with its messages.
#include <kiz_platform_windows/app_json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kiz_platform_windows::app_json::AppConfig;
using kiz_platform_windows::app_json::Appearance;
using kiz_platform_windows::app_json::FileTypeDecl;
using kiz_platform_windows::app_json::RuntimeLimits;
using nlohmann::json;
namespace app_json = kiz_platform_windows::app_json;

AppConfig applied(std::string_view text) {
  AppConfig config;
  if (std::optional<json> value = app_json::parse(text)) app_json::apply(config, *value);
  return config;
}

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(AppJson, DefaultsNameTheHostApp) {
  const AppConfig config;
  EXPECT_EQ(config.id, "com.orvandelle.kiz.host");
  EXPECT_EQ(config.name, "kiz");
  EXPECT_TRUE(config.schemes.empty());
  EXPECT_TRUE(config.file_types.empty());
  EXPECT_FALSE(config.icon || config.data_dir || config.assets);
  EXPECT_EQ(config.limits.amounts, (std::array<uint64_t, 5>{268435456, 4194304, 8000000,
                                                            1000000, 200000}));
  EXPECT_EQ(config.limits.durations[0], (app_json::Duration{10, 0}));
  EXPECT_EQ(config.limits.durations[1], (app_json::Duration{2, 0}));
  EXPECT_EQ(config.default_size, (std::array<uint32_t, 2>{1200, 800}));
  EXPECT_FALSE(config.transparent || config.skip_taskbar || config.register_toast_activator ||
               config.single_instance);
  EXPECT_EQ(config.appearance, Appearance::System);
}

TEST(AppJson, LauncherLimitsLiftEverythingButTheSecond) {
  const RuntimeLimits limits = RuntimeLimits::unlimited();
  constexpr uint64_t kMax = 18446744073709551615u;
  EXPECT_EQ(limits.amounts, (std::array<uint64_t, 5>{0, 4194304, kMax, kMax, kMax}));
  for (const app_json::Duration& duration : limits.durations) {
    EXPECT_EQ(duration, (app_json::Duration{kMax, 999999999}));
  }
}

TEST(AppJson, ParseAcceptsOnlyOneValueWithJsonBlanksAfterIt) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {R"({"id":"a"})", true},
      {"{\"id\":\"a\"} \t\r\n", true},
      {" \n{}", true},
      {"{} x", false},
      {"{}{}", false},
      {"{}\f", false},
      {"{}\xC2\xA0", false},              // U+00A0 is not a JSON blank
      {"\xEF\xBB\xBF{}", false},          // a byte order mark is not white space
      {"{\"id\":\"\xFF\"}", false},       // not UTF-8
      {"{\"id\":\"\xE6\x97\xA5\"}", true},  // 日
      {"{\"id\": 1,}", false},
      {"// note\n{}", false},
      {"", false},
      {nested(128), true},
      {nested(129), false},
      {"[\"" + std::string(200, '[') + "\"]", true},  // brackets inside a string do not nest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(app_json::parse(c.text).has_value(), c.valid);
  }
}

TEST(AppJson, KeysApplyOnlyWithTheirType) {
  const AppConfig config = applied(R"({
    "id": "  com.example.x ", "name": "Example", "schemes": ["myapp", 3, "other", "myapp"],
    "singleInstance": true, "appearance": "dark", "unknown": {"deep": [1, 2]}
  })");
  EXPECT_EQ(config.id, "  com.example.x ");  // neither trimmed nor validated
  EXPECT_EQ(config.name, "Example");
  EXPECT_EQ(config.schemes, (std::vector<std::string>{"myapp", "other", "myapp"}));
  EXPECT_TRUE(config.single_instance);
  EXPECT_EQ(config.appearance, Appearance::Dark);

  const AppConfig wrong = applied(R"({
    "id": 7, "name": null, "schemes": "myapp", "singleInstance": "true", "appearance": 2
  })");
  const AppConfig defaults;
  EXPECT_EQ(wrong.id, defaults.id);
  EXPECT_EQ(wrong.name, defaults.name);
  EXPECT_TRUE(wrong.schemes.empty());
  EXPECT_FALSE(wrong.single_instance);
  EXPECT_EQ(wrong.appearance, Appearance::System);
}

TEST(AppJson, AppearanceIsCaseSensitive) {
  struct Case {
    const char* text;
    Appearance appearance;
  };
  for (const Case& c : {Case{R"({"appearance":"light"})", Appearance::Light},
                        Case{R"({"appearance":"dark"})", Appearance::Dark},
                        Case{R"({"appearance":"Dark"})", Appearance::System},
                        Case{R"({"appearance":"system"})", Appearance::System},
                        Case{R"({"appearance":true})", Appearance::System}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(applied(c.text).appearance, c.appearance);
  }
}

TEST(AppJson, BrokenFileKeepsEveryDefault) {
  const AppConfig config = applied(R"({"id":"com.example.x","name":"X"} trailing)");
  EXPECT_EQ(config.id, "com.orvandelle.kiz.host");
  EXPECT_EQ(config.name, "kiz");
}

TEST(AppJson, FileTypesReplaceTheListAndANonArrayEmptiesIt) {
  const AppConfig config = applied(R"({"fileTypes":[{"name":" Video ","extensions":["MP4"]}]})");
  ASSERT_EQ(config.file_types.size(), 1u);
  EXPECT_EQ(config.file_types[0],
            (FileTypeDecl{"Video", {"mp4"}, {}, {}, false}));
  EXPECT_TRUE(applied(R"({"fileTypes":{"name":"Video"}})").file_types.empty());
}

TEST(AppJson, FileTypeEntriesAreAcceptedOrGiveOneMessage) {
  struct Case {
    const char* entry;
    std::optional<FileTypeDecl> accepted;
    const char* message;
  };
  const std::vector<Case> cases = {
      {R"({"name":"Video","extensions":["MP4","mp4"]})", FileTypeDecl{"Video", {"mp4"}, {}, {}},
       ""},
      {R"({"name":"Video","extensions":["MP4","mp4",".mkv"]})", std::nullopt,
       "fileTypes: `Video`: \".mkv\" is not valid in `extensions`"},
      {R"({"name":"Doc","extensions":["a_b-c.d"],"mimeTypes":["text/plain","Text/Plain"],)"
       R"("contentTypes":["public.text"],"role":"editor"})",
       FileTypeDecl{"Doc", {"a_b-c.d"}, {"text/plain"}, {"public.text"}, true}, ""},
      {R"({"name":"Pic","contentTypes":["public.image"],"role":"viewer"})",
       FileTypeDecl{"Pic", {}, {}, {"public.image"}, false}, ""},
      {R"({"extensions":["mp4"]})", std::nullopt,
       "fileTypes: {\"extensions\":[\"mp4\"]} has no `name`"},
      {R"({"name":" \u3000 ","extensions":["mp4"]})", std::nullopt,
       "fileTypes: {\"extensions\":[\"mp4\"],\"name\":\" \u3000 \"} has no `name`"},
      {R"("Video")", std::nullopt, "fileTypes: \"Video\" has no `name`"},
      {R"({"name":"Video","extensions":"mp4"})", std::nullopt,
       "fileTypes: `Video`: `extensions` is not an array of strings"},
      {R"({"name":"Video","extensions":["mp4",4]})", std::nullopt,
       "fileTypes: `Video`: `extensions` is not an array of strings"},
      {R"({"name":"Video","extensions":["mp 4"]})", std::nullopt,
       "fileTypes: `Video`: \"mp 4\" is not valid in `extensions`"},
      {R"({"name":"Video","extensions":["mp4"],"mimeTypes":["video/mp4; codecs=x"]})",
       std::nullopt, "fileTypes: `Video`: \"video/mp4; codecs=x\" is not valid in `mimeTypes`"},
      {R"({"name":"Video","extensions":["mp4"],"mimeTypes":["/mp4"]})", std::nullopt,
       "fileTypes: `Video`: \"/mp4\" is not valid in `mimeTypes`"},
      {R"({"name":"Video","extensions":["mp4"],"mimeTypes":["video/\u00a0mp4"]})", std::nullopt,
       "fileTypes: `Video`: \"video/\u00a0mp4\" is not valid in `mimeTypes`"},
      {R"({"name":"Video","contentTypes":["public_movie"]})", std::nullopt,
       "fileTypes: `Video`: \"public_movie\" is not valid in `contentTypes`"},
      {R"({"name":"Video","extensions":["mp4"],"role":"writer"})", std::nullopt,
       "fileTypes: `Video`: `role` is `\"viewer\"` or `\"editor\"`"},
      {R"({"name":"Video","extensions":["mp4"],"role":1})", std::nullopt,
       "fileTypes: `Video`: `role` is `\"viewer\"` or `\"editor\"`"},
      {R"({"name":"Video","mimeTypes":["video/mp4"]})", std::nullopt,
       "fileTypes: `Video` names no files: give `extensions` or `contentTypes`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const FileTypeDecl::Read read =
        FileTypeDecl::read_entries(json::array({json::parse(c.entry)}));
    if (c.accepted) {
      ASSERT_EQ(read.entries.size(), 1u);
      EXPECT_EQ(read.entries[0], *c.accepted);
      EXPECT_TRUE(read.messages.empty());
    } else {
      EXPECT_TRUE(read.entries.empty());
      ASSERT_EQ(read.messages.size(), 1u);
      EXPECT_EQ(read.messages[0], c.message);
    }
  }
}

TEST(AppJson, RejectedFileTypesLeaveTheOthersInOrder) {
  const FileTypeDecl::Read read = FileTypeDecl::read_entries(json::parse(R"([
    {"name":"A","extensions":["a"]}, {"name":"B"}, 5, {"name":"C","extensions":["c"]}
  ])"));
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].name, "A");
  EXPECT_EQ(read.entries[1].name, "C");
  EXPECT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(FileTypeDecl::read_list(json::parse("[5]")).size(), 0u);
}

TEST(AppJson, FileTypesThatAreNotAnArrayGiveTheShapeMessage) {
  const FileTypeDecl::Read read = FileTypeDecl::read_entries(json::parse(R"({"a":1})"));
  EXPECT_TRUE(read.entries.empty());
  ASSERT_EQ(read.messages.size(), 1u);
  EXPECT_EQ(read.messages[0],
            "fileTypes: {\"a\":1} is not an array of file types (`[{ \"name\": \"Video\", "
            "\"extensions\": [\"mp4\"] }]`)");
}

TEST(AppJson, StringListOfAMissingKeyIsEmpty) {
  const auto list = app_json::read_string_list(json::object(), "X", "extensions",
                                               app_json::is_valid_extension);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

}  // namespace
