// The portable side of image decoding: the target size, premultiplication
// and raw RGBA.
#include <gtest/gtest.h>

#include <kiz_platform_windows/image/decode.hpp>

namespace {

namespace image = kiz_platform_windows::image;

TEST(ImageDecodeSize, bitmaps_are_capped_and_never_enlarged) {
  struct Case {
    uint32_t w, h, max_side, out_w, out_h;
  };
  const Case cases[] = {
      {10000, 5000, 0, 8192, 4096}, {3, 1, 1, 1, 1},         {100, 50, 9000, 100, 50},
      {20000, 10, 9000, 8192, 4},   {20000, 10, 8191, 8191, 4}, {100, 50, 10, 10, 5},
      {50, 100, 10, 5, 10},         {5, 5, 10, 5, 5},        {3, 2, 2, 2, 1},
      {1, 100000, 0, 1, 8192},      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " max " << c.max_side);
    EXPECT_EQ(image::target_size(c.w, c.h, c.max_side), (std::pair{c.out_w, c.out_h}));
  }
}

TEST(ImageDecodeRgba, raw_pixels_are_premultiplied_and_checked) {
  std::vector<uint8_t> px = {255, 128, 0, 255, 200, 100, 50, 128, 10, 20, 30, 0, 1, 2, 3, 4, 9, 9, 9, 9};
  auto short_buffer = image::decode_rgba(2, 2, std::span(px).first(15));
  ASSERT_FALSE(short_buffer.has_value());
  EXPECT_EQ(short_buffer.error(), "RGBA of the wrong size");
  auto ok = image::decode_rgba(2, 2, px);
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(ok->image->pixels.size(), 20u);
  const std::vector<uint8_t> expected = {0, 128, 255, 255, (50 * 128 + 127) / 255, (100 * 128 + 127) / 255,
                                         (200 * 128 + 127) / 255, 128, 0, 0, 0, 0, 0, 0, 0, 4, 9 * 9 / 255 + 0,
                                         0, 0, 9};
  EXPECT_EQ(ok->image->pixels, expected);
  EXPECT_EQ(ok->natural, image::NaturalSize(image::natural_size::Pixels{2, 2}));
  EXPECT_EQ(ok->decoded_bytes, 20u);
  // Overflowing sizes and empty images.
  EXPECT_FALSE(image::decode_rgba(0xFFFFFFFF, 0xFFFFFFFF, px).has_value());
  auto empty = image::decode_rgba(0, 7, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->image->width, 0u);
  // Every record takes a new id.
  auto again = image::decode_rgba(2, 2, px);
  EXPECT_NE(again->image->image_id, ok->image->image_id);
}

}  // namespace

namespace {

TEST(ImageDecodeAnimation, frame_delays_and_gif_play_counts) {
  struct Delay {
    uint32_t numerator, denominator, want;
  };
  const Delay delays[] = {{0, 1, 100}, {10, 1, 100}, {19, 1, 100}, {20, 1, 20},
                          {250, 0, 250}, {1000, 10, 100}, {190, 10, 100}, {500, 2, 250}};
  for (const Delay& d : delays) {
    SCOPED_TRACE(testing::Message() << d.numerator << "/" << d.denominator);
    EXPECT_EQ(image::frame_delay_ms(d.numerator, d.denominator), d.want);
  }
  EXPECT_EQ(image::gif_loop_count(std::nullopt), 0u) << "no NETSCAPE block: forever";
  EXPECT_EQ(image::gif_loop_count(0), 0u) << "repeat 0: forever";
  EXPECT_EQ(image::gif_loop_count(2), 3u);
  EXPECT_EQ(image::gif_loop_count(65535), 65536u);
}

}  // namespace
