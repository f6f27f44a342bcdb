#include <kiz_core/reactive/value_cache.hpp>

namespace kiz_core::reactive {

void release_value_cache() noexcept {
  value_cache::ThreadCache& cache = value_cache::thread_cache();
  const auto drain = [](value_cache::FreeList& list, std::size_t size) {
    while (value_cache::FreeBlock* block = list.head) {
      list.head = block->next;
      ::operator delete(block, size);
    }
    list.count = 0;
  };
  drain(cache.small, value_cache::kSmall);
  drain(cache.large, value_cache::kLarge);
  drain(cache.huge, value_cache::kHuge);
}

}  // namespace kiz_core::reactive
