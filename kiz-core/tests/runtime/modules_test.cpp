#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/json_host.hpp>
#include <kiz_core/runtime/fonts.hpp>
#include <kiz_core/runtime/fs.hpp>
#include <kiz_core/runtime/mod.hpp>
#include <kiz_core/runtime/namespaces.hpp>

namespace kiz_core::runtime {
namespace {

using element::script::CallMode;
using element::script::ClassKey;
using element::script::MemberKind;
using element::script::Registry;
using element::script::ReturnStyle;
using element::script::ScriptClass;
using element::script::ScriptMember;
using element::script::ScriptModule;

std::string panic_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Panic& panic) {
    return panic.message();
  }
  return "no panic";
}

const ScriptModule& module(std::string_view name) {
  for (const ScriptModule& m : modules()) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no module");
}

TEST(ModulesTest, the_nine_modules_are_built_once_in_their_order) {
  const std::vector<ScriptModule>& list = modules();
  std::vector<std::string_view> names;
  for (const ScriptModule& m : list) names.push_back(*m.name);
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"kiz", "kiz/desktop", "kiz/mobile", "os", "net",
                                           "process", "fs/promises", "websocket", "kiz/updater"}));
  EXPECT_EQ(&modules(), &list);
}

TEST(ModulesTest, each_module_holds_its_namespaces_and_classes) {
  struct Case {
    std::string_view module;
    std::vector<std::string_view> namespaces;
    std::vector<std::string_view> classes;
  };
  const Case cases[] = {
      {"kiz",
       {"Keyboard", "Image", "Device", "Fonts", "Accessibility", "Clipboard", "Picker", "Speech",
        "Notifications", "UrlScheme", "WebView", "Storage", "host", "Fps"},
       {"Sound", "AudioPlayer", "SpeechSession"}},
      {"kiz/desktop", {"Application"}, {}},
      {"kiz/mobile", {"BackHandler", "Haptics"}, {}},
      {"os", {"Os"}, {}},
      {"net", {"Net"}, {"Socket"}},
      {"process", {"Process"}, {"ChildProcess"}},
      {"fs/promises", {"Fs"}, {"Dirent", "Stats"}},
      {"websocket", {"WebSocket"}, {"WebSocketConnection"}},
      {"kiz/updater", {"Updater"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const ScriptModule& m = module(c.module);
    EXPECT_EQ(m.namespaces->size(), c.namespaces.size());
    for (std::string_view ns : c.namespaces) EXPECT_TRUE(m.namespaces->contains(ns)) << ns;
    EXPECT_EQ(m.classes->size(), c.classes.size());
    for (std::string_view cls : c.classes) {
      EXPECT_TRUE(m.classes->contains(ClassKey{c.module, cls})) << cls;
    }
  }
  EXPECT_TRUE(module("kiz/mobile").components->contains("kiz_core::mobile::TabBar"));
}

TEST(ModulesTest, constants_value_names_and_export_names) {
  const auto& os = module("os").namespaces->at("Os").runtime->constants;
  ASSERT_EQ(os.size(), 1u);
  EXPECT_EQ(os[0].name, "EOL");
  EXPECT_EQ(os[0].value, "\r\n");
  const auto& process = module("process").namespaces->at("Process").runtime->constants;
  ASSERT_EQ(process.size(), 2u);
  EXPECT_EQ(process[0].name, "platform");
  EXPECT_EQ(process[0].value, "windows");
  EXPECT_EQ(process[1].name, "arch");
  EXPECT_EQ(process[1].value, "x86_64");
  EXPECT_TRUE(module("fs/promises").namespaces->at("Fs").runtime->constants.empty());
  EXPECT_EQ(module("kiz").value_names->first,
            (std::vector<std::string_view>{"safeArea", "safeAreaInsets", "keyboardFrame"}));
  EXPECT_TRUE(module("kiz").value_names->second.empty());
  EXPECT_EQ(module("process").export_names.get(), std::vector<std::string_view>{"nextTick"});
}

TEST(ModulesTest, runtime_members_keep_the_table_order_modes_and_return_styles) {
  const auto& fs = *module("fs/promises").namespaces->at("Fs").runtime;
  EXPECT_TRUE(fs.flag_a && fs.flag_b);
  ASSERT_EQ(fs.members.size(), 11u);
  EXPECT_EQ(fs.members[0].name, "readFile");
  EXPECT_EQ(fs.members[0].overloads.size(), 2u);
  EXPECT_EQ(fs.members[0].params.size(), 2u);
  EXPECT_TRUE(fs.members[0].params[1].optional);
  EXPECT_EQ(fs.members[0].return_style, ReturnStyle::Promise);
  EXPECT_EQ(fs.members[10].name, "readlink");
  for (const auto& m : fs.members) {
    EXPECT_EQ(m.call_mode, CallMode::ServiceTask);
    EXPECT_EQ(m.return_type_text, std::string());  // every type text is empty
  }
  const auto& keyboard = *module("kiz").namespaces->at("Keyboard").runtime;
  EXPECT_EQ(keyboard.members[0].return_style, ReturnStyle::Nothing);
  EXPECT_FALSE(keyboard.members[0].return_type_text.has_value());
  EXPECT_TRUE(keyboard.members[0].params.empty());
}

TEST(ModulesTest, class_members_carry_getter_and_setter_pairs) {
  const auto& player = *module("kiz").classes->at(ClassKey{"kiz", "AudioPlayer"}).runtime;
  int volume = 0;
  for (const auto& m : player.members) {
    if (m.name != "volume") continue;
    EXPECT_EQ(m.kind, volume++ == 0 ? MemberKind::Getter : MemberKind::Setter);
    EXPECT_TRUE(m.return_type_text.has_value());
  }
  EXPECT_EQ(volume, 2);
  for (const auto& m : player.members) {
    if (m.name == "loop" && m.kind == MemberKind::Setter) {
      EXPECT_FALSE(m.return_type_text);
    }
    if (m.name == "play") {
      EXPECT_TRUE(m.asynchronous);
    }
  }
}

TEST(ModulesTest, registering_fs_twice_stops_the_program) {
  ScriptModule m = ScriptModule::new_();
  m.name = "fs/promises";
  fs::Fs::register_(m);
  EXPECT_EQ(panic_text([&] { fs::Fs::register_(m); }),
            "module `kiz_core::runtime::fs::Fs` is registered twice in `fs/promises`");
}

TEST(ModulesTest, a_namespace_named_like_a_class_stops_the_program) {
  static const ScriptClass fs_class{
      "Fs", "", [] { return base::type_id<int>(); }, [] { return std::string_view("x::Fs"); }, {}};
  ScriptModule m = ScriptModule::new_();
  m.name = "fs/promises";
  Registry::register_class(m, fs_class);
  EXPECT_EQ(
      panic_text([&] { fs::Fs::register_(m); }),
      "module `kiz_core::runtime::fs::Fs` is named `Fs` like a class in `fs/promises`: rename one");
}

TEST(ModulesTest, class_clashes_stop_the_program_and_repeats_do_nothing) {
  static const ScriptClass a{"Thing",
                             "",
                             [] { return base::type_id<int>(); },
                             [] { return std::string_view("a::Thing"); },
                             {}};
  static const ScriptClass b{"Thing",
                             "",
                             [] { return base::type_id<long>(); },
                             [] { return std::string_view("b::Thing"); },
                             {}};
  static const ScriptClass same_path{"Thing",
                                     "",
                                     [] { return base::type_id<long>(); },
                                     [] { return std::string_view("a::Thing"); },
                                     {}};
  ScriptModule m = ScriptModule::new_();
  m.name = "mod";
  Registry::register_class(m, a);
  Registry::register_class(m, a);
  EXPECT_EQ(m.classes->size(), 1u);
  EXPECT_TRUE(m.classes->at(ClassKey{"mod", "Thing"}).runtime->members.empty());
  EXPECT_EQ(panic_text([&] { Registry::register_class(m, b); }),
            "classes `a::Thing` and `b::Thing` are both named `Thing` in `mod`: rename one");
  EXPECT_EQ(panic_text([&] { Registry::register_class(m, same_path); }),
            "class `a::Thing` is registered twice in `mod`");
  // Another module is another key.
  ScriptModule other = ScriptModule::new_();
  other.name = "other";
  Registry::register_class(other, b);
  EXPECT_EQ(other.classes->size(), 1u);
  // Without a name or specifier the suffix is empty.
  ScriptModule bare = ScriptModule::new_();
  Registry::register_namespace(bare, fs::Fs::kDescriptor);
  EXPECT_EQ(panic_text([&] {
              Registry::register_class(bare, fs::Fs::kStatsClass);
              static const ScriptClass named_fs{"Fs",
                                                "",
                                                [] { return base::type_id<char>(); },
                                                [] { return std::string_view("c::Fs"); },
                                                {}};
              Registry::register_class(bare, named_fs);
            }),
            "class `c::Fs` is named `Fs` like a module or a component: rename one");
}

TEST(ModulesTest, copied_modules_share_their_maps_until_one_changes) {
  ScriptModule a = ScriptModule::new_();
  a.name = "a";
  ScriptModule b = a;
  EXPECT_TRUE(a.namespaces.shares_with(b.namespaces));
  fs::Fs::register_(b);
  EXPECT_FALSE(a.namespaces.shares_with(b.namespaces));
  EXPECT_TRUE(a.namespaces->empty());
  EXPECT_EQ(b.namespaces->size(), 1u);
}

TEST(ModulesTest, stub_members_answer_unavailable) {
  element::JsonHost host;
  const auto& storage = *module("kiz").namespaces->at("Storage").runtime;
  auto binding = std::get<element::script::TaskBinding>(storage.members[0].binding);
  auto task = binding(host);
  ASSERT_FALSE(task.has_value());
  EXPECT_EQ(task.error().message(), "Storage.getItem: not available in this build");
  EXPECT_EQ(task.error().code(), "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM");
}

}  // namespace
}  // namespace kiz_core::runtime
