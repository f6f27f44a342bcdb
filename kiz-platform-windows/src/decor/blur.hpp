// Gaussian blur of premultiplied BGRA pixels on the CPU: the shadow pictures
// use it where the graphics stack has no blur effect.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kiz_platform_windows::decor {

// gaussian_kernel: the normalised weights of offsets -r .. r for a standard
// deviation of `sigma` pixels, r = ceil(3 sigma); a single 1 when sigma is
// not positive.
std::vector<float> gaussian_kernel(float sigma);

// blur_pixels: blurs a width x height image in place (row pitch width x 4
// bytes), both directions; pixels outside the image count as transparent.
void blur_pixels(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, float sigma);

}  // namespace kiz_platform_windows::decor
