// Drawing of view trees into an offscreen Direct2D bitmap, read back on the
// CPU: backgrounds, rounded borders, clips, opacity (folded and layered),
// the layer emulation and the scroll-bar thumb.
#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>
#include <d3d11.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_core/style/paint_layers.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/pictures.hpp>
#include <kiz_platform_windows/decor/stroke_d2d.hpp>
#include <kiz_platform_windows/decor/view_render.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/view.hpp>

namespace {

using kiz_core::core::PaintStyle;
using kiz_platform_windows::com::ComPtr;
using kiz_platform_windows::com::hresult_text;
using namespace kiz_platform_windows;
using decor::Matrix4;

constexpr UINT kSize = 120;

struct Rgba {
  int r, g, b, a;
};

struct Pixels {
  UINT width = 0, height = 0;
  std::vector<std::uint32_t> bgra;
  Rgba at(int x, int y) const {
    const std::uint32_t p = bgra[static_cast<std::size_t>(y) * width + x];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
  }
};

::testing::AssertionResult matches(Rgba got, Rgba want, int tolerance = 2) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << ") is not ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Scene: a Direct2D device context drawing into a kSize x kSize bitmap.
class DecorDrawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto* s = new Shared;
    shared_ = s;
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                   reinterpret_cast<void**>(s->factory.GetAddressOf()));
    if (FAILED(hr)) {
      s->error = "D2D1CreateFactory: " + hresult_text(hr);
      return;
    }
    hr = E_FAIL;
    for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
      hr = D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                             D3D11_SDK_VERSION, s->d3d.GetAddressOf(), nullptr, nullptr);
      if (SUCCEEDED(hr)) break;
    }
    if (FAILED(hr)) {
      s->error = "no Direct3D 11 device: " + hresult_text(hr) + " (under Wine: no X display)";
      return;
    }
    ComPtr<IDXGIDevice> dxgi;
    s->d3d.As(&dxgi);
    hr = s->factory->CreateDevice(dxgi.Get(), s->device.GetAddressOf());
    if (SUCCEEDED(hr)) hr = s->device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, s->dc.GetAddressOf());
    if (FAILED(hr)) {
      s->error = "no Direct2D device context: " + hresult_text(hr);
      s->dc.Reset();
    }
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  void SetUp() override {
    if (!shared_->dc) GTEST_SKIP() << shared_->error;
    const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ASSERT_HRESULT_SUCCEEDED(dc()->CreateBitmap(D2D1::SizeU(kSize, kSize), nullptr, 0, props, &target_));
  }

  ID2D1DeviceContext* dc() const { return shared_->dc.Get(); }

  // draw: the tree under `root` over a white target; `emulate` forces the
  // layer emulation on or off (absent: as the probe found).
  Pixels draw(const view::ViewRef& root, std::optional<bool> emulate = std::nullopt,
             std::optional<std::vector<decor::Bounds>> damage = std::nullopt) {
    dc()->SetTarget(target_.Get());
    dc()->BeginDraw();
    dc()->SetTransform(D2D1::IdentityMatrix());
    dc()->Clear(D2D1::ColorF(1, 1, 1, 1));
    render::WindowPass pass;
    pass.device_context = dc();
    pass.root_width = kSize;
    pass.root_height = kSize;
    pass.pool = pool_;
    pass.damage = std::move(damage);
    auto context = render::DrawContext::for_window(pass);
    EXPECT_TRUE(context.has_value());
    if (context) {
      if (emulate) context->emulate_layers = *emulate;
      render::draw_view(*context, root, Matrix4::identity(), 0.0f, 0.0f);
      EXPECT_EQ(context->layers.size(), 0u);
    }
    const HRESULT end = dc()->EndDraw();
    EXPECT_HRESULT_SUCCEEDED(end);
    dc()->SetTarget(nullptr);
    return read_back();
  }

  Pixels read_back() {
    Pixels out;
    const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> cpu;
    HRESULT hr = dc()->CreateBitmap(D2D1::SizeU(kSize, kSize), nullptr, 0, props, &cpu);
    if (SUCCEEDED(hr)) hr = cpu->CopyFromBitmap(nullptr, target_.Get(), nullptr);
    D2D1_MAPPED_RECT mapped{};
    if (SUCCEEDED(hr)) hr = cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped);
    if (FAILED(hr)) {
      ADD_FAILURE() << "read back: " << hresult_text(hr);
      return out;
    }
    out.width = out.height = kSize;
    out.bgra.resize(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y) {
      std::memcpy(&out.bgra[y * kSize], mapped.bits + y * mapped.pitch, kSize * 4);
    }
    cpu->Unmap();
    return out;
  }

  struct Shared {
    ComPtr<ID2D1Factory1> factory;
    ComPtr<ID3D11Device> d3d;
    ComPtr<ID2D1Device> device;
    ComPtr<ID2D1DeviceContext> dc;
    std::string error;
  };
  static inline Shared* shared_ = nullptr;
  ComPtr<ID2D1Bitmap1> target_;
  std::shared_ptr<render::DeviceContextPool> pool_ = std::make_shared<render::DeviceContextPool>();
};

// make_view: a view at (x, y, w, h) with the given paint record.
view::ViewRef make_view(std::uint32_t id, float x, float y, float w, float h, PaintStyle style = {},
                        std::uint8_t kind = 0) {
  auto v = view::View::make(id, kind);
  auto s = v->state_mut();
  s->frame = {x, y, w, h};
  s->paint->opacity = style.opacity;
  s->paint->style = std::make_shared<const PaintStyle>(std::move(style));
  return v;
}

