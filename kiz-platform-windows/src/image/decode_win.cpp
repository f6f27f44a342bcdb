// The WIC paths of image decoding: the first frame of any format WIC reads,
// converted to 32bpp premultiplied BGRA and scaled with the Fant filter to
// the target size; and animated GIFs, whose frames WIC hands over as
// patches with their position, delay and disposal, composed here into
// whole-canvas frames.
#include <kiz_platform_windows/image/decode.hpp>

#include <kiz_core/access/wide.hpp>
#include <kiz_core/base/log.hpp>

#include <windows.h>
#include <oleauto.h>
#include <propidl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace kiz_platform_windows::image {

namespace {

using Microsoft::WRL::ComPtr;
using kiz_core::base::Level;

constexpr std::string_view kTarget = "kiz_platform_windows::image";

std::string trim_end(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t')) {
    s.pop_back();
  }
  return s;
}

// com_message: the description the failing call attached, else the system's
// text of the HRESULT; trailing white space removed.
std::string com_message(HRESULT hr) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
      std::string text = kiz_core::access::from_wide(std::wstring_view(description, SysStringLen(description)));
      SysFreeString(description);
      if (!text.empty()) return trim_end(std::move(text));
    }
  }
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer),
                                 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = kiz_core::access::from_wide(std::wstring_view(buffer, n));
  if (buffer != nullptr) LocalFree(buffer);
  return trim_end(std::move(text));
}

// The thread's factory. The decode threads live for the whole process, so
// the factory is kept for the thread's lifetime and never retried after a
// failure (a raw pointer: thread-local slots hold no destructors).
thread_local IWICImagingFactory* t_factory = nullptr;
thread_local bool t_factory_tried = false;

IWICImagingFactory* wic_factory() {
  if (t_factory_tried) return t_factory;
  t_factory_tried = true;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
    KIZ_LOG(Level::Warn, kTarget, "image: no WIC factory: {} (0x{:08X})", com_message(init),
            static_cast<uint32_t>(init));
    return nullptr;
  }
  IWICImagingFactory* factory = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || factory == nullptr) {
    KIZ_LOG(Level::Warn, kTarget, "image: no WIC factory: {} (0x{:08X})", com_message(hr),
            static_cast<uint32_t>(hr));
    return nullptr;
  }
  t_factory = factory;
  return factory;
}

template <class T>
bool failed(HRESULT hr, const ComPtr<T>& object) {
  return FAILED(hr) || !object;
}

// fail: the message of a failed call; the code when the system has no text
// for it, so that a failure never reads as an empty text.
std::unexpected<std::string> fail(HRESULT hr) {
  const HRESULT code = FAILED(hr) ? hr : E_POINTER;
  std::string text = com_message(code);
  if (text.empty()) text = fmt::format("the image cannot be decoded (0x{:08X})", static_cast<uint32_t>(code));
  return std::unexpected(std::move(text));
}

// still_frame: steps 4.-9. of the still path on an opened decoder.
std::expected<DecodedImage, std::string> still_frame(IWICImagingFactory* factory,
                                                     IWICBitmapDecoder* decoder,
                                                     const DecodeHints& hints) {
  ComPtr<IWICBitmapFrameDecode> frame;
  HRESULT hr = decoder->GetFrame(0, &frame);
  if (failed(hr, frame)) return fail(hr);
  // 5. Premultiplied BGRA.
  ComPtr<IWICBitmapSource> converted;
  hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), &converted);
  if (failed(hr, converted)) return fail(hr);
  // 6.
  UINT w0 = 0, h0 = 0;
  hr = converted->GetSize(&w0, &h0);
  if (FAILED(hr)) return fail(hr);
  if (w0 == 0 || h0 == 0) return std::unexpected(std::string("empty image"));
  // 7. Scaled while decoding.
  const uint32_t max_side = hints.max_side_for ? hints.max_side_for(w0, h0) : hints.max_side;
  const auto [w, h] = target_size(w0, h0, max_side);
  ComPtr<IWICBitmapSource> source = converted;
  if (w != w0 || h != h0) {
    ComPtr<IWICBitmapScaler> scaler;
    hr = factory->CreateBitmapScaler(&scaler);
    if (failed(hr, scaler)) return fail(hr);
    hr = scaler->Initialize(converted.Get(), w, h, WICBitmapInterpolationModeFant);
    if (FAILED(hr)) return fail(hr);
    source = scaler;
  }
  // 8. The pixels, stride w × 4 (at most 8192 × 8192 × 4 bytes).
  const uint64_t stride = uint64_t{w} * 4;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(stride * h));
  hr = source->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()), pixels.data());
  if (FAILED(hr)) return fail(hr);
  // 9.
  DecodedImage out;
  out.decoded_bytes = pixels.size();
  out.image = make_pixel_image(std::move(pixels), w, h);
  out.natural = natural_size::Pixels{w0, h0};
  return out;
}

