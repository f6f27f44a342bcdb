// Text preparation, measurement and drawing with the real DirectWrite and
// Direct2D: Latin and CJK text laid out, wrapped, limited and elided, then
// drawn offscreen and read back.
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/text/context.hpp>
#include <kiz_platform_windows/text/draw.hpp>

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <kiz_core/fonts/resolve.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_platform_windows::text {
namespace {

using com::ComPtr;
using com::hresult_text;
using kiz_core::core::InlineItem;
using kiz_core::core::TextOverflow;

constexpr const char* kCjk = "\xE6\x89\x93\xE5\xBC\x80\xE5\x8E\x9F\xE6\x96\x87";  // 打开原文
constexpr const char* kPangram = "The quick brown fox jumps over the lazy dog";

bool has_family(const wchar_t* name) {
  ComPtr<IDWriteFactory> factory;
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(factory.GetAddressOf())))) {
    return false;
  }
  ComPtr<IDWriteFontCollection> fonts;
  if (FAILED(factory->GetSystemFontCollection(fonts.GetAddressOf(), FALSE))) return false;
  UINT32 index = 0;
  BOOL exists = FALSE;
  return SUCCEEDED(fonts->FindFamilyName(name, &index, &exists)) && exists;
}

// The CJK family of the test machines; it has Latin glyphs too.
constexpr const char* kFamily = "WenQuanYi Micro Hei";

class TextWin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_family(L"WenQuanYi Micro Hei")) {
      GTEST_SKIP() << "the font family \"WenQuanYi Micro Hei\" is not installed "
                      "(Debian package fonts-wqy-microhei)";
    }
    context_ = std::make_unique<TextContext>(nullptr, kFamily);
    ASSERT_TRUE(context_->available()) << "no DirectWrite factory";
  }

  static TextRecord record(std::string text, float size = 20.0f) {
    TextRecord r;
    r.text = std::move(text);
    TextSpan s;
    s.start = 0;
    s.end = kiz_core::core::utf16_length(r.text);
    s.font_size = size;
    r.spans.push_back(s);
    return r;
  }

  std::unique_ptr<TextContext> context_;
};

TEST_F(TextWin, LatinTextOnOneLineWithoutAWidth) {
  const TextRecord r = record(kPangram);
  const auto layout = context_->prepare(r, std::nullopt);
  ASSERT_EQ(layout->lines.size(), 1u);
  const LayoutLine& line = layout->lines[0];
  EXPECT_EQ(line.start, 0u);
  EXPECT_EQ(line.end, 43u);
  EXPECT_GT(line.width, 200.0f);
  EXPECT_GT(line.ascent, 10.0f);
  EXPECT_GT(line.descent, 1.0f);
  ASSERT_FALSE(layout->runs.empty());
  // Every glyph knows its character, in order, for a left-to-right run.
  std::uint32_t previous = 0;
  for (const GlyphRun& run : layout->runs) {
    EXPECT_FLOAT_EQ(run.baseline_y, line.ascent);
    for (std::uint32_t p : run.text_positions) {
      EXPECT_GE(p, previous);
      previous = p;
    }
  }
  const TextMeasurement m = context_->measure(r, std::nullopt);
  EXPECT_EQ(m.line_count, 1u);
  EXPECT_FLOAT_EQ(m.width, line.width);
  EXPECT_FLOAT_EQ(m.height, line.height);
  EXPECT_FLOAT_EQ(m.first_baseline, line.ascent);
}

TEST_F(TextWin, WrapsAtTheWidth) {
  const TextRecord r = record(kPangram);
  const auto layout = context_->prepare(r, 120.0f);
  ASSERT_GE(layout->lines.size(), 3u);
  float top = 0.0f;
  for (const LayoutLine& line : layout->lines) {
    EXPECT_LE(line.width, 120.5f);
    EXPECT_FLOAT_EQ(line.y, top);
    top += line.height;
  }
  // The lines cover the text in order.
  EXPECT_EQ(layout->lines.front().start, 0u);
  for (std::size_t i = 1; i < layout->lines.size(); ++i) {
    EXPECT_GT(layout->lines[i].start, layout->lines[i - 1].start);
  }
  EXPECT_EQ(layout->lines.back().end, 43u);
  EXPECT_EQ(context_->measure(r, 120.0f).line_count, layout->lines.size());
}