PaintStyle background(std::uint32_t rgba) {
  PaintStyle p;
  p.background_color = rgba;
  return p;
}

view::ViewRef root_with(std::initializer_list<view::ViewRef> children) {
  auto root = make_view(1, 0, 0, kSize, kSize);
  for (const auto& c : children) view::View::insert_child(root, c, nullptr);
  return root;
}

TEST_F(DecorDrawing, background_fills_the_view_box_only) {
  const Pixels px = draw(root_with({make_view(2, 20, 30, 40, 20, background(0xFF0000FF))}));
  EXPECT_TRUE(matches(px.at(21, 31), kRed));
  EXPECT_TRUE(matches(px.at(58, 48), kRed));
  EXPECT_TRUE(matches(px.at(19, 40), kWhite));
  EXPECT_TRUE(matches(px.at(61, 40), kWhite));
  EXPECT_TRUE(matches(px.at(40, 51), kWhite));
}

// paint_of: the paint record of a style given as (property, value) pairs,
// resolved as the engine resolves a node's computed style.
std::shared_ptr<const PaintStyle> paint_of(
    std::initializer_list<std::pair<std::uint8_t, kiz_core::style::StyleInput>> declarations) {
  kiz_core::style::ComputedStyle computed;
  for (const auto& [property, input] : declarations) {
    auto value = kiz_core::style::parse_property_value(property, input);
    EXPECT_TRUE(value.has_value()) << kiz_core::style::StyleProperty::name(property);
    if (value) (void)computed.apply(property, *value);
  }
  return std::make_shared<const PaintStyle>(PaintStyle::from_computed(computed, {}));
}

TEST_F(DecorDrawing, mounted_one_sided_borders_are_drawn_over_the_background_and_children) {
  // A column with a 1-unit right border and a header child with a 2-unit
  // bottom border, mounted by a batch as the engine sends it.
  using P = kiz_core::style::StyleProperty;
  using In = kiz_core::style::StyleInput;
  namespace op = kiz_core::core::mount_op;
  auto surface = surface::Surface::make();
  surface->root_view->state_mut()->frame = {0, 0, kSize, kSize};
  const std::vector<kiz_core::core::PlatformMessage> batch{
      op::CreateView{2, view::kind::kContainer},
      op::CreateView{3, view::kind::kContainer},
      op::InsertChild{std::nullopt, 1, 2},
      op::InsertChild{std::nullopt, 2, 3},
      op::SetFrame{{10, 10, 60, 100}, 2},
      op::SetFrame{{0, 0, 59, 40}, 3},
      op::SetStyle{paint_of({{P::BackgroundColor, In::text("#0000FF")},
                             {P::BorderRightWidth, In::number(1)},
                             {P::BorderColor, In::text("#FF0000")}}),
                   2},
      op::SetStyle{paint_of({{P::BackgroundColor, In::text("#FFFFFF")},
                             {P::BorderBottomWidth, In::number(2)},
                             {P::BorderColor, In::text("#FF0000")}}),
                   3},
  };
  for (const auto& message : batch) {
    auto ms = surface->mount_state.write();
    mount::apply(*ms, *surface, message);
  }
  const Pixels px = draw(surface->root_view);
  EXPECT_TRUE(matches(px.at(69, 80), kRed)) << "the column's right border";
  EXPECT_TRUE(matches(px.at(68, 80), kBlue)) << "the column inside its border";
  EXPECT_TRUE(matches(px.at(70, 80), kWhite)) << "right of the column";
  EXPECT_TRUE(matches(px.at(30, 48), kRed)) << "the header's bottom border";
  EXPECT_TRUE(matches(px.at(30, 49), kRed)) << "the header's bottom border";
  EXPECT_TRUE(matches(px.at(30, 47), kWhite)) << "the header inside its border";
  EXPECT_TRUE(matches(px.at(30, 50), kBlue)) << "the column below the header";
  EXPECT_TRUE(matches(px.at(69, 30), kRed)) << "the column's border beside the header";
  EXPECT_TRUE(matches(px.at(10, 30), kWhite)) << "no left border";
  EXPECT_TRUE(matches(px.at(30, 10), kWhite)) << "no top border";
}

TEST_F(DecorDrawing, native_views_without_a_native_child_still_draw_their_decor) {
  // A video and a web view get no native child here; their boxes show.
  using P = kiz_core::style::StyleProperty;
  using In = kiz_core::style::StyleInput;
  namespace op = kiz_core::core::mount_op;
  auto surface = surface::Surface::make();
  surface->root_view->state_mut()->frame = {0, 0, kSize, kSize};
  const std::vector<kiz_core::core::PlatformMessage> batch{
      op::CreateView{2, view::kind::kVideo},
      op::CreateView{3, view::kind::kWebView},
      op::InsertChild{std::nullopt, 1, 2},
      op::InsertChild{std::nullopt, 1, 3},
      op::SetFrame{{10, 10, 40, 30}, 2},
      op::SetFrame{{60, 10, 40, 30}, 3},
      op::SetStyle{paint_of({{P::BackgroundColor, In::text("#0000FF")}}), 2},
      op::SetStyle{paint_of({{P::BackgroundColor, In::text("#FF0000")}}), 3},
      op::SetNativeProps{kiz_core::base::AnyRc{kiz_core::core::MediaOutput{true, 1}}, 2},
      op::SetNativeProps{kiz_core::base::AnyRc{kiz_core::core::MediaOutput{false, 1}}, 3},
  };
  for (const auto& message : batch) {
    auto ms = surface->mount_state.write();
    mount::apply(*ms, *surface, message);
  }
  const Pixels px = draw(surface->root_view);
  EXPECT_TRUE(matches(px.at(30, 25), kBlue)) << "the video's background";
  EXPECT_TRUE(matches(px.at(80, 25), kRed)) << "the web view's background";
  EXPECT_TRUE(matches(px.at(55, 25), kWhite)) << "between them";
}

