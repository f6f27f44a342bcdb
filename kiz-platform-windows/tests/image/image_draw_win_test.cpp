// Image views drawn into an offscreen Direct2D bitmap and read back: PNG
// bytes decoded with WIC and shown with each object-fit, a view redrawn at a
// new size, the fade over the placeholder, bitmaps made again on a new
// device, an animated GIF played on real timers, and a second view of a
// picture answered from the decoded-picture cache; pictures read over HTTP
// with their progress, loads of one source sharing one decode, and device
// bitmaps let go with their cache entries.
// The tree headers come before windows.h, whose SetProp macro would rename
// one of their operations.
#include <kiz_core/core/tree.hpp>

#include "../../kiz-core/tests/core/tree_fixture.hpp"

#include <kiz_platform_windows/com.hpp>

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/view_render.hpp>
#include <kiz_engine/engine/folder_assets.hpp>
#include <kiz_platform_windows/image/draw.hpp>
#include <kiz_platform_windows/image/image_view.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>

#include "image/gif_fixture.hpp"
#include "image/http_server_fixture.hpp"
#include "image/png_fixture.hpp"
#include "input_fixture.hpp"

namespace {

namespace kpw = kiz_platform_windows;
namespace image = kpw::image;
namespace op = kiz_core::core::mount_op;
using kpw::com::ComPtr;
using kpw::com::hresult_text;
using kpw::view::View;
using kpw::view::ViewRef;

constexpr UINT kSize = 120;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};

::testing::AssertionResult close_to(Rgb got, Rgb want, int tolerance = 3) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") is not ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

// Device: a Direct3D 11 device with its Direct2D device context.
struct Device {
  ComPtr<ID3D11Device> d3d;
  ComPtr<ID2D1Device> device;
  ComPtr<ID2D1DeviceContext> dc;
  std::string error;

  explicit Device(ID2D1Factory1* factory) {
    HRESULT hr = E_FAIL;
    for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
      hr = D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                             D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
      if (SUCCEEDED(hr)) break;
    }
    if (FAILED(hr)) {
      error = "no Direct3D 11 device: " + hresult_text(hr) + " (under Wine: no X display)";
      return;
    }
    ComPtr<IDXGIDevice> dxgi;
    d3d.As(&dxgi);
    hr = factory->CreateDevice(dxgi.Get(), &device);
    if (SUCCEEDED(hr)) hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc);
    if (FAILED(hr)) {
      error = "no Direct2D device context: " + hresult_text(hr);
      dc.Reset();
    }
  }
};

