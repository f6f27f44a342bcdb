// The draw context of one drawing pass and its layer stack.
//
// Everything drawn with Direct2D inside a frame goes through a `DrawContext`:
// the current 4x4 transform, the accumulated opacities, one recoloured solid
// brush and a stack that mirrors every clip and layer pushed on the device
// context with the transform in force when it was pushed. Because of that
// record the stack can be taken off the device context and put back, which
// backdrop copies and target switches need.
//
// Layers: where the Direct2D implementation does not honour PushLayer (a
// per-device probe finds out), a layer is realised by drawing into an
// offscreen bitmap of the target's size and compositing it on pop, with
// DrawBitmap and the opacity, or FillGeometry of the mask with a bitmap brush.
//
// Windows only: includes the Direct2D headers.
#pragma once

#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_platform_windows/decor/geometry.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::render {

using com::ComError;
using com::ComPtr;
using decor::Bounds;
using decor::Matrix3x2;
using decor::Matrix4;
using decor::Radii;
using decor::RectF;

// LayerEntry: one clip or layer on the stack.
struct LayerEntry {
  enum class Kind : std::uint32_t { Layer = 0, AxisClip = 1 };
  Kind kind = Kind::Layer;
  float opacity = 1.0f;
  D2D1_MATRIX_3X2_F transform{1, 0, 0, 1, 0, 0};  // device context transform at push time
  ComPtr<ID2D1Geometry> mask;                      // Layer only
  D2D1_RECT_F rect{};  // Layer: content bounds; AxisClip: the clip (in `transform`'s space)
  // An emulated layer: drawing goes to `bitmap` until the pop composites it
  // onto `saved_target`.
  ComPtr<ID2D1Image> saved_target;
  ComPtr<ID2D1Bitmap1> bitmap;
  bool emulated() const noexcept { return bitmap != nullptr; }
};

// PaintedAttachment: content drawn with Direct2D, with its device rectangle.
struct PaintedAttachment {
  std::shared_ptr<view::ContentProvider> object;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// CompositedLayer: content shown by composition above the window pass
// (native child views), recorded instead of drawn.
struct CompositedLayer {
  std::shared_ptr<view::ContentProvider> object;
  Bounds clip;  // device pixels
  Radii radii{};
  Matrix3x2 transform;
  float width = 0.0f, height = 0.0f;
  float opacity = 1.0f;
};

// DeviceContextPool: spare device contexts for offscreen passes, and whether
// the device honours PushLayer, both for one Direct2D device. Owned by the
// window's drawing state and shared with every pass of its frames.
struct DeviceContextPool {
  ComPtr<ID2D1Device> device;  // the device the contents belong to
  std::vector<ComPtr<ID2D1DeviceContext>> spare;
  std::optional<bool> layers_honoured;
  bool borrowed = false;

  // take: a spare context of `device`; the pool is emptied first when the
  // device changed.
  ComPtr<ID2D1DeviceContext> take(ID2D1Device* device);
  // put: keeps the context when it belongs to the pool's device.
  void put(ComPtr<ID2D1DeviceContext> context);
};

// SegmentSource: the composition host's bitmap for surface segment n, sized
// to the window (the frame pass provides it when the window has one).
using SegmentSource = std::function<std::expected<ComPtr<ID2D1Bitmap1>, ComError>(std::size_t n)>;

// WindowPass: what the frame pass gives the window's draw context.
struct WindowPass {
  ID2D1DeviceContext* device_context = nullptr;  // between BeginDraw and EndDraw
  float scale = 1.0f;
  float root_width = 0.0f;  // the root view's size: the cull rectangle
  float root_height = 0.0f;
  bool dark = false;
  std::optional<std::vector<Bounds>> damage;  // device-independent pixels
  std::shared_ptr<DeviceContextPool> pool;    // none: a pool for this pass only
  SegmentSource segments;                     // empty: no composition host
};

struct DrawContext {
 public:
  // for_window: the context of a window pass.
  static std::expected<DrawContext, ComError> for_window(const WindowPass& pass);
  // new_offscreen: a context for an offscreen pass on `device_context`.
  static std::expected<DrawContext, ComError> new_offscreen(const DrawContext& parent,
                                                            ComPtr<ID2D1DeviceContext> device_context,
                                                            float scale);

  DrawContext(DrawContext&&) noexcept = default;
  DrawContext& operator=(DrawContext&&) noexcept = default;
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;
  ~DrawContext() = default;