TEST_F(DecorDrawing, transparent_background_draws_nothing) {
  const Pixels px = draw(root_with({make_view(2, 20, 20, 40, 40, background(0xFF000000))}));
  EXPECT_TRUE(matches(px.at(40, 40), kWhite));
}

TEST_F(DecorDrawing, rounded_uniform_border_leaves_the_corner_outside_the_curve) {
  PaintStyle p;
  p.border_radius = 16;
  p.border_widths = {4, 4, 4, 4};
  p.border_colors = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  p.background_color = 0x0000FFFF;
  const Pixels px = draw(root_with({make_view(2, 10, 10, 80, 60, p)}));
  EXPECT_TRUE(matches(px.at(11, 11), kWhite)) << "outer corner";
  EXPECT_TRUE(matches(px.at(50, 11), kRed)) << "top edge";
  EXPECT_TRUE(matches(px.at(11, 40), kRed)) << "left edge";
  EXPECT_TRUE(matches(px.at(50, 40), kBlue)) << "inside";
}

TEST_F(DecorDrawing, sides_of_different_colours_split_along_the_corner_lines) {
  PaintStyle p;
  p.border_widths = {6, 6, 6, 6};
  p.border_colors = {0xFF0000FF, 0x0000FFFF, 0xFF0000FF, 0x0000FFFF};
  const Pixels px = draw(root_with({make_view(2, 10, 10, 80, 60, p)}));
  EXPECT_TRUE(matches(px.at(50, 12), kRed)) << "top";
  EXPECT_TRUE(matches(px.at(87, 40), kBlue)) << "right";
  EXPECT_TRUE(matches(px.at(50, 67), kRed)) << "bottom";
  EXPECT_TRUE(matches(px.at(12, 40), kBlue)) << "left";
  EXPECT_TRUE(matches(px.at(50, 40), kWhite)) << "inside the ring";
}

TEST_F(DecorDrawing, overflow_clip_cuts_children_to_the_parent) {
  PaintStyle clip;
  clip.overflow_hidden = true;
  auto parent = make_view(2, 10, 10, 50, 50, clip);
  view::View::insert_child(parent, make_view(3, 0, 0, 100, 100, background(0x0000FFFF)), nullptr);
  const Pixels px = draw(root_with({parent}));
  EXPECT_TRUE(matches(px.at(30, 30), kBlue));
  EXPECT_TRUE(matches(px.at(70, 70), kWhite));
  EXPECT_TRUE(matches(px.at(30, 70), kWhite));
}

TEST_F(DecorDrawing, rounded_clip_cuts_children_at_the_corner) {
  // Where the probe finds PushLayer ignored, "as probed" is the emulation too.
  for (bool emulate : {false, true}) {
    SCOPED_TRACE(emulate ? "emulated layers" : "layers as probed");
    PaintStyle clip;
    clip.overflow_hidden = true;
    clip.border_radius = 20;
    auto parent = make_view(2, 10, 10, 60, 60, clip);
    view::View::insert_child(parent, make_view(3, 0, 0, 60, 60, background(0x0000FFFF)), nullptr);
    const Pixels px = draw(root_with({parent}), emulate ? std::optional<bool>(true) : std::nullopt);
    EXPECT_TRUE(matches(px.at(40, 40), kBlue));
    EXPECT_TRUE(matches(px.at(40, 11), kBlue)) << "top edge, away from the corners";
    EXPECT_TRUE(matches(px.at(12, 12), kWhite)) << "outside the rounded corner";
  }
}

TEST_F(DecorDrawing, folded_opacity_blends_a_plain_box) {
  PaintStyle p = background(0x000000FF);
  p.opacity = 0.5f;
  const Pixels px = draw(root_with({make_view(2, 20, 20, 40, 40, p)}));
  EXPECT_TRUE(matches(px.at(40, 40), {128, 128, 128, 255}, 3));
}

TEST_F(DecorDrawing, group_opacity_applies_once_to_overlapping_children) {
  // Two overlapping opaque children in a half-transparent parent: a layer
  // makes the overlap the same grey as the rest.
  // Where the probe finds PushLayer ignored, "as probed" is the emulation too.
  for (bool emulate : {false, true}) {
    SCOPED_TRACE(emulate ? "emulated layers" : "layers as probed");
    PaintStyle half;
    half.opacity = 0.5f;
    auto parent = make_view(2, 10, 10, 100, 60, half);
    view::View::insert_child(parent, make_view(3, 0, 0, 60, 60, background(0x000000FF)), nullptr);
    view::View::insert_child(parent, make_view(4, 40, 0, 60, 60, background(0x000000FF)), nullptr);
    const Pixels px = draw(root_with({parent}), emulate ? std::optional<bool>(true) : std::nullopt);
    EXPECT_TRUE(matches(px.at(25, 40), {128, 128, 128, 255}, 3)) << "first child alone";
    EXPECT_TRUE(matches(px.at(60, 40), {128, 128, 128, 255}, 3)) << "the overlap";
  }
}

