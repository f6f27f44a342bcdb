// Guarded<T>: a value on the user-interface thread that is read under shared
// access and changed under exclusive access, with the conflict turned into a
// stop instead of undefined behaviour.
//
// Views, the mount table and the surface are reached again from callbacks
// while an operation runs on them. A second access that conflicts with one
// already held is a programming error: it panics with a message naming the
// guarded value and the source position where the held access was taken.
// Accesses are RAII objects; hold them for the shortest span.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::view {

template <class T>
class Guarded {
 public:
  // Read: shared access; several may be held at once.
  class Read {
   public:
    explicit Read(const Guarded& g) noexcept : g_(&g) {}
    Read(Read&& other) noexcept : g_(std::exchange(other.g_, nullptr)) {}
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    Read& operator=(Read&&) = delete;
    ~Read() {
      if (g_ != nullptr) --g_->borrows_;
    }
    const T& operator*() const noexcept { return g_->value_; }
    const T* operator->() const noexcept { return &g_->value_; }

   private:
    const Guarded* g_;
  };

  // Write: exclusive access.
  class Write {
   public:
    explicit Write(Guarded& g) noexcept : g_(&g) {}
    Write(Write&& other) noexcept : g_(std::exchange(other.g_, nullptr)) {}
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    Write& operator=(Write&&) = delete;
    ~Write() {
      if (g_ != nullptr) g_->borrows_ = 0;
    }
    T& operator*() const noexcept { return g_->value_; }
    T* operator->() const noexcept { return &g_->value_; }

   private:
    Guarded* g_;
  };

  template <class... Args>
  explicit Guarded(const char* what, Args&&... args)
      : value_(std::forward<Args>(args)...), what_(what) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Read read(std::source_location at = std::source_location::current()) const {
    if (borrows_ < 0) [[unlikely]] conflict("already borrowed exclusively", at);
    ++borrows_;
    held_at_ = at;
    return Read(*this);
  }

  [[nodiscard]] Write write(std::source_location at = std::source_location::current()) {
    if (borrows_ != 0) [[unlikely]] {
      conflict(borrows_ < 0 ? "already borrowed exclusively" : "already borrowed", at);
    }
    borrows_ = -1;
    held_at_ = at;
    return Write(*this);
  }

  // in_use: some access is held (used to skip a value that is being changed).
  bool in_use() const noexcept { return borrows_ != 0; }
  bool writing() const noexcept { return borrows_ < 0; }

 private:
  [[noreturn]] void conflict(const char* how, std::source_location at) const {
    kiz_core::base::panic(fmt::format("{} {}: held since {}:{}", what_, how,
                                      held_at_.file_name(), held_at_.line()),
                          at);
  }

  T value_;
  const char* what_;
  // > 0: that many shared accesses; -1: one exclusive access.
  mutable int32_t borrows_ = 0;
  mutable std::source_location held_at_{};
};

}  // namespace kiz_platform_windows::view
