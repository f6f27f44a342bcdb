// Environment inset names: the names that env() accepts in a padding or
// margin, and the one-byte selector each of them gives.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiz_core::style {

// kNoEnvInset: the selector of a side that names no environment inset.
inline constexpr uint8_t kNoEnvInset = 255;

// env_inset_from_name: "safe-area-inset-top" 0, "-right" 1, "-bottom" 2,
// "-left" 3, "keyboard-inset-height" 4; anything else (other letter case,
// surrounding blanks, the empty text) `kNoEnvInset`. The caller trims.
constexpr uint8_t env_inset_from_name(std::string_view name) noexcept {
  // CSS Environment Variables 1, section 2: the names compare exactly.
  constexpr std::string_view kNames[] = {"safe-area-inset-top", "safe-area-inset-right",
                                         "safe-area-inset-bottom", "safe-area-inset-left",
                                         "keyboard-inset-height"};
  for (uint8_t i = 0; i < 5; ++i) {
    if (name == kNames[i]) return i;
  }
  return kNoEnvInset;
}

}  // namespace kiz_core::style
