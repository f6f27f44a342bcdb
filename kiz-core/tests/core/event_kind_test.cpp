#include <gtest/gtest.h>

#include <fmt/format.h>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/element/node_event.hpp>

namespace kiz_core::core {
namespace {

TEST(EventKind, debug_form_is_the_name_alone) {
  const struct {
    uint8_t value;
    const char* name;
  } cases[] = {{0, "Press"}, {15, "Layout"}, {50, "Menu"}, {64, "LoadMoreAtStart"},
               {80, "MouseUp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(fmt::format("{}", static_cast<EventKind>(c.value)), c.name);
  }
}

TEST(EventKind, prop_names_are_on_and_the_name_except_press_in_and_out) {
  EXPECT_EQ(event_prop_name(EventKind::PressDown), "onPressIn");
  EXPECT_EQ(event_prop_name(EventKind::PressUp), "onPressOut");
  for (uint8_t v = 0; v < kEventKindCount; ++v) {
    SCOPED_TRACE(v);
    const auto kind = static_cast<EventKind>(v);
    if (kind == EventKind::PressDown || kind == EventKind::PressUp) continue;
    EXPECT_EQ(event_prop_name(kind), fmt::format("on{}", event_kind_name(kind)));
  }
  EXPECT_EQ(event_prop_name(EventKind::NavigationStateChange), "onNavigationStateChange");
}

TEST(EventKind, only_values_up_to_80_are_kinds) {
  EXPECT_EQ(event_kind_from(80), EventKind::MouseUp);
  EXPECT_FALSE(event_kind_from(81).has_value());
  EXPECT_FALSE(event_kind_from(255).has_value());
}

TEST(EventKind, agrees_with_the_element_layer_numbers) {
  EXPECT_EQ(static_cast<uint8_t>(EventKind::ChangeText), element::event_kind::kChangeText);
  EXPECT_EQ(static_cast<uint8_t>(EventKind::Insets), element::event_kind::kInsets);
  EXPECT_EQ(static_cast<uint8_t>(EventKind::Scroll), element::event_kind::kScroll);
  EXPECT_EQ(static_cast<uint8_t>(EventKind::NativeEvent), element::event_kind::kNativeEvent);
  EXPECT_EQ(static_cast<uint8_t>(EventKind::MouseLeave), element::event_kind::kMouseLeave);
  EXPECT_EQ(kEventKindCount, element::event_kind::kCount);
}

}  // namespace
}  // namespace kiz_core::core
