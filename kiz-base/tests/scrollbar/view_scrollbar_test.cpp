#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/script/request_list.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_testing/log_capture.hpp>

#include <kiz_base/lib/base_module.hpp>
#include <kiz_base/lib/once_element.hpp>
#include <kiz_base/scrollbar/scrollbar.hpp>
#include <kiz_base/scrollbar/view_scrollbar.hpp>

#include "../lib/test_host.hpp"

namespace kiz_base::scrollbar {
namespace {

using kiz_core::element::JsonHost;
using kiz_core::element::ScrollbarPart;
using kiz_core::reactive::Owner;
using kiz_core::reactive::ReactiveRuntime;
using kiz_testing::LogCapture;
using lib::Orientation;
using nlohmann::json;

class ViewScrollbarTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReactiveRuntime::swap_current(&rt_); }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  ScrollbarTheme theme(const json& value) {
    Decoded<ScrollbarTheme> decoded = to_scrollbar_theme(host_.push_copy(value));
    EXPECT_TRUE(decoded.has_value()) << decoded.error();
    return decoded.value_or(ScrollbarTheme{});
  }
  static kiz_core::element::ComponentObject& object(Element& element) {
    auto& component = std::get<kiz_core::element::kind::Component>(element.kind);
    return *std::get<kiz_core::element::BoxedComponent>(component.content);
  }

  ReactiveRuntime rt_;
  ReactiveRuntime* previous_ = nullptr;
  JsonHost host_;
};

const json kStyledVertical = {
    {"vertical",
     {{"class", "bar"},
      {"style", {{"opacity", 0.5}}},
      {"thumbClass", "thumb"},
      {"thumbStyle", {{"opacity", 1}}},
      {"accessibilityLabel", "Scroll"}}},
    {"horizontal", {{"class", "wide"}}},
};