// ImageDrawing: a surface with one image view (node 5) under its root, and
// a device to draw the tree on. Results of the decode threads come to this
// thread's dispatcher window and are run by pumping its messages.
class ImageDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                   reinterpret_cast<void**>(factory_.GetAddressOf()));
    if (FAILED(hr)) GTEST_SKIP() << "D2D1CreateFactory: " << hresult_text(hr);
    device_ = std::make_unique<Device>(factory_.Get());
    if (!device_->dc) GTEST_SKIP() << device_->error;
    surface_->root_view->state_mut()->frame = {0, 0, kSize, kSize};
    apply(op::CreateView{5, kpw::view::kind::kImage});
    apply(op::InsertChild{std::nullopt, 1, 5});
    kiz_core::core::EventMask mask;
    mask.set(static_cast<uint8_t>(kiz_core::core::EventKind::Load));
    apply(op::SetEventMask{mask, 5});
    view_ = surface_->mount_table->get(5);
  }

  // TearDown: the test's device goes, so its bitmaps go first, as the
  // renderer lets them go when it loses its device (pictures may outlive
  // the test in the decoded-picture cache).
  void TearDown() override { image::forget_all_device_bitmaps(); }

  void apply(const kiz_core::core::PlatformMessage& m) {
    auto ms = surface_->mount_state.write();
    kpw::mount::apply(*ms, *surface_, m);
  }

  // show: the image view at (0, 0, w, h) showing `png` with `fit`; waits
  // until the picture is there.
  ::testing::AssertionResult show(const std::vector<uint8_t>& png, uint8_t fit, float w, float h) {
    apply(op::SetFrame{{0, 0, w, h}, 5});
    kiz_core::core::ImageOutput out;
    out.source = kiz_core::image::ImageSource::with_bytes({}, "image/png",
                                                          kiz_core::image::bytes_provider(png));
    out.object_fit = fit;
    apply(op::SetImage{kiz_core::base::AnyRc(out), 5, 0});
    if (!pump_until([&] { return view_->state()->image->main.has_value(); })) {
      return ::testing::AssertionFailure() << "the picture never arrived";
    }
    return ::testing::AssertionSuccess();
  }

  // add_image_view: image view `node` under the root at `frame`, listening
  // for the load events.
  ViewRef add_image_view(uint32_t node, decltype(op::SetFrame::frame) frame) {
    apply(op::CreateView{node, kpw::view::kind::kImage});
    apply(op::InsertChild{std::nullopt, 1, node});
    listen_for_loads(node);
    apply(op::SetFrame{frame, node});
    return surface_->mount_table->get(node);
  }

  void listen_for_loads(uint32_t node) {
    kiz_core::core::EventMask mask;
    using kiz_core::core::EventKind;
    for (EventKind k : {EventKind::Load, EventKind::Error, EventKind::LoadStart, EventKind::Progress,
                        EventKind::LoadEnd}) {
      mask.set(static_cast<uint8_t>(k));
    }
    apply(op::SetEventMask{mask, node});
  }

  // set_uri: view `node` shows the picture at `uri`, filling its box.
  void set_uri(uint32_t node, const std::string& uri) {
    kiz_core::core::ImageOutput out;
    out.source.emplace();
    out.source->uri = kiz_core::base::SharedStr::from_string(uri);
    out.object_fit = image::object_fit::kFill;
    apply(op::SetImage{kiz_core::base::AnyRc(out), node, 0});
  }

  template <class F>
  static bool pump_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // draw: the surface's tree over white on `device`, read back.
  std::vector<uint32_t> draw(Device* device = nullptr) {
    if (device == nullptr) device = device_.get();
    ID2D1DeviceContext* dc = device->dc.Get();
    const D2D1_BITMAP_PROPERTIES1 target_props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> target;
    EXPECT_HRESULT_SUCCEEDED(dc->CreateBitmap(D2D1::SizeU(kSize, kSize), nullptr, 0, target_props, &target));
    if (!target) return {};
    dc->SetTarget(target.Get());
    dc->BeginDraw();
    dc->SetTransform(D2D1::IdentityMatrix());
    dc->Clear(D2D1::ColorF(1, 1, 1, 1));
    kpw::render::WindowPass pass;
    pass.device_context = dc;
    pass.root_width = kSize;
    pass.root_height = kSize;
    pass.pool = std::make_shared<kpw::render::DeviceContextPool>();
    auto context = kpw::render::DrawContext::for_window(pass);
    EXPECT_TRUE(context.has_value());
    if (context) kpw::render::draw_view(*context, surface_->root_view, kpw::decor::Matrix4::identity(), 0, 0);
    EXPECT_HRESULT_SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
    const D2D1_BITMAP_PROPERTIES1 cpu_props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> cpu;
    HRESULT hr = dc->CreateBitmap(D2D1::SizeU(kSize, kSize), nullptr, 0, cpu_props, &cpu);
    if (SUCCEEDED(hr)) hr = cpu->CopyFromBitmap(nullptr, target.Get(), nullptr);
    D2D1_MAPPED_RECT mapped{};
    if (SUCCEEDED(hr)) hr = cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped);
    if (FAILED(hr)) {
      ADD_FAILURE() << "read back: " << hresult_text(hr);
      return {};
    }
    std::vector<uint32_t> px(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y) std::memcpy(&px[y * kSize], mapped.bits + y * mapped.pitch, kSize * 4);
    cpu->Unmap();
    return px;
  }

  static Rgb at(const std::vector<uint32_t>& px, int x, int y) {
    if (px.empty()) return {-1, -1, -1};
    const uint32_t p = px[static_cast<size_t>(y) * kSize + x];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  }

  ComPtr<ID2D1Factory1> factory_;
  std::unique_ptr<Device> device_;
  std::shared_ptr<kpw::surface::Surface> surface_ = kpw::surface::Surface::make();
  ViewRef view_;
};

