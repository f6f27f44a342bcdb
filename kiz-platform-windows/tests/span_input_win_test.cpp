// Pointer input over the spans of a text laid out by DirectWrite: the text
// position under a point comes from the prepared layout's glyphs, and hover
// and presses over a span reach the span's node.
#include <kiz_platform_windows/input.hpp>

#include <dwrite.h>
#include <gtest/gtest.h>

#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/text/context.hpp>
#include <kiz_platform_windows/text/layout.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
namespace text = kpw::text;
using input::PointerInput;
using input::PointerPhase;
using Events = std::vector<std::string>;

constexpr const char* kFamily = "WenQuanYi Micro Hei";
constexpr uint32_t kTextView = 20;
constexpr uint32_t kLink = 30;  // the span over "world"

bool has_family(const wchar_t* name) {
  kpw::com::ComPtr<IDWriteFactory> factory;
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(factory.GetAddressOf())))) {
    return false;
  }
  kpw::com::ComPtr<IDWriteFontCollection> fonts;
  if (FAILED(factory->GetSystemFontCollection(fonts.GetAddressOf(), FALSE))) return false;
  UINT32 index = 0;
  BOOL exists = FALSE;
  return SUCCEEDED(fonts->FindFamilyName(name, &index, &exists)) && exists;
}

struct SpanInputWin : ::testing::Test {
  FakeTimers timers;
  input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  ViewRef view;
  std::unique_ptr<text::TextContext> context;
  std::shared_ptr<const text::TextLayout> layout;

  void SetUp() override {
    if (!has_family(L"WenQuanYi Micro Hei")) {
      GTEST_SKIP() << "the font family \"WenQuanYi Micro Hei\" is not installed "
                      "(Debian package fonts-wqy-microhei)";
    }
    context = std::make_unique<text::TextContext>(nullptr, kFamily);
    ASSERT_TRUE(context->available()) << "no DirectWrite factory";
    auto record = std::make_shared<kiz_core::core::TextRecord>();
    record->text = "Hello world";
    kiz_core::core::TextSpan span;
    span.end = 11;
    span.font_size = 20;
    record->spans.push_back(span);
    record->interactive_spans.push_back(
        {mask({EventKind::Press, EventKind::MouseEnter, EventKind::MouseLeave}), 6, 11, kLink});
    layout = context->prepare(*record, std::nullopt);
    ASSERT_EQ(layout->lines.size(), 1u);

    view = add_view(surface->root_view, kTextView, {20, 50, 300, 60}, {EventKind::Press});
    auto content = std::make_shared<kpw::view::TextContent>();
    content->text = std::move(record);
    content->style = std::make_shared<kiz_core::core::TextStyle>();
    content->layout = std::make_shared<text::CachedLayout>(text::CachedLayout{layout, {}});
    view->state_mut()->text_content = std::move(content);
  }
  // at: the window point at a fraction of the line's width, mid-line.
  std::pair<float, float> at(float fraction) const {
    const text::LayoutLine& line = layout->lines[0];
    return {20 + line.x + line.width * fraction, 50 + line.y + line.height / 2};
  }
  Events dispatch(PointerPhase phase, std::pair<float, float> point) {
    capture.messages.clear();
    PointerInput p;
    p.time = 1;
    p.x = point.first;
    p.y = point.second;
    p.phase = phase;
    p.buttons = phase == PointerPhase::Down ? 1 : 0;
    input::dispatch_pointer(*surface, p);
    return events_only(capture);
  }
};

TEST_F(SpanInputWin, PositionsUnderPointsOfALaidOutLineFollowTheText) {
  const auto local = [&](float fraction) {
    const auto [x, y] = at(fraction);
    return input::text_position_at(view, x - 20, y - 50);
  };
  const std::optional<uint32_t> first = local(0.02f);
  const std::optional<uint32_t> middle = local(0.5f);
  const std::optional<uint32_t> last = local(0.98f);
  ASSERT_TRUE(first && middle && last);
  EXPECT_EQ(*first, 0u);
  EXPECT_EQ(*last, 10u);
  EXPECT_LT(*first, *middle);
  EXPECT_LT(*middle, *last);
  EXPECT_EQ(local(1.05f), std::nullopt) << "right of the line's glyphs";
}

TEST_F(SpanInputWin, HoverAndPressOverTheSpanReachItsNode) {
  EXPECT_EQ(dispatch(PointerPhase::Move, at(0.1f)), Events{});
  EXPECT_EQ(dispatch(PointerPhase::Move, at(0.8f)), (Events{"MouseEnter 30"}));
  EXPECT_EQ(dispatch(PointerPhase::Move, at(0.9f)), Events{});
  EXPECT_EQ(dispatch(PointerPhase::Down, at(0.9f)), Events{});
  EXPECT_EQ(dispatch(PointerPhase::Up, at(0.9f)), (Events{"Press 30"}));
  EXPECT_EQ(dispatch(PointerPhase::Move, at(0.1f)), (Events{"MouseLeave 30"}));
  EXPECT_EQ(dispatch(PointerPhase::Down, at(0.1f)), Events{});
  EXPECT_EQ(dispatch(PointerPhase::Up, at(0.1f)), (Events{"Press 20"}));
}

}  // namespace