TEST_F(DecorDrawing, a_group_opacity_layer_leaves_what_was_drawn_before_it_alone) {
  for (const bool opaque_target : {false, true}) {
  for (bool emulate : {false, true}) {
    SCOPED_TRACE(emulate ? "emulated layers" : "layers as probed");
    SCOPED_TRACE(opaque_target ? "a target that ignores alpha, like a back buffer" : "a premultiplied target");
    if (opaque_target) {
      target_.Reset();
      const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
          D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
      ASSERT_HRESULT_SUCCEEDED(dc()->CreateBitmap(D2D1::SizeU(kSize, kSize), nullptr, 0, props, &target_));
    }
    PaintStyle faded;
    faded.opacity = 0.25f;
    auto group = make_view(3, 40, 40, 40, 40, faded);
    view::View::insert_child(group, make_view(4, 0, 0, 20, 20, background(0x0000FFFF)), nullptr);
    view::View::insert_child(group, make_view(5, 10, 10, 20, 20, background(0x0000FFFF)), nullptr);
    const Pixels px = draw(root_with({make_view(2, 0, 0, kSize, kSize, background(0xFF0000FF)), group}),
                           emulate ? std::optional<bool>(true) : std::nullopt);
    EXPECT_TRUE(matches(px.at(5, 5), kRed)) << "outside the layer";
    EXPECT_TRUE(matches(px.at(100, 100), kRed));
    EXPECT_TRUE(matches(px.at(45, 45), {191, 0, 64, 255}, 4)) << "the layer over red";
  }
  }
}

TEST_F(DecorDrawing, layer_probe_matches_what_push_layer_does) {
  render::DeviceContextPool pool;
  const bool honoured = decor::layers_honoured(pool, dc());
  // Under Wine 8 PushLayer is ignored; on Windows it is honoured. Either
  // way the probe's answer is cached for the device.
  EXPECT_TRUE(pool.layers_honoured.has_value());
  EXPECT_EQ(*pool.layers_honoured, honoured);
  RecordProperty("layers_honoured", honoured ? "yes" : "no");
}

TEST_F(DecorDrawing, pop_without_push_leaves_the_stack_empty) {
  dc()->SetTarget(target_.Get());
  dc()->BeginDraw();
  render::WindowPass pass{dc(), 1, kSize, kSize, false, {}, pool_, {}};
  auto context = render::DrawContext::for_window(pass);
  ASSERT_TRUE(context.has_value());
  render::LayerStack::pop(*context);
  EXPECT_TRUE(context->layers.empty());
  render::LayerStack::push_clip(*context, 0, 0, 10, 10);
  render::LayerStack::pop(*context);
  EXPECT_HRESULT_SUCCEEDED(dc()->EndDraw());
  dc()->SetTarget(nullptr);
}

TEST_F(DecorDrawing, clip_bounds_follow_the_pushed_clips) {
  dc()->SetTarget(target_.Get());
  dc()->BeginDraw();
  auto context = render::DrawContext::for_window({dc(), 1, kSize, kSize, false, {}, pool_, {}});
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(render::LayerStack::clip_bounds(*context), decor::kInfiniteBounds);
  context->set_transform(Matrix4::translation(5, 0, 0));
  render::LayerStack::push_clip(*context, 0, 0, 20, 20);
  EXPECT_EQ(render::LayerStack::clip_bounds(*context), (decor::Bounds{5, 0, 25, 20}));
  render::LayerStack::push_layer(*context, 0.5f, nullptr, render::kInfiniteRect);
  EXPECT_EQ(render::LayerStack::clip_bounds(*context), (decor::Bounds{5, 0, 25, 20}))
      << "an opacity layer does not clip";
  render::LayerStack::pop(*context);
  render::LayerStack::push_clip(*context, 40, 40, 5, 5);
  EXPECT_TRUE(render::LayerStack::clip_bounds(*context).empty());
  render::LayerStack::pop(*context);
  render::LayerStack::pop(*context);
  EXPECT_HRESULT_SUCCEEDED(dc()->EndDraw());
  dc()->SetTarget(nullptr);
}

TEST_F(DecorDrawing, scroll_view_shows_its_thumb_at_the_right_edge) {
  auto scroller = make_view(2, 0, 0, 100, 100, {}, view::kind::kScroll);
  {
    auto s = scroller->state_mut();
    s->scroll->content_size = {100, 400};
    s->scroll->indicator_opacity = 1.0f;
  }
  const Pixels px = draw(root_with({scroller}));
  // The thumb: x 95 to 98, y 2 to 2 + max(96 x 96 / 400, 32) = 34.
  const Rgba thumb = px.at(96, 10);
  EXPECT_LT(thumb.r, 160) << "dark thumb over white";
  EXPECT_TRUE(matches(px.at(96, 60), kWhite)) << "below the thumb";
  EXPECT_TRUE(matches(px.at(50, 10), kWhite));
}

