#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <kiz_engine/engine/sink.hpp>

namespace kiz_engine {

bool post_wake_message(uintptr_t window) noexcept {
  if (PostMessageW(reinterpret_cast<HWND>(window), kEngineOutputMessage, 0, 0)) return true;
  (void)GetLastError();  // read and dropped: the message stays queued for the next drain
  return false;
}

}  // namespace kiz_engine
