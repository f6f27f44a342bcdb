#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_engine/engine/start_record.hpp>
#include <kiz_engine/engine/storage.hpp>

namespace kiz_engine {
namespace {

namespace script = kiz_core::element::script;
namespace fs = std::filesystem;

TEST(StartRecord, the_data_folder_is_the_app_id_only_when_it_is_one_path_component) {
  const struct {
    std::optional<std::string> id;
    const char* folder;
  } cases[] = {
      {std::nullopt, "default"},        {std::string(""), "default"},
      {std::string("."), "default"},     {std::string(".."), "default"},
      {std::string("a/b"), "default"},   {std::string("a\\b"), "default"},
      {std::string("a\0b", 3), "default"}, {std::string("com.pemsal.nostrel"), "com.pemsal.nostrel"},
      {std::string("..x"), "..x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.value_or("<none>"));
    EXPECT_EQ(app_folder_name(c.id), c.folder);
  }
  EngineStart start;
  CompiledApp app;
  app.app_id = "..";
  start.app = std::move(app);
  EXPECT_FALSE(app_data_path(start).has_value());
  start.data_directory = fs::path("/data");
  EXPECT_EQ(app_data_path(start), fs::path("/data") / "default");
}

TEST(StartRecord, the_start_storage_is_the_records_own_else_the_data_folders) {
  EngineStart start;
  CompiledApp app;
  app.app_id = "com.example.reader";
  start.app = std::move(app);
  // No data directory: none.
  EXPECT_EQ(storage::Storage::for_start(start), nullptr);

  const fs::path data = fs::temp_directory_path() / "kiz_storage_start";
  start.data_directory = data;
  const std::shared_ptr<storage::Storage> opened = storage::Storage::for_start(start);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->path(), data / "com.example.reader" / "storage.json");
  // One storage per file, also when the folder is spelled otherwise; the
  // file is not touched.
  EXPECT_EQ(storage::Storage::for_start(start), opened);
  EXPECT_EQ(storage::Storage::open(fs::path(data.string() + "//com.example.reader/")), opened);
  EXPECT_EQ(storage::Storage::open(data / "com.example.reader"), opened);
  EXPECT_NE(storage::Storage::open(data / "other"), opened);
  EXPECT_FALSE(fs::exists(opened->path()));

  // The record's own storage wins over the data folder.
  start.storage = storage::Storage::open(data / "given");
  EXPECT_EQ(storage::Storage::for_start(start), start.storage);
}

TEST(StartRecord, an_open_storage_is_kept_only_by_its_holders) {
  const fs::path folder = fs::temp_directory_path() / "kiz_storage_release";
  std::weak_ptr<storage::Storage> weak = storage::Storage::open(folder);
  // Nobody held it: it is gone, and the next open makes a new one.
  EXPECT_TRUE(weak.expired());
  const std::shared_ptr<storage::Storage> held = storage::Storage::open(folder);
  weak = held;
  EXPECT_EQ(storage::Storage::open(folder), held);
}

class Folders : public ::testing::Test {
 protected:
  Folders() : root_(fs::temp_directory_path() / ("kiz_start_record_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(root_ / "home");
    std::ofstream(root_ / "file") << "x";
  }
  ~Folders() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(Folders, only_absolute_existing_directories_survive_normalising) {
  const struct {
    std::optional<std::string> candidate;
    bool survives;
  } cases[] = {
      {std::nullopt, false},
      {std::string("relative/dir"), false},
      {(root_ / "missing").string(), false},
      {(root_ / "file").string(), false},
      {(root_ / "home").string(), true},
      {(root_ / "home" / ".." / "home").string(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate.value_or("<none>"));
    const std::optional<fs::path> got = normalise_dir(c.candidate);
    EXPECT_EQ(got.has_value(), c.survives);
    if (got) {
      EXPECT_EQ(*got, fs::canonical(root_ / "home"));
    }
  }
}

std::map<std::string, std::string>& fake_env() {
  static std::map<std::string, std::string> env;
  return env;
}
std::optional<std::string> read_fake(std::string_view name) {
  auto found = fake_env().find(std::string(name));
  if (found == fake_env().end()) return std::nullopt;
  return found->second;
}

TEST_F(Folders, a_relative_home_falls_back_to_an_existing_user_profile) {
  fake_env() = {{"HOME", "relative/home"}, {"USERPROFILE", (root_ / "home").string()}};
  EngineStart start;
  start.app = ScriptApp{};
  start.data_directory = root_;
  const DirectorySet set = resolve_directories(start, &read_fake);
  EXPECT_EQ(set.home_dir, fs::canonical(root_ / "home"));
  EXPECT_FALSE(set.dev_app_dir.has_value());
  EXPECT_EQ(set.data_folder, root_ / "default");
}

TEST_F(Folders, a_compiled_app_has_no_folders_and_the_default_grants) {
  fake_env() = {{"HOME", (root_ / "home").string()}};
  EngineStart start;
  start.data_directory = root_;
  const DirectorySet set = resolve_directories(start, &read_fake);
  EXPECT_FALSE(set.data_folder || set.dev_app_dir || set.home_dir);
  EXPECT_TRUE(capabilities_for_start(start)->is_default());
}

// A script app's roots against a home folder with a "docs" folder inside
// and a folder beside the home.
TEST_F(Folders, roots_expand_only_inside_the_folder_their_placeholder_names) {
  fs::create_directories(root_ / "home" / "docs");
  fs::create_directories(root_ / "elsewhere");
  const fs::path home = fs::canonical(root_ / "home");
  const fs::path elsewhere = fs::canonical(root_ / "elsewhere");
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  fake_env() = {{"HOME", home.string()}};

  const struct {
    std::string root;
    std::optional<fs::path> expands_to;
  } cases[] = {
      {"${homeDir}", home},
      {"${homeDir}/docs", home / "docs"},
      {"${homeDir}/./docs/", home / "docs"},
      {"${homeDir}/new/folder", home / "new" / "folder"},
      {"${dataDir}/cache", fs::canonical(root_) / "default" / "cache"},
      {elsewhere.string(), elsewhere},
      {"${homeDir}/../elsewhere", std::nullopt},
      {"${homeDir}/docs/../..", std::nullopt},
      {"${homeDir}\\..\\elsewhere", std::nullopt},
      {"${homeDir}/docs/" + std::string("..") + sep + "..", std::nullopt},
      {"${homeDir}docs", std::nullopt},
      {"${homeDir}/${dataDir}", std::nullopt},
      {"${pluginDir}/plugins", std::nullopt},
      {"relative/dir", std::nullopt},
      {"~/docs", std::nullopt},
      {"${HOME}/docs", std::nullopt},
      {"", std::nullopt},
      {std::string("${homeDir}/a\0b", 14), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    EngineStart start;
    ScriptApp app;
    app.grants.emplace();
    app.grants->fs_read = {c.root};
    app.grants->fs_write = {c.root, "${homeDir}/docs"};
    start.app = app;
    start.data_directory = root_;
    const DirectorySet set = resolve_directories(start, &read_fake);
    if (c.expands_to) {
      EXPECT_EQ(set.roots.read, std::vector<std::string>{c.expands_to->string()});
    } else {
      EXPECT_TRUE(set.roots.read.empty());
    }
    // The other roots of the same grants are kept.
    EXPECT_EQ(set.roots.write.back(), (home / "docs").string());
    EXPECT_FALSE(set.second_roots.has_value());
  }
}

TEST_F(Folders, a_root_through_a_link_that_leaves_its_folder_is_left_out) {
  fs::create_directories(root_ / "home" / "docs");
  fs::create_directories(root_ / "elsewhere");
  std::error_code link_error;
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "home" / "out", link_error);
  fs::create_directory_symlink(root_ / "home" / "docs", root_ / "home" / "in", link_error);
  if (link_error) {
    GTEST_SKIP() << "no directory link could be made here: " << link_error.message();
  }
  const fs::path home = fs::canonical(root_ / "home");
  fake_env() = {{"HOME", home.string()}};
  EngineStart start;
  ScriptApp app;
  app.grants.emplace();
  app.grants->fs_read = {"${homeDir}/out", "${homeDir}/out/deeper", "${homeDir}/in"};
  start.app = app;
  const DirectorySet set = resolve_directories(start, &read_fake);
  EXPECT_EQ(set.roots.read, std::vector<std::string>{(home / "docs").string()});
}

TEST_F(Folders, both_sets_of_grants_expand_and_nothing_expands_off_the_desktop) {
  const fs::path home = fs::canonical(root_ / "home");
  DirectorySet set;
  set.home_dir = home;
  kiz_core::access::AccessGrants grants;
  grants.granted.fs_read = {"${homeDir}/a"};
  grants.limit.emplace();
  grants.limit->fs_write = {"${homeDir}/b", "${pluginDir}/c"};
  const auto [first, second] = expand_roots(grants, set, true);
  EXPECT_EQ(first.read, std::vector<std::string>{(home / "a").string()});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->write, std::vector<std::string>{(home / "b").string()});
  const auto [off_first, off_second] = expand_roots(grants, set, false);
  EXPECT_TRUE(off_first.read.empty());
  EXPECT_FALSE(off_second.has_value());
}

TEST(StartRecord, a_script_app_runs_with_its_grants) {
  EngineStart start;
  ScriptApp app;
  app.grants.emplace();
  app.grants->network_hosts = {"linux.do"};
  start.app = app;
  const auto grants = capabilities_for_start(start);
  EXPECT_EQ(grants->granted.network_hosts, std::vector<std::string>{"linux.do"});
  EXPECT_FALSE(grants->limit.has_value());
}

struct First {};
struct Second {};
constexpr std::string_view kFirstPath = "tests::First";
constexpr std::string_view kSecondPath = "tests::Second";

script::ScriptModule module_with(std::string_view specifier, std::string_view path,
                                 kiz_core::base::TypeId type) {
  script::ScriptModule module = script::ScriptModule::new_();
  module.specifier = specifier;
  script::ComponentRegistration registration{
      std::string(path.substr(path.rfind(':') + 1)), path, type, {}, {}, nullptr, nullptr};
  module.components.make_mut().emplace(path, std::move(registration));
  return module;
}

TEST(StartRecord, merging_files_every_component_of_every_submodule) {
  script::ScriptModule outer = module_with("a", kFirstPath, kiz_core::base::type_id<First>());
  outer.submodules.make_mut().push_back(
      module_with("a/sub", kSecondPath, kiz_core::base::type_id<Second>()));
  const std::vector<const script::ScriptModule*> flat = flatten_registry(outer);
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(flat[0]->specifier, std::optional<std::string_view>("a"));
  EXPECT_EQ(flat[1]->specifier, std::optional<std::string_view>("a/sub"));

  std::vector<script::ScriptModule> registries{outer};
  const script::ScriptModule merged = merge_registries(registries);
  EXPECT_EQ(merged.components->size(), 2u);
  EXPECT_TRUE(merged.components->contains(kFirstPath));
  EXPECT_TRUE(merged.components->contains(kSecondPath));
}

TEST(StartRecord, merging_keeps_the_first_scroll_bar_factory_met) {
  auto first = std::make_shared<const script::ScrollbarFactory>();
  auto second = std::make_shared<const script::ScrollbarFactory>();
  script::ScriptModule outer = module_with("a", kFirstPath, kiz_core::base::type_id<First>());
  script::ScriptModule sub = module_with("a/sub", kSecondPath, kiz_core::base::type_id<Second>());
  sub.scrollbar_factory = first;
  outer.submodules.make_mut().push_back(sub);
  script::ScriptModule later = script::ScriptModule::new_();
  later.scrollbar_factory = second;
  std::vector<script::ScriptModule> registries{outer, later};
  EXPECT_EQ(merge_registries(registries).scrollbar_factory, first);
}

TEST(StartRecord, a_component_registered_twice_stops_the_program) {
  const struct {
    const char* name;
    kiz_core::base::TypeId second;
    const char* message;
  } cases[] = {
      {"same type", kiz_core::base::type_id<First>(), "component `tests::First` is registered twice"},
      {"other type", kiz_core::base::type_id<Second>(),
       "two different types named `tests::First` are registered (are two versions of one "
       "package linked?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<script::ScriptModule> registries{
        module_with("a", kFirstPath, kiz_core::base::type_id<First>()),
        module_with("b", kFirstPath, c.second)};
    try {
      (void)merge_registries(registries);
      ADD_FAILURE() << "no panic";
    } catch (const kiz_core::base::Panic& panic) {
      EXPECT_EQ(panic.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace kiz_engine