TEST_F(DecorDrawing, hidden_views_and_their_children_are_not_drawn) {
  auto hidden = make_view(2, 10, 10, 50, 50, background(0xFF0000FF));
  view::View::insert_child(hidden, make_view(3, 0, 0, 20, 20, background(0x0000FFFF)), nullptr);
  hidden->state_mut()->hidden = true;
  const Pixels px = draw(root_with({hidden}));
  EXPECT_TRUE(matches(px.at(15, 15), kWhite));
  EXPECT_TRUE(matches(px.at(40, 40), kWhite));
}

TEST_F(DecorDrawing, outline_surrounds_the_box_at_its_offset) {
  PaintStyle p;
  p.outline_width = 3;
  p.outline_offset = 2;
  p.outline_color = 0x0000FFFF;
  const Pixels px = draw(root_with({make_view(2, 30, 30, 40, 40, p)}));
  EXPECT_TRUE(matches(px.at(50, 26), kBlue)) << "3 units wide, 2 above the box";
  EXPECT_TRUE(matches(px.at(50, 29), kWhite)) << "the gap of the offset";
  EXPECT_TRUE(matches(px.at(50, 50), kWhite));
}

TEST_F(DecorDrawing, views_outside_the_damage_are_skipped) {
  const Pixels px = draw(root_with({make_view(2, 5, 5, 30, 30, background(0xFF0000FF)),
                                    make_view(3, 70, 70, 30, 30, background(0x0000FFFF))}),
                         std::nullopt, std::vector<decor::Bounds>{{0, 0, 50, 50}});
  EXPECT_TRUE(matches(px.at(20, 20), kRed));
  EXPECT_TRUE(matches(px.at(85, 85), kWhite));
}

TEST_F(DecorDrawing, a_parent_outside_the_damage_still_draws_its_overflowing_child) {
  auto parent = make_view(2, 60, 60, 50, 50, background(0xFF0000FF));
  view::View::insert_child(parent, make_view(3, -50, -50, 20, 20, background(0x0000FFFF)), nullptr);
  const Pixels px = draw(root_with({parent}), std::nullopt, std::vector<decor::Bounds>{{0, 0, 40, 40}});
  EXPECT_TRUE(matches(px.at(15, 15), kBlue)) << "the child in the damage";
  EXPECT_TRUE(matches(px.at(85, 85), kWhite)) << "the parent's own decor is not painted";
}

TEST_F(DecorDrawing, rectangular_clips_use_a_masked_layer_only_under_rotation) {
  dc()->SetTarget(target_.Get());
  dc()->BeginDraw();
  auto context = render::DrawContext::for_window({dc(), 1, kSize, kSize, false, {}, pool_, {}});
  ASSERT_TRUE(context.has_value());
  Matrix4 scale;
  scale.m[0][0] = 2;
  context->set_transform(scale);
  render::LayerStack::push_clip(*context, 0, 0, 10, 10);
  EXPECT_EQ(context->layers.back().kind, render::LayerEntry::Kind::AxisClip);
  Matrix4 quarter;  // 90 degrees
  quarter.m[0][0] = 0, quarter.m[0][1] = 1, quarter.m[1][0] = -1, quarter.m[1][1] = 0;
  context->set_transform(quarter);
  render::LayerStack::push_clip(*context, 0, 0, 10, 10);
  EXPECT_EQ(context->layers.back().kind, render::LayerEntry::Kind::Layer);
  EXPECT_NE(context->layers.back().mask, nullptr);
  render::LayerStack::pop(*context);
  render::LayerStack::pop(*context);
  context->set_transform(Matrix4::identity());
  render::LayerStack::push_rounded_clip(*context, {0, 0, 10, 10}, {0, 0, 0, 0});
  EXPECT_EQ(context->layers.back().kind, render::LayerEntry::Kind::AxisClip) << "no radius: an axis clip";
  render::LayerStack::pop(*context);
  EXPECT_HRESULT_SUCCEEDED(dc()->EndDraw());
  dc()->SetTarget(nullptr);
}

// --- Dashed and dotted strokes ------------------------------------------------

TEST_F(DecorDrawing, each_border_style_byte_gets_its_stroke_style) {
  struct Case {
    std::uint8_t style;
    D2D1_CAP_STYLE cap;
    D2D1_LINE_JOIN join;
    float dash, gap;
  } const cases[] = {
      {1, D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN_MITER, 3, 3},
      {2, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 0, 2},
      {3, D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN_MITER, 3, 3},
      {200, D2D1_CAP_STYLE_FLAT, D2D1_LINE_JOIN_MITER, 3, 3},
  };
  const std::uint64_t generation = 7001;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    ComPtr<ID2D1StrokeStyle> style = decor::border_stroke_style(generation, shared_->factory.Get(), c.style);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetDashStyle(), D2D1_DASH_STYLE_CUSTOM);
    EXPECT_EQ(style->GetStartCap(), c.cap);
    EXPECT_EQ(style->GetEndCap(), c.cap);
    EXPECT_EQ(style->GetDashCap(), c.cap);
    EXPECT_EQ(style->GetLineJoin(), c.join);
    EXPECT_FLOAT_EQ(style->GetMiterLimit(), 10.0f);
    EXPECT_FLOAT_EQ(style->GetDashOffset(), 0.0f);
    ASSERT_EQ(style->GetDashesCount(), 2u);
    float dashes[2] = {-1, -1};
    style->GetDashes(dashes, 2);
    EXPECT_FLOAT_EQ(dashes[0], c.dash);
    EXPECT_FLOAT_EQ(dashes[1], c.gap);
  }
  // The pair is kept for its generation and made again for the next one.
  auto dashed = decor::border_stroke_style(generation, shared_->factory.Get(), 1);
  EXPECT_EQ(decor::border_stroke_style(generation, shared_->factory.Get(), 3), dashed);
  EXPECT_EQ(decor::border_stroke_style(generation, nullptr, 1), dashed) << "no factory needed when kept";
  const auto references = [](const ComPtr<ID2D1StrokeStyle>& p) {
    p->AddRef();
    return p->Release();
  };
  EXPECT_EQ(references(dashed), 2u) << "held here and by the thread's pair";
  auto next = decor::border_stroke_style(generation + 1, shared_->factory.Get(), 1);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(references(dashed), 1u) << "the pair of the old generation is released";
  EXPECT_EQ(references(next), 2u);
  EXPECT_EQ(decor::border_stroke_style(generation + 2, nullptr, 1), nullptr)
      << "a new generation without a factory has no style";
}

