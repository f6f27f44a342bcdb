#include <gtest/gtest.h>

#include <set>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/json_host.hpp>

#include <kiz_base/lib/base_module.hpp>
#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/widget_schemas.hpp>
#include <kiz_base/lib/schema.hpp>
#include <kiz_base/lib/widget_paths.hpp>
#include <kiz_base/theme/tokens.hpp>

namespace kiz_base::lib {
namespace {

using kiz_core::base::Panic;
using kiz_core::element::script::Registry;
using kiz_core::element::script::ComponentType;
using kiz_core::element::script::empty_schema;
using kiz_core::element::script::RuntimeMethod;
using kiz_core::element::script::ScriptClass;

std::string panic_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Panic& p) {
    return p.message();
  }
  return "no panic";
}

struct TagA {};
struct TagB {};

ComponentType empty_type(std::string_view path) {
  return Registry::register_type(path, {}, &empty_schema<PropSpec>,
                                          &empty_schema<EventSpec>, &empty_schema<RuntimeMethod>,
                                          0, 0);
}

void add(ScriptModule& module, std::string_view path, kiz_core::base::TypeId id) {
  Registry::register_component(module, empty_type(path), nullptr, id,
                                        std::span<const ScriptClass* const>());
}

ScriptModule with_specifier(std::string_view specifier) {
  ScriptModule m = ScriptModule::new_();
  m.specifier = specifier;
  return m;
}