TEST_F(TextWin, CjkTextHasOneGlyphPerIdeographAndWrapsBetweenThem) {
  const TextRecord r = record(kCjk, 40.0f);
  const auto layout = context_->prepare(r, std::nullopt);
  ASSERT_EQ(layout->lines.size(), 1u);
  std::vector<std::uint32_t> positions;
  for (const GlyphRun& run : layout->runs) {
    positions.insert(positions.end(), run.text_positions.begin(), run.text_positions.end());
    for (float a : run.advances) EXPECT_GT(a, 30.0f);
  }
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_NEAR(layout->lines[0].width, 160.0f, 4.0f);

  const auto narrow = context_->prepare(r, 90.0f);
  EXPECT_EQ(narrow->lines.size(), 2u);
}

TEST_F(TextWin, ALineLimitEndsInTheTrimmingSign) {
  TextRecord r = record(kPangram);
  r.max_lines = 2;
  const auto layout = context_->prepare(r, 120.0f);
  ASSERT_EQ(layout->lines.size(), 2u);
  const LayoutLine& last = layout->lines[1];
  ASSERT_GT(last.end_run, last.first_run);
  EXPECT_LE(last.width, 120.5f);
  EXPECT_EQ(context_->measure(r, 120.0f).line_count, 2u);
  const GlyphRun& sign = layout->runs[last.end_run - 1];
  if (!sign.ellipsis && layout->lines[0].start == 0) {
    bool any = false;
    for (const GlyphRun& run : layout->runs) any = any || run.ellipsis;
    if (!any) {
      GTEST_SKIP() << "this DirectWrite draws no trimming sign where the maximum height cuts "
                      "wrapped text (Wine); the line limit itself was checked";
    }
  }
  EXPECT_TRUE(sign.ellipsis);
}

TEST_F(TextWin, ANoWrapLineIsTrimmedAtTheWidth) {
  TextRecord r = record(kPangram);
  r.max_lines = 1;
  r.no_wrap = true;
  const auto layout = context_->prepare(r, 120.0f);
  ASSERT_EQ(layout->lines.size(), 1u);
  ASSERT_FALSE(layout->runs.empty());
  EXPECT_TRUE(layout->runs.back().ellipsis);
  EXPECT_LE(layout->lines[0].width, 121.0f);
  // The sign's glyphs carry the text end reached before it.
  const std::uint32_t sign_position = layout->runs.back().text_positions.front();
  EXPECT_GT(sign_position, 0u);
  EXPECT_LE(sign_position, 43u);
}

