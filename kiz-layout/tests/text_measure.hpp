// A stand-in for text in the layout fixtures: `words` equal words of
// `word_width` by `word_height` that wrap like inline boxes: as many per line
// as fit, at least one. Counts its calls, for the cache tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include <kiz_layout/tree.hpp>

namespace kiz_layout_testing {

struct TextMeasure {
  int words = 1;
  float word_width = 0.0f;
  float word_height = 0.0f;
  std::shared_ptr<int> calls = std::make_shared<int>(0);

  kiz_layout::ContentMeasure operator()(const kiz_layout::OptionalSize& known,
                                        const kiz_layout::Size<kiz_layout::AvailableSpace>& available) const {
    ++*calls;
    float room;
    if (known.width) {
      room = *known.width;
    } else if (available.width.is_definite()) {
      room = *available.width.amount();
    } else if (available.width.is_min_content()) {
      room = word_width;
    } else {
      room = word_width * static_cast<float>(words);
    }
    const int per_line = std::max(1, static_cast<int>(std::floor((room + 0.001f) / std::max(word_width, 0.001f))));
    const int lines = words == 0 ? 0 : (words + per_line - 1) / per_line;
    // A block of text is as wide as the room, between its min-content and
    // max-content widths, as a browser sizes a box of wrapped text.
    const float max_content = static_cast<float>(words) * word_width;
    const float min_content = words == 0 ? 0.0f : word_width;
    kiz_layout::ContentMeasure out;
    out.size.width = known.width.value_or(std::min(max_content, std::max(min_content, room)));
    out.size.height = known.height.value_or(static_cast<float>(lines) * word_height);
    if (words > 0) out.baseline = word_height;
    return out;
  }
};

}  // namespace kiz_layout_testing