TEST(ComponentRegistry, ShortNames) {
  struct Case {
    std::string_view path;
    std::string_view short_name;
  };
  const Case cases[] = {{"kiz_base::data_table::DataTable", "DataTable"},
                        {"a::b::C<x::Y>", "C"},
                        {"Plain", "Plain"},
                        {"a::b::", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(empty_type(c.path).short_name, c.short_name);
  }
}

TEST(ComponentRegistry, RegistrationClashesStopTheProgram) {
  EXPECT_EQ(panic_message([] {
              ScriptModule m = with_specifier("kiz/base");
              add(m, "kiz_base::menu::Menu", kiz_core::base::type_id<TagA>());
              add(m, "kiz_base::menu::Menu", kiz_core::base::type_id<TagA>());
            }),
            "component `kiz_base::menu::Menu` is registered twice in `kiz/base`");
  EXPECT_TRUE(panic_message([] {
                ScriptModule m = with_specifier("kiz/base");
                add(m, "kiz_base::menu::Menu", kiz_core::base::type_id<TagA>());
                add(m, "kiz_base::menu::Menu", kiz_core::base::type_id<TagB>());
              }).starts_with("two different types named `kiz_base::menu::Menu` are registered in "
                             "`kiz/base` ("));
  EXPECT_EQ(panic_message([] {
              ScriptModule m = with_specifier("kiz/base");
              add(m, "a::Menu", kiz_core::base::type_id<TagA>());
              add(m, "b::Menu", kiz_core::base::type_id<TagB>());
            }),
            "components `a::Menu` and `b::Menu` are both exported as `Menu` in `kiz/base`: "
            "rename one");
  EXPECT_EQ(panic_message([] {
              ScriptModule m = ScriptModule::new_();
              add(m, "a::Menu", kiz_core::base::type_id<TagA>());
              add(m, "a::Menu", kiz_core::base::type_id<TagA>());
            }),
            "component `a::Menu` is registered twice");
}

TEST(ComponentRegistry, RegistrationsWithoutATypeAreCheckedAlike) {
  // A registration filed without a described type (the core's) goes through
  // the same checks and messages as a described one.
  using kiz_core::element::script::ComponentRegistration;
  auto bare = [](std::string_view path, std::string short_name, kiz_core::base::TypeId id) {
    return ComponentRegistration{std::move(short_name), path, id, {}, {}, nullptr, nullptr};
  };
  EXPECT_EQ(panic_message([&] {
              ScriptModule m = with_specifier("kiz/mobile");
              add(m, "kiz_core::mobile::TabBar", kiz_core::base::type_id<TagA>());
              Registry::register_component(
                  m, bare("kiz_core::mobile::TabBar", "TabBar", kiz_core::base::type_id<TagA>()));
            }),
            "component `kiz_core::mobile::TabBar` is registered twice in `kiz/mobile`");
  EXPECT_TRUE(panic_message([&] {
                ScriptModule m = with_specifier("kiz/mobile");
                Registry::register_component(
                    m, bare("a::TabBar", "TabBar", kiz_core::base::type_id<TagA>()));
                add(m, "a::TabBar", kiz_core::base::type_id<TagB>());
              }).starts_with("two different types named `a::TabBar` are registered in "
                             "`kiz/mobile` (are two versions of one package linked?)"));
  EXPECT_EQ(panic_message([&] {
              ScriptModule m = with_specifier("kiz/mobile");
              Registry::register_component(
                  m, bare("a::TabBar", "TabBar", kiz_core::base::type_id<TagA>()));
              add(m, "b::TabBar", kiz_core::base::type_id<TagB>());
            }),
            "components `a::TabBar` and `b::TabBar` are both exported as `TabBar` in "
            "`kiz/mobile`: rename one");
}

TEST(ComponentRegistry, Submodules) {
  struct Case {
    std::optional<std::string_view> parent;
    std::optional<std::string_view> child;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"kiz/base", "kiz/base/plot", ""},
      {"kiz/base", "kiz/base/", R"(a submodule is a UI set under a path of its set's specifier: Some("kiz/base/") under Some("kiz/base"))"},
      {"kiz/base", "kiz/baseplot", R"(a submodule is a UI set under a path of its set's specifier: Some("kiz/baseplot") under Some("kiz/base"))"},
      {"kiz/base", "kiz/other/plot", R"(a submodule is a UI set under a path of its set's specifier: Some("kiz/other/plot") under Some("kiz/base"))"},
      {"kiz/base", std::nullopt, R"(a submodule is a UI set under a path of its set's specifier: None under Some("kiz/base"))"},
      {std::nullopt, "kiz/base/plot", R"(a submodule is a UI set under a path of its set's specifier: Some("kiz/base/plot") under None)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child.value_or("None"));
    ScriptModule parent = ScriptModule::new_();
    parent.specifier = c.parent;
    ScriptModule child = ScriptModule::new_();
    child.specifier = c.child;
    const std::string got = panic_message(
        [&] { Registry::add_submodule(parent, std::move(child)); });
    EXPECT_EQ(got, c.message.empty() ? "no panic" : c.message);
    EXPECT_EQ(parent.submodules->size(), c.message.empty() ? 1u : 0u);
  }
}

TEST(BaseModule, HoldsTheWidgetSetsAndThePlotSubmodule) {
  EXPECT_EQ(widget_set_table().size(), 23u);
  EXPECT_EQ(widget_set_table().front().name, "core");
  EXPECT_EQ(widget_set_table().back().name, "term");
  const ScriptModule module = base_module::build();
  EXPECT_EQ(module.specifier, "kiz/base");
  EXPECT_EQ(module.components->size(), 76u);
  ASSERT_EQ(module.submodules->size(), 1u);
  const ScriptModule& plot = module.submodules->front();
  EXPECT_EQ(plot.specifier, "kiz/base/plot");
  EXPECT_EQ(plot.components->size(), 17u);
  const std::vector<std::string_view> exports = {"NavStack", "NavPage", "Dialog",
                                                 "createNavStack", "Input"};
  EXPECT_EQ(module.export_names.get(), exports);

  // Every type carries its short name, its path and a distinct type id.
  std::set<kiz_core::base::TypeId> ids;
  for (const auto* m : Registry::flatten(module)) {
    for (const auto& [path, reg] : m->components.get()) {
      ASSERT_NE(reg.type, nullptr) << path;
      EXPECT_EQ(reg.type->type_path, path);
      EXPECT_TRUE(path.starts_with("kiz_base::")) << path;
      EXPECT_EQ(reg.type->short_name, Registry::short_name_of(path));
      EXPECT_NE(reg.factory, nullptr) << path;
      ids.insert(reg.type_id);
    }
  }
  EXPECT_EQ(ids.size(), 93u);
}

TEST(BaseModule, FlagsFollowTheirTypes) {
  const ScriptModule module = base_module::build();
  const std::set<std::string_view> flag_a = {"ContextMenu", "Menu", "Submenu", "Popover",
                                             "HoverCard", "Sheet", "ResizablePanelGroup"};
  const std::set<std::string_view> flag_b = {"DataTable", "Plot", "Line", "Area",
                                             "Bar", "Rule", "Dot", "Cell",
                                             "Pie", "RadialLine", "Sankey", "Treemap"};
  for (const auto* m : Registry::flatten(module)) {
    for (const auto& [path, reg] : m->components.get()) {
      SCOPED_TRACE(path);
      EXPECT_EQ(reg.type->flag_a, flag_a.contains(reg.type->short_name) ? 1 : 0);
      EXPECT_EQ(reg.type->flag_b, flag_b.contains(reg.type->short_name) ? 1 : 0);
    }
  }
}

TEST(BaseModule, LookupFindsExactPathsAndMakesNewInstances) {
  const ScriptModule module = base_module::build();
  auto hit = Registry::lookup(module.components.get(), "kiz_base::toast::stack::ToastStack");
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->type->short_name, "ToastStack");
  ASSERT_NE(hit->instance, nullptr);
  EXPECT_EQ(hit->instance->component_type_name(), "kiz_base::toast::stack::ToastStack");
  auto again = Registry::lookup(module.components.get(), "kiz_base::toast::stack::ToastStack");
  EXPECT_EQ(again->type.get(), hit->type.get());
  EXPECT_NE(again->instance.get(), hit->instance.get());
  // A widget not built here says so and renders nothing.
  auto set = hit->instance->set_prop("closeOnEscape", std::nullopt);
  ASSERT_FALSE(set.has_value());
  EXPECT_NE(set.error().find("is not built"), std::string::npos);
  EXPECT_TRUE(hit->instance->once_view().is_plain());

  EXPECT_FALSE(Registry::lookup(module.components.get(), "kiz_base::toast::stack::toaststack"));
  EXPECT_FALSE(Registry::lookup(module.components.get(), "kiz_base::plot::Plot"));
  EXPECT_TRUE(Registry::lookup(module.submodules->front().components.get(),
                                        "kiz_base::plot::Plot"));
  EXPECT_FALSE(Registry::lookup({}, "kiz_base::plot::Plot"));
}