TEST_F(ViewScrollbarTest, ThemesDecodeWithTheirDefaultsAndNamedErrors) {
  EXPECT_EQ(theme(json::object()), ScrollbarTheme{});
  const ScrollbarTheme exit_only = theme(json{{"motion", {{"exit", 5}}}});
  EXPECT_EQ(exit_only.motion.idle, 2000.0);
  EXPECT_EQ(exit_only.motion.enter, 0.0);
  EXPECT_EQ(exit_only.motion.exit, 5.0);
  EXPECT_EQ(theme(json{{"vertical", nullptr}}).vertical, std::nullopt);

  const ScrollbarTheme styled = theme(kStyledVertical);
  ASSERT_TRUE(styled.vertical.has_value());
  EXPECT_EQ(styled.vertical->class_, SharedStr("bar"));
  EXPECT_EQ(styled.vertical->thumb_class, SharedStr("thumb"));
  EXPECT_EQ(styled.vertical->accessibility_label, SharedStr("Scroll"));
  ASSERT_NE(styled.vertical->style.rules, nullptr);
  EXPECT_EQ(styled.vertical->style.rules->size(), 1u);
  ASSERT_NE(styled.vertical->thumb_style.rules, nullptr);
  EXPECT_EQ(styled.vertical->thumb_style.rules->size(), 1u);
  ASSERT_TRUE(styled.horizontal.has_value());
  EXPECT_EQ(styled.horizontal->style.rules, nullptr) << "no style given: the empty style";

  struct Case {
    json value;
    std::string error;
  };
  const Case errors[] = {
      {json("thin"), R"(expected an object, got "thin")"},
      {json{{"mode", "never"}},
       R"(`mode`: expected one of "scrolling" | "hover" | "always", got "never")"},
      {json{{"motion", 3}}, "`motion`: expected an object, got 3"},
      {json{{"minThumbLength", "a"}}, R"(`minThumbLength`: expected a number, got "a")"},
      {json{{"vertical", {{"class", 3}}}}, "`vertical`: `class`: expected a string, got 3"},
      {json{{"horizontal", true}}, "`horizontal`: expected an object, got true"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.value.dump());
    Decoded<ScrollbarTheme> decoded = to_scrollbar_theme(host_.push_copy(c.value));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST_F(ViewScrollbarTest, ThemesCompareFieldByField) {
  const ScrollbarTheme base = theme(kStyledVertical);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string_view what;
    void (*change)(ScrollbarTheme&);
    bool equal;
  };
  const Case cases[] = {
      {"a copy", [](ScrollbarTheme&) {}, true},
      {"mode", [](ScrollbarTheme& t) { t.mode = ScrollbarMode::Always; }, false},
      {"the same length", [](ScrollbarTheme& t) { t.min_thumb_length = 48.0f; }, true},
      {"length", [](ScrollbarTheme& t) { t.min_thumb_length = 40.0f; }, false},
      {"motion", [](ScrollbarTheme& t) { t.motion.thumb_hover_entrance = kiz_core::element::ScrollbarEntrance::SlideAndFade; }, false},
      {"no vertical part", [](ScrollbarTheme& t) { t.vertical.reset(); }, false},
      {"class", [](ScrollbarTheme& t) { t.vertical->class_ = SharedStr::copy("bars"); }, false},
      {"the same class text, copied", [](ScrollbarTheme& t) { t.vertical->class_ = SharedStr::copy("bar"); }, true},
      {"style", [](ScrollbarTheme& t) { t.vertical->style = ElementStyle(); }, false},
      {"thumb style", [](ScrollbarTheme& t) { t.vertical->thumb_style = t.vertical->style; }, false},
      {"label", [](ScrollbarTheme& t) { t.vertical->accessibility_label.reset(); }, false},
      {"horizontal part", [](ScrollbarTheme& t) { t.horizontal->thumb_class = SharedStr("t"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollbarTheme changed = base;
    c.change(changed);
    EXPECT_EQ(changed == base, c.equal);
  }
  ScrollbarTheme idle_nan;
  idle_nan.motion.idle = nan;
  EXPECT_FALSE(idle_nan == idle_nan) << "numbers compare by IEEE equality";
}

TEST_F(ViewScrollbarTest, PropsAreSetByNameAndReportChanges) {
  ViewScrollbarProps props;
  const ScrollbarTheme themed = theme(kStyledVertical);
  struct Step {
    std::string_view name;
    std::optional<AnyRc> value;
    std::expected<bool, std::string> result;
  };
  const Step steps[] = {
      {"horizontal", AnyRc(false), false},
      {"horizontal", AnyRc(true), true},
      {"horizontal", AnyRc(true), false},
      {"thumb", AnyRc(true), std::unexpected(std::string("unknown prop `thumb`"))},
      {"horizontal", AnyRc(1.0), std::unexpected(std::string("`horizontal`: a value of another type"))},
      {"horizontal", std::nullopt, true},
      {"target", AnyRc(ScrollTarget(scroll_target::Node{7})), true},
      {"target", AnyRc(ScrollTarget(scroll_target::Node{7})), false},
      {"target", AnyRc(ScrollTarget(scroll_target::ElementRef{7, 0})), true},
      {"target", AnyRc(std::optional<uint32_t>(7)), std::unexpected(std::string("`target`: a value of another type"))},
      {"target", std::nullopt, true},
      {"theme", std::nullopt, false},
      {"theme", AnyRc(themed), true},
      {"theme", AnyRc(themed), false},
      {"theme", std::nullopt, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(fmt::format("step {}: {}", i, s.name));
    const ViewScrollbarProps before = props;
    EXPECT_EQ(props.set_prop(s.name, s.value), s.result);
    if (!s.result) {
      EXPECT_EQ(props.horizontal, before.horizontal);
      EXPECT_EQ(props.target, before.target);
      EXPECT_EQ(props.theme, before.theme);
    }
  }
  EXPECT_EQ(props.theme, ScrollbarTheme{});
  EXPECT_FALSE(props.horizontal);
  EXPECT_EQ(props.target, ScrollTarget());

  lib::TypeCollector types;
  std::vector<std::string_view> names;
  for (const lib::PropSpec& p : ViewScrollbar::prop_names(types)) {
    names.push_back(p.name);
    EXPECT_EQ(p.kind, lib::PropKind::Value);
    EXPECT_EQ(p.optional, 1);
    EXPECT_TRUE(p.type_text.empty());
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"target", "horizontal", "theme"}));
}

TEST_F(ViewScrollbarTest, ViewPutsTheThemedBarOfItsAxisInAContainer) {
  struct Case {
    std::string_view what;
    json theme;
    bool horizontal;
    std::optional<std::string_view> container_class;
    std::size_t container_rules;  // the part's style and the pointer rule
    Orientation axis;
    std::optional<std::string_view> thumb_class;
  };
  const Case cases[] = {
      {"vertical", kStyledVertical, false, "bar", 2, Orientation::Vertical, "thumb"},
      {"horizontal", kStyledVertical, true, "wide", 1, Orientation::Horizontal, std::nullopt},
      {"no part", json{{"mode", "always"}}, true, std::nullopt, 1, Orientation::Horizontal,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewScrollbarProps props{theme(c.theme), scroll_target::Node{9}, c.horizontal};
    const Element container = ViewScrollbar::view(props);
    EXPECT_EQ(container.attrs.class_text.has_value(), c.container_class.has_value());
    if (c.container_class) {
      EXPECT_EQ(container.attrs.class_text->view(), *c.container_class);
    }
    ASSERT_NE(container.style.rules, nullptr);
    ASSERT_EQ(container.style.rules->size(), c.container_rules);
    const auto* pointer =
        std::get_if<kiz_core::element::decl::Set>(&container.style.rules->back().declaration);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->property, kiz_core::style::StyleProperty::PointerEvents);
    const auto* events = pointer->value.get_if<kiz_core::style::value::PointerEvents>();
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->value, std::optional<uint8_t>(2)) << "box-none";

    ASSERT_EQ(container.children.size(), 1u);
    const ScrollbarProps& bar = lib::props_in<Scrollbar>(container.children[0]);
    EXPECT_EQ(bar.scroll.prop().get_untracked(), ScrollTarget(scroll_target::Node{9}));
    EXPECT_EQ(bar.axis.prop().get_untracked(), c.axis);
    EXPECT_EQ(bar.mode.prop().get_untracked(), props.theme.mode);
    EXPECT_EQ(bar.min_thumb_length.prop().get_untracked(), 48.0f);
    const std::optional<SharedStr> thumb = bar.thumb_class.prop().get_untracked();
    EXPECT_EQ(thumb.has_value(), c.thumb_class.has_value());
    if (c.thumb_class) {
      EXPECT_EQ(thumb->view(), *c.thumb_class);
    }
  }
}

TEST_F(ViewScrollbarTest, TheFactoryMakesBarsOnlyForThemedAxes) {
  const HostValue vertical_only = host_.push_copy(json{{"vertical", json::object()}});
  std::optional<Element> bar = ViewScrollbar::for_node(ThemeSource{&vertical_only, nullptr}, 4, false);
  ASSERT_TRUE(bar.has_value());
  const ViewScrollbarProps& props = lib::props_in<ViewScrollbar>(*bar);
  EXPECT_EQ(props.target, ScrollTarget(scroll_target::Node{4}));
  EXPECT_FALSE(props.horizontal);
  EXPECT_TRUE(props.theme.vertical.has_value());
  EXPECT_EQ(lib::props_in<ViewScrollbar>(*bar).theme.horizontal, std::nullopt);

  LogCapture logs;
  EXPECT_FALSE(ViewScrollbar::for_node(ThemeSource{&vertical_only, nullptr}, 4, true).has_value());
  EXPECT_FALSE(ViewScrollbar::for_node(ThemeSource{}, 4, false).has_value());
  EXPECT_TRUE(logs.records().empty()) << "a missing part or theme is silent";

  const HostValue broken = host_.push_copy(3);
  EXPECT_FALSE(ViewScrollbar::for_node(ThemeSource{&broken, nullptr}, 4, false).has_value());
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].level, kiz_core::base::Level::Warn);
  EXPECT_EQ(logs.records()[0].target, "js");
  EXPECT_EQ(logs.records()[0].module_path, "kiz_base::scrollbar");
  EXPECT_EQ(logs.records()[0].message, "`scrollbar`: expected an object, got 3");

  // A shared theme, as the module's factory hands it on.
  auto settings = std::make_shared<kiz_core::element::ScrollbarSettings>();
  settings->horizontal = ScrollbarPart{SharedStr("h"), std::nullopt, std::nullopt};
  const auto module = lib::base_module::build();
  ASSERT_NE(module.scrollbar_factory, nullptr);
  std::optional<Element> made = module.scrollbar_factory->make(settings, 11, true);
  ASSERT_TRUE(made.has_value());
  const ViewScrollbarProps& shared = lib::props_in<ViewScrollbar>(*made);
  EXPECT_TRUE(shared.horizontal);
  EXPECT_EQ(shared.target, ScrollTarget(scroll_target::Node{11}));
  ASSERT_TRUE(shared.theme.horizontal.has_value());
  EXPECT_EQ(shared.theme.horizontal->class_, SharedStr("h"));
  EXPECT_FALSE(module.scrollbar_factory->make(settings, 11, false).has_value());
  EXPECT_FALSE(module.scrollbar_factory->make(nullptr, 11, true).has_value());
}

