// SharedStr: the framework's string value for keys, ids, labels and texts that
// are copied often and changed rarely.
//
// It is either static text of the program (string literals: free to hold and
// copy) or a shared, reference-counted text made once from an owned string.
// Absence is `std::optional<SharedStr>`. Texts are UTF-8 bytes, not
// NUL-terminated. Two words: the text pointer and the length with the form in
// its low bit. The count is atomic, so a SharedStr may cross threads.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>  // the string_view formatter that SharedStr reuses

namespace kiz_core::base {

class SharedStr {
 public:
  // The static empty text.
  constexpr SharedStr() noexcept : data_(""), len_tag_(0) {}

  // A string literal, as static text. Immediate, so only texts with static
  // storage (literals, constexpr static arrays) are accepted.
  template <std::size_t N>
  consteval SharedStr(const char (&literal)[N]) noexcept  // NOLINT: implicit by design
      : data_(literal), len_tag_((N - 1) << 1) {}

  // from_static: static text. `text` must live for the whole run.
  static constexpr SharedStr from_static(std::string_view text) noexcept {
    return SharedStr(text.data(), text.size() << 1);
  }

  // from_string: a shared text record holding the bytes of `text`; an empty
  // string still gets a record.
  static SharedStr from_string(std::string text);

  // copy: a shared text record holding a copy of `text`.
  static SharedStr copy(std::string_view text);

  SharedStr(const SharedStr& other) noexcept : data_(other.data_), len_tag_(other.len_tag_) {
    if (is_shared()) header()->strong.fetch_add(1, std::memory_order_relaxed);
  }
  SharedStr(SharedStr&& other) noexcept
      : data_(std::exchange(other.data_, "")), len_tag_(std::exchange(other.len_tag_, 0)) {}
  SharedStr& operator=(const SharedStr& other) noexcept {
    SharedStr copy(other);
    swap(copy);
    return *this;
  }
  SharedStr& operator=(SharedStr&& other) noexcept {
    SharedStr moved(std::move(other));
    swap(moved);
    return *this;
  }
  constexpr ~SharedStr() {
    if (is_shared()) release();
  }

  void swap(SharedStr& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(len_tag_, other.len_tag_);
  }

  constexpr std::string_view view() const noexcept { return {data_, size()}; }
  constexpr const char* data() const noexcept { return data_; }
  constexpr std::size_t size() const noexcept { return len_tag_ >> 1; }
  constexpr bool empty() const noexcept { return size() == 0; }
  // is_shared: whether this is the shared form (false: static text).
  constexpr bool is_shared() const noexcept { return (len_tag_ & 1) != 0; }

  std::string to_string() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: implicit by design

  // Equal when the bytes are equal; the same text pointer skips the compare.
  friend bool operator==(const SharedStr& a, const SharedStr& b) noexcept {
    return a.size() == b.size() && (a.data_ == b.data_ || a.view() == b.view());
  }
  friend bool operator==(const SharedStr& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  template <std::size_t N>
  friend bool operator==(const SharedStr& a, const char (&b)[N]) noexcept {
    return a.view() == std::string_view(b, N - 1);
  }
  friend std::strong_ordering operator<=>(const SharedStr& a, const SharedStr& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedStr& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }

  friend std::ostream& operator<<(std::ostream& out, const SharedStr& s);

 private:
  struct Header {
    std::atomic<std::size_t> strong;
  };

  constexpr SharedStr(const char* data, std::size_t len_tag) noexcept
      : data_(data), len_tag_(len_tag) {}

  Header* header() const noexcept {
    return reinterpret_cast<Header*>(const_cast<char*>(data_)) - 1;
  }
  void release() noexcept;

  const char* data_;
  std::size_t len_tag_;  // length << 1 | 1 for the shared form
};

}  // namespace kiz_core::base

template <>
struct std::hash<kiz_core::base::SharedStr> {
  std::size_t operator()(const kiz_core::base::SharedStr& s) const noexcept {
    return std::hash<std::string_view>{}(s.view());
  }
};

template <>
struct fmt::formatter<kiz_core::base::SharedStr> : fmt::formatter<fmt::string_view> {
  template <class FormatContext>
  auto format(const kiz_core::base::SharedStr& s, FormatContext& ctx) const {
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(s.data(), s.size()), ctx);
  }
};
