// The clipboard requests: what each read answers, what the writes take, the
// data URI rules and the image size limit; on Windows also through the
// system clipboard itself.
#include <kiz_platform_windows/system/clipboard.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_testing/log_capture.hpp>

#include "root_answers.hpp"

namespace {

namespace kpw = kiz_platform_windows;
namespace clipboard = kpw::clipboard;
namespace request = kiz_core::core::request;
namespace payload = kiz_core::element::payload;

using root_answers::describe;

std::vector<std::string> answers(const kpw::input::MessageCapture& capture) {
  return root_answers::answers(capture, clipboard::kEventClipboard);
}

std::vector<uint8_t> png_header(uint32_t width, uint32_t height, std::size_t size = 33) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                            'I',  'H', 'D', 'R'};
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  b.resize(size, 0);
  return b;
}

// FakeClipboard: a clipboard in memory; the calls it saw.
struct FakeClipboard {
  static inline std::optional<std::string> text;
  static inline std::optional<std::vector<uint8_t>> image;
  static inline std::vector<std::string> files;
  static inline std::vector<std::string> calls;
  static inline bool writable = true;
  clipboard::ClipboardOps previous;

  FakeClipboard() {
    text.reset();
    image.reset();
    files.clear();
    calls.clear();
    writable = true;
    previous = clipboard::set_ops({
        [] { return text.has_value(); },
        []() {
          calls.push_back("read_text");
          return text;
        },
        [](const std::string& t) {
          calls.push_back("write_text " + t);
          if (writable) text = t;
          return writable;
        },
        [] { return image.has_value(); },
        []() {
          calls.push_back("read_image");
          return image;
        },
        [](std::span<const uint8_t> bytes) {
          calls.push_back(fmt::format("write_png {}", bytes.size()));
          return writable;
        },
        []() { return files; },
    });
  }
  ~FakeClipboard() { clipboard::set_ops(previous); }
};

TEST(Clipboard, reads_answer_the_root_with_their_fixed_keys) {
  FakeClipboard fake;
  auto s = kpw::surface::Surface::make();
  kpw::input::MessageCapture capture;
  kpw::system::handle_request(s, request::ReadClipboard{1, false});  // empty clipboard
  FakeClipboard::text = "订阅 feeds";
  kpw::system::handle_request(s, request::ReadClipboard{2, true});
  kpw::system::handle_request(s, request::ReadClipboard{3, false});
  kpw::system::handle_request(s, request::ReadClipboardFiles{4});
  FakeClipboard::files = {"C:/feeds/a.opml", "C:/feeds/b.opml"};
  kpw::system::handle_request(s, request::ReadClipboardFiles{5});
  FakeClipboard::image = png_header(640, 480);
  kpw::system::handle_request(s, request::ReadClipboardImage{6, true});
  kpw::system::handle_request(s, request::ReadClipboardImage{7, false});
  // Bytes of no known type: on the clipboard, but no image to send.
  FakeClipboard::image = std::vector<uint8_t>{'I', 'I', '*', 0, 1, 2, 3, 4};
  kpw::system::handle_request(s, request::ReadClipboardImage{8, false});

  const std::vector<std::string> expected = {
      "id=1 has=false",
      "id=2 has=true",
      "id=3 has=true text=订阅 feeds",
      "id=4 has=false files=",
      "id=5 has=true files=C:/feeds/a.opml\nC:/feeds/b.opml",
      "id=6 has=true",
      "id=7 has=true uri=" + clipboard::encode_data_uri("image/png", png_header(640, 480)) +
          " width=640 height=480",
      "id=8 has=true",
  };
  EXPECT_EQ(answers(capture), expected);
  // A presence read never reads the data.
  EXPECT_EQ(FakeClipboard::calls, (std::vector<std::string>{"read_text", "read_image", "read_image"}));
}

TEST(Clipboard, an_image_over_the_limit_is_answered_with_its_byte_count) {
  for (uint64_t size : {clipboard::kMaxImageBytes, clipboard::kMaxImageBytes + 1}) {
    SCOPED_TRACE(size);
    clipboard::ClipboardImage image{png_header(2, 2, size), "image/png", 2, 2};
    const std::string answer = describe(clipboard::image_answer(9, false, std::move(image)));
    if (size > clipboard::kMaxImageBytes) {
      EXPECT_EQ(answer, "id=9 has=true tooLarge=50331649");
    } else {
      EXPECT_TRUE(answer.starts_with("id=9 has=true uri=data:image/png;base64,iVBORw0KGgo"));
      EXPECT_TRUE(answer.ends_with(" width=2 height=2"));
    }
  }
}

