// The paint record on its way from an element's style to the mount batch:
// what a bordered, rounded, outlined box sends in its SetStyle operation.
#include <gtest/gtest.h>

#include <map>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core {
namespace {

using element::Element;
using P = style::StyleProperty;
using style::StyleInput;

Element with(Element e, uint8_t property, StyleInput input) {
  style::StyleParseResult value = style::parse_property_value(property, input);
  EXPECT_TRUE(value.has_value()) << style::StyleProperty::name(property);
  if (!value) return e;
  return std::move(e).set_style(property, std::move(*value));
}

// The scene: a row of a column with a right border, a header with a
// bottom border, and a rounded, outlined badge with all four borders.
Element scene() {
  Element root = with(Element{}, P::FlexDirection, StyleInput::text("row"));
  root = with(std::move(root), P::FlexGrow, StyleInput::number(1));

  Element column = with(Element{}, P::Width, StyleInput::number(300));
  column = with(std::move(column), P::BackgroundColor, StyleInput::text("#FFFFFF"));
  column = with(std::move(column), P::BorderRightWidth, StyleInput::number(1));
  column = with(std::move(column), P::BorderColor, StyleInput::text("#E5E6EB"));

  Element header = with(Element{}, P::Height, StyleInput::number(40));
  header = with(std::move(header), P::BorderBottomWidth, StyleInput::number(2));
  header = with(std::move(header), P::BorderColor, StyleInput::text("#112233"));

  Element badge = with(Element{}, P::Width, StyleInput::number(36));
  badge = with(std::move(badge), P::Height, StyleInput::number(36));
  badge = with(std::move(badge), P::BorderRadius, StyleInput::number(8));
  badge = with(std::move(badge), P::BorderTopLeftRadius, StyleInput::number(3));
  badge = with(std::move(badge), P::BorderWidth, StyleInput::number(3));
  badge = with(std::move(badge), P::BorderTopColor, StyleInput::text("#FF0000"));
  badge = with(std::move(badge), P::BackgroundColor, StyleInput::text("#2E7BE6"));
  badge = with(std::move(badge), P::OutlineWidth, StyleInput::number(2));
  badge = with(std::move(badge), P::OutlineColor, StyleInput::text("#00FF00"));
  badge = with(std::move(badge), P::OutlineOffset, StyleInput::number(1));

  header = std::move(header).push_child(std::move(badge));
  column = std::move(column).push_child(std::move(header));
  return std::move(root).push_child(std::move(column));
}

struct Scene {
  struct Props {};
  static constexpr std::string_view kTypeName = "kiz_core::testing::BorderScene";
  static void apply_props(Props&, Props) {}
  static element::HostResult<bool> bind_prop_by_name(Props&, std::string_view name,
                                                     std::optional<element::HostValue>) {
    return element::unknown_prop(name);
  }
  static void make_props(Props&) {}
  static Element build_view(Props&, uint32_t) { return scene(); }
};

// Mounted: the last paint record and frame each node's view received.
struct Mounted {
  std::map<NodeId, std::shared_ptr<const PaintStyle>> styles;
  std::map<NodeId, RectF> frames;

  void take(const MountBatch& batch) {
    for (const PlatformMessage& message : batch) {
      if (const auto* o = std::get_if<mount_op::SetStyle>(&message)) styles[o->node] = o->style;
      if (const auto* o = std::get_if<mount_op::SetFrame>(&message)) frames[o->node] = o->frame;
    }
  }
  // with_width: the one view of that laid-out width.
  const PaintStyle* with_width(float width) const {
    const PaintStyle* found = nullptr;
    for (const auto& [node, frame] : frames) {
      if (frame.width != width) continue;
      EXPECT_EQ(found, nullptr) << "two views " << width << " wide";
      auto style = styles.find(node);
      EXPECT_NE(style, styles.end()) << "node " << node << " has no paint record";
      if (style != styles.end()) found = style->second.get();
    }
    return found;
  }
};

class MountedPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.mount_root([] { return Element::new_(element::make_once_component<Scene>(Scene::Props{})); });
    for (int i = 0; i < 4; ++i) {
      (void)engine.apply_ops();
      mounted.take(engine.take_mount_items());
    }
  }

  TreeEngine engine{TreeEngineServices{.width = 800.0f, .height = 600.0f}};
  Mounted mounted;
};

TEST_F(MountedPaint, a_bordered_column_sends_its_border_side_and_colour) {
  const PaintStyle* column = mounted.with_width(300);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->border_widths, (style::Sides<float>{0, 1, 0, 0}));
  EXPECT_EQ(column->border_colors.right, 0xE5E6EBFFu);
  EXPECT_EQ(column->background_color, 0xFFFFFFFFu);
}

TEST_F(MountedPaint, header_sends_its_bottom_border) {
  const PaintStyle* header = mounted.with_width(299);  // inside the column's right border
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->border_widths, (style::Sides<float>{0, 0, 2, 0}));
  EXPECT_EQ(header->border_colors.bottom, 0x112233FFu);
}

TEST_F(MountedPaint, rounded_outlined_badge_sends_radii_sides_and_outline) {
  const PaintStyle* badge = mounted.with_width(36);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->border_widths, (style::Sides<float>{3, 3, 3, 3}));
  EXPECT_EQ(badge->border_colors, (style::Sides<style::Rgba8>{0xFF0000FF, 0x000000FF, 0x000000FF,
                                                              0x000000FF}));
  EXPECT_EQ(badge->border_radius, 8.0f);
  EXPECT_EQ(badge->radius_top_left, std::optional<float>(3.0f));
  EXPECT_EQ(badge->radius_bottom_right, std::nullopt);
  EXPECT_EQ(badge->background_color, 0x2E7BE6FFu);
  EXPECT_EQ(badge->outline_width, 2.0f);
  EXPECT_EQ(badge->outline_color, 0x00FF00FFu);
  EXPECT_EQ(badge->outline_offset, 1.0f);
}

}  // namespace
}  // namespace kiz_core::core
