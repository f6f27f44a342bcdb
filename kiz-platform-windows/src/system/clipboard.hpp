// The clipboard requests of the engine: writing text and PNG images, and
// reading text, images and copied files, each read answered with a
// Clipboard event (kind 48) for the root node.
//
// The clipboard is opened and closed within each request on the
// user-interface thread. The Win32 calls sit behind `ClipboardOps`
// (clipboard_win.cpp on Windows), so that the requests and their answers
// also run on the host and in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/element/node_event.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::clipboard {

using kiz_core::element::payload::Fields;

// kEventClipboard: the event kind of the answers.
inline constexpr uint8_t kEventClipboard = 48;
// kMaxImageBytes: larger images are answered with their byte count.
inline constexpr uint64_t kMaxImageBytes = 0x3000000;

inline constexpr std::string_view kCannotSet = "windows: cannot set the clipboard";
inline constexpr std::string_view kNotPngUri =
    "Clipboard.writeImage: Windows takes a base64 PNG data: URI";

// ClipboardOps: the Win32 clipboard calls. Tests replace them.
struct ClipboardOps {
  // has_text: CF_UNICODETEXT is on the clipboard.
  bool (*has_text)() = nullptr;
  // read_text: the CF_UNICODETEXT text as UTF-8, or none.
  std::optional<std::string> (*read_text)() = nullptr;
  // write_text: replaces the clipboard with the text as CF_UNICODETEXT.
  bool (*write_text)(const std::string& text) = nullptr;
  // has_image: the registered "PNG" format or CF_DIB is on the clipboard.
  bool (*has_image)() = nullptr;
  // read_image: the "PNG" bytes, else a BMP file made from the CF_DIB.
  std::optional<std::vector<uint8_t>> (*read_image)() = nullptr;
  // write_png: replaces the clipboard with the bytes under "PNG".
  bool (*write_png)(std::span<const uint8_t> bytes) = nullptr;
  // read_files: the CF_HDROP paths in order, "\" turned into "/"; paths
  // that are not valid Unicode are left out.
  std::vector<std::string> (*read_files)() = nullptr;
};
[[nodiscard]] const ClipboardOps& ops() noexcept;
// set_ops: replaces the operations; returns the previous ones.
ClipboardOps set_ops(ClipboardOps ops) noexcept;
#if defined(_WIN32)
[[nodiscard]] ClipboardOps win32_ops() noexcept;
#endif

// DataUri: the media type and the bytes of a Base64 data URI.
struct DataUri {
  std::string media_type;
  std::vector<uint8_t> bytes;
  friend bool operator==(const DataUri&, const DataUri&) = default;
};
// parse_data_uri: "data:" + media type + ";base64," + Base64 (white space
// and "=" skipped, "-" and "_" read as "+" and "/"); none for anything else.
[[nodiscard]] std::optional<DataUri> parse_data_uri(std::string_view text);
// encode_data_uri: "data:" + media type + ";base64," + padded Base64.
[[nodiscard]] std::string encode_data_uri(std::string_view media_type,
                                          std::span<const uint8_t> bytes);

// ClipboardImage: image bytes with their media type and pixel size.
struct ClipboardImage {
  std::vector<uint8_t> bytes;
  std::string media_type;
  uint32_t width = 0;
  uint32_t height = 0;
};
// image_from_bytes: PNG, JPEG, GIF, BMP and WebP bytes with a readable
// size; none for other types (TIFF included) or unreadable headers.
[[nodiscard]] std::optional<ClipboardImage> image_from_bytes(std::vector<uint8_t> bytes);

// The answer objects.
[[nodiscard]] Fields text_answer(uint32_t id, bool has, std::optional<std::string> text);
[[nodiscard]] Fields image_answer(uint32_t id, bool has, std::optional<ClipboardImage> image);
[[nodiscard]] Fields files_answer(uint32_t id, const std::vector<std::string>& paths);

// The requests, carried out at once for the window of `surface`.
void set_text(const std::string& text);
void set_image(std::string_view uri);
void read_text(const surface::Surface& surface, uint32_t id, bool has_only);
void read_image(const surface::Surface& surface, uint32_t id, bool has_only);
void read_files(const surface::Surface& surface, uint32_t id);

}  // namespace kiz_platform_windows::clipboard
