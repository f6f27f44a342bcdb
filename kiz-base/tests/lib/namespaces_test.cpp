#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/element/system/host_error.hpp>

#include <kiz_base/alert_dialog/alert_dialog.hpp>
#include <kiz_base/lib/base_module.hpp>
#include <kiz_base/scrollbar/scrollbar.hpp>

#include "test_host.hpp"

namespace kiz_base::lib {
namespace {

namespace script = kiz_core::element::script;
using nlohmann::json;

const script::RuntimeMember& only_member(const script::ScriptModule& module, std::string_view name) {
  const script::NamespaceEntry& entry = module.namespaces->at(name);
  EXPECT_EQ(entry.runtime->members.size(), 1u);
  return entry.runtime->members.front();
}

TEST(ScriptNamespaces, TheCoreSetAddsScrollbarAndAlertDialog) {
  const script::ScriptModule module = base_module::build();
  EXPECT_EQ(module.namespaces->at("Scrollbar").type_path, "kiz_base::scrollbar::Scrollbar");
  EXPECT_EQ(module.namespaces->at("AlertDialog").type_path, "kiz_base::alert_dialog::AlertDialog");

  const script::RuntimeMember& set_theme = only_member(module, "Scrollbar");
  EXPECT_EQ(set_theme.name, "setTheme");
  EXPECT_EQ(set_theme.call_mode, script::CallMode::Request);
  EXPECT_FALSE(set_theme.return_type_text.has_value());
  ASSERT_EQ(set_theme.params.size(), 1u);
  EXPECT_EQ(set_theme.params[0].name, "theme");
  EXPECT_TRUE(set_theme.params[0].optional);

  const script::RuntimeMember& show = only_member(module, "AlertDialog");
  EXPECT_EQ(show.name, "show");
  EXPECT_EQ(show.call_mode, script::CallMode::LocalTask);
  ASSERT_EQ(show.params.size(), 1u);
  EXPECT_EQ(show.params[0].name, "options");
  EXPECT_FALSE(show.params[0].optional);
}

// The members report argument errors as "{member}: `{param}`: {message}".
TEST(ScriptNamespaces, ArgumentsAreDecoded) {
  const script::ScriptModule module = base_module::build();
  const auto set_theme =
      std::get<script::RequestBinding>(only_member(module, "Scrollbar").binding);
  const auto show = std::get<script::TaskBinding>(only_member(module, "AlertDialog").binding);
  testing::FaultyHost host;

  // No theme and a null theme are accepted.
  EXPECT_TRUE(set_theme(host).has_value());
  host.call_args = {nullptr};
  EXPECT_TRUE(set_theme(host).has_value());
  host.call_args = {json{{"mode", "always"}}};
  EXPECT_TRUE(set_theme(host).has_value());

  struct Case {
    json argument;
    std::string message;
  };
  const Case themes[] = {
      {"x", R"(Scrollbar.setTheme: `theme`: expected an object, got "x")"},
      {json{{"mode", "never"}},
       R"(Scrollbar.setTheme: `theme`: `mode`: expected one of "scrolling" | "hover" | "always", got "never")"},
  };
  for (const Case& c : themes) {
    SCOPED_TRACE(c.argument.dump());
    host.call_args = {c.argument};
    auto got = set_theme(host);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }
  const Case options[] = {
      {json::object(), "AlertDialog.show: `options`: `actions` is missing"},
      {nullptr, "AlertDialog.show: `options`: expected an object, got null"},
      {json{{"actions", {{{"label", "OK"}}}}}, "AlertDialog.show: `options`: `actions`: [0]: `id` is missing"},
  };
  for (const Case& c : options) {
    SCOPED_TRACE(c.argument.dump());
    host.call_args = {c.argument};
    auto got = show(host);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }

  // Valid options are refused as unavailable, so the script's promise settles
  // instead of waiting for a dialog this build cannot show.
  host.call_args = {json{{"actions", {{{"id", "ok"}, {"label", "OK"}}}}}};
  auto shown = show(host);
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().message(), "AlertDialog.show: not available in this build");
  EXPECT_EQ(shown.error().code(), kiz_core::element::system::kErrUnavailable);
}

struct ClashTag {};
kiz_core::base::TypeId clash_id() { return kiz_core::base::type_id<ClashTag>(); }
std::string_view clash_name() { return "Clash"; }
const script::ScriptClass kScrollbarClass{"Scrollbar", "", &clash_id, &clash_name, {}};

TEST(ScriptNamespaces, NameClashesStopTheProgram) {
  auto message = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const kiz_core::base::Panic& p) {
      return p.message();
    }
    return "no panic";
  };
  script::ScriptModule module = script::ScriptModule::new_();
  script::Registry::register_class(module, kScrollbarClass);
  EXPECT_EQ(message([&] { scrollbar::Scrollbar::register_namespace(module); }),
            "module `kiz_base::scrollbar::Scrollbar` is named `Scrollbar` like a class: rename one");
  script::ScriptModule twice = script::ScriptModule::new_();
  alert_dialog::AlertDialog::register_namespace(twice);
  EXPECT_NE(message([&] { alert_dialog::AlertDialog::register_namespace(twice); }), "no panic");
}

}  // namespace
}  // namespace kiz_base::lib
