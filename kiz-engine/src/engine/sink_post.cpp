// The wake-up post off Windows: there is no window to post to.
#ifndef _WIN32
#include <kiz_engine/engine/sink.hpp>

namespace kiz_engine {

bool post_wake_message(uintptr_t) noexcept { return false; }

}  // namespace kiz_engine
#endif