  // set_transform: the current transform, and its 2-D part on the device
  // context.
  void set_transform(const Matrix4& m);
  // solid_brush: the shared brush recoloured to 0xRRGGBBAA, its alpha
  // multiplied by the paint opacity.
  ID2D1SolidColorBrush* solid_brush(std::uint32_t rgba);
  // add_composited: appends records; raises the split request when the pass
  // keeps surface segments.
  void add_composited(std::vector<CompositedLayer> records);
  // split_surface: continues the pass on a new surface segment above the
  // composited records, when one was requested.
  void split_surface();

  ID2D1Factory1* factory() const noexcept { return factory_.Get(); }

  std::vector<LayerEntry> layers;
  std::vector<PaintedAttachment> painted_attachments;
  std::vector<CompositedLayer> composited_layers;
  std::optional<std::vector<std::size_t>> surface_segments;
  SegmentSource segment_source;
  std::optional<ComError> deferred_error;
  bool split_requested = false;
  std::optional<std::vector<Bounds>> damage;
  ComPtr<ID2D1DeviceContext> device_context;
  ComPtr<ID2D1SolidColorBrush> brush;
  std::shared_ptr<DeviceContextPool> pool;
  Matrix4 transform;
  std::size_t base_depth = 0;
  std::optional<Bounds> outer_clip;
  std::optional<Bounds> cull_rect;
  std::optional<Bounds> visibility;
  float scale = 1.0f;
  float layer_opacity = 1.0f;
  float paint_opacity = 1.0f;
  bool dark = false;
  bool backdrop_capable = false;
  bool record_visibility = false;
  // Layers are realised with offscreen bitmaps (see the header comment).
  bool emulate_layers = false;
  // Drawn views record where they painted (`View::painted_bounds`, window
  // coordinates), so that the redraw region covers the area they leave: in
  // the window pass their own bounds, in the offscreen pass of a projected
  // view that view's window bounds (`painted_as`); other passes record none.
  bool record_painted = false;
  std::optional<Bounds> painted_as;

 private:
  DrawContext() = default;
  ComPtr<ID2D1Factory1> factory_;
};

// LayerStack: the clips and layers of a context, mirrored on its stack. Every
// caller pops exactly what it pushed.
struct LayerStack {
  static void push_layer(DrawContext& context, float opacity, ID2D1Geometry* mask,
                         const D2D1_RECT_F& content_bounds);
  static void push_clip(DrawContext& context, float x, float y, float width, float height);
  static void push_rounded_clip(DrawContext& context, const RectF& rect, const Radii& radii);
  static void pop(DrawContext& context);
  // clip_bounds: the current clip in device-independent pixels of the
  // target; may be empty.
  static Bounds clip_bounds(const DrawContext& context);
  // suspend / resume: take every entry off the device context and put it
  // back unchanged.
  static void suspend(DrawContext& context);
  static void resume(DrawContext& context);
};

// to_d2d: the 2-D part as Direct2D takes it.
inline D2D1_MATRIX_3X2_F to_d2d(const Matrix3x2& m) noexcept {
  return D2D1_MATRIX_3X2_F{m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
}
inline D2D1_RECT_F to_d2d(const Bounds& b) noexcept { return {b.left, b.top, b.right, b.bottom}; }
inline D2D1_RECT_F to_d2d(const RectF& r) noexcept {
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}
inline constexpr D2D1_RECT_F kInfiniteRect{-1e7f, -1e7f, 1e7f, 1e7f};

}  // namespace kiz_platform_windows::render

namespace kiz_platform_windows::decor {

using com::ComError;
using com::ComPtr;
using render::CompositedLayer;
using render::DeviceContextPool;
using render::DrawContext;
using render::kInfiniteRect;
using render::LayerEntry;
using render::LayerStack;
using render::PaintedAttachment;
using render::to_d2d;

// BackdropCapture: a copy of the target's pixels and its top-left corner.
struct BackdropCapture {
  ComPtr<ID2D1Image> image;
  float x = 0.0f, y = 0.0f;
};
std::optional<BackdropCapture> capture_backdrop(DrawContext& context, float x, float y, float width,
                                                float height);

// run_offscreen_pass: draws `view` (its own transform and opacity
// neutralised) through the view render into `target`, a TARGET bitmap or a
// command list; true when the pass ended without a drawing error.
bool run_offscreen_pass(DrawContext& parent, ID2D1Image* target, float scale,
                        const view::ViewRef& view, const Matrix4& transform);

// layers_honoured: whether PushLayer opacity reaches the pixels on the
// device of `device_context` (probed once per device and pool).
bool layers_honoured(DeviceContextPool& pool, ID2D1DeviceContext* device_context);

}  // namespace kiz_platform_windows::decor