TEST(Clipboard, writes_take_text_and_only_base64_png_data_uris) {
  FakeClipboard fake;
  auto s = kpw::surface::Surface::make();
  kiz_testing::LogCapture log;
  kpw::system::handle_request(s, request::SetClipboard{"hello"});
  kpw::system::handle_request(s, request::SetClipboardImage{"data:image/png;base64,"});
  kpw::system::handle_request(s, request::SetClipboardImage{"data:image/png;base64,iVBO\nRw0K Gg=="});
  kpw::system::handle_request(s, request::SetClipboardImage{"data:image/jpeg;base64,/9j/"});
  kpw::system::handle_request(s, request::SetClipboardImage{"data:image/png,abc"});
  FakeClipboard::writable = false;
  kpw::system::handle_request(s, request::SetClipboard{"refused"});

  EXPECT_EQ(FakeClipboard::calls, (std::vector<std::string>{"write_text hello", "write_png 0",
                                                            "write_png 7", "write_text refused"}));
  int not_png = 0;
  int cannot_set = 0;
  for (const auto& record : log.records()) {
    if (record.target != kpw::system::kTarget) continue;
    if (record.level == kiz_core::base::Level::Warn && record.message == clipboard::kNotPngUri) ++not_png;
    if (record.level == kiz_core::base::Level::Debug && record.message == clipboard::kCannotSet) ++cannot_set;
  }
  EXPECT_EQ(not_png, 2);
  EXPECT_EQ(cannot_set, 1);
}

TEST(Clipboard, data_uris_are_parsed_by_their_rules) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* uri;
    std::optional<clipboard::DataUri> parsed;
  };
  const Case cases[] = {
      {"data:image/png;base64,", clipboard::DataUri{"image/png", {}}},
      {"data:;base64,QUJD", clipboard::DataUri{"", Bytes{'A', 'B', 'C'}}},
      // White space and "=" anywhere are skipped; "-" and "_" are 62 and 63.
      {"data:a/b;base64,Q U\tJ=D\r\n", clipboard::DataUri{"a/b", Bytes{'A', 'B', 'C'}}},
      {"data:a/b;base64,-_-_", clipboard::DataUri{"a/b", Bytes{0xfb, 0xff, 0xbf}}},
      {"data:a/b;base64,+/+/", clipboard::DataUri{"a/b", Bytes{0xfb, 0xff, 0xbf}}},
      // Leftover bits are dropped.
      {"data:a/b;base64,QUJDR", clipboard::DataUri{"a/b", Bytes{'A', 'B', 'C'}}},
      {"data:a/b;base64,QU*D", std::nullopt},
      {"data:a/b,QUJD", std::nullopt},
      {"data:a/b;base64QUJD", std::nullopt},
      {"data", std::nullopt},
      {"blob:a/b;base64,QUJD", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(clipboard::parse_data_uri(c.uri), c.parsed);
  }
  const Bytes all = {0, 1, 2, 0xfe, 0xff};
  EXPECT_EQ(clipboard::encode_data_uri("x/y", all), "data:x/y;base64,AAEC/v8=");
  EXPECT_EQ(clipboard::parse_data_uri(clipboard::encode_data_uri("x/y", all))->bytes, all);
}

TEST(Clipboard, image_types_and_sizes_come_from_the_header) {
  using Bytes = std::vector<uint8_t>;
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x03, 0x58, 0x02};
  Bytes bmp(26, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  bmp[18] = 0x10;
  bmp[22] = 0xf0;  // -16: a top-down bitmap
  for (int i = 23; i < 26; ++i) bmp[i] = 0xff;
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0x01, 0xE0, 0x02, 0x80};
  Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X',
                10,  0,   0,   0,   0, 0, 0, 0, 99,  0,   0,   49,  0,   0};
  Bytes tiff = {'I', 'I', '*', 0, 8, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> described;
  };
  const Case cases[] = {
      {"png", png_header(640, 480), "image/png 640x480"},
      {"png without its size", png_header(1, 1, 20), std::nullopt},
      {"gif", gif, "image/gif 800x600"},
      {"bmp", bmp, "image/bmp 16x16"},
      {"jpeg", jpeg, "image/jpeg 640x480"},
      {"webp", webp, "image/webp 100x50"},
      {"tiff", tiff, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<clipboard::ClipboardImage> image = clipboard::image_from_bytes(c.bytes);
    std::optional<std::string> described;
    if (image) described = fmt::format("{} {}x{}", image->media_type, image->width, image->height);
    EXPECT_EQ(described, c.described);
  }
}

#if defined(_WIN32)
TEST(ClipboardWin, text_and_png_go_through_the_system_clipboard) {
  const clipboard::ClipboardOps& ops = clipboard::ops();
  ASSERT_TRUE(ops.write_text("订阅 feeds\nline"));
  EXPECT_TRUE(ops.has_text());
  EXPECT_EQ(ops.read_text(), std::optional<std::string>("订阅 feeds\nline"));
  const std::vector<uint8_t> png = png_header(3, 2);
  ASSERT_TRUE(ops.write_png(png));
  EXPECT_TRUE(ops.has_image());
  EXPECT_FALSE(ops.has_text());  // a write replaces the whole clipboard
  EXPECT_EQ(ops.read_image(), std::optional<std::vector<uint8_t>>(png));
  EXPECT_TRUE(ops.read_files().empty());

  auto s = kpw::surface::Surface::make();
  kpw::input::MessageCapture capture;
  kpw::system::handle_request(s, request::ReadClipboardImage{1, false});
  kpw::system::handle_request(s, request::ReadClipboard{2, false});
  EXPECT_EQ(answers(capture),
            (std::vector<std::string>{
                "id=1 has=true uri=" + clipboard::encode_data_uri("image/png", png) +
                    " width=3 height=2",
                "id=2 has=false"}));
}
#endif

}  // namespace