// An 8 x 4 picture: left half red, right half blue.
std::vector<uint8_t> red_blue() { return image_testing::two_colour_png(8, 4, 0xFF0000FF, 0x0000FFFF); }

namespace payload = kiz_core::element::payload;

double field_number(const payload::Fields& fields, std::string_view name) {
  for (const payload::Field& f : fields.fields) {
    if (f.name == name) {
      if (const auto* n = std::get_if<payload::field::Number>(&f.value)) return n->value;
    }
  }
  return -1;
}

// progress_of: the (loaded, total) of every Progress event the capture
// holds, in order.
std::vector<std::pair<double, double>> progress_of(const kpw::input::MessageCapture& capture) {
  std::vector<std::pair<double, double>> out;
  for (const kiz_engine::EngineMessage& msg : capture.messages) {
    const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&msg);
    if (e == nullptr || e->kind != static_cast<uint8_t>(kiz_core::core::EventKind::Progress)) continue;
    if (const auto* f = std::get_if<payload::Fields>(&e->payload)) {
      out.emplace_back(field_number(*f, "loaded"), field_number(*f, "total"));
    }
  }
  return out;
}

// error_of: the text of the first Error event of `node`.
std::string error_of(const kpw::input::MessageCapture& capture, uint32_t node) {
  for (const kiz_engine::EngineMessage& msg : capture.messages) {
    const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&msg);
    if (e == nullptr || e->node != node || e->kind != static_cast<uint8_t>(kiz_core::core::EventKind::Error)) continue;
    if (const auto* t = std::get_if<payload::Text>(&e->payload)) return t->text;
  }
  return {};
}

// Events without the progress reports, which come as the body arrives.
std::vector<std::string> load_events(const kpw::input::MessageCapture& capture) {
  std::vector<std::string> out = input_testing::events_only(capture);
  std::erase_if(out, [](const std::string& e) { return e.starts_with("Progress "); });
  return out;
}

TEST_F(ImageDrawing, png_bytes_are_drawn_with_each_object_fit_NeedsDevice) {
  struct Probe {
    int x, y;
    Rgb want;
  };
  struct Case {
    const char* name;
    uint8_t fit;
    std::vector<Probe> probes;
  };
  namespace fit = image::object_fit;
  // The view is 40 x 40 at the origin.
  const Case cases[] = {
      // 80 x 40 at x = -20: red up to x 20, blue after; nothing past the box.
      {"cover", fit::kCover, {{5, 20, kRed}, {8, 35, kRed}, {32, 5, kBlue}, {38, 38, kBlue}, {45, 20, kWhite}}},
      // 40 x 20 at y = 10.
      {"contain", fit::kContain, {{10, 15, kRed}, {30, 25, kBlue}, {20, 5, kWhite}, {20, 35, kWhite}}},
      {"fill", fit::kFill, {{10, 2, kRed}, {10, 37, kRed}, {30, 2, kBlue}, {30, 37, kBlue}}},
      // 8 x 4 at (16, 18).
      {"none", fit::kNone, {{17, 19, kRed}, {22, 20, kBlue}, {14, 20, kWhite}, {20, 16, kWhite}}},
      {"scale-down", fit::kScaleDown, {{17, 19, kRed}, {22, 20, kBlue}, {26, 20, kWhite}, {20, 23, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(show(red_blue(), c.fit, 40, 40));
    const std::vector<uint32_t> px = draw();
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(::testing::Message() << "at (" << p.x << ", " << p.y << ")");
      EXPECT_TRUE(close_to(at(px, p.x, p.y), p.want));
    }
    // The next case is a new source: the bytes are copied into a new provider.
  }
}

TEST_F(ImageDrawing, a_resized_view_is_drawn_at_its_new_size_NeedsDevice) {
  ASSERT_TRUE(show(red_blue(), image::object_fit::kFill, 40, 40));
  std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 60, 20), kWhite));
  apply(op::SetFrame{{0, 0, 100, 80}, 5});
  px = draw();
  EXPECT_TRUE(close_to(at(px, 30, 70), kRed));
  EXPECT_TRUE(close_to(at(px, 60, 20), kBlue));
  EXPECT_TRUE(close_to(at(px, 95, 75), kBlue));
  EXPECT_TRUE(close_to(at(px, 105, 40), kWhite));
  EXPECT_TRUE(close_to(at(px, 50, 85), kWhite));
}

