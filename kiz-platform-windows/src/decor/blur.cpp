#include <kiz_platform_windows/decor/blur.hpp>

#include <algorithm>
#include <cmath>

namespace kiz_platform_windows::decor {

std::vector<float> gaussian_kernel(float sigma) {
  if (!(sigma > 0.0f)) return {1.0f};
  const int r = static_cast<int>(std::min(std::ceil(3.0f * sigma), 4096.0f));
  std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) {
    const double w = std::exp(-(double(i) * i) / (2.0 * double(sigma) * sigma));
    k[static_cast<std::size_t>(i + r)] = static_cast<float>(w);
    sum += w;
  }
  for (float& w : k) w = static_cast<float>(w / sum);
  return k;
}

namespace {

// blur_line: one row or column of `count` pixels `stride` bytes apart.
void blur_line(std::uint8_t* first, std::size_t count, std::size_t stride, const std::vector<float>& kernel,
               std::vector<float>& line) {
  const int r = static_cast<int>(kernel.size() / 2);
  line.assign(count * 4, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) line[i * 4 + c] = first[i * stride + c];
  }
  for (std::size_t i = 0; i < count; ++i) {
    float acc[4] = {0, 0, 0, 0};
    const int lo = std::max(-r, -static_cast<int>(i));
    const int hi = std::min(r, static_cast<int>(count - 1 - i));
    for (int o = lo; o <= hi; ++o) {
      const float w = kernel[static_cast<std::size_t>(o + r)];
      const float* p = &line[(i + o) * 4];
      for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
    }
    // Premultiplied: no colour byte above the alpha byte (index 3).
    const long alpha = std::clamp(std::lround(acc[3]), 0l, 255l);
    for (int c = 0; c < 3; ++c) {
      first[i * stride + c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0l, alpha));
    }
    first[i * stride + 3] = static_cast<std::uint8_t>(alpha);
  }
}

}  // namespace

void blur_pixels(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, float sigma) {
  const std::vector<float> kernel = gaussian_kernel(sigma);
  if (kernel.size() == 1 || width == 0 || height == 0) return;
  std::vector<float> line;
  const std::size_t pitch = std::size_t{width} * 4;
  for (std::uint32_t y = 0; y < height; ++y) blur_line(pixels.data() + y * pitch, width, 4, kernel, line);
  for (std::uint32_t x = 0; x < width; ++x) blur_line(pixels.data() + x * 4, height, pitch, kernel, line);
}

}  // namespace kiz_platform_windows::decor