TEST_F(TextWin, ALineLimitAfterAHardBreakAppendsAnEllipsis) {
  TextRecord r = record("a\nb");
  r.max_lines = 1;
  const auto layout = context_->prepare(r, 200.0f);
  ASSERT_EQ(layout->lines.size(), 1u);
  std::vector<std::uint32_t> positions;
  for (const GlyphRun& run : layout->runs) {
    positions.insert(positions.end(), run.text_positions.begin(), run.text_positions.end());
  }
  // "a" then the ellipsis, which maps back to offset 1.
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(TextWin, MiddleElisionKeepsBothEndsWithinTheWidth) {
  TextRecord r = record("abcdefghijklmnopqrstuvwxyz");
  r.max_lines = 1;
  r.overflow = TextOverflow::EllipsisMiddle;
  const auto full = context_->prepare(record("abcdefghijklmnopqrstuvwxyz"), std::nullopt);
  ASSERT_EQ(full->lines.size(), 1u);
  const float width = full->lines[0].width / 2.0f;
  const auto layout = context_->prepare(r, width);
  ASSERT_EQ(layout->lines.size(), 1u);
  EXPECT_LE(layout->lines[0].width, width + 0.5f);
  std::vector<std::uint32_t> positions;
  for (const GlyphRun& run : layout->runs) {
    positions.insert(positions.end(), run.text_positions.begin(), run.text_positions.end());
  }
  ASSERT_GE(positions.size(), 3u);
  EXPECT_EQ(positions.front(), 0u);
  EXPECT_EQ(positions.back(), 25u);
}

TEST_F(TextWin, InlineItemsReserveTheirBoxes) {
  TextRecord r = record("a\xEF\xBF\xBC" "b");
  r.inline_items.push_back(InlineItem{1, 30.0f, 50.0f, 0});
  const auto layout = context_->prepare(r, std::nullopt);
  ASSERT_EQ(layout->lines.size(), 1u);
  ASSERT_EQ(layout->inline_frames.size(), 1u);
  EXPECT_EQ(layout->inline_frames[0].placed, 1u);
  ASSERT_EQ(layout->inline_boxes.size(), 1u);
  EXPECT_FLOAT_EQ(layout->inline_boxes[0].width, 30.0f);
  EXPECT_GE(layout->lines[0].ascent, 50.0f);
  EXPECT_GT(layout->lines[0].width, 30.0f);
  // The box's top sits on the line: baseline minus its height.
  EXPECT_NEAR(layout->inline_frames[0].y, layout->lines[0].ascent - 50.0f, 0.01f);
}

TEST_F(TextWin, SpanFormattingChangesTheLayout) {
  const TextRecord plain = record("spacing");
  TextRecord spaced = plain;
  spaced.spans[0].letter_spacing = 5.0f;
  const float w0 = context_->measure(plain, std::nullopt).width;
  const float w1 = context_->measure(spaced, std::nullopt).width;
  EXPECT_NEAR(w1 - w0, 7 * 5.0f, 1.0f);

  TextRecord tiny = plain;
  tiny.spans[0].font_size = 0.0f;
  const TextMeasurement m = context_->measure(tiny, std::nullopt);
  EXPECT_GT(m.width, 0.0f);
  EXPECT_LT(m.width, 1.0f);

  TextRecord featured = plain;
  featured.spans[0].font_features = kiz_core::core::kFontFeatureTabularNumerals;
  featured.spans.push_back(featured.spans[0]);
  featured.spans[0].end = 3;
  featured.spans[1].start = 3;
  (void)context_->prepare(featured, std::nullopt);
  EXPECT_EQ(context_->typography_cache_size(), 1u);
}

TEST_F(TextWin, AMissingFamilyStillLaysOut) {
  TextRecord r = record(kPangram);
  r.spans[0].font_family =
      kiz_core::style::StrInterner::intern("\"No Such Family\", NoSuchSans");
  const auto layout = context_->prepare(r, std::nullopt);
  ASSERT_EQ(layout->lines.size(), 1u);
  EXPECT_GT(layout->lines[0].width, 200.0f);
}

TEST_F(TextWin, EmptyTextHasOneEmptyLine) {
  const auto layout = context_->prepare(record(""), 100.0f);
  ASSERT_EQ(layout->lines.size(), 1u);
  EXPECT_FLOAT_EQ(layout->lines[0].width, 0.0f);
  EXPECT_GT(layout->lines[0].height, 0.0f);
}

TEST_F(TextWin, AutoAlignedTextFollowsTheParagraphThenTheContainer) {
  // A left-to-right paragraph: auto keeps it at the left edge, unless its
  // container runs right to left; an explicit left pins it there.
  const struct {
    const char* name;
    kiz_core::core::TextAlign align;
    bool container_rtl;
    bool at_right;
  } cases[] = {
      {"auto in ltr", kiz_core::core::TextAlign::Auto, false, false},
      {"auto in rtl", kiz_core::core::TextAlign::Auto, true, true},
      {"left in rtl", kiz_core::core::TextAlign::Left, true, false},
      {"right in ltr", kiz_core::core::TextAlign::Right, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextRecord r = record("abc");
    r.align = c.align;
    r.container_rtl = c.container_rtl;
    const auto layout = context_->prepare(r, 300.0f);
    ASSERT_EQ(layout->lines.size(), 1u);
    const LayoutLine& line = layout->lines[0];
    ASSERT_GT(line.width, 0.0f);
    if (c.at_right) {
      EXPECT_NEAR(line.x + line.width, 300.0f, 1.0f);
    } else {
      EXPECT_NEAR(line.x, 0.0f, 1.0f);
    }
  }
}

TEST_F(TextWin, MeasurerPreparesSharedLayouts) {
  auto measurer = make_text_measurer(kFamily);
  const auto r = std::make_shared<const TextRecord>(record(kCjk, 40.0f));
  const std::optional<kiz_core::base::AnyRc> prepared = measurer->prepare(r, 100.0f);
  ASSERT_TRUE(prepared.has_value());
  const TextLayout* layout = as_text_layout(*prepared);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->lines.size(), 2u);
  EXPECT_EQ(measurer->measure(*r, 100.0f).line_count, 2u);
  // The TextLayout event's lines are the layout's.
  const std::vector<kiz_core::core::TextLayoutLine> lines = measurer->lines(*prepared);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].start, layout->lines[0].start);
  EXPECT_EQ(lines[1].end, layout->lines[1].end);
  EXPECT_EQ(lines[1].metrics[1], layout->lines[1].y);
  EXPECT_GT(lines[1].metrics[1], 0.0f);
}

