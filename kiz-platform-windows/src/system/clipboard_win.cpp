// The Win32 clipboard calls. The clipboard is opened without an owner
// window and closed before each call returns; a clipboard that another
// process holds open fails the call, without a retry.
#include <kiz_platform_windows/system/clipboard.hpp>

#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::clipboard {
namespace {

UINT png_format() noexcept { return RegisterClipboardFormatW(L"PNG"); }

// Opened: the clipboard, open while it lives.
class Opened {
 public:
  Opened() : open_(OpenClipboard(nullptr) != FALSE) {}
  ~Opened() {
    if (open_) CloseClipboard();
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  explicit operator bool() const noexcept { return open_; }

 private:
  bool open_;
};

// set_data: replaces the clipboard with `bytes` under `format`.
bool set_data(UINT format, std::span<const uint8_t> bytes) {
  if (format == 0) return false;
  Opened clipboard;
  if (!clipboard) return false;
  if (!EmptyClipboard()) return false;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (memory == nullptr) return false;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return false;
  }
  if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory) == nullptr) {
    GlobalFree(memory);
    return false;
  }
  return true;  // the clipboard owns the memory now
}

// global_bytes: the bytes of a clipboard memory block.
std::optional<std::vector<uint8_t>> global_bytes(HANDLE handle) {
  if (handle == nullptr) return std::nullopt;
  const SIZE_T size = GlobalSize(handle);
  const void* data = GlobalLock(handle);
  if (data == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + size);
  GlobalUnlock(handle);
  return bytes;
}

// bmp_from_dib: a BMP file: the 14-byte file header before the DIB.
std::optional<std::vector<uint8_t>> bmp_from_dib(std::vector<uint8_t> dib) {
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof(header));
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > dib.size()) return std::nullopt;
  uint64_t colors = header.biClrUsed;
  if (colors == 0 && header.biBitCount <= 8) colors = uint64_t{1} << header.biBitCount;
  uint64_t masks = 0;
  if (header.biSize == sizeof(BITMAPINFOHEADER) && header.biCompression == BI_BITFIELDS) masks = 12;
  const uint64_t offset = 14 + uint64_t{header.biSize} + masks + colors * 4;
  const uint64_t total = 14 + dib.size();
  if (offset > total || total > UINT32_MAX) return std::nullopt;
  std::vector<uint8_t> file(14);
  file[0] = 'B';
  file[1] = 'M';
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(total));
  put32(10, static_cast<uint32_t>(offset));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

// valid_utf16: no unpaired surrogate.
bool valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

ClipboardOps win32_ops() noexcept {
  return ClipboardOps{
      [] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; },
      []() -> std::optional<std::string> {
        Opened clipboard;
        if (!clipboard) return std::nullopt;
        HANDLE handle = GetClipboardData(CF_UNICODETEXT);
        if (handle == nullptr) return std::nullopt;
        const auto* data = static_cast<const wchar_t*>(GlobalLock(handle));
        if (data == nullptr) return std::nullopt;
        // The text ends at its terminator or at the end of the block.
        const std::size_t limit = GlobalSize(handle) / sizeof(wchar_t);
        std::size_t length = 0;
        while (length < limit && data[length] != L'\0') ++length;
        std::string text = wide::narrow(std::wstring_view(data, length));
        GlobalUnlock(handle);
        return text;
      },
      [](const std::string& text) {
        const std::wstring wide_text = wide::widen(text);
        const auto* bytes = reinterpret_cast<const uint8_t*>(wide_text.c_str());
        return set_data(CF_UNICODETEXT,
                        std::span<const uint8_t>(bytes, (wide_text.size() + 1) * sizeof(wchar_t)));
      },
      [] {
        return IsClipboardFormatAvailable(png_format()) != FALSE ||
               IsClipboardFormatAvailable(CF_DIB) != FALSE;
      },
      []() -> std::optional<std::vector<uint8_t>> {
        const UINT png = png_format();
        Opened clipboard;
        if (!clipboard) return std::nullopt;
        if (png != 0 && IsClipboardFormatAvailable(png)) {
          if (auto bytes = global_bytes(GetClipboardData(png))) return bytes;
        }
        if (IsClipboardFormatAvailable(CF_DIB)) {
          if (auto dib = global_bytes(GetClipboardData(CF_DIB))) return bmp_from_dib(std::move(*dib));
        }
        return std::nullopt;
      },
      [](std::span<const uint8_t> bytes) { return set_data(png_format(), bytes); },
      []() {
        std::vector<std::string> paths;
        Opened clipboard;
        if (!clipboard) return paths;
        auto* drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
        if (drop == nullptr) return paths;
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
          const UINT length = DragQueryFileW(drop, i, nullptr, 0);
          std::wstring path(length + 1, L'\0');
          if (DragQueryFileW(drop, i, path.data(), length + 1) != length) continue;
          path.resize(length);
          if (!valid_utf16(path)) continue;
          std::string text = wide::narrow(path);
          for (char& c : text) {
            if (c == '\\') c = '/';
          }
          paths.push_back(std::move(text));
        }
        return paths;
      },
  };
}

}  // namespace kiz_platform_windows::clipboard