// --- animated GIFs ----------------------------------------------------------

// Property: one metadata value, cleared on the way out.
struct Property {
  PROPVARIANT value;
  Property() { PropVariantInit(&value); }
  ~Property() { PropVariantClear(&value); }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
};

std::optional<uint32_t> metadata_number(IWICMetadataQueryReader* reader, const wchar_t* name) {
  if (reader == nullptr) return std::nullopt;
  Property p;
  if (FAILED(reader->GetMetadataByName(name, &p.value))) return std::nullopt;
  switch (p.value.vt) {
    case VT_UI1: return p.value.bVal;
    case VT_UI2: return p.value.uiVal;
    case VT_UI4: return p.value.ulVal;
    case VT_BOOL: return p.value.boolVal != VARIANT_FALSE ? 1u : 0u;
    default: return std::nullopt;
  }
}

std::vector<uint8_t> metadata_bytes(IWICMetadataQueryReader* reader, const wchar_t* name) {
  if (reader == nullptr) return {};
  Property p;
  if (FAILED(reader->GetMetadataByName(name, &p.value)) || p.value.vt != (VT_UI1 | VT_VECTOR)) return {};
  return std::vector<uint8_t>(p.value.caub.pElems, p.value.caub.pElems + p.value.caub.cElems);
}

ComPtr<IWICMetadataQueryReader> query_reader_of(IWICBitmapDecoder* decoder) {
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(decoder->GetMetadataQueryReader(&reader))) reader.Reset();
  return reader;
}

// netscape_repeat: the repeat value of the NETSCAPE2.0 application block
// (its data sub-block: size, 1, repeat low byte, repeat high byte).
std::optional<uint16_t> netscape_repeat(IWICMetadataQueryReader* reader) {
  const std::vector<uint8_t> app = metadata_bytes(reader, L"/appext/Application");
  static constexpr std::string_view kNetscape = "NETSCAPE2.0";
  if (std::string_view(reinterpret_cast<const char*>(app.data()), app.size()) != kNetscape) return std::nullopt;
  const std::vector<uint8_t> data = metadata_bytes(reader, L"/appext/Data");
  if (data.size() < 4 || data[0] < 3 || data[1] != 1) return std::nullopt;
  return static_cast<uint16_t>(data[2] | (data[3] << 8));
}

// GifFrame: one frame as WIC hands it over: premultiplied pixels of its own
// rectangle, and how it sits on the canvas.
struct GifFrame {
  std::vector<uint8_t> pixels;
  uint32_t left = 0, top = 0, width = 0, height = 0;
  uint32_t delay_ms = 0;
  uint32_t disposal = 0;
};

std::expected<GifFrame, std::string> read_gif_frame(IWICBitmapDecoder* decoder, UINT index) {
  ComPtr<IWICBitmapFrameDecode> frame;
  HRESULT hr = decoder->GetFrame(index, &frame);
  if (failed(hr, frame)) return fail(hr);
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader))) reader.Reset();
  ComPtr<IWICBitmapSource> converted;
  hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), &converted);
  if (failed(hr, converted)) return fail(hr);
  UINT w = 0, h = 0;
  hr = converted->GetSize(&w, &h);
  if (FAILED(hr)) return fail(hr);
  GifFrame out;
  out.width = w;
  out.height = h;
  out.left = metadata_number(reader.Get(), L"/imgdesc/Left").value_or(0);
  out.top = metadata_number(reader.Get(), L"/imgdesc/Top").value_or(0);
  // The delay is in hundredths of a second.
  out.delay_ms = frame_delay_ms(metadata_number(reader.Get(), L"/grctlext/Delay").value_or(0) * 10, 1);
  out.disposal = metadata_number(reader.Get(), L"/grctlext/Disposal").value_or(0);
  out.pixels.resize(static_cast<std::size_t>(uint64_t{w} * h * 4));
  if (!out.pixels.empty()) {
    hr = converted->CopyPixels(nullptr, w * 4, static_cast<UINT>(out.pixels.size()), out.pixels.data());
    if (FAILED(hr)) return fail(hr);
  }
  return out;
}