// ---------------------------------------------------------------------------
// Drawing into an offscreen bitmap.

struct Offscreen {
  ComPtr<ID2D1Factory1> factory;
  ComPtr<ID3D11Device> d3d;
  ComPtr<ID2D1DeviceContext> dc;
  ComPtr<ID2D1Bitmap1> target;
  ComPtr<ID2D1SolidColorBrush> brush;
  std::string error;
};

constexpr UINT kWidth = 320;
constexpr UINT kHeight = 120;

Offscreen make_offscreen() {
  Offscreen o;
  HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                 reinterpret_cast<void**>(o.factory.GetAddressOf()));
  if (FAILED(hr)) {
    o.error = "D2D1CreateFactory: " + hresult_text(hr);
    return o;
  }
  for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    hr = D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                           D3D11_SDK_VERSION, o.d3d.GetAddressOf(), nullptr, nullptr);
    if (SUCCEEDED(hr)) break;
  }
  if (FAILED(hr)) {
    o.error = "no Direct3D 11 device: " + hresult_text(hr) + " (under Wine: no X display)";
    return o;
  }
  ComPtr<IDXGIDevice> dxgi;
  o.d3d.As(&dxgi);
  ComPtr<ID2D1Device> device;
  hr = o.factory->CreateDevice(dxgi.Get(), device.GetAddressOf());
  if (SUCCEEDED(hr)) hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, o.dc.GetAddressOf());
  D2D1_BITMAP_PROPERTIES1 props{};
  props.pixelFormat = D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  props.dpiX = props.dpiY = 96.0f;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  if (SUCCEEDED(hr)) hr = o.dc->CreateBitmap(D2D1_SIZE_U{kWidth, kHeight}, nullptr, 0, &props, o.target.GetAddressOf());
  if (SUCCEEDED(hr)) hr = o.dc->CreateSolidColorBrush(D2D1_COLOR_F{0, 0, 0, 1}, o.brush.GetAddressOf());
  if (FAILED(hr)) o.error = "no Direct2D target: " + hresult_text(hr);
  return o;
}

