#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/system/quota.hpp>

namespace kiz_core::element::system {

std::optional<QuotaReservation> QuotaTable::reserve(std::string_view name, uint64_t amount,
                                                    uint64_t limit) {
  std::shared_ptr<QuotaTable> self = shared_from_this();
  task::BorrowFlag::Guard guard = flag_.borrow();
  uint64_t& counter = counters_[name];
  uint64_t sum = 0;
  if (__builtin_add_overflow(counter, amount, &sum) || sum > limit) return std::nullopt;
  counter = sum;
  return QuotaReservation(std::move(self), name, amount);
}

std::optional<uint64_t> QuotaTable::used(std::string_view name) {
  task::BorrowFlag::Guard guard = flag_.borrow();
  auto it = counters_.find(name);
  if (it == counters_.end()) return std::nullopt;
  return it->second;
}

void QuotaTable::give_back(std::string_view name, uint64_t amount) {
  task::BorrowFlag::Guard guard = flag_.borrow();
  auto it = counters_.find(name);
  // The counter holds at least every live reservation's amount.
  if (it != counters_.end()) it->second -= amount;
}

void QuotaReservation::release() noexcept {
  if (std::shared_ptr<QuotaTable> table = std::move(table_)) table->give_back(name_, amount_);
}

}  // namespace kiz_core::element::system
