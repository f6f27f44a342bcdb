// The physical memory that the decoded-picture budget is a part of.
#include <kiz_platform_windows/image/cache.hpp>

#include <windows.h>

namespace kiz_platform_windows::image {

std::optional<uint64_t> physical_memory_bytes() noexcept {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullTotalPhys;
}

}  // namespace kiz_platform_windows::image
