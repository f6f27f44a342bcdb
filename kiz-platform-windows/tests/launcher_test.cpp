// The launcher's portable steps: the app directory, the configuration read
// from it, and the exit code taken from the user-interface thread's report.
#include <kiz_platform_windows/launcher.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace launcher = kiz_platform_windows::launcher;
using kiz_platform_windows::app_json::AppConfig;
using kiz_platform_windows::app_json::RuntimeLimits;

// TempDir: a fresh folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("kiz-launcher-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void write(const fs::path& name, std::string_view text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

TEST(Launcher, AppDirComesFromTheVariableThenBesideTheExecutable) {
  const fs::path exe = fs::path("base") / "bin" / "dovra.exe";
  EXPECT_EQ(launcher::resolve_app_dir(fs::path("custom"), exe), fs::path("custom"));
  EXPECT_EQ(launcher::resolve_app_dir(fs::path(), exe), fs::path());  // present but empty
  EXPECT_EQ(launcher::resolve_app_dir(std::nullopt, exe), fs::path("base") / "bin" / "kiz");
  EXPECT_EQ(launcher::resolve_app_dir(std::nullopt, fs::path("dovra.exe")), fs::path("kiz"));
  EXPECT_EQ(launcher::resolve_app_dir(std::nullopt, std::nullopt), fs::path());
}

TEST(Launcher, ConfigTakesIconAssetsLimitsAndAppJson) {
  TempDir dir;
  dir.write("icon.ico", "not really an icon");
  dir.write("app.json", R"({"id":"com.example.app","name":"Example","singleInstance":true})");
  const AppConfig config = launcher::load_config(dir.path());
  EXPECT_EQ(config.icon, dir.path() / "icon.ico");
  EXPECT_EQ(config.assets, dir.path() / "assets");  // not tested for existence
  EXPECT_EQ(config.limits, RuntimeLimits::unlimited());
  EXPECT_FALSE(config.data_dir.has_value());
  EXPECT_EQ(config.id, "com.example.app");
  EXPECT_EQ(config.name, "Example");
  EXPECT_TRUE(config.single_instance);
}

TEST(Launcher, MissingOrBrokenAppJsonKeepsTheDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> app_json;
  };
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"not json", "{id: 1}"},
                        Case{"not utf-8", "{\"id\":\"\xC0\xAF\"}"},
                        Case{"trailing text", "{\"id\":\"x\"};"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.app_json) dir.write("app.json", *c.app_json);
    const AppConfig config = launcher::load_config(dir.path());
    EXPECT_EQ(config.id, "com.orvandelle.kiz.host");
    EXPECT_EQ(config.name, "kiz");
    EXPECT_FALSE(config.icon.has_value());
    EXPECT_EQ(config.limits, RuntimeLimits::unlimited());
  }
}

TEST(Launcher, IconThatIsAFolderIsNotUsed) {
  TempDir dir;
  fs::create_directories(dir.path() / "icon.ico");
  EXPECT_FALSE(launcher::load_config(dir.path()).icon.has_value());
}

TEST(Launcher, AppJsonThatIsAFolderIsUnreadable) {
  TempDir dir;
  fs::create_directories(dir.path() / "app.json");
  EXPECT_EQ(launcher::load_config(dir.path()).id, "com.orvandelle.kiz.host");
}

TEST(Launcher, ExitCodeIsZeroOnlyForAReportedSuccess) {
  EXPECT_EQ(launcher::exit_code_for(false), 0);
  EXPECT_EQ(launcher::exit_code_for(true), 1);
  EXPECT_EQ(launcher::exit_code_for(std::nullopt), 1);
}

TEST(Launcher, WaitForResultMapsTheThreadsReport) {
  struct Case {
    const char* name;
    std::optional<bool> report;  // none: the thread ends without sending
    int exit_code;
  };
  for (const Case& c : {Case{"success", false, 0}, Case{"failure", true, 1},
                        Case{"ended early", std::nullopt, 1}}) {
    SCOPED_TRACE(c.name);
    auto [sender, receiver] = kiz_core::base::oneshot<bool>();
    std::thread ui([sender = std::move(sender), report = c.report]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (report) sender.send(*report);
    });
    EXPECT_EQ(launcher::wait_for_result(receiver), c.exit_code);
    ui.join();
  }
}

}  // namespace