// Canvas: the composed picture, premultiplied BGRA.
struct Canvas {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;

  // for_each_row: the part of the frame's rectangle inside the canvas, row
  // by row: (canvas offset, frame offset, bytes).
  template <class F>
  void for_each_row(const GifFrame& f, F&& step) {
    if (f.left >= width || f.top >= height) return;
    const uint32_t cols = std::min(f.width, width - f.left);
    const uint32_t rows = std::min(f.height, height - f.top);
    for (uint32_t y = 0; y < rows; ++y) {
      step((std::size_t{f.top + y} * width + f.left) * 4, std::size_t{y} * f.width * 4, std::size_t{cols} * 4);
    }
  }
  // draw: GIF pixels are opaque or fully transparent; the opaque ones
  // replace what is below.
  void draw(const GifFrame& f) {
    for_each_row(f, [&](std::size_t at, std::size_t from, std::size_t bytes) {
      for (std::size_t i = 0; i < bytes; i += 4) {
        if (f.pixels[from + i + 3] != 0) std::copy_n(&f.pixels[from + i], 4, &pixels[at + i]);
      }
    });
  }
  void clear(const GifFrame& f) {
    for_each_row(f, [&](std::size_t at, std::size_t, std::size_t bytes) {
      std::fill_n(&pixels[at], bytes, uint8_t{0});
    });
  }
};

// scaled_copy: the canvas at (w, h), through the Fant scaler.
std::expected<std::vector<uint8_t>, std::string> scaled_copy(IWICImagingFactory* factory,
                                                             const Canvas& canvas, uint32_t w,
                                                             uint32_t h) {
  if (w == canvas.width && h == canvas.height) return canvas.pixels;
  ComPtr<IWICBitmap> bitmap;
  HRESULT hr = factory->CreateBitmapFromMemory(canvas.width, canvas.height, GUID_WICPixelFormat32bppPBGRA,
                                               canvas.width * 4, static_cast<UINT>(canvas.pixels.size()),
                                               const_cast<BYTE*>(canvas.pixels.data()), &bitmap);
  if (failed(hr, bitmap)) return fail(hr);
  ComPtr<IWICBitmapScaler> scaler;
  hr = factory->CreateBitmapScaler(&scaler);
  if (failed(hr, scaler)) return fail(hr);
  hr = scaler->Initialize(bitmap.Get(), w, h, WICBitmapInterpolationModeFant);
  if (FAILED(hr)) return fail(hr);
  std::vector<uint8_t> out(static_cast<std::size_t>(uint64_t{w} * h * 4));
  hr = scaler->CopyPixels(nullptr, w * 4, static_cast<UINT>(out.size()), out.data());
  if (FAILED(hr)) return fail(hr);
  return out;
}