// Pixels read back as 0xAARRGGBB, top-down.
std::vector<std::uint32_t> read_back(const Offscreen& o) {
  D2D1_BITMAP_PROPERTIES1 props{};
  props.pixelFormat = D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  props.dpiX = props.dpiY = 96.0f;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  ComPtr<ID2D1Bitmap1> cpu;
  std::vector<std::uint32_t> out;
  if (FAILED(o.dc->CreateBitmap(D2D1_SIZE_U{kWidth, kHeight}, nullptr, 0, &props, cpu.GetAddressOf())) ||
      FAILED(cpu->CopyFromBitmap(nullptr, o.target.Get(), nullptr))) {
    return out;
  }
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return out;
  out.resize(std::size_t{kWidth} * kHeight);
  for (UINT y = 0; y < kHeight; ++y) {
    std::memcpy(&out[std::size_t{y} * kWidth], mapped.bits + std::size_t{y} * mapped.pitch, kWidth * 4);
  }
  cpu->Unmap();
  return out;
}

// count: pixels of the rectangle for which `test` (r, g, b) holds.
template <class Test>
int count(const std::vector<std::uint32_t>& px, int left, int top, int right, int bottom, Test&& test) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, int(kHeight)); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, int(kWidth)); ++x) {
      const std::uint32_t p = px[std::size_t(y) * kWidth + x];
      n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
    }
  }
  return n;
}

class TextDrawWin : public TextWin {
 protected:
  void SetUp() override {
    TextWin::SetUp();
    if (IsSkipped()) return;
    offscreen_ = make_offscreen();
    if (!offscreen_.error.empty()) GTEST_SKIP() << offscreen_.error;
  }

  std::vector<std::uint32_t> draw(const TextLayout& layout, const TextRecord& r,
                                  const TextDrawOptions& options) {
    offscreen_.dc->SetTarget(offscreen_.target.Get());
    offscreen_.dc->BeginDraw();
    offscreen_.dc->Clear(D2D1_COLOR_F{1, 1, 1, 1});
    TextViewState state;
    draw_text(TextTarget{offscreen_.dc.Get(), offscreen_.brush.Get(), 1.0f, 1}, layout, r, options, &state);
    const HRESULT hr = offscreen_.dc->EndDraw();
    EXPECT_TRUE(SUCCEEDED(hr)) << hresult_text(hr);
    offscreen_.dc->SetTarget(nullptr);
    return read_back(offscreen_);
  }

  Offscreen offscreen_;
};

bool reddish(int r, int g, int b) { return r - g > 60 && r - b > 60; }
bool white(int r, int g, int b) { return r == 255 && g == 255 && b == 255; }

TEST_F(TextDrawWin, GlyphsInkTheirCellsInTheSpanColour) {
  TextRecord r = record(kCjk, 40.0f);
  r.spans[0].color = 0xC02030FF;
  const auto layout = context_->prepare(r, std::nullopt);
  TextDrawOptions options;
  options.origin_x = 20.0f;
  options.origin_y = 20.0f;
  const auto px = draw(*layout, r, options);
  ASSERT_FALSE(px.empty());
  const LayoutLine& line = layout->lines.at(0);
  const int top = int(options.origin_y + line.y);
  const int bottom = int(options.origin_y + line.y + line.height);
  float x = options.origin_x + line.x;
  for (const GlyphRun& run : layout->runs) {
    for (float advance : run.advances) {
      SCOPED_TRACE(x);
      EXPECT_GT(count(px, int(x), top, int(x + advance), bottom, reddish), 60);
      x += advance;
    }
  }
  // Nothing outside the line box.
  const int outside = count(px, 0, 0, int(kWidth), top - 2, [](int r, int g, int b) { return !white(r, g, b); }) +
                      count(px, 0, bottom + 2, int(kWidth), int(kHeight),
                            [](int r, int g, int b) { return !white(r, g, b); });
  EXPECT_EQ(outside, 0);
}