TEST_F(ImageDrawing, a_large_picture_is_decoded_again_when_its_box_grows_NeedsDevice) {
  ASSERT_TRUE(show(image_testing::two_colour_png(400, 200, 0xFF0000FF, 0x0000FFFF), image::object_fit::kFill,
                   20, 10));
  const uint32_t first = view_->state()->image->main->image->width;
  EXPECT_LT(first, 400u) << "decoded for the small box";
  apply(op::SetFrame{{0, 0, 100, 50}, 5});
  EXPECT_TRUE(pump_until([&] { return view_->state()->image->main->image->width > first; }));
  const std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 20, 25), kRed));
  EXPECT_TRUE(close_to(at(px, 80, 25), kBlue));
}

TEST_F(ImageDrawing, the_fade_draws_the_picture_over_the_placeholder_NeedsDevice) {
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  struct Case {
    const char* name;
    image::FadePhase fade;
    float opacity;
    Rgb want;
  };
  const Case cases[] = {
      {"no fade: the picture alone", image::FadePhase::None, 0.0f, kBlue},
      {"half way", image::FadePhase::Running, 0.5f, {128, 0, 128}},
      {"at the start: the placeholder", image::FadePhase::Running, 0.0f, kRed},
      {"before the first tick", image::FadePhase::Starting, 0.0f, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto s = view_->state_mut();
      image::ImageViewState& st = *s->image;
      st.props.object_fit = image::object_fit::kFill;
      // Premultiplied BGRA: a red placeholder and a blue picture.
      st.placeholder = image::Picture{image::make_pixel_image({0, 0, 255, 255}, 1, 1),
                                      image::natural_size::Pixels{1, 1}};
      st.main = image::Picture{image::make_pixel_image({255, 0, 0, 255}, 1, 1), image::natural_size::Pixels{1, 1}};
      st.fade = c.fade;
      st.opacity = c.opacity;
    }
    EXPECT_TRUE(close_to(at(draw(), 20, 20), c.want, 4));
  }
}

TEST_F(ImageDrawing, a_lost_device_is_replaced_and_the_picture_uploaded_again_NeedsDevice) {
  ASSERT_TRUE(show(red_blue(), image::object_fit::kFill, 40, 40));
  std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 10, 20), kRed));
  EXPECT_EQ(image::device_bitmap_count(), 1u);
  // The loss: everything made on the old device goes, then a new one comes.
  image::forget_all_device_bitmaps();
  EXPECT_EQ(image::device_bitmap_count(), 0u);
  device_.reset();
  Device replacement(factory_.Get());
  ASSERT_TRUE(replacement.dc) << replacement.error;
  px = draw(&replacement);
  EXPECT_TRUE(close_to(at(px, 10, 20), kRed));
  EXPECT_TRUE(close_to(at(px, 30, 20), kBlue));
  EXPECT_EQ(image::device_bitmap_count(), 1u);
  // Drawn again on the same device: the bitmap is kept.
  px = draw(&replacement);
  EXPECT_TRUE(close_to(at(px, 30, 20), kBlue));
  EXPECT_EQ(image::device_bitmap_count(), 1u);
}

