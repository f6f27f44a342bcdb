// The portable parts of the restart hand-over: reading KIZ_RESTART_AFTER,
// quoting the relaunch's arguments and adding the variable to its
// environment.
#include <kiz_platform_windows/restart.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace restart = kiz_platform_windows::restart;

TEST(Restart, PidParsesDecimalBetweenUnicodeBlanks) {
  struct Case {
    const char* text;
    std::optional<uint32_t> pid;
  };
  const std::vector<Case> cases = {
      {"1234", 1234},
      {"  1234\t\n", 1234},
      {"\u3000" "1234\u00a0", 1234},
      {"+1234", 1234},
      {"0", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"12a", std::nullopt},
      {"12 34", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xEF\xBF\xBD", std::nullopt},  // U+FFFD, what an unpaired surrogate becomes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(restart::parse_pid(c.text), c.pid);
  }
}

// Splits a command line the way CommandLineToArgvW and the C runtime do, for
// arguments after the program path.
std::vector<std::u16string> split(std::u16string_view line) {
  std::vector<std::u16string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2 == 1) {
          arg.push_back(u'"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.push_back(u'"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, u'\\');
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
          arg.push_back(line[i++]);
        }
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}

TEST(Restart, ArgumentsSurviveQuoting) {
  const std::vector<std::u16string> arguments = {
      u"plain", u"", u"two words", u"tab\there", u"quote\"inside", u"trailing\\",
      u"with space\\", u"C:\\path\\to\\file.txt", u"\\\\server\\\"share\"",
      u"dovra://open?id=1&x=\"2\"", u"\u65e5\u672c"};
  std::u16string line;
  for (const std::u16string& argument : arguments) {
    if (!line.empty()) line.push_back(u' ');
    restart::append_argument(line, argument);
  }
  EXPECT_EQ(split(line), arguments);
}

TEST(Restart, PlainArgumentsAreNotQuoted) {
  std::u16string line;
  restart::append_argument(line, u"--flag=1");
  EXPECT_EQ(line, u"--flag=1");
  line.clear();
  restart::append_argument(line, u"a b\\");
  EXPECT_EQ(line, u"\"a b\\\\\"");
}

TEST(Restart, EnvironmentGetsTheVariableOnce) {
  using namespace std::string_view_literals;
  const std::u16string_view block =
      u"=C:=C:\\work\0PATH=C:\\bin\0kiz_restart_after=1\0KIZ_RESTART_AFTERX=2\0\0"sv;
  EXPECT_EQ(restart::with_variable(block, u"KIZ_RESTART_AFTER", u"4242"),
            u"=C:=C:\\work\0PATH=C:\\bin\0KIZ_RESTART_AFTERX=2\0KIZ_RESTART_AFTER=4242\0\0"sv);
  EXPECT_EQ(restart::with_variable(u"\0"sv, u"KIZ_RESTART_AFTER", u"1"),
            u"KIZ_RESTART_AFTER=1\0\0"sv);
}

}  // namespace