TEST_F(TextDrawWin, SelectionBackgroundAndUnderlineArePainted) {
  TextRecord r = record("select me", 24.0f);
  r.spans[0].underline = true;
  r.spans[0].color = 0x000000FF;
  r.spans[0].background = kiz_core::core::SpanBackground{0x00C000FF, 4.0f, 0};
  const auto layout = context_->prepare(r, std::nullopt);
  TextDrawOptions options;
  options.origin_x = 10.0f;
  options.origin_y = 10.0f;
  options.selection = std::pair<std::uint32_t, std::uint32_t>{0, 6};
  options.selection_colour = 0x0000FFFF;
  const auto px = draw(*layout, r, options);
  ASSERT_FALSE(px.empty());
  const LayoutLine& line = layout->lines.at(0);
  const int top = int(options.origin_y + line.y);
  const int bottom = int(options.origin_y + line.y + line.height);
  const int left = int(options.origin_x + line.x);
  const int right = int(options.origin_x + line.x + line.width);
  // The green background, tinted blue over the selected part.
  const int green = count(px, left, top, right, bottom, [](int r, int g, int) { return g > 120 && r < 80; });
  EXPECT_GT(green, 100);
  const int tinted = count(px, left, top, right, bottom, [](int r, int g, int b) { return b > 40 && g > 80 && r < 80; });
  EXPECT_GT(tinted, 50);
  // An underline row below the baseline: dark across most of the line.
  int best = 0;
  for (int y = int(options.origin_y + line.ascent); y < bottom + 2; ++y) {
    best = std::max(best, count(px, left, y, right, y + 1, [](int r, int g, int b) { return r < 60 && g < 100 && b < 60; }));
  }
  EXPECT_GT(best, (right - left) * 3 / 4);
}

// ---------------------------------------------------------------------------
// Chinese text in families without Han glyphs: the fallback chain maps it to
// an installed CJK font, for measuring and for drawing alike.

constexpr const char* kChinese =
    "\xE9\x83\xA8\xE5\x88\x86\xE6\x95\xB0\xE6\x8D\xAE\xE6\xBA\x90"
    "\xE6\x9A\x82\xE4\xB8\x8D\xE5\x8F\xAF\xE7\x94\xA8";  // 部分数据源暂不可用
constexpr const char* kLoaded = "\xE5\xB7\xB2\xE8\xBD\xBD\xE5\x85\xA5 12 \xE6\x9D\xA1";  // 已载入 12 条
constexpr UINT32 kHanSample = 0x90E8;  // 部

std::wstring to_wide(std::string_view utf8) {
  const std::u16string wide = to_utf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

// The first face of an installed family, or null.
ComPtr<IDWriteFont> installed_font(const std::wstring& family) {
  ComPtr<IDWriteFactory> factory;
  ComPtr<IDWriteFontCollection> fonts;
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(factory.GetAddressOf()))) ||
      FAILED(factory->GetSystemFontCollection(fonts.GetAddressOf(), FALSE))) {
    return nullptr;
  }
  UINT32 index = 0;
  BOOL exists = FALSE;
  ComPtr<IDWriteFontFamily> found;
  ComPtr<IDWriteFont> font;
  if (FAILED(fonts->FindFamilyName(family.c_str(), &index, &exists)) || !exists ||
      FAILED(fonts->GetFontFamily(index, found.GetAddressOf())) ||
      FAILED(found->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, font.GetAddressOf()))) {
    return nullptr;
  }
  return font;
}

bool font_has(IDWriteFont* font, UINT32 code_point) {
  BOOL has = FALSE;
  return font && SUCCEEDED(font->HasCharacter(code_point, &has)) && has;
}