// A file named "@2x" lays out at half its pixel size.
TEST_F(ImageDrawing, a_png_file_is_read_and_laid_out_at_its_density_NeedsDevice) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "kiz_image_view_test@2x.png";
  {
    const std::vector<uint8_t> png = red_blue();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  kiz_core::core::ImageOutput out;
  out.source.emplace();
  out.source->uri = kiz_core::base::SharedStr::from_string(path.string());
  out.object_fit = image::object_fit::kNone;
  apply(op::SetImage{kiz_core::base::AnyRc(out), 5, 0});
  ASSERT_TRUE(pump_until([&] { return view_->state()->image->main.has_value(); }));
  std::filesystem::remove(path);
  // 4 x 2 points at (18, 19).
  const std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 18, 19), kRed));
  EXPECT_TRUE(close_to(at(px, 21, 20), kBlue));
  EXPECT_TRUE(close_to(at(px, 16, 20), kWhite));
  EXPECT_TRUE(close_to(at(px, 23, 20), kWhite));
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// The component tree's own image node: a data: URI given as its source
// prop is kept as bytes, flushed as the picture of the node, mounted, decoded
// and drawn.
TEST_F(ImageDrawing, an_image_node_of_the_component_tree_is_shown_NeedsDevice) {
  namespace core = kiz_core::core;
  core::ComponentTree tree;
  core::testing::create(tree, 7, 2);  // an image node
  kiz_core::element::style_value::ImageSource prop;
  prop.form = 0;
  prop.source.uri = kiz_core::base::SharedStr::from_string("data:image/png;base64," + base64(red_blue()));
  ASSERT_TRUE(tree.apply_prop(7, core::StyleValue{18, prop}).has_value());
  core::testing::node_of(tree, 7).mounted = true;
  core::testing::node_of(tree, 7).object_fit = image::object_fit::kFill;
  tree.platform_messages.clear();
  tree.mark_dirty(core::testing::slab_of(tree, 7), core::dirty::kImageProps);
  tree.flush_node_changes();
  std::optional<core::PlatformMessage> set_image;
  for (const core::PlatformMessage& m : tree.platform_messages) {
    if (std::holds_alternative<op::SetImage>(m)) set_image = m;
  }
  ASSERT_TRUE(set_image) << "the tree sent no picture";
  const auto& picture = std::get<op::SetImage>(*set_image);
  ASSERT_TRUE(picture.image && picture.image->try_get<core::ImageOutput>());
  EXPECT_TRUE(picture.image->try_get<core::ImageOutput>()->source->bytes) << "the data: URI became bytes";

  apply(op::CreateView{7, kpw::view::kind::kImage});
  apply(op::InsertChild{std::nullopt, 1, 7});
  apply(op::SetFrame{{60, 60, 40, 20}, 7});
  apply(*set_image);
  ViewRef shown = surface_->mount_table->get(7);
  ASSERT_TRUE(pump_until([&] { return shown->state()->image->main.has_value(); }));
  const std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 65, 70), kRed));
  EXPECT_TRUE(close_to(at(px, 95, 70), kBlue));
  EXPECT_TRUE(close_to(at(px, 80, 85), kWhite));
}

// A GIF of red, green and blue frames (300, 450 and 360 ms, forever) plays
// on the thread's timers while it is drawn, and its timer ends with its
// view. The delays are long enough that a slow draw under load skips no frame.
TEST_F(ImageDrawing, an_animated_gif_plays_its_frames_and_stops_with_its_view_NeedsDevice) {
  using image_testing::GifFrameSpec;
  using I = std::vector<uint8_t>;
  const std::vector<uint8_t> gif = image_testing::make_gif(
      4, 4, 0,
      {GifFrameSpec{0, 0, 4, 4, I(16, image_testing::kGifRed), 30}, GifFrameSpec{0, 0, 4, 4, I(16, image_testing::kGifGreen), 45},
       GifFrameSpec{0, 0, 4, 4, I(16, image_testing::kGifBlue), 36}});
  ASSERT_TRUE(show(gif, image::object_fit::kFill, 40, 40));
  ASSERT_TRUE(view_->state()->image->clock) << "no animation clock";
  EXPECT_EQ(kpw::input::pending_timers(), 1u) << "one timer for the view";
  const Rgb shown[] = {kRed, kGreen, kBlue};
  const uint64_t delays_us[] = {300'000, 450'000, 360'000};
  struct Seen {
    uint64_t frame;
    uint64_t deadline;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Seen> seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.size() < 7 && std::chrono::steady_clock::now() < until) {
    image::AnimationClock clock = *view_->state()->image->clock;
    const std::vector<uint32_t> px = draw();
    if (seen.empty() || seen.back().frame != clock.frame_index) {
      seen.push_back({clock.frame_index, clock.deadline, std::chrono::steady_clock::now()});
      EXPECT_TRUE(close_to(at(px, 20, 20), shown[clock.frame_index % 3])) << "frame " << clock.frame_index;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(seen.size(), 7u) << "the animation did not play";
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].frame, i % 3) << "in order, round and round";
    // Each frame's span ends its delay after the one before it.
    if (i > 0) EXPECT_EQ(seen[i].deadline - seen[i - 1].deadline, delays_us[seen[i].frame]) << "frame " << i;
  }
  // One whole pass takes the three delays (1110 ms), give or take the
  // draws: a frame is seen when the loop draws next, which on a loaded
  // machine can be 100 ms or more after its timer, so the pass seen can be
  // that much shorter; timers that fired at once would make it a few ms.
  const auto pass = std::chrono::duration_cast<std::chrono::milliseconds>(seen[6].at - seen[3].at).count();
  EXPECT_GE(pass, 900);
  EXPECT_LT(pass, 2400);
  // The view goes: its pending timer fires once, finds nothing and arms
  // no other.
  apply(op::DestroyView{5});
  (void)surface_->take_dirty();
  view_.reset();
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  while (std::chrono::steady_clock::now() < settle) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(kpw::input::pending_timers(), 0u);
}