// gif_animation: the frames of a GIF composed on its canvas, or why the
// file does not play as an animation.
std::expected<DecodedImage, std::string> gif_animation(IWICImagingFactory* factory,
                                                       IWICBitmapDecoder* decoder, UINT count,
                                                       const DecodeHints& hints) {
  // 1. The canvas: the logical screen, else the first frame's extent.
  ComPtr<IWICMetadataQueryReader> reader = query_reader_of(decoder);
  std::expected<GifFrame, std::string> first = read_gif_frame(decoder, 0);
  if (!first) return std::unexpected(std::move(first.error()));
  Canvas canvas;
  canvas.width = metadata_number(reader.Get(), L"/logscrdesc/Width").value_or(0);
  canvas.height = metadata_number(reader.Get(), L"/logscrdesc/Height").value_or(0);
  if (canvas.width == 0 || canvas.height == 0) {
    canvas.width = first->left + first->width;
    canvas.height = first->top + first->height;
  }
  if (canvas.width == 0 || canvas.height == 0) return std::unexpected(std::string("empty image"));
  canvas.pixels.assign(static_cast<std::size_t>(uint64_t{canvas.width} * canvas.height * 4), 0);
  // 2.-3. The play count; one size for every frame.
  auto animation = std::make_shared<ImageAnimation>();
  animation->loop_count = gif_loop_count(netscape_repeat(reader.Get()));
  const uint32_t max_side =
      hints.max_side_for ? hints.max_side_for(canvas.width, canvas.height) : hints.max_side;
  const auto [w, h] = target_size(canvas.width, canvas.height, max_side);
  const uint64_t frame_bytes = uint64_t{w} * h * 4;
  // 4. The frames, at most 600 and 48 MiB.
  uint64_t total = 0;
  std::optional<GifFrame> next = std::move(*first);
  for (UINT i = 0; i < std::min<UINT>(count, kMaxAnimationFrames); ++i) {
    if (!next) {
      std::expected<GifFrame, std::string> read = read_gif_frame(decoder, i);
      if (!read) {
        KIZ_LOG(Level::Debug, kTarget, "image: animation cut short: {}", read.error());
        break;
      }
      next = std::move(*read);
    }
    GifFrame frame = std::move(*next);
    next.reset();
    std::vector<uint8_t> saved;
    if (frame.disposal == 3) saved = canvas.pixels;
    canvas.draw(frame);
    if (total + frame_bytes > kAnimationByteBudget) {
      KIZ_LOG(Level::Debug, kTarget, "image: animation over {} bytes: its first frame shows", kAnimationByteBudget);
      if (animation->frames.empty()) {
        std::expected<std::vector<uint8_t>, std::string> pixels = scaled_copy(factory, canvas, w, h);
        if (!pixels) return std::unexpected(std::move(pixels.error()));
        animation->frames.push_back(make_pixel_image(std::move(*pixels), w, h));
        animation->delays.push_back(frame.delay_ms);
      }
      animation->frames.resize(1);
      animation->delays.resize(1);
      break;
    }
    std::expected<std::vector<uint8_t>, std::string> pixels = scaled_copy(factory, canvas, w, h);
    if (!pixels) {
      if (animation->frames.empty()) return std::unexpected(std::move(pixels.error()));
      KIZ_LOG(Level::Debug, kTarget, "image: animation cut short: {}", pixels.error());
      break;
    }
    animation->frames.push_back(make_pixel_image(std::move(*pixels), w, h));
    animation->delays.push_back(frame.delay_ms);
    total += frame_bytes;
    // Disposal before the next frame: 2 clears the frame's rectangle, 3
    // puts back what was there before it.
    if (frame.disposal == 2) canvas.clear(frame);
    if (frame.disposal == 3) canvas.pixels = std::move(saved);
  }
  if (animation->frames.empty()) return std::unexpected(std::string("no frames"));
  // 6.
  DecodedImage out;
  out.image = animation->frames.front();
  out.natural = natural_size::Pixels{canvas.width, canvas.height};
  for (const auto& f : animation->frames) out.decoded_bytes += f->pixels.size();
  if (animation->frames.size() >= 2) out.animation = std::move(animation);
  return out;
}

bool is_gif(std::span<const uint8_t> bytes) noexcept {
  return bytes.size() >= 4 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8';
}

}  // namespace

std::expected<DecodedImage, std::string> decode_bytes(std::span<const uint8_t> bytes,
                                                      const DecodeHints& hints) {
  // 1.
  IWICImagingFactory* factory = wic_factory();
  if (factory == nullptr) return std::unexpected(std::string("no WIC factory"));
  if (bytes.size() > std::numeric_limits<DWORD>::max()) return std::unexpected(std::string("image too large"));
  // 2. A stream over the bytes (WIC does not copy them).
  ComPtr<IWICStream> stream;
  HRESULT hr = factory->CreateStream(&stream);
  if (failed(hr, stream)) return fail(hr);
  hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (FAILED(hr)) return fail(hr);
  // 3. The decoder.
  ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
  if (failed(hr, decoder)) return fail(hr);
  // Animated GIFs, unless a still picture is wanted; a GIF of one frame is
  // a still picture.
  if (!hints.still_only && is_gif(bytes)) {
    UINT count = 0;
    if (SUCCEEDED(decoder->GetFrameCount(&count)) && count >= 2) {
      std::expected<DecodedImage, std::string> animated = gif_animation(factory, decoder.Get(), count, hints);
      if (animated) return animated;
      KIZ_LOG(Level::Debug, kTarget, "image: not decoded as an animation: {}", animated.error());
    }
  }
  // 4.-9. The first frame.
  return still_frame(factory, decoder.Get(), hints);
}

}  // namespace kiz_platform_windows::image
