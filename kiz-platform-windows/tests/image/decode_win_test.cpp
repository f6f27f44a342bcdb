// The WIC still path, on PNG files made by the fixture.
#include <gtest/gtest.h>

#include <kiz_platform_windows/image/decode.hpp>

#include "image/png_fixture.hpp"

#include <string>
#include <thread>

namespace {

namespace image = kiz_platform_windows::image;

using image_testing::make_png;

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