// A family of this machine without Han glyphs (Windows' UI fonts, Wine's
// host fonts), or empty.
std::string latin_only_family() {
  for (const char* name : {"Segoe UI", "Arial", "Tahoma", "DejaVu Sans", "Liberation Sans", "C059"}) {
    const ComPtr<IDWriteFont> font = installed_font(to_wide(name));
    if (font && font_has(font.Get(), 'A') && !font_has(font.Get(), kHanSample)) return name;
  }
  return {};
}

bool any_han_font_installed() {
  for (const kiz_core::fonts::ScriptFallback& script : kiz_core::fonts::script_fallbacks()) {
    if (script.script != "Han") continue;
    for (const std::string_view family : script.families) {
      if (font_has(installed_font(to_wide(std::string(family))).Get(), kHanSample)) return true;
    }
  }
  return false;
}

// The code points of a UTF-16 position of the text.
UINT32 code_point_at(const std::u16string& text, std::uint32_t at) {
  const char16_t c = text.at(at);
  if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size()) {
    return 0x10000 + ((UINT32(c) - 0xD800) << 10) + (UINT32(text[at + 1]) - 0xDC00);
  }
  return c;
}

class CjkFallbackWin : public ::testing::Test {
 protected:
  void SetUp() override {
    latin_ = latin_only_family();
    if (latin_.empty()) GTEST_SKIP() << "no installed font family without Han glyphs was found";
    if (!any_han_font_installed()) {
      GTEST_SKIP() << "no CJK font of the fallback table is installed (Debian package "
                      "fonts-wqy-microhei)";
    }
    offscreen_ = make_offscreen();
    if (!offscreen_.error.empty()) GTEST_SKIP() << offscreen_.error;
  }

  // Each glyph of the layout is its character's glyph in the face that drew
  // it, never the missing-glyph box (glyph 0); returns the glyph count.
  static std::size_t expect_real_glyphs(const TextLayout& layout, const std::string& text) {
    const std::u16string wide = to_utf16(text);
    std::size_t glyphs = 0;
    for (const GlyphRun& run : layout.runs) {
      if (run.ellipsis) continue;
      IDWriteFontFace* face = run.metrics ? run.metrics->face.get() : nullptr;
      EXPECT_NE(face, nullptr);
      if (!face) continue;
      for (std::size_t i = 0; i < run.glyph_count(); ++i) {
        const UINT32 c = code_point_at(wide, run.text_positions[i]);
        if (c == ' ') continue;
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
        UINT16 expected = 0;
        EXPECT_TRUE(SUCCEEDED(face->GetGlyphIndices(&c, 1, &expected)));
        EXPECT_NE(run.glyphs[i], 0u) << "drawn as the missing glyph";
        EXPECT_EQ(run.glyphs[i], expected);
        ++glyphs;
      }
    }
    return glyphs;
  }

  std::vector<std::uint32_t> draw(const TextLayout& layout, const TextRecord& r, float x, float y) {
    offscreen_.dc->SetTarget(offscreen_.target.Get());
    offscreen_.dc->BeginDraw();
    offscreen_.dc->Clear(D2D1_COLOR_F{1, 1, 1, 1});
    TextDrawOptions options;
    options.origin_x = x;
    options.origin_y = y;
    TextViewState state;
    draw_text(TextTarget{offscreen_.dc.Get(), offscreen_.brush.Get(), 1.0f, 1}, layout, r, options, &state);
    const HRESULT hr = offscreen_.dc->EndDraw();
    EXPECT_TRUE(SUCCEEDED(hr)) << hresult_text(hr);
    offscreen_.dc->SetTarget(nullptr);
    return read_back(offscreen_);
  }

  static TextRecord record(std::string text, float size, Rgba8 colour = 0xC02030FF) {
    TextRecord r;
    r.text = std::move(text);
    TextSpan s;
    s.start = 0;
    s.end = kiz_core::core::utf16_length(r.text);
    s.font_size = size;
    s.color = colour;
    r.spans.push_back(s);
    return r;
  }

  std::string latin_;
  Offscreen offscreen_;
};

