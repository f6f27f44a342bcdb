// Values of any type with a checked type identity.
//
// `AnyBox` owns one value alone and is move-only; `AnyRc` shares one
// immutable value and is copyable. Typed reads compare the `TypeId` and panic
// with the caller's message on a mismatch, or return null from `try_get`.
#pragma once

#include <memory>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/base/type_id.hpp>

namespace kiz_core::base {

inline constexpr std::string_view kAnyTypeMismatch = "a value of any type read as another type";

// AnyBox: an owned value of any type. A moved-from box is empty: it holds no
// value, `is<T>()` is false for every T and `get` panics.
class AnyBox {
 public:
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, AnyBox>)
  explicit AnyBox(T&& value)
      : AnyBox(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(value)) {}

  template <class T, class... Args>
  explicit AnyBox(std::in_place_type_t<T>, Args&&... args)
      : ptr_(new T(std::forward<Args>(args)...)),
        destroy_(&destroy<T>),
        type_(type_id<T>()) {}

  AnyBox(AnyBox&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)), destroy_(other.destroy_), type_(other.type_) {}
  AnyBox& operator=(AnyBox&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
      destroy_ = other.destroy_;
      type_ = other.type_;
    }
    return *this;
  }
  AnyBox(const AnyBox&) = delete;
  AnyBox& operator=(const AnyBox&) = delete;
  ~AnyBox() { reset(); }

  bool has_value() const noexcept { return ptr_ != nullptr; }
  // type: the identity of the held type (also after the value was moved out).
  TypeId type() const noexcept { return type_; }

  template <class T>
  bool is() const noexcept {
    return ptr_ != nullptr && type_ == type_id<T>();
  }

  template <class T>
  T* try_get() noexcept {
    return is<T>() ? static_cast<T*>(ptr_) : nullptr;
  }
  template <class T>
  const T* try_get() const noexcept {
    return is<T>() ? static_cast<const T*>(ptr_) : nullptr;
  }

  template <class T>
  T& get(std::string_view message = kAnyTypeMismatch,
         std::source_location location = std::source_location::current()) {
    if (!is<T>()) [[unlikely]] panic(std::string(message), location);
    return *static_cast<T*>(ptr_);
  }
  template <class T>
  const T& get(std::string_view message = kAnyTypeMismatch,
               std::source_location location = std::source_location::current()) const {
    if (!is<T>()) [[unlikely]] panic(std::string(message), location);
    return *static_cast<const T*>(ptr_);
  }

  // data: the address of the held value (its identity), or nullptr.
  const void* data() const noexcept { return ptr_; }

 private:
  template <class T>
  static void destroy(void* p) noexcept {
    delete static_cast<T*>(p);
  }

  void reset() noexcept {
    if (ptr_ != nullptr) destroy_(std::exchange(ptr_, nullptr));
  }

  void* ptr_;
  void (*destroy_)(void*) noexcept;
  TypeId type_;
};

// AnyRc: a shared, immutable value of any type. Copies share the allocation.
// A moved-from AnyRc is empty (see AnyBox).
class AnyRc {
 public:
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, AnyRc>)
  explicit AnyRc(T&& value)
      : AnyRc(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(value)) {}

  template <class T, class... Args>
  explicit AnyRc(std::in_place_type_t<T>, Args&&... args)
      : ptr_(std::make_shared<T>(std::forward<Args>(args)...)), type_(type_id<T>()) {}

  // From an existing shared value. `T` must not be const: `unwrap_or_clone`
  // may move out of the only reference.
  template <class T>
    requires(!std::is_const_v<T>)
  explicit AnyRc(std::shared_ptr<T> value) : ptr_(std::move(value)), type_(type_id<T>()) {
    KIZ_ASSERT(ptr_ != nullptr, "a shared value of any type is made from a null pointer");
  }

  bool has_value() const noexcept { return ptr_ != nullptr; }
  TypeId type() const noexcept { return type_; }

  template <class T>
  bool is() const noexcept {
    return ptr_ != nullptr && type_ == type_id<T>();
  }

  template <class T>
  const T* try_get() const noexcept {
    return is<T>() ? static_cast<const T*>(ptr_.get()) : nullptr;
  }

  template <class T>
  const T& get(std::string_view message = kAnyTypeMismatch,
               std::source_location location = std::source_location::current()) const {
    if (!is<T>()) [[unlikely]] panic(std::string(message), location);
    return *static_cast<const T*>(ptr_.get());
  }

  // get_shared: a typed shared reference to the same allocation.
  template <class T>
  std::shared_ptr<const T> get_shared(
      std::string_view message = kAnyTypeMismatch,
      std::source_location location = std::source_location::current()) const {
    return std::shared_ptr<const T>(ptr_, &get<T>(message, location));
  }

  // unwrap_or_clone: the value, moved out when this is the only reference to
  // it and copied otherwise. Leaves this AnyRc empty.
  template <class T>
  T unwrap_or_clone(std::string_view message = kAnyTypeMismatch,
                    std::source_location location = std::source_location::current()) && {
    const T& value = get<T>(message, location);
    std::shared_ptr<const void> held = std::move(ptr_);
    if (held.use_count() == 1) {
      return std::move(const_cast<T&>(value));
    }
    return value;
  }

  // data: the address of the shared value (its identity), or nullptr.
  const void* data() const noexcept { return ptr_.get(); }

  // is_only_reference: whether this is the one reference to its value.
  bool is_only_reference() const noexcept { return ptr_.use_count() == 1; }

  friend bool same_allocation(const AnyRc& a, const AnyRc& b) noexcept {
    return a.ptr_ == b.ptr_;
  }

 private:
  std::shared_ptr<const void> ptr_;
  TypeId type_;
};

}  // namespace kiz_core::base