// A second view of the same picture in a box of the same size gets the
// decoded picture at once: no decode, no LoadStart, Load and LoadEnd.
TEST_F(ImageDrawing, a_second_view_of_a_picture_is_answered_from_memory_NeedsDevice) {
  const std::vector<uint8_t> png = image_testing::two_colour_png(400, 200, 0x00FF00FF, 0x0000FFFF);
  ASSERT_TRUE(show(png, image::object_fit::kFill, 40, 40));
  const uint64_t decodes = image::decodes_started();
  kpw::input::MessageCapture capture;
  apply(op::CreateView{6, kpw::view::kind::kImage});
  apply(op::InsertChild{std::nullopt, 1, 6});
  kiz_core::core::EventMask mask;
  for (auto k : {kiz_core::core::EventKind::Load, kiz_core::core::EventKind::LoadStart,
                 kiz_core::core::EventKind::LoadEnd}) {
    mask.set(static_cast<uint8_t>(k));
  }
  apply(op::SetEventMask{mask, 6});
  apply(op::SetFrame{{60, 60, 40, 40}, 6});
  kiz_core::core::ImageOutput out;
  out.source = kiz_core::image::ImageSource::with_bytes({}, "image/png", kiz_core::image::bytes_provider(png));
  out.object_fit = image::object_fit::kFill;
  apply(op::SetImage{kiz_core::base::AnyRc(out), 6, 0});
  ViewRef second = surface_->mount_table->get(6);
  ASSERT_TRUE(second->state()->image->main) << "not answered at once";
  EXPECT_EQ(second->state()->image->main->image, view_->state()->image->main->image) << "the same pixels";
  EXPECT_EQ(image::decodes_started(), decodes);
  EXPECT_EQ(input_testing::events_only(capture), (std::vector<std::string>{"Load 6", "LoadEnd 6"}));
  // Both views draw it from one device bitmap, whose bytes count once
  // against the cache entry.
  const uint64_t usage = image::ImageCacheBudget::global()->usage();
  const std::vector<uint32_t> px = draw();
  EXPECT_EQ(image::ImageCacheBudget::global()->usage(), usage + second->state()->image->main->image->pixels.size());
  (void)draw();
  EXPECT_EQ(image::ImageCacheBudget::global()->usage(), usage + second->state()->image->main->image->pixels.size());
  EXPECT_TRUE(close_to(at(px, 65, 80), kGreen));
  EXPECT_TRUE(close_to(at(px, 95, 80), kBlue));
  // A box that needs more pixels than were decoded is decoded anew.
  apply(op::SetFrame{{0, 0, 120, 120}, 6});
  EXPECT_TRUE(pump_until([&] { return image::decodes_started() > decodes; }));
}