TEST_F(ViewScrollbarTest, SetThemeQueuesOneFactoryRequestWithItsThemeEachRun) {
  namespace script = kiz_core::element::script;
  const auto module = lib::base_module::build();
  const auto set_theme =
      std::get<script::RequestBinding>(module.namespaces->at("Scrollbar").runtime->members[0].binding);
  testing::FaultyHost host;
  struct Case {
    const char* what;
    std::vector<json> arguments;
    bool vertical_bar;
    bool horizontal_bar;
  };
  const Case cases[] = {
      {"no argument: no theme", {}, false, false},
      {"null: no theme", {nullptr}, false, false},
      {"a vertical part only", {json{{"vertical", {{"class", "bar"}}}}}, true, false},
      {"both parts, with styles", {kStyledVertical}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.call_args = c.arguments;
    auto action = set_theme(host);
    ASSERT_TRUE(action.has_value());
    script::PlatformRequestList requests;
    std::move(*action).apply(requests);
    ASSERT_EQ(requests.entries().size(), 1u);
    const auto* request = std::get_if<script::ScrollbarFactoryRequest>(&requests.entries()[0]);
    ASSERT_NE(request, nullptr);
    ASSERT_NE(request->factory, nullptr);
    std::optional<Element> vertical = request->factory->make(nullptr, 6, false);
    EXPECT_EQ(vertical.has_value(), c.vertical_bar);
    EXPECT_EQ(request->factory->make(nullptr, 6, true).has_value(), c.horizontal_bar);
    if (vertical) {
      const ViewScrollbarProps& props = lib::props_in<ViewScrollbar>(*vertical);
      EXPECT_EQ(props.target, ScrollTarget(scroll_target::Node{6}));
      // Styles compare by their rule records, so two decodes of one theme are
      // compared part by part: classes, label and the styles' rule counts.
      const ScrollbarTheme expected = theme(c.arguments[0]);
      ASSERT_EQ(props.theme.vertical.has_value(), expected.vertical.has_value());
      ASSERT_EQ(props.theme.horizontal.has_value(), expected.horizontal.has_value());
      const auto rules = [](const ElementStyle& style) {
        return style.rules ? style.rules->size() : std::size_t{0};
      };
      for (const auto& [got, want] : {std::pair{&props.theme.vertical, &expected.vertical},
                                      std::pair{&props.theme.horizontal, &expected.horizontal}}) {
        if (!want->has_value()) continue;
        EXPECT_EQ((*got)->class_, (*want)->class_);
        EXPECT_EQ((*got)->thumb_class, (*want)->thumb_class);
        EXPECT_EQ((*got)->accessibility_label, (*want)->accessibility_label);
        EXPECT_EQ(rules((*got)->style), rules((*want)->style)) << "the decoded styles are kept";
        EXPECT_EQ(rules((*got)->thumb_style), rules((*want)->thumb_style));
      }
    }
  }
  // A theme that does not decode queues nothing.
  host.call_args = {"x"};
  EXPECT_FALSE(set_theme(host).has_value());
}

TEST_F(ViewScrollbarTest, ItsComponentElementBindsHostPropsAndMakesTheView) {
  Element element = ViewScrollbar::element(ViewScrollbarProps{});
  kiz_core::element::ComponentObject& bar = object(element);
  EXPECT_EQ(bar.type_name(), "kiz_base::scrollbar::ViewScrollbar");
  struct Case {
    std::string_view name;
    std::optional<json> value;
    kiz_core::element::HostResult<bool> result;
  };
  const Case cases[] = {
      {"horizontal", json(true), true},
      {"horizontal", std::nullopt, true},
      {"horizontal", json(true), true},
      {"theme", json{{"horizontal", {{"class", "h"}}}}, true},
      {"target", json(nullptr), false},
      // The JSON host holds no node references.
      {"target", json(5), std::unexpected(std::string("expected a node, got 5"))},
      {"horizontal", json("yes"), std::unexpected(std::string(R"(expected a boolean, got "yes")"))},
      {"thumb", json(1), std::unexpected(std::string("unknown prop `thumb`"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HostValue> value;
    if (c.value) value.emplace(host_.push_copy(*c.value));
    EXPECT_EQ(bar.bind_prop(c.name, std::move(value)), c.result);
  }
  const ViewScrollbarProps& props = lib::props_in<ViewScrollbar>(element);
  EXPECT_TRUE(props.horizontal);
  EXPECT_EQ(props.target, ScrollTarget());

  const Owner owner = Owner::from_index(rt_.create_scope());
  bar.attach(3, owner);
  const Element view = bar.view();
  ASSERT_TRUE(view.attrs.class_text.has_value());
  EXPECT_EQ(view.attrs.class_text->view(), "h");
  ASSERT_EQ(view.children.size(), 1u);
  EXPECT_EQ(lib::props_in<Scrollbar>(view.children[0]).axis.prop().get_untracked(),
            Orientation::Horizontal);
  bar.dispose();
}

TEST_F(ViewScrollbarTest, OtherElementsHoldNoViewScrollbarProps) {
  const Element plain;
  const Element other = Scrollbar::element(ScrollbarProps::new_());
  for (const Element* element : {&plain, &other}) {
    EXPECT_EQ(kiz_core::base::catch_panic([&] { (void)lib::props_in<ViewScrollbar>(*element); }),
              std::string(lib::kNotComponentProps));
  }
}

TEST_F(ViewScrollbarTest, TheHostedInstanceOwnsAPlainRecord) {
  auto bar = ViewScrollbar::new_hosted();
  EXPECT_EQ(bar->component_type_name(), "kiz_base::scrollbar::ViewScrollbar");
  ASSERT_TRUE(bar->set_prop("horizontal", AnyRc(true)).has_value());
  auto& instance = static_cast<lib::HostedInstance<ViewScrollbar>&>(*bar);
  EXPECT_TRUE(instance.props().horizontal);
  auto unknown = bar->set_prop("axis", AnyRc(true));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown prop `axis`");
  ViewScrollbarProps given;
  given.target = scroll_target::Node{2};
  bar->once_set_props(kiz_core::base::AnyBox(given));
  EXPECT_EQ(instance.props().target, ScrollTarget(scroll_target::Node{2}));
  bar->dispose();
}

}  // namespace
}  // namespace kiz_base::scrollbar
