// Environment inset names: the names that env() accepts in a padding or
// margin, and the one-byte selector each of them gives. The eight selectors
// of a node (padding top, right, bottom, left, then the margins) travel in
// its computed style; the tree resolves them to lengths.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiz_core::core {

// kNoEnvInset: the selector of a side that names no environment inset.
inline constexpr uint8_t kNoEnvInset = 255;

// env_inset_from_name: "safe-area-inset-top" 0, "-right" 1, "-bottom" 2,
// "-left" 3, "keyboard-inset-height" 4; anything else (other letter case,
// surrounding blanks, the empty text) `kNoEnvInset`. The caller trims.
uint8_t env_inset_from_name(std::string_view name) noexcept;

}  // namespace kiz_core::core