// "asset:/" pictures are the app's files, read through its asset folder;
// a path that leaves the folder is refused.
TEST_F(ImageDrawing, an_asset_picture_is_read_from_the_apps_asset_folder_NeedsDevice) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "kiz_image_assets_test";
  std::filesystem::create_directories(root / "assets" / "img");
  {
    const std::vector<uint8_t> png = red_blue();
    std::ofstream out(root / "assets" / "img" / "p.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream outside(root / "outside.png", std::ios::binary);
    outside.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  surface_->image_assets = std::make_shared<kiz_engine::FolderAssets>(root / "assets");
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  auto set_uri = [&](const char* uri) {
    kiz_core::core::ImageOutput out;
    out.source.emplace();
    out.source->uri = kiz_core::base::SharedStr::from_string(std::string(uri));
    out.object_fit = image::object_fit::kFill;
    apply(op::SetImage{kiz_core::base::AnyRc(out), 5, 0});
  };
  set_uri("asset:/../outside.png");
  EXPECT_TRUE(pump_until([&] { return !view_->state()->image->pending_main; }));
  EXPECT_FALSE(view_->state()->image->main) << "a path outside the folder was read";
  set_uri("asset:/img/p.png");
  ASSERT_TRUE(pump_until([&] { return view_->state()->image->main.has_value(); }));
  const std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 10, 20), kRed));
  EXPECT_TRUE(close_to(at(px, 30, 20), kBlue));
  std::filesystem::remove_all(root);
}

// A picture at an http URL is read through the platform's HTTP client:
// Progress reports while its body arrives (the server holds the second half
// back), then Load and LoadEnd, and it is drawn.
TEST_F(ImageDrawing, an_http_picture_reports_its_progress_and_is_drawn_NeedsDevice) {
  image_testing::LocalHttpServer server;
  ASSERT_TRUE(server.ready()) << "no loopback server";
  const std::vector<uint8_t> png = image_testing::two_colour_png(64, 32, 0xFF0000FF, 0x0000FFFF);
  server.route("/p.png", {200, png, true});
  listen_for_loads(5);
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  kpw::input::MessageCapture capture;
  set_uri(5, server.url("/p.png"));
  ASSERT_TRUE(pump_until([&] { return !progress_of(capture).empty(); })) << "no progress before the body ended";
  const auto first = progress_of(capture).front();
  EXPECT_GT(first.first, 0);
  EXPECT_LT(first.first, static_cast<double>(png.size()));
  EXPECT_EQ(first.second, static_cast<double>(png.size())) << "the stated length";
  EXPECT_FALSE(view_->state()->image->main);
  server.open_gate();
  ASSERT_TRUE(pump_until([&] { return view_->state()->image->main.has_value(); }));
  const auto last = progress_of(capture).back();
  EXPECT_EQ(last, std::make_pair(static_cast<double>(png.size()), static_cast<double>(png.size())));
  EXPECT_EQ(load_events(capture), (std::vector<std::string>{"LoadStart 5", "Load 5", "LoadEnd 5"}));
  const std::vector<uint32_t> px = draw();
  EXPECT_TRUE(close_to(at(px, 10, 20), kRed));
  EXPECT_TRUE(close_to(at(px, 30, 20), kBlue));
}

// A failed read or decode of an http picture reaches the view as Error
// with its cause; nothing is shown.
TEST_F(ImageDrawing, failed_http_pictures_report_their_cause_NeedsDevice) {
  image_testing::LocalHttpServer server;
  ASSERT_TRUE(server.ready()) << "no loopback server";
  server.route("/text", {200, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, false});
  const struct {
    const char* path;
    const char* cause;
  } cases[] = {{"/missing.png", "HTTP 404"}, {"/text", ""}};
  listen_for_loads(5);
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    kpw::input::MessageCapture capture;
    set_uri(5, server.url(c.path));
    ASSERT_TRUE(pump_until([&] { return !view_->state()->image->pending_main; }));
    EXPECT_FALSE(view_->state()->image->main);
    EXPECT_EQ(load_events(capture), (std::vector<std::string>{"LoadStart 5", "Error 5", "LoadEnd 5"}));
    const std::string error = error_of(capture, 5);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
  }
}