// stroked: a white-backed view at (10, 10) 60 x 40 with a border of `style`.
view::ViewRef stroked(std::uint8_t style, kiz_core::style::Sides<float> widths, std::uint32_t colour,
                      float radius = 0) {
  PaintStyle p;
  p.border_style = style;
  p.border_widths = widths;
  p.border_colors = {colour, colour, colour, colour};
  p.border_radius = radius;
  return make_view(2, 10, 10, 60, 40, p);
}

TEST_F(DecorDrawing, dashed_border_leaves_gaps_of_three_widths) {
  // Width 2: the stroke runs along (11, 11) in dashes 6 long with gaps of 6.
  const Pixels px = draw(root_with({stroked(1, {2, 2, 2, 2}, 0xFF0000FF)}));
  EXPECT_TRUE(matches(px.at(13, 11), kRed)) << "first dash";
  EXPECT_TRUE(matches(px.at(20, 11), kWhite)) << "first gap";
  EXPECT_TRUE(matches(px.at(26, 11), kRed)) << "second dash";
  EXPECT_TRUE(matches(px.at(32, 11), kWhite)) << "second gap";
  EXPECT_TRUE(matches(px.at(13, 10), kRed)) << "two units thick";
  EXPECT_TRUE(matches(px.at(13, 12), kWhite));
  EXPECT_TRUE(matches(px.at(40, 30), kWhite)) << "inside";
  int red = 0, white = 0;
  for (int y = 15; y < 45; ++y) {
    (matches(px.at(68, y), kRed) ? red : white) += 1;
  }
  EXPECT_GT(red, 8) << "the right side is dashed too";
  EXPECT_GT(white, 8);
}

TEST_F(DecorDrawing, dotted_border_draws_round_dots_one_width_apart) {
  // Width 4: dots of diameter 4 every 8 units along (12, 12).
  const Pixels px = draw(root_with({stroked(2, {4, 4, 4, 4}, 0x0000FFFF)}));
  EXPECT_TRUE(matches(px.at(20, 12), kBlue)) << "a dot's centre";
  EXPECT_TRUE(matches(px.at(28, 12), kBlue)) << "the next dot";
  EXPECT_TRUE(matches(px.at(24, 12), kWhite)) << "between two dots";
  EXPECT_TRUE(matches(px.at(20, 15), kWhite)) << "below the dot";
  EXPECT_FALSE(matches(px.at(18, 10), kBlue, 40)) << "a dot is round: its box corner stays light";
}

TEST_F(DecorDrawing, dashed_side_borders_are_drawn_on_their_own_side_only) {
  const Pixels px = draw(root_with({stroked(1, {2, 0, 0, 0}, 0xFF0000FF)}));
  EXPECT_TRUE(matches(px.at(13, 11), kRed)) << "top dash";
  EXPECT_TRUE(matches(px.at(20, 11), kWhite)) << "top gap";
  for (int y = 14; y < 48; ++y) EXPECT_TRUE(matches(px.at(11, y), kWhite)) << "no left side at y " << y;
  for (int x = 12; x < 68; ++x) EXPECT_TRUE(matches(px.at(x, 48), kWhite)) << "no bottom side at x " << x;
}

TEST_F(DecorDrawing, dashed_rounded_border_follows_the_curve) {
  const Pixels px = draw(root_with({stroked(1, {2, 2, 2, 2}, 0xFF0000FF, 12)}));
  EXPECT_TRUE(matches(px.at(10, 10), kWhite)) << "outside the curve";
  int red = 0;
  for (int y = 24; y < 36; ++y) red += matches(px.at(11, y), kRed) ? 1 : 0;
  EXPECT_GT(red, 0) << "the left side has dashes";
  EXPECT_LT(red, 12) << "and gaps";
}

TEST_F(DecorDrawing, dashed_outline_is_stroked_around_the_box) {
  PaintStyle p;
  p.outline_width = 2;
  p.outline_offset = 0;
  p.outline_style = 1;
  p.outline_color = 0x0000FFFF;
  // The box is at (30, 30); the outline's stroke runs along (29, 29).
  const Pixels px = draw(root_with({make_view(2, 30, 30, 40, 40, p)}));
  EXPECT_TRUE(matches(px.at(32, 28), kBlue)) << "first dash";
  EXPECT_TRUE(matches(px.at(38, 28), kWhite)) << "first gap";
  EXPECT_TRUE(matches(px.at(44, 29), kBlue)) << "second dash";
  EXPECT_TRUE(matches(px.at(50, 50), kWhite));
}

