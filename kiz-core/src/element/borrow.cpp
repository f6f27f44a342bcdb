#include <kiz_core/element/borrow.hpp>

#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::element {

BorrowFlag::Guard BorrowFlag::borrow(std::source_location location) {
  if (taken_) [[unlikely]] base::panic(fmt::format("already borrowed: {}", what_), location);
  taken_ = true;
  return Guard(*this);
}

}  // namespace kiz_core::element