// Loads of one source started before its first decode ends share one read
// and one decode per size: two views of one box get the same pixels, a
// larger box gets its own decode, and a view that goes before the body
// ends takes nobody's picture with it.
TEST_F(ImageDrawing, loads_of_one_source_share_their_read_and_decode_NeedsDevice) {
  image_testing::LocalHttpServer server;
  ASSERT_TRUE(server.ready()) << "no loopback server";
  server.route("/shared.png", {200, image_testing::two_colour_png(400, 200, 0xFF0000FF, 0x0000FFFF), true});
  ViewRef a = view_;
  ViewRef b = add_image_view(6, {40, 0, 40, 40});
  ViewRef large = add_image_view(7, {0, 40, 120, 80});
  ViewRef gone = add_image_view(8, {80, 0, 40, 40});
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  const uint64_t decodes = image::decodes_started();
  for (uint32_t node : {5u, 6u, 7u, 8u}) set_uri(node, server.url("/shared.png"));
  for (const ViewRef& v : {a, b, large, gone}) EXPECT_TRUE(v->state()->image->pending_main);
  apply(op::DestroyView{8});
  gone.reset();
  server.open_gate();
  ASSERT_TRUE(pump_until([&] {
    return a->state()->image->main && b->state()->image->main && large->state()->image->main;
  }));
  EXPECT_EQ(server.requests("/shared.png"), 1) << "one read";
  EXPECT_EQ(a->state()->image->main->image.get(), b->state()->image->main->image.get()) << "one decode for one box";
  EXPECT_NE(a->state()->image->main->image.get(), large->state()->image->main->image.get());
  EXPECT_GT(large->state()->image->main->image->width, a->state()->image->main->image->width);
  EXPECT_EQ(image::decodes_started(), decodes + 2);
  EXPECT_EQ(image::shared_decodes_waiting(), 0u);
  EXPECT_EQ(image::pending_view_loads(), 0u);
}

// Over the test network's HTTPS server (scripts/with-test-net.sh): the body
// is read with its progress up to the stated length; bytes that are no
// picture, an error status and a redirect to plain http fail the load.
TEST_F(ImageDrawing, an_https_body_is_read_with_progress_NeedsDevice_NeedsNetwork) {
  const char* base = std::getenv("KIZ_TEST_HTTPS_URL");
  if (base == nullptr || *base == 0) {
    GTEST_SKIP() << "needs the test network: run under scripts/with-test-net.sh (KIZ_TEST_HTTPS_URL is unset)";
  }
  listen_for_loads(5);
  apply(op::SetFrame{{0, 0, 40, 40}, 5});
  kpw::input::MessageCapture capture;
  set_uri(5, std::string(base) + "/large?size=300000");
  ASSERT_TRUE(pump_until([&] { return !view_->state()->image->pending_main; }));
  EXPECT_EQ(load_events(capture), (std::vector<std::string>{"LoadStart 5", "Error 5", "LoadEnd 5"}));
  const auto progress = progress_of(capture);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(300000.0, 300000.0));
  // Redirects are the loader's to follow: one from https to http is refused.
  const char* plain = std::getenv("KIZ_TEST_HTTP_URL");
  const std::pair<std::string, std::string> failures[] = {
      {"/status/404", "HTTP 404"},
      {"/redirect-to?url=" + std::string(plain != nullptr ? plain : "http://localhost") + "/ok",
       "redirect from https to"}};
  for (const auto& [path, cause] : failures) {
    SCOPED_TRACE(path);
    kpw::input::MessageCapture failed;
    set_uri(5, std::string(base) + path);
    ASSERT_TRUE(pump_until([&] { return !error_of(failed, 5).empty(); }));
    EXPECT_NE(error_of(failed, 5).find(cause), std::string::npos) << error_of(failed, 5);
  }
}

// A picture's device bitmap goes when its cache entry is let go, without
// waiting for another bitmap to be made.
TEST_F(ImageDrawing, device_bitmaps_go_with_their_cache_entries_NeedsDevice) {
  ASSERT_TRUE(show(image_testing::two_colour_png(12, 6, 0x00FF00FF, 0xFF0000FF), image::object_fit::kFill, 40, 40));
  const size_t before = image::device_bitmap_count();
  (void)draw();
  EXPECT_EQ(image::device_bitmap_count(), before + 1);
  apply(op::DestroyView{5});
  (void)surface_->take_dirty();
  view_.reset();
  EXPECT_EQ(image::device_bitmap_count(), before + 1) << "an idle entry keeps its bitmap";
  image::decoded_pictures()->purge_idle();
  EXPECT_TRUE(pump_until([&] { return image::device_bitmap_count() < before + 1; }));
}

}  // namespace
