#include <gtest/gtest.h>

#include <kiz_core/image/source.hpp>

namespace kiz_core::image {
namespace {

namespace v = image_variant;

ImageSource asset(std::string_view uri, uint8_t variants) {
  ImageSource source;
  source.uri = base::SharedStr::copy(uri);
  source.variants = variants;
  return source;
}

TEST(ImageSourceTest, DensityVariants) {
  struct Case {
    std::string_view uri;
    uint8_t variants;
    float scale;
    std::string_view expected;
  };
  const Case cases[] = {
      {"asset:/img/logo.png", v::k1x | v::k2x, 1.0f, "asset:/img/logo.png"},
      {"asset:/img/logo.png", v::k1x | v::k2x, 1.25f, "asset:/img/logo@2x.png"},
      {"asset:/img/logo.png", v::k1x | v::k2x, 2.0f, "asset:/img/logo@2x.png"},
      {"asset:/img/logo.png", v::k1x | v::k2x, 3.0f, "asset:/img/logo@2x.png"},
      {"asset:/img/logo.png", v::k1_5x, 1.0f, "asset:/img/logo@1.5x.png"},
      {"asset:/img/logo.png", v::k4x | v::k3x, 3.5f, "asset:/img/logo@4x.png"},
      {"asset:/img/.hidden", v::k2x, 2.0f, "asset:/img/.hidden@2x"},
      {"asset:/v1.0/icon", v::k2x, 2.0f, "asset:/v1.0/icon@2x"},
      {"asset:/logo.png?v=2", v::k2x, 2.0f, "asset:/logo.png?v=2"},
      {"asset:/logo.png#a", v::k2x, 2.0f, "asset:/logo.png#a"},
      {"https://x/logo.png", v::k2x, 2.0f, "https://x/logo.png"},
      {"asset:/logo.png", 0, 2.0f, "asset:/logo.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.uri << " at " << c.scale);
    const ImageSource source = asset(c.uri, c.variants);
    EXPECT_EQ(ImageSource::variant_uri(source, c.scale).view(), c.expected);
    const ImageSource resolved = ImageSource::resolved_for_scale(source, c.scale);
    EXPECT_EQ(resolved.uri.view(), c.expected);
    EXPECT_EQ(resolved.variants, 0);
    EXPECT_EQ(ImageSource::for_scale(source, c.scale).variants, c.variants);
  }
}

TEST(ImageSourceTest, DataUrisBecomeKeyedBytes) {
  ImageSource a;
  a.uri = base::SharedStr::copy("data:image/png;base64,AAEC");
  ImageSource b;
  b.uri = base::SharedStr::copy("data:image/png,%00%01%02");
  const ImageSource da = ImageSource::from_data_uri(a);
  const ImageSource db = ImageSource::from_data_uri(b);
  ASSERT_NE(da.bytes, nullptr);
  const std::vector<uint8_t> expected{0, 1, 2};
  EXPECT_EQ(std::vector<uint8_t>(da.bytes->bytes().begin(), da.bytes->bytes().end()), expected);
  EXPECT_TRUE(da.uri.view().starts_with("data:image/png;kiz-key="));
  EXPECT_EQ(da.uri.view().size(), std::string_view("data:image/png;kiz-key=").size() + 32);
  EXPECT_EQ(da.uri.view(), db.uri.view());
  // Equal keys, but different provider objects: not equal sources.
  EXPECT_FALSE(da == db);
  EXPECT_TRUE(da == ImageSource(da));

  ImageSource bad;
  bad.uri = base::SharedStr::copy("data:image/png;base64,@@@");
  bad.variants = v::k2x;
  const ImageSource failed = ImageSource::from_data_uri(bad);
  EXPECT_EQ(failed.uri.view(), "data:,");
  EXPECT_EQ(failed.bytes, nullptr);
  EXPECT_EQ(failed.variants, v::k2x);

  // Sources with bytes, and other schemes, are left alone.
  EXPECT_TRUE(ImageSource::from_data_uri(da) == da);
  const ImageSource web = asset("https://a/b.png", 0);
  EXPECT_TRUE(ImageSource::from_data_uri(web) == web);
}

TEST(ImageSourceTest, EqualityOfOptions) {
  ImageSource a = asset("asset:/a.png", 0);
  ImageSource b = asset("asset:/a.png", 0);
  EXPECT_TRUE(a == b);
  a.options = std::pair(1.0f, 2.0f);
  EXPECT_FALSE(a == b);
  b.options = std::pair(1.0f, 2.0f);
  EXPECT_TRUE(a == b);
  a.options = b.options = std::pair(std::numeric_limits<float>::quiet_NaN(), 2.0f);
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace kiz_core::image