// A picture of the strokes for people: written when KIZ_DECOR_SHOT names a
// BMP file.
TEST_F(DecorDrawing, stroke_picture) {
  const char* path = std::getenv("KIZ_DECOR_SHOT");
  if (path == nullptr) GTEST_SKIP() << "KIZ_DECOR_SHOT not set";
  auto root = make_view(1, 0, 0, kSize, kSize);
  PaintStyle a;
  a.border_style = 1, a.border_widths = {2, 2, 2, 2}, a.border_colors = {0xD03030FF, 0xD03030FF, 0xD03030FF, 0xD03030FF};
  PaintStyle b = a;
  b.border_style = 2, b.border_widths = {4, 4, 4, 4}, b.border_colors = {0x3050D0FF, 0x3050D0FF, 0x3050D0FF, 0x3050D0FF};
  b.border_radius = 14;
  PaintStyle c;
  c.border_style = 1, c.border_widths = {3, 0, 3, 0}, c.border_colors = {0x208040FF, 0, 0x208040FF, 0};
  c.outline_width = 2, c.outline_offset = 3, c.outline_style = 2, c.outline_color = 0x806020FF;
  view::View::insert_child(root, make_view(2, 8, 8, 50, 40, a), nullptr);
  view::View::insert_child(root, make_view(3, 64, 8, 48, 40, b), nullptr);
  view::View::insert_child(root, make_view(4, 14, 66, 92, 40, c), nullptr);
  const Pixels px = draw(root);
  ASSERT_EQ(px.width, kSize);
  const std::uint32_t row = kSize * 4, size = row * kSize;
  std::vector<std::uint8_t> file(54 + size);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
  file[0] = 'B', file[1] = 'M';
  put32(2, 54 + size), put32(10, 54), put32(14, 40), put32(18, kSize);
  put32(22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(kSize)));  // top row first
  file[26] = 1, file[28] = 32;
  put32(34, size);
  std::memcpy(&file[54], px.bgra.data(), size);
  FILE* out = std::fopen(path, "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);
}

// --- Box shadows and gradient layers -----------------------------------------

PaintStyle with_layers(PaintStyle p, std::vector<kiz_core::style::BoxShadowLayer> shadows,
                       std::vector<kiz_core::css::Gradient> gradients = {}) {
  auto layers = std::make_shared<kiz_core::style::PaintLayers>();
  layers->box_shadows = std::move(shadows);
  layers->background_images = std::move(gradients);
  p.paint_layers = std::move(layers);
  return p;
}

kiz_core::style::BoxShadowLayer shadow(float dx, float dy, float blur, float spread, std::uint32_t colour,
                                       bool inset = false) {
  return {dx, dy, blur, spread, colour, inset};
}

TEST_F(DecorDrawing, hard_outer_shadow_is_offset_and_cut_out_under_the_box) {
  const Pixels px = draw(root_with({make_view(2, 30, 30, 40, 40, with_layers({}, {shadow(10, 10, 0, 0, 0x000000FF)}))}));
  EXPECT_TRUE(matches(px.at(75, 75), {0, 0, 0, 255})) << "shadow beyond the box";
  EXPECT_TRUE(matches(px.at(50, 50), kWhite)) << "the box's own area is cut out";
  EXPECT_TRUE(matches(px.at(35, 75), kWhite)) << "left of the offset shadow";
  EXPECT_TRUE(matches(px.at(82, 50), kWhite));
}

TEST_F(DecorDrawing, blurred_shadow_fades_out_over_three_sigma) {
  // Blur 8: sigma 4, the picture padded by 12 on every side.
  const Pixels px = draw(root_with({make_view(2, 40, 40, 40, 40, with_layers({}, {shadow(0, 0, 8, 0, 0x000000FF)}))}));
  const int edge = px.at(39, 60).r;
  EXPECT_GT(edge, 60);
  EXPECT_LT(edge, 200) << "about half the colour just outside the edge";
  EXPECT_GT(px.at(34, 60).r, edge) << "lighter further out";
  EXPECT_TRUE(matches(px.at(26, 60), kWhite, 6)) << "gone past 3 sigma";
  EXPECT_TRUE(matches(px.at(60, 60), kWhite)) << "not under the box";
  EXPECT_NEAR(px.at(39, 60).r, px.at(80, 60).r, 3) << "symmetric";
}

TEST_F(DecorDrawing, first_shadow_ends_on_top_and_an_emptied_shadow_draws_nothing) {
  const Pixels px = draw(root_with({make_view(
      2, 30, 30, 40, 40,
      with_layers({}, {shadow(5, 5, 0, 0, 0xFF0000FF), shadow(10, 10, 0, 0, 0x0000FFFF),
                       shadow(-20, -20, 0, -20, 0x00FF00FF)}))}));
  EXPECT_TRUE(matches(px.at(73, 73), kRed)) << "both cover it; the first draws last";
  EXPECT_TRUE(matches(px.at(78, 78), kBlue));
  EXPECT_TRUE(matches(px.at(20, 20), kWhite)) << "spread -20 on a 40-wide box leaves nothing";
}

