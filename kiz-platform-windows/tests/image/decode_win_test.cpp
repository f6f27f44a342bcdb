// The WIC still path, on PNG files made here: stored (uncompressed) deflate
// blocks inside a zlib stream, with the PNG CRCs.
#include <gtest/gtest.h>

#include <kiz_core/image/digest.hpp>
#include <kiz_platform_windows/image/decode.hpp>

#include <string>
#include <thread>

namespace {

namespace image = kiz_platform_windows::image;

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  put_be32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put_be32(png, kiz_core::image::crc32(0, body));
}

// make_png: an 8-bit RGBA PNG of `rgba` (width × height × 4 bytes).
std::vector<uint8_t> make_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
    if (last) break;
  }
  put_be32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

TEST(ImageDecodeWic, a_png_decodes_to_premultiplied_bgra) {
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                     255, 255, 255, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  const std::vector<uint8_t> png = make_png(3, 2, rgba);
  auto decoded = image::decode_image(image::loaded_image::Encoded{png}, {});
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_EQ(decoded->image->width, 3u);
  ASSERT_EQ(decoded->image->height, 2u);
  EXPECT_EQ(decoded->natural, image::NaturalSize(image::natural_size::Pixels{3, 2}));
  EXPECT_EQ(decoded->decoded_bytes, 24u);
  const std::vector<uint8_t>& px = decoded->image->pixels;
  ASSERT_EQ(px.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 12),
            (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
  // Half-transparent white is premultiplied; transparent black stays zero.
  EXPECT_NEAR(px[12], 128, 1);
  EXPECT_EQ(px[15], 128);
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 16, px.begin() + 20), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 20, px.end()), (std::vector<uint8_t>{30, 20, 10, 255}));
}

TEST(ImageDecodeWic, large_images_are_scaled_while_decoding) {
  std::vector<uint8_t> rgba(100 * 50 * 4, 200);
  const std::vector<uint8_t> png = make_png(100, 50, rgba);
  // On a thread of its own, as on the loader's decode threads.
  std::expected<image::DecodedImage, std::string> decoded = std::unexpected(std::string("not run"));
  std::thread([&] { decoded = image::decode_bytes(png, image::DecodeHints{10, true}); }).join();
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->image->width, 10u);
  EXPECT_EQ(decoded->image->height, 5u);
  EXPECT_EQ(decoded->image->pixels.size(), 10u * 5 * 4);
  EXPECT_EQ(decoded->natural, image::NaturalSize(image::natural_size::Pixels{100, 50}));
}

TEST(ImageDecodeWic, damaged_bytes_fail_with_a_message) {
  std::vector<uint8_t> png = make_png(4, 4, std::vector<uint8_t>(64, 7));
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"truncated header", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto decoded = image::decode_bytes(bytes, {});
    EXPECT_FALSE(decoded.has_value());
  }
}

}  // namespace
