#include <kiz_platform_windows/text/recorder.hpp>

#include <algorithm>
#include <utility>

#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::text {

namespace {

constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

// Marks the recorded runs as borrowed while one is appended: a renderer call
// from inside another would append into a half-built list.
class RunBorrow {
 public:
  explicit RunBorrow(bool& flag) : flag_(flag) {
    KIZ_ASSERT(!flag_, "text: a glyph run was recorded while another was being recorded");
    flag_ = true;
  }
  ~RunBorrow() { flag_ = false; }
  RunBorrow(const RunBorrow&) = delete;
  RunBorrow& operator=(const RunBorrow&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void cluster_text_positions(const RunDescription& description, std::span<std::uint32_t> out) {
  std::fill(out.begin(), out.end(), kUnset);
  const std::span<const std::uint16_t> map = description.cluster_map;
  // From the last character down, so that the smallest index of a cluster wins.
  for (std::size_t c = map.size(); c-- > 0;) {
    const std::size_t g = map[c];
    if (g < out.size()) out[g] = description.text_position + static_cast<std::uint32_t>(c);
  }
  std::uint32_t previous = description.text_position;
  for (std::uint32_t& p : out) {
    if (p == kUnset) p = previous;
    previous = p;
  }
}

void GlyphRecording::record_run(float x, float y, std::uint32_t bidi_level, FaceRef face,
                                float em_size, std::span<const std::uint16_t> glyphs,
                                const float* advances, const GlyphOffset* offsets,
                                const RunDescription* description) {
  if (!face || glyphs.empty()) return;
  RunBorrow borrow(recording_run_);
  const std::size_t n = glyphs.size();
  RecordedRun run;
  run.glyphs.assign(glyphs.begin(), glyphs.end());
  if (advances) {
    run.advances.assign(advances, advances + n);
  } else {
    run.advances.assign(n, 0.0f);
  }
  if (offsets) {
    run.offsets.assign(offsets, offsets + n);
  } else {
    run.offsets.assign(n, GlyphOffset{});
  }
  run.text_positions.resize(n);
  if (sign_) {
    std::fill(run.text_positions.begin(), run.text_positions.end(), *sign_);
  } else if (description && !description->cluster_map.empty()) {
    cluster_text_positions(*description, run.text_positions);
    recording_.text_end = std::max(recording_.text_end,
                                   description->text_position + description->string_length);
  } else {
    std::fill(run.text_positions.begin(), run.text_positions.end(), recording_.text_end);
  }
  run.face = std::move(face);
  run.em_size = em_size;
  run.x = x;
  run.y = y;
  run.bidi_level = bidi_level;
  run.ellipsis = sign_.has_value();
  recording_.runs.push_back(std::move(run));
}

void GlyphRecording::record_inline(std::uint64_t index, float x, float y) {
  recording_.inlines.push_back({index, x, y});
}

void GlyphRecording::begin_trimming_sign() noexcept { sign_ = recording_.text_end; }

void GlyphRecording::end_trimming_sign() noexcept { sign_.reset(); }

Recording GlyphRecording::take() {
  sign_.reset();
  return std::exchange(recording_, Recording{});
}

}  // namespace kiz_platform_windows::text
