// Debug forms of the speech and dialog records of component requests.
#include <gtest/gtest.h>

#include <kiz_core/core/components/request_records.hpp>

namespace kiz_core::core::components {
namespace {

TEST(RequestRecords, speech_commands_print_their_name_and_fields) {
  struct Case {
    const char* name;
    SpeechCommand command;
    const char* spec;
    std::string expected;
  };
  const Case cases[] = {
      {"stop", speech::Stop{7}, "{}", "Stop { id: 7 }"},
      {"abort", speech::Abort{12}, "{}", "Abort { id: 12 }"},
      {"start without a language", speech::Start{3, SpeechRequest{std::nullopt, false}}, "{}",
       "Start { id: 3, request: SpeechRequest { lang: None, interim: false } }"},
      {"start with a language, quoted and escaped",
       speech::Start{4, SpeechRequest{std::string("en\"GB"), true}}, "{}",
       "Start { id: 4, request: SpeechRequest { lang: Some(\"en\\\"GB\"), interim: true } }"},
      {"hexadecimal id", speech::Stop{255}, "{:#x}", "Stop { id: 0xff }"},
      {"plain hexadecimal id", speech::Abort{255}, "{:X}", "Abort { id: FF }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fmt::format(fmt::runtime(c.spec), c.command), c.expected);
  }
}

TEST(RequestRecords, a_speech_request_prints_alone_too) {
  EXPECT_EQ(fmt::format("{}", SpeechRequest{}), "SpeechRequest { lang: None, interim: false }");
}

TEST(RequestRecords, open_dialog_kinds_print_their_names) {
  EXPECT_EQ(fmt::format("{}", OpenDialogKind::Files), "Files");
  EXPECT_EQ(fmt::format("{}", OpenDialogKind::Folders), "Folders");
  EXPECT_EQ(fmt::format("{}", OpenDialogKind::FilesAndFolders), "FilesAndFolders");
}

}  // namespace
}  // namespace kiz_core::core::components
