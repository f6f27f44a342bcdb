#include <gtest/gtest.h>

#include <kiz_base/lib/dock_values.hpp>
#include <kiz_base/lib/editor_values.hpp>
#include <kiz_base/lib/item_values.hpp>
#include <kiz_base/lib/prop_decoders.hpp>
#include <kiz_base/scrollbar/view_scrollbar.hpp>

#include "test_host.hpp"

namespace kiz_base::lib {
namespace {

using nlohmann::json;

const json kPosition = {{"line", 1}, {"column", 2}};
const json kRange = {{"start", kPosition}, {"end", kPosition}};

class Records : public ::testing::Test {
 protected:
  HostValue v(const json& value) { return host_.push_copy(value); }
  testing::FaultyHost host_;
};

TEST_F(Records, DiagnosticDefaultsAndOrder) {
  auto minimal = to_diagnostic(v(json{{"range", kRange}, {"message", "m"}, {"severity", nullptr}}));
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(minimal->severity, DiagnosticSeverity::Error);
  EXPECT_EQ(minimal->range, (EditorRange{{1, 2}, {1, 2}}));
  EXPECT_TRUE(minimal->source.is_absent());
  EXPECT_TRUE(minimal->code.is_absent());
  EXPECT_TRUE(minimal->code_description.is_absent());
  EXPECT_TRUE(minimal->tags.empty());
  EXPECT_TRUE(minimal->related_information.empty());

  struct Case {
    const char* what;
    json value;
    std::string error;
  };
  const Case cases[] = {
      {"not an object", json{1}, "expected an object, got [1]"},
      {"range first", json::object(), "`range` is missing"},
      {"message", json{{"range", kRange}}, "`message` is missing"},
      {"severity", json{{"range", kRange}, {"message", "m"}, {"severity", "fatal"}},
       R"(`severity`: expected one of "error" | "warning" | "info" | "hint", got "fatal")"},
      {"numeric code", json{{"range", kRange}, {"message", "m"}, {"code", 7}},
       "`code`: expected a string, got 7"},
      {"code description href",
       json{{"range", kRange}, {"message", "m"}, {"codeDescription", json::object()}},
       "`codeDescription`: `href` is missing"},
      {"related location",
       json{{"range", kRange}, {"message", "m"}, {"relatedInformation", {{{"message", "x"}}}}},
       "`relatedInformation`: [0]: `location` is missing"},
      {"location range",
       json{{"range", kRange},
            {"message", "m"},
            {"relatedInformation", {{{"location", {{"uri", "a"}}}, {"message", "x"}}}}},
       "`relatedInformation`: [0]: `location`: `range` is missing"},
      {"range column", json{{"range", {{"start", {{"line", 1}}}, {"end", kPosition}}}},
       "`range`: `start`: `column` is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_diagnostic(v(c.value)).error(), c.error);
    EXPECT_EQ(host_.open(), 0u);
  }
}

TEST_F(Records, DecorationMarksTakeTheirDefaults) {
  auto decoration = to_editor_decoration(
      v(json{{"range", kRange}, {"gutter", json::object()}, {"overviewRuler", {{"class", "c"}}},
             {"token", nullptr}}));
  ASSERT_TRUE(decoration.has_value());
  ASSERT_TRUE(decoration->gutter.has_value());
  EXPECT_EQ(decoration->gutter->placement, GutterPlacement::Lines);
  ASSERT_TRUE(decoration->overview_ruler.has_value());
  EXPECT_EQ(decoration->overview_ruler->lane, RulerLane::Center);
  EXPECT_EQ(decoration->overview_ruler->class_->view(), "c");
  EXPECT_TRUE(decoration->token.is_null());
  EXPECT_TRUE(decoration->style.is_absent());
  EXPECT_EQ(to_editor_decoration(v(json{{"range", kRange}, {"gutter", "x"}})).error(),
            R"(`gutter`: expected an object, got "x")");
}

TEST_F(Records, ColumnsKeepNullApartFromNotGiven) {
  auto column = to_data_table_column(
      v(json{{"key", "k"}, {"title", nullptr}, {"width", 80}, {"fixed", false}, {"align", "end"}}));
  ASSERT_TRUE(column.has_value());
  EXPECT_TRUE(column->title.is_null());
  EXPECT_TRUE(column->cell_class.is_absent());
  EXPECT_EQ(*column->width, 80.0f);
  EXPECT_EQ(column->fixed, ColumnPin::None);
  EXPECT_EQ(column->align, Alignment::End);
  EXPECT_EQ(to_data_table_column(v(json{{"key", "k"}, {"fixed", "middle"}})).error(),
            R"(`fixed`: expected true, false, "left" or "right", got "middle")");
  EXPECT_EQ(to_data_table_column(v(json{{"title", "T"}})).error(), "`key` is missing");
}

TEST_F(Records, AlertDialogOptions) {
  auto options = read_alert_dialog_options(v(json{
      {"title", "Delete?"},
      {"actions", {{{"label", "Cancel"}, {"id", "c"}, {"role", "cancel"}}, {{"label", "OK"}, {"id", "ok"}}}},
      {"presentation", "actionSheet"}}));
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->title->view(), "Delete?");
  ASSERT_EQ(options->actions.size(), 2u);
  EXPECT_EQ(options->actions[0].role, ActionRole::Cancel);
  EXPECT_EQ(options->actions[1].role, ActionRole::Default);
  EXPECT_EQ(options->presentation, DialogPresentation::ActionSheet);
  EXPECT_EQ(read_alert_dialog_options(v(json{{"title", "x"}})).error(), "`actions` is missing");
  EXPECT_EQ(read_alert_dialog_options(v("x")).error(), R"(expected an object, got "x")");
}

json tabs(std::vector<std::string> panels) { return json{{"type", "tabs"}, {"panels", panels}}; }
json split(json children) {
  return json{{"type", "split"}, {"axis", "horizontal"}, {"children", std::move(children)}};
}

TEST_F(Records, DockLayouts) {
  auto layout = to_dock_layout(v(json{{"center", tabs({"a", "b"})}, {"left", nullptr}}));
  ASSERT_TRUE(layout.has_value());
  const auto* center = std::get_if<dock_node::Tabs>(&layout->center.kind);
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(center->panels, (std::vector<SharedStr>{SharedStr("a"), SharedStr("b")}));
  EXPECT_EQ(center->active_index, 0u);
  EXPECT_FALSE(layout->left || layout->right || layout->bottom);

  json with_sizes = split(json{tabs({"a"}), tabs({"b"})});
  with_sizes["sizes"] = json{0.5, nullptr};
  auto sized = to_dock_node(v(with_sizes));
  ASSERT_TRUE(sized.has_value());
  const auto& s = std::get<dock_node::Split>(sized->kind);
  EXPECT_EQ(s.axis, Orientation::Horizontal);
  EXPECT_EQ(s.children.size(), 2u);
  EXPECT_EQ(s.sizes, (std::vector<std::optional<float>>{0.5f, std::nullopt}));
  EXPECT_TRUE(std::get<dock_node::Split>(to_dock_node(v(split(json::array())))->kind).sizes.empty());

  auto side = to_dock_layout(v(json{{"center", tabs({})},
                                    {"bottom", {{"layout", tabs({"log"})}, {"size", nullptr}, {"open", true}}}}));
  ASSERT_TRUE(side.has_value());
  ASSERT_TRUE(side->bottom.has_value());
  EXPECT_TRUE(side->bottom->size.is_null());
  EXPECT_EQ(side->bottom->open, true);

  struct Case {
    const char* what;
    json value;
    std::string error;
  };
  const Case cases[] = {
      {"no center", json::object(), "`center` is missing"},
      {"null center", json{{"center", nullptr}}, "`center` is missing"},
      {"center kind", json{{"center", 3}}, "`center`: expected a DockNode, got 3"},
      {"no children", json{{"center", {{"type", "split"}, {"axis", "vertical"}}}},
       "`center`: `children`: expected an array, got undefined"},
      {"type case", json{{"center", {{"type", "Tabs"}, {"panels", json::array()}}}},
       R"(`center`: `type`: expected "split" or "tabs", got "Tabs")"},
      {"no type", json{{"center", {{"panels", json::array()}}}}, "`center`: `type` is missing"},
      {"negative id", json{{"center", {{"id", -1}, {"type", "tabs"}, {"panels", json::array()}}}},
       "`center`: `id`: expected an integer that fits u64, got -1"},
      {"fractional id", json{{"center", {{"id", 1.5}, {"type", "tabs"}, {"panels", json::array()}}}},
       "`center`: `id`: expected an integer that fits u64, got 1.5"},
      {"child panels", json{{"center", split(json{tabs({"a"}), {{"type", "tabs"}}})}},
       "`center`: `children`: [1]: `panels` is missing"},
      {"side layout", json{{"center", tabs({})}, {"right", json::object()}}, "`right`: `layout` is missing"},
      {"not an object", json(nullptr), "expected an object, got null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_dock_layout(v(c.value)).error(), c.error);
    EXPECT_EQ(host_.open(), 0u);
  }
}

TEST_F(Records, DockNodesNestAtMost32LevelsDeep) {
  // chain(n): a split whose deepest node lies n levels below it.
  auto chain = [](int n) {
    json node = tabs({"leaf"});
    for (int i = 0; i < n; ++i) node = split(json{node});
    return node;
  };
  EXPECT_TRUE(to_dock_layout(v(json{{"center", chain(32)}})).has_value());
  std::string expected = "a DockNode nested deeper than 32";
  for (int i = 0; i < 33; ++i) expected = "`children`: [0]: " + expected;
  EXPECT_EQ(to_dock_layout(v(json{{"center", chain(33)}})).error(), "`center`: " + expected);
  EXPECT_EQ(host_.open(), 0u);
}

TEST_F(Records, DockPanelsAndTheirProps) {
  auto panels = decode_dock_panels(v(json{{{"id", "a"}, {"closable", false}}, {{"id", "b"}, {"visible", nullptr}}}));
  ASSERT_TRUE(panels.has_value());
  const auto& list = panels->get<std::vector<DockPanelSpec>>();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (DockPanelSpec{SharedStr("a"), false, std::nullopt, std::nullopt}));
  EXPECT_EQ(list[1], (DockPanelSpec{SharedStr("b"), std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(decode_dock_panels(v(nullptr)).error(), "expected an array, got null");
  EXPECT_EQ(decode_dock_panels(v(json{json::object()})).error(), "[0]: `id` is missing");

  EXPECT_FALSE(decode_optional_dock_layout(v(nullptr))->get<std::optional<DockLayout>>());
  auto layout = decode_optional_dock_layout(v(json{{"center", tabs({"a"})}}));
  ASSERT_TRUE(layout.has_value());
  EXPECT_TRUE(layout->get<std::optional<DockLayout>>().has_value());
  EXPECT_EQ(decode_optional_dock_layout(v(json::object())).error(), "`center` is missing");
}

TEST_F(Records, ScrollbarAxisOptions) {
  using scrollbar::ScrollbarAxisTheme;
  auto axis = scrollbar::to_scrollbar_axis_options(
      v(json{{"class", nullptr}, {"thumbClass", "t"}, {"style", {{"opacity", 0.5}}}}));
  ASSERT_TRUE(axis.has_value());
  EXPECT_FALSE(axis->class_.has_value());
  EXPECT_EQ(axis->thumb_class, SharedStr("t"));
  ASSERT_NE(axis->style.rules, nullptr);
  EXPECT_EQ(axis->style.rules->size(), 1u);
  EXPECT_EQ(scrollbar::to_scrollbar_axis_options(v(2)).error(), "expected an object, got 2");
  EXPECT_EQ(scrollbar::to_scrollbar_axis_options(v(json{{"accessibilityLabel", 1}})).error(),
            "`accessibilityLabel`: expected a string, got 1");
  HostValue theme = v(json{{"vertical", nullptr}, {"horizontal", {{"class", "h"}}}});
  EXPECT_TRUE(scrollbar::optional_scrollbar_axis_property(theme, "vertical")->is_null());
  auto horizontal = scrollbar::optional_scrollbar_axis_property(theme, "horizontal");
  ASSERT_TRUE(horizontal.has_value() && horizontal->has_value());
  EXPECT_EQ((*horizontal)->class_, SharedStr("h"));
  // The axis theme is the element layer's part with the two styles.
  const kiz_core::element::ScrollbarPart& part = **horizontal;
  EXPECT_EQ(part.class_, SharedStr("h"));
}

}  // namespace
}  // namespace kiz_base::lib
