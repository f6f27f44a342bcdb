#include <kiz_core/core/node_env_insets.hpp>

namespace kiz_core::core {

uint8_t env_inset_from_name(std::string_view name) noexcept {
  // CSS Environment Variables 1, section 2: the names compare exactly.
  static constexpr std::string_view kNames[] = {"safe-area-inset-top", "safe-area-inset-right",
                                                "safe-area-inset-bottom", "safe-area-inset-left",
                                                "keyboard-inset-height"};
  for (uint8_t i = 0; i < 5; ++i) {
    if (name == kNames[i]) return i;
  }
  return kNoEnvInset;
}

}  // namespace kiz_core::core
