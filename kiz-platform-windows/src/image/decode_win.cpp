// The WIC still path of image decoding: the first frame of any format WIC
// reads, converted to 32bpp premultiplied BGRA and scaled with the Fant
// filter to the target size.
#include <kiz_platform_windows/image/decode.hpp>

#include <kiz_core/access/wide.hpp>
#include <kiz_core/base/log.hpp>

#include <windows.h>
#include <oleauto.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <limits>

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
  // 3.-4. The decoder and its first frame.
  ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
  if (failed(hr, decoder)) return fail(hr);
  ComPtr<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, &frame);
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

}  // namespace kiz_platform_windows::image