TEST_F(CjkFallbackWin, ChineseInALatinFamilyIsMeasuredAndDrawnWithACjkFont) {
  // The family of the context is the Latin one, as a UI's default family is;
  // a missing default family (Wine's message font is no DirectWrite family)
  // must do as well.
  for (const std::string& family : {latin_, std::string("No Such UI Font")}) {
    SCOPED_TRACE(family);
    TextContext context(nullptr, family);
    ASSERT_TRUE(context.available());
    const TextRecord r = record(kChinese, 24.0f);
    const auto layout = context.prepare(r, std::nullopt);
    ASSERT_EQ(layout->lines.size(), 1u);
    EXPECT_EQ(expect_real_glyphs(*layout, r.text), 9u);
    // Full-width ideographs: about one em each.
    float x = 20.0f;
    std::vector<std::pair<float, float>> cells;
    for (const GlyphRun& run : layout->runs) {
      for (const float advance : run.advances) {
        EXPECT_NEAR(advance, 24.0f, 3.0f);
        cells.emplace_back(x, x + advance);
        x += advance;
      }
    }
    const TextMeasurement m = context.measure(r, std::nullopt);
    EXPECT_NEAR(m.width, 9 * 24.0f, 9 * 3.0f);
    EXPECT_FLOAT_EQ(m.width, layout->lines[0].width);
    EXPECT_NEAR(x - 20.0f, m.width, 0.5f);

    const auto px = draw(*layout, r, 20.0f, 20.0f);
    ASSERT_FALSE(px.empty());
    const int top = int(20.0f + layout->lines[0].y);
    const int bottom = int(20.0f + layout->lines[0].y + layout->lines[0].height) + 1;
    for (const auto& [left, right] : cells) {
      SCOPED_TRACE(left);
      EXPECT_GT(count(px, int(left), top, int(right), bottom, reddish), 40);
    }
  }
}

TEST_F(CjkFallbackWin, MixedLatinAndChineseInkEndsWhereTheMeasureEnds) {
  TextContext context(nullptr, latin_);
  const TextRecord r = record(kLoaded, 24.0f, 0x000000FF);
  const auto layout = context.prepare(r, std::nullopt);
  ASSERT_EQ(layout->lines.size(), 1u);
  EXPECT_EQ(expect_real_glyphs(*layout, r.text), 6u);
  // The digits stay in the Latin family's face, which has no Han glyphs.
  const std::u16string wide = to_utf16(r.text);
  for (const GlyphRun& run : layout->runs) {
    ASSERT_FALSE(run.text_positions.empty());
    const bool han = code_point_at(wide, run.text_positions.front()) >= 0x2E80;
    UINT16 glyph = 0;
    ASSERT_TRUE(SUCCEEDED(run.metrics->face->GetGlyphIndices(&kHanSample, 1, &glyph)));
    EXPECT_EQ(glyph != 0, han) << "run at " << run.text_positions.front();
  }

  const float width = context.measure(r, std::nullopt).width;
  EXPECT_GT(width, 4 * 24.0f * 0.8f);
  const auto px = draw(*layout, r, 10.0f, 30.0f);
  ASSERT_FALSE(px.empty());
  const auto dark = [](int r, int g, int b) { return r < 128 && g < 128 && b < 128; };
  int last_ink = -1;
  for (int x = 0; x < int(kWidth); ++x) {
    if (count(px, x, 0, x + 1, int(kHeight), dark) > 0) last_ink = x;
  }
  // 条 fills its cell almost to the right edge; nothing is drawn beyond it.
  EXPECT_GT(last_ink, int(10.0f + width) - 6);
  EXPECT_LE(last_ink, int(10.0f + width) + 1);
  // 30 DIPs short of the line, it wraps in two.
  const auto narrow = context.prepare(r, width - 30.0f);
  EXPECT_EQ(narrow->lines.size(), 2u);
}

}  // namespace
}  // namespace kiz_platform_windows::text
