#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/reactive.hpp>

#include <kiz_base/lib/once_element.hpp>
#include <kiz_base/scrollbar/scroll_target.hpp>
#include <kiz_base/scrollbar/scrollbar.hpp>
#include <kiz_base/scrollbar/view_scrollbar.hpp>

namespace kiz_base::scrollbar {
namespace {

using kiz_core::base::AnyRc;
using kiz_core::element::HostValueId;
using nlohmann::json;

// NodeHost: a JSON host whose `{"node": n}` objects are node references.
class NodeHost : public kiz_core::element::JsonHost {
 public:
  std::optional<uint32_t> as_node(const HostValueId& v) override {
    const json value = to_json(v);
    if (value.is_object() && value.size() == 1 && value.contains("node") &&
        value["node"].is_number_integer()) {
      return value["node"].get<uint32_t>();
    }
    return std::nullopt;
  }
};

TEST(ScrollTargetTest, EqualWhenTagsAndTheirPartsMatch) {
  using scroll_target::ElementRef;
  using scroll_target::None;
  using scroll_target::Node;
  struct Case {
    ScrollTarget a;
    ScrollTarget b;
    bool equal;
  };
  const Case cases[] = {
      {None{}, None{}, true},
      {Node{3}, Node{3}, true},
      {Node{3}, Node{4}, false},
      {ElementRef{1, 2}, ElementRef{1, 2}, true},
      {ElementRef{1, 2}, ElementRef{1, 3}, false},
      {ElementRef{1, 2}, ElementRef{2, 2}, false},
      // Same words, other tag.
      {ElementRef{3, 0}, Node{3}, false},
      {Node{0}, None{}, false},
      {ElementRef{0, 0}, None{}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
    EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
  }
  EXPECT_EQ(ScrollTarget().index(), 0u) << "the default is no target";
  EXPECT_EQ(ScrollTarget(ElementRef{}).index(), 1u);
  EXPECT_EQ(ScrollTarget(Node{}).index(), 2u);
}

TEST(ScrollTargetTest, OnlyANodeTargetIsObserved) {
  EXPECT_EQ(observed_node(scroll_target::Node{8}), std::optional<uint32_t>(8));
  EXPECT_EQ(observed_node(scroll_target::None{}), std::nullopt);
  EXPECT_EQ(observed_node(scroll_target::ElementRef{8, 1}), std::nullopt);
}

// Both props decode a node to tag 2 and null or undefined to tag 0.
TEST(ScrollTargetTest, TheScrollAndTargetPropsDecodeHostValues) {
  NodeHost host;
  struct Case {
    const char* what;
    std::optional<json> value;  // none: undefined
    std::expected<ScrollTarget, std::string> want;
  };
  const Case cases[] = {
      {"a node", json{{"node", 5}}, ScrollTarget(scroll_target::Node{5})},
      {"null", json(nullptr), ScrollTarget()},
      {"undefined", std::nullopt, ScrollTarget()},
      {"a number", json(5), std::unexpected(std::string("expected a node, got 5"))},
      {"an object", json{{"id", 5}},
       std::unexpected(std::string(R"(expected a node, got {"id":5})"))},
  };
  lib::TypeCollector types;
  const std::vector<lib::PropSpec> bar_props = Scrollbar::prop_names(types);
  const std::vector<lib::PropSpec> view_props = ViewScrollbar::prop_names(types);
  for (std::string_view path : {Scrollbar::kTypePath, kViewScrollbarPath}) {
    const bool bar = path == Scrollbar::kTypePath;
    const std::string_view prop = bar ? "scroll" : "target";
    const lib::PropSpec* spec = nullptr;
    for (const auto& p : bar ? bar_props : view_props) {
      if (p.name == prop) spec = &p;
    }
    ASSERT_NE(spec, nullptr) << path;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + ": " + c.what);
      kiz_core::element::HostValue value =
          c.value ? host.push_copy(*c.value)
                  : kiz_core::element::HostValue(host, host.make_undefined());
      std::expected<AnyRc, std::string> got = spec->decode(value);
      ASSERT_EQ(got.has_value(), c.want.has_value());
      if (c.want) {
        EXPECT_EQ(got->get<ScrollTarget>(), *c.want);
      } else {
        EXPECT_EQ(got.error(), c.want.error());
      }
    }
  }
}

// A decoded node target reaches the bar's `scroll` signal and the factory's
// bars follow their node.
TEST(ScrollTargetTest, TheViewScrollbarHandsItsTargetToTheBar) {
  struct Runtime {
    kiz_core::reactive::ReactiveRuntime rt;
    kiz_core::reactive::ReactiveRuntime* previous =
        kiz_core::reactive::ReactiveRuntime::swap_current(&rt);
    ~Runtime() { kiz_core::reactive::ReactiveRuntime::set_current(previous); }
  } runtime;
  ViewScrollbarProps props;
  const std::expected<bool, std::string> changed =
      props.set_prop("target", AnyRc(ScrollTarget(scroll_target::ElementRef{4, 9})));
  ASSERT_TRUE(changed.has_value() && *changed);
  const Element container = ViewScrollbar::view(props);
  ASSERT_EQ(container.children.size(), 1u);
  const ScrollbarProps& bar = lib::props_in<Scrollbar>(container.children[0]);
  const ScrollTarget held = bar.scroll.prop().get_untracked();
  EXPECT_EQ(held, ScrollTarget(scroll_target::ElementRef{4, 9}));
  EXPECT_EQ(observed_node(held), std::nullopt) << "an element reference follows nothing";

  auto settings = std::make_shared<kiz_core::element::ScrollbarSettings>();
  settings->vertical = kiz_core::element::ScrollbarPart{};
  std::optional<Element> made = ViewScrollbar::for_node(ThemeSource{nullptr, settings}, 12, false);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(observed_node(lib::props_in<ViewScrollbar>(*made).target), std::optional<uint32_t>(12));
}

}  // namespace
}  // namespace kiz_base::scrollbar
