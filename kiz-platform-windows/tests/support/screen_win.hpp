// Test support: what the screen shows of a window's client area.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace kiz_testing {

// read_client_pixels: the top-left `width` x `height` pixels of the client
// area as the screen shows them (a GDI copy), BGRA top-down; empty when the
// copy fails.
inline std::vector<uint32_t> read_client_pixels(HWND hwnd, int width, int height) {
  std::vector<uint32_t> out;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    HGDIOBJ old = SelectObject(mem, dib);
    if (BitBlt(mem, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
      GdiFlush();
      out.assign(static_cast<uint32_t*>(bits),
                 static_cast<uint32_t*>(bits) + static_cast<size_t>(width) * height);
    }
    SelectObject(mem, old);
    DeleteObject(dib);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace kiz_testing