TEST_F(DecorDrawing, inset_shadow_stays_inside_the_padding_box) {
  PaintStyle p = background(0xFFFFFFFF);
  p.border_widths = {2, 2, 2, 2};
  p.border_colors = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
  const Pixels px = draw(root_with({make_view(2, 30, 30, 60, 60, with_layers(p, {shadow(0, 0, 0, 6, 0x0000FFFF, true)}))}));
  EXPECT_TRUE(matches(px.at(34, 60), kBlue)) << "inside the border, within the spread";
  EXPECT_TRUE(matches(px.at(60, 60), kWhite)) << "the hole in the middle";
  EXPECT_TRUE(matches(px.at(30, 60), {0, 0, 0, 255})) << "the border above it";
  EXPECT_TRUE(matches(px.at(27, 60), kWhite)) << "nothing outside";
}

TEST_F(DecorDrawing, shadow_pictures_are_made_once_and_kept) {
  auto root = root_with({make_view(2, 30, 30, 40, 40, with_layers({}, {shadow(3, 3, 6, 0, 0x00000080)}))});
  (void)draw(root);
  const std::size_t kept = decor::thread_decor_cache().size();
  const std::uint64_t bytes = decor::thread_decor_cache().total();
  EXPECT_GE(kept, 1u);
  decor::next_frame();
  const Pixels again = draw(root);
  EXPECT_EQ(decor::thread_decor_cache().size(), kept);
  EXPECT_EQ(decor::thread_decor_cache().total(), bytes);
  EXPECT_LT(again.at(72, 50).r, 250) << "the kept picture is drawn";
}

kiz_core::css::GradientStop stop_at(std::uint32_t colour, float fraction) {
  return {kiz_core::css::StopPositionKind::Fraction, fraction, colour};
}

TEST_F(DecorDrawing, linear_gradient_runs_across_the_box) {
  kiz_core::css::Gradient g;
  g.kind = kiz_core::css::GradientKind::LinearAngle;
  g.a = 3.14159265f / 2;  // to the right
  g.stops = {stop_at(0xFF0000FF, 0), stop_at(0x0000FFFF, 1)};
  const Pixels px = draw(root_with({make_view(2, 10, 10, 100, 20, with_layers({}, {}, {g}))}));
  EXPECT_TRUE(matches(px.at(10, 20), kRed, 8));
  EXPECT_TRUE(matches(px.at(109, 20), kBlue, 8));
  EXPECT_TRUE(matches(px.at(60, 20), {128, 0, 128, 255}, 8));
  EXPECT_TRUE(matches(px.at(60, 35), kWhite));
}

TEST_F(DecorDrawing, radial_gradient_spreads_from_its_centre) {
  kiz_core::css::Gradient g;
  g.kind = kiz_core::css::GradientKind::Radial;
  g.size_or_corner_x = 0;   // closest side
  g.shape_or_corner_y = 1;  // circle
  g.a = 0.5f;
  g.b = 0.5f;
  g.stops = {stop_at(0xFF0000FF, 0), stop_at(0x0000FFFF, 1)};
  const Pixels px = draw(root_with({make_view(2, 10, 10, 80, 80, with_layers({}, {}, {g}))}));
  EXPECT_TRUE(matches(px.at(50, 50), kRed, 10));
  EXPECT_TRUE(matches(px.at(12, 12), kBlue, 8)) << "clamped past the radius";
  EXPECT_TRUE(matches(px.at(70, 50), {128, 0, 128, 255}, 12)) << "half way out";
}

TEST_F(DecorDrawing, conic_gradient_is_a_cached_bitmap_over_the_box) {
  kiz_core::css::Gradient g;
  g.kind = kiz_core::css::GradientKind::Conic;
  g.a = 0;
  g.b = 0.5f;
  g.c = 0.5f;
  g.stops = {stop_at(0xFF0000FF, 0), stop_at(0x0000FFFF, 1)};
  const Pixels px = draw(root_with({make_view(2, 10, 10, 80, 80, with_layers({}, {}, {g}))}));
  EXPECT_TRUE(matches(px.at(88, 50), {191, 0, 64, 255}, 10)) << "a quarter turn";
  EXPECT_TRUE(matches(px.at(11, 50), {64, 0, 191, 255}, 10)) << "three quarters";
  EXPECT_TRUE(matches(px.at(5, 50), kWhite));
}

TEST_F(DecorDrawing, translucent_gradient_blends_over_the_colour) {
  kiz_core::css::Gradient g;
  g.kind = kiz_core::css::GradientKind::LinearAngle;
  g.a = 3.14159265f;
  g.stops = {stop_at(0x0000FF80, 0), stop_at(0x0000FF80, 1)};
  const Pixels px = draw(root_with({make_view(2, 10, 10, 80, 80, with_layers(background(0xFF0000FF), {}, {g}))}));
  EXPECT_TRUE(matches(px.at(50, 50), {127, 0, 128, 255}, 6));
}

TEST_F(DecorDrawing, rounded_background_with_a_gradient_keeps_its_corners) {
  kiz_core::css::Gradient g;
  g.kind = kiz_core::css::GradientKind::LinearAngle;
  g.a = 3.14159265f;  // downwards
  g.stops = {stop_at(0x0000FF80, 0), stop_at(0x0000FF80, 1)};  // half-transparent blue
  PaintStyle p = background(0xFF0000FF);
  p.border_radius = 20;
  const Pixels px = draw(root_with({make_view(2, 10, 10, 80, 80, with_layers(p, {}, {g}))}));
  EXPECT_TRUE(matches(px.at(50, 50), {127, 0, 128, 255}, 6)) << "the layer over the colour";
  EXPECT_TRUE(matches(px.at(12, 12), kWhite)) << "outside the curve";
}

}  // namespace