TEST(BaseModule, ThemeHookGivesTheDefaultTheme) {
  const ScriptModule module = base_module::build();
  auto without = Registry::run_theme_hook(module, std::nullopt);
  auto* outcome = std::get_if<kiz_core::element::script::ThemeOutcome>(&without);
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->tokens, theme::default_theme());
  auto bad = Registry::run_theme_hook(module, "{");
  EXPECT_NE(std::get_if<kiz_core::core::components::ThemeError>(&bad), nullptr);
  auto none = Registry::run_theme_hook(ScriptModule::new_(), std::nullopt);
  EXPECT_NE(std::get_if<kiz_core::element::script::NoThemeHook>(&none), nullptr);
}

TEST(Schemas, ToastStackAndScrollbarRecords) {
  const ScriptModule module = base_module::build();
  const auto& stack = *module.components->at(kToastStackPath).type;
  ASSERT_EQ(stack.props.size(), 4u);
  const PropSpec& children = stack.props[3];
  EXPECT_EQ(children.name, "children");
  EXPECT_EQ(children.type_text, "JSX.Element");
  EXPECT_EQ(children.decode, nullptr);
  EXPECT_EQ(children.optional, 1);
  EXPECT_EQ(children.kind, PropKind::Children);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(stack.props[i].name);
    EXPECT_EQ(stack.props[i].type_text, "");
    EXPECT_NE(stack.props[i].decode, nullptr);
    EXPECT_EQ(stack.props[i].kind, PropKind::Value);
  }
  ASSERT_EQ(stack.events.size(), 2u);
  EXPECT_EQ(stack.events[0].name, "expandedChange");
  EXPECT_EQ(stack.events[0].param, "event");
  EXPECT_EQ(stack.events[0].type_text, "");
  EXPECT_EQ(stack.events[1].name, "cancel");
  EXPECT_EQ(stack.events[1].param, "value");
  EXPECT_EQ(stack.events[1].type_text, "void");

  const auto& bar = *module.components->at(kScrollbarPath).type;
  std::vector<std::string_view> names;
  for (const PropSpec& p : bar.props) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"scroll", "axis", "mode", "motion",
                                                  "minThumbLength", "thumbClass", "thumbStyle",
                                                  "accessibilityLabel"}));
  EXPECT_TRUE(bar.events.empty());
  EXPECT_TRUE(bar.methods.empty());
  EXPECT_EQ(render_prop("renderItem", nullptr).type_text, "(value: ) => JSX.Element");
}

TEST(Schemas, DecodersBoxTheirValues) {
  kiz_core::element::JsonHost host;
  const ScriptModule module = base_module::build();
  const auto& stack = *module.components->at(kToastStackPath).type;
  auto placement = stack.props[1].decode(host.push_copy("leftCenter"));
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->get<ToastPlacement>(), ToastPlacement::LeftCenter);
  auto bad = stack.props[2].decode(host.push_copy(nullptr));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "expected a boolean, got null");
  auto motion = stack.props[0].decode(host.push_copy(nlohmann::json{{"duration", 100}}));
  ASSERT_TRUE(motion.has_value());
  EXPECT_EQ(motion->get<ToastMotion>().duration, std::chrono::milliseconds(100));
  EXPECT_EQ(motion->get<ToastMotion>().exit_duration, std::chrono::milliseconds(200));
  auto motion_error = stack.props[0].decode(host.push_copy(nlohmann::json{{"collapsedVisible", 1.5}}));
  ASSERT_FALSE(motion_error.has_value());
  EXPECT_EQ(motion_error.error(), "`collapsedVisible`: expected an integer that fits u64, got 1.5");

  const auto& bar = *module.components->at(kScrollbarPath).type;
  auto label = bar.props[7].decode(host.push_copy(nullptr));
  ASSERT_TRUE(label.has_value());
  EXPECT_FALSE(label->get<std::optional<kiz_core::base::SharedStr>>().has_value());
  auto scroll = bar.props[0].decode(host.push_copy(3));
  ASSERT_FALSE(scroll.has_value());
  EXPECT_EQ(scroll.error(), "expected a node, got 3");
}

}  // namespace
}  // namespace kiz_base::lib
