#include <kiz_platform_windows/text/recorder.hpp>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::text {
namespace {

// A stand-in face: the recorder only keeps the reference.
FaceRef fake_face() {
  return FaceRef(reinterpret_cast<IDWriteFontFace*>(new int(0)),
                 [](IDWriteFontFace* p) { delete reinterpret_cast<int*>(p); });
}

TEST(ClusterTextPositions, ALigatureTakesItsFirstCharacter) {
  // "ffi" as one glyph, then "x": characters 0..2 map to glyph 0, 3 to 1.
  const std::uint16_t map[] = {0, 0, 0, 1};
  std::uint32_t out[2];
  cluster_text_positions(RunDescription{10, 4, map}, out);
  EXPECT_EQ(out[0], 10u);
  EXPECT_EQ(out[1], 13u);
}

TEST(ClusterTextPositions, ExtraGlyphsOfAClusterContinueItsPosition) {
  // One character shaped into two glyphs, then one more character.
  const std::uint16_t map[] = {0, 2};
  std::uint32_t out[3];
  cluster_text_positions(RunDescription{4, 2, map}, out);
  EXPECT_EQ(out[0], 4u);
  EXPECT_EQ(out[1], 4u);
  EXPECT_EQ(out[2], 5u);
}

TEST(GlyphRecording, RecordsRunsWithZerosForMissingAdvancesAndOffsets) {
  GlyphRecording rec;
  const std::uint16_t glyphs[] = {3, 4};
  const std::uint16_t map[] = {0, 1};
  const RunDescription desc{0, 2, map};
  rec.record_run(1.0f, 768.0f, 0, fake_face(), 12.0f, glyphs, nullptr, nullptr, &desc);
  EXPECT_EQ(rec.text_end(), 2u);
  Recording out = rec.take();
  ASSERT_EQ(out.runs.size(), 1u);
  const RecordedRun& run = out.runs[0];
  EXPECT_EQ(run.advances, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(run.offsets, (std::vector<GlyphOffset>{{}, {}}));
  EXPECT_EQ(run.text_positions, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_FLOAT_EQ(run.em_size, 12.0f);
  EXPECT_FALSE(run.ellipsis);
  EXPECT_EQ(out.text_end, 2u);
  // The recorder starts over.
  EXPECT_TRUE(rec.take().runs.empty());
}

TEST(GlyphRecording, EmptyRunsAndRunsWithoutAFaceRecordNothing) {
  GlyphRecording rec;
  const std::uint16_t glyphs[] = {3};
  rec.record_run(0, 0, 0, nullptr, 12.0f, glyphs, nullptr, nullptr, nullptr);
  rec.record_run(0, 0, 0, fake_face(), 12.0f, {}, nullptr, nullptr, nullptr);
  EXPECT_TRUE(rec.take().runs.empty());
}

TEST(GlyphRecording, TrimmingSignGlyphsTakeTheTextEndReachedBeforeTheSign) {
  GlyphRecording rec;
  const std::uint16_t glyphs[] = {3, 4, 5};
  const float advances[] = {1, 2, 3};
  const std::uint16_t map[] = {0, 1, 2, 2};
  const RunDescription desc{0, 4, map};
  rec.record_run(0, 768, 0, fake_face(), 12.0f, glyphs, advances, nullptr, &desc);
  rec.begin_trimming_sign();
  EXPECT_TRUE(rec.in_trimming_sign());
  const std::uint16_t sign[] = {9};
  rec.record_run(6, 768, 0, fake_face(), 12.0f, sign, advances, nullptr, &desc);
  rec.end_trimming_sign();
  // A run without a description continues at the text end.
  rec.record_run(9, 768, 0, fake_face(), 12.0f, sign, advances, nullptr, nullptr);
  const Recording out = rec.take();
  ASSERT_EQ(out.runs.size(), 3u);
  EXPECT_EQ(out.runs[0].advances, (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(out.runs[1].ellipsis);
  EXPECT_EQ(out.runs[1].text_positions, (std::vector<std::uint32_t>{4}));
  EXPECT_FALSE(out.runs[2].ellipsis);
  EXPECT_EQ(out.runs[2].text_positions, (std::vector<std::uint32_t>{4}));
}

TEST(GlyphRecording, InlineObjectsAreRecordedWithIndexAndOrigin) {
  GlyphRecording rec;
  rec.record_inline(2, 5.0f, 6.0f);
  const Recording out = rec.take();
  ASSERT_EQ(out.inlines.size(), 1u);
  EXPECT_EQ(out.inlines[0].index, 2u);
  EXPECT_FLOAT_EQ(out.inlines[0].x, 5.0f);
  EXPECT_FLOAT_EQ(out.inlines[0].y, 6.0f);
  EXPECT_TRUE(out.runs.empty());
}

}  // namespace
}  // namespace kiz_platform_windows::text
