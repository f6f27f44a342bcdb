// The WIC paths: still pictures on PNG files made by the fixture, and
// animated GIFs written byte by byte.
#include <gtest/gtest.h>

#include <kiz_platform_windows/image/decode.hpp>

#include "image/gif_fixture.hpp"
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

// pixel: the premultiplied BGRA bytes at (x, y).
std::vector<uint8_t> pixel(const image::PixelImage& p, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * p.width + x) * 4;
  return std::vector<uint8_t>(p.pixels.begin() + at, p.pixels.begin() + at + 4);
}
const std::vector<uint8_t> kRedPx{0, 0, 255, 255}, kGreenPx{0, 255, 0, 255}, kBluePx{255, 0, 0, 255},
    kClearPx{0, 0, 0, 0};

TEST(ImageDecodeWic, an_animated_gif_gives_whole_frames_with_their_delays) {
  auto decoded = image::decode_bytes(image_testing::three_frame_gif(2), {});
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_TRUE(decoded->animation) << "decoded as a still picture";
  const image::ImageAnimation& a = *decoded->animation;
  ASSERT_EQ(a.frames.size(), 3u);
  EXPECT_EQ(a.delays, (std::vector<uint32_t>{100, 50, 20}));
  EXPECT_EQ(a.loop_count, 3u) << "repeat 2 plays three times";
  EXPECT_EQ(decoded->image, a.frames[0]);
  EXPECT_EQ(decoded->natural, image::NaturalSize(image::natural_size::Pixels{4, 4}));
  EXPECT_EQ(decoded->decoded_bytes, 3u * 4 * 4 * 4);
  for (const auto& f : a.frames) {
    ASSERT_EQ(f->width, 4u);
    ASSERT_EQ(f->height, 4u);
  }
  struct Probe {
    size_t frame;
    uint32_t x, y;
    std::vector<uint8_t> want;
  };
  const Probe probes[] = {
      {0, 0, 0, kRedPx},   {0, 3, 3, kRedPx},
      // The patch over the first frame; its transparent pixel shows red.
      {1, 2, 2, kGreenPx}, {1, 3, 2, kGreenPx}, {1, 2, 3, kGreenPx}, {1, 3, 3, kRedPx}, {1, 0, 0, kRedPx},
      // The green patch was cleared to transparent before the blue one.
      {2, 0, 0, kBluePx},  {2, 1, 1, kBluePx},  {2, 3, 0, kRedPx},   {2, 2, 2, kClearPx}, {2, 3, 3, kClearPx},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "frame " << p.frame << " at (" << p.x << ", " << p.y << ")");
    EXPECT_EQ(pixel(*a.frames[p.frame], p.x, p.y), p.want);
  }
}

TEST(ImageDecodeWic, gif_play_counts_still_requests_and_sizes) {
  const std::pair<std::optional<uint16_t>, uint32_t> loops[] = {{std::nullopt, 0}, {0, 0}, {1, 2}};
  for (const auto& [repeat, want] : loops) {
    SCOPED_TRACE(testing::Message() << "repeat " << repeat.value_or(9999));
    auto decoded = image::decode_bytes(image_testing::three_frame_gif(repeat), {});
    ASSERT_TRUE(decoded.has_value() && decoded->animation);
    EXPECT_EQ(decoded->animation->loop_count, want);
  }
  // A still picture asked for: the first frame only.
  auto still = image::decode_bytes(image_testing::three_frame_gif(0), image::DecodeHints{0, true});
  ASSERT_TRUE(still.has_value()) << still.error();
  EXPECT_FALSE(still->animation);
  EXPECT_EQ(pixel(*still->image, 1, 1), kRedPx);
  // One frame is a still picture.
  using I = std::vector<uint8_t>;
  auto single = image::decode_bytes(
      image_testing::make_gif(2, 2, 0, {image_testing::GifFrameSpec{0, 0, 2, 2, I(4, image_testing::kGifBlue), 10}}),
      {});
  ASSERT_TRUE(single.has_value()) << single.error();
  EXPECT_FALSE(single->animation);
  EXPECT_EQ(pixel(*single->image, 0, 0), kBluePx);
  // Every frame at the decode size; the natural size stays the canvas.
  auto small = image::decode_bytes(image_testing::three_frame_gif(0), image::DecodeHints{2, false});
  ASSERT_TRUE(small.has_value() && small->animation);
  for (const auto& f : small->animation->frames) {
    EXPECT_EQ(f->width, 2u);
    EXPECT_EQ(f->height, 2u);
  }
  EXPECT_EQ(small->natural, image::NaturalSize(image::natural_size::Pixels{4, 4}));
  EXPECT_EQ(pixel(*small->animation->frames[2], 0, 0), kBluePx);
}

}  // namespace
