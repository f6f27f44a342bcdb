// Storage for the shared values that signal writes and memo runs make.
//
// Every write and every changed memo result is a new shared value, and the
// value it replaces is released at once: a steady stream of small blocks of
// a few sizes; so are the compute closures of nodes that components make and
// dispose. `make_value` and `make_compute` take them from a per-thread cache
// of free blocks instead of the general heap. A block may be released on any thread;
// it then joins that thread's cache when the thread runs a reactive runtime,
// and goes back to the heap otherwise. `release_value_cache` empties the
// calling thread's cache (the runtime's destructor calls it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <kiz_core/base/any.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::reactive {

namespace value_cache {

// Block classes: 32 and 64 bytes (a shared value's control block and its
// value), and 128 bytes (closures that hold a few handles).
inline constexpr std::size_t kSmall = 32;
inline constexpr std::size_t kLarge = 64;
inline constexpr std::size_t kHuge = 128;
// At most this many free blocks per class and thread: enough for the
// values and closures of a graph of some ten thousand nodes made and disposed
// at once (at most 14 MB, no more than those blocks took while in use).
inline constexpr uint32_t kLimit = 65536;

struct FreeBlock {
  FreeBlock* next;
};

// One thread's free blocks of one class: plain data, trivially destructible.
struct FreeList {
  FreeBlock* head;
  uint32_t count;
};

struct ThreadCache {
  FreeList small;
  FreeList large;
  FreeList huge;
};

// block_size: the class of a block of `bytes` (at most `kHuge`).
constexpr std::size_t block_size(std::size_t bytes) noexcept {
  return bytes <= kSmall ? kSmall : bytes <= kLarge ? kLarge : kHuge;
}

inline FreeList& list_of(ThreadCache& cache, std::size_t bytes) noexcept {
  return bytes <= kSmall ? cache.small : bytes <= kLarge ? cache.large : cache.huge;
}

inline ThreadCache& thread_cache() noexcept {
  static thread_local ThreadCache cache{};
  return cache;
}

// caching: whether blocks released on this thread are kept. Under
// AddressSanitizer every block goes back to the heap, so that a use after
// release is still reported.
inline bool caching() noexcept {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return *ReactiveRuntime::runtime_slot() != nullptr;
#endif
}

inline void* take(std::size_t bytes) {
  FreeList& list = list_of(thread_cache(), bytes);
  if (FreeBlock* block = list.head) {
    list.head = block->next;
    --list.count;
    return block;
  }
  return ::operator new(block_size(bytes));
}

inline void give(void* pointer, std::size_t bytes) noexcept {
  const std::size_t size = block_size(bytes);
  FreeList& list = list_of(thread_cache(), bytes);
  if (list.count < kLimit && caching()) {
    list.head = new (pointer) FreeBlock{list.head};
    ++list.count;
    return;
  }
  ::operator delete(pointer, size);
}

}  // namespace value_cache

// release_value_cache: returns the calling thread's cached blocks to the heap.
void release_value_cache() noexcept;

// ValueAllocator: the allocator of shared values and compute closures;
// blocks of up to 128 bytes come from the thread's cache, larger ones from
// the heap.
template <class T>
struct ValueAllocator {
  using value_type = T;

  ValueAllocator() noexcept = default;
  template <class U>
  ValueAllocator(const ValueAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes <= value_cache::kHuge && alignof(T) <= alignof(std::max_align_t)) {
      return static_cast<T*>(value_cache::take(bytes));
    }
    return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* pointer, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes <= value_cache::kHuge && alignof(T) <= alignof(std::max_align_t)) {
      value_cache::give(pointer, bytes);
      return;
    }
    ::operator delete(pointer, bytes, std::align_val_t{alignof(T)});
  }

  template <class U>
  friend bool operator==(const ValueAllocator&, const ValueAllocator<U>&) noexcept {
    return true;
  }
};

// make_value: a new shared value holding a T made from `args`.
template <class T, class... Args>
base::AnyRc make_value(Args&&... args) {
  return base::AnyRc(std::allocate_shared<T>(ValueAllocator<T>{}, std::forward<Args>(args)...));
}

namespace detail {
template <class T>
bool scalar_equal(const void* stored, const void* fresh) {
  return *static_cast<const T*>(stored) == *static_cast<const T*>(fresh);
}
template <class T>
base::AnyRc scalar_box(const void* fresh) {
  return make_value<T>(*static_cast<const T*>(fresh));
}
template <class T>
void scalar_assign(void* stored, const void* fresh) {
  *static_cast<T*>(stored) = *static_cast<const T*>(fresh);
}
}  // namespace detail

// scalar_ops: the `ScalarOps` of scalar type T.
template <class T>
  requires std::is_scalar_v<T>
inline constexpr ScalarOps scalar_ops{base::type_id<T>(), &compare_as<T>, &detail::scalar_equal<T>,
                                      &detail::scalar_box<T>, &detail::scalar_assign<T>};

// make_scalar_compute: the compute closure of a memo of scalar type T that
// computes `f()`. Its runs hand their result over unboxed (`ComputeFn::scalar`).
template <class T, class F>
  requires std::is_scalar_v<T>
Compute make_scalar_compute(F f) {
  static_assert(sizeof(T) <= kScalarBytes && alignof(T) <= alignof(std::max_align_t));
  struct Impl final : ComputeFn {
    explicit Impl(F fn) : ComputeFn(false, &scalar_ops<T>), fn(std::move(fn)) {}
    std::optional<AnyRc> operator()(const std::optional<AnyRc>&) override {
      return make_value<T>(static_cast<T>(fn()));
    }
    void compute_scalar(void* out) override { ::new (out) T(static_cast<T>(fn())); }
    F fn;
  };
  return std::allocate_shared<Impl>(ValueAllocator<Impl>{}, std::move(f));
}

template <class T>
  requires std::is_scalar_v<T>
void ReactiveRuntime::set_scalar(uint32_t index, T value) {
  const ReactiveNode& node = nodes[index];
  if (node.equality.mode == EqualityMode::Comparator &&
      node.equality.comparator == &compare_as<T> && node.value &&
      node.value->type() == base::type_id<T>()) [[likely]] {
    // Stored values are objects of type T, never const T (the boxes are
    // made from T), so the only reference may write its value.
    T* stored = static_cast<T*>(const_cast<void*>(node.value->data()));
    if (*stored == value) return;
    if (node.value->is_only_reference()) {
      *stored = value;
      notify_changed(index);
      return;
    }
    store_changed(index, make_value<T>(value));
    return;
  }
  set_value(index, make_value<T>(value));
}

}  // namespace kiz_core::reactive
