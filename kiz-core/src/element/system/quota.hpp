// Per-runtime quotas: named counters of outstanding work, and reservations
// that give their amount back when dropped.
//
// A service reserves an amount under a name before it starts work and holds
// the `QuotaReservation` as long as the work is outstanding. A counter always
// equals the sum of its live reservations, so it never passes the limit that
// was given with each of them. The table lives on the engine thread; its
// borrow flag turns a nested use into a panic instead of a silent miscount.
#pragma once

#include <cstdint>
#include <kiz_core/element/task.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kiz_core::element::system {

// The quotas of this system: names and limits.
inline constexpr std::string_view kQuotaNetSockets = "net.sockets";
inline constexpr std::string_view kQuotaWebSockets = "websocket.connections";
inline constexpr std::string_view kQuotaChildren = "process.children";
inline constexpr std::string_view kQuotaFsPending = "fs.pending";
inline constexpr std::string_view kQuotaFsBytes = "fs.bytes";
inline constexpr uint64_t kLimitNetSockets = 32;
inline constexpr uint64_t kLimitWebSockets = 32;
inline constexpr uint64_t kLimitChildren = 32;
inline constexpr uint64_t kLimitFsPending = 1024;
inline constexpr uint64_t kLimitFsBytes = 67'108'864;

class QuotaReservation;

// QuotaTable: quota name -> what is reserved now. An entry is made at 0 the
// first time its name is reserved and never removed.
class QuotaTable : public std::enable_shared_from_this<QuotaTable> {
 public:
  QuotaTable() = default;
  QuotaTable(const QuotaTable&) = delete;
  QuotaTable& operator=(const QuotaTable&) = delete;

  static std::shared_ptr<QuotaTable> make() { return std::make_shared<QuotaTable>(); }

  // reserve: adds `amount` to the counter of `name`; none (and the counter
  // unchanged) when the sum overflows or passes `limit`. A sum equal to the
  // limit is allowed. The table must be owned by a shared_ptr.
  [[nodiscard]] std::optional<QuotaReservation> reserve(std::string_view name, uint64_t amount,
                                                        uint64_t limit);

  // used: the counter of `name`; none when the name was never reserved.
  std::optional<uint64_t> used(std::string_view name);

 private:
  friend class QuotaReservation;
  void give_back(std::string_view name, uint64_t amount);

  task::BorrowFlag flag_{"the quota table"};
  std::unordered_map<std::string_view, uint64_t> counters_;
};

// QuotaReservation: one charge against one counter. Move-only; dropping it
// (or `release`) gives the amount back, once. It keeps its table alive.
class [[nodiscard]] QuotaReservation {
 public:
  QuotaReservation(QuotaReservation&& other) noexcept
      : table_(std::move(other.table_)), name_(other.name_), amount_(other.amount_) {}
  QuotaReservation& operator=(QuotaReservation&& other) noexcept {
    if (this != &other) {
      release();
      table_ = std::move(other.table_);
      name_ = other.name_;
      amount_ = other.amount_;
    }
    return *this;
  }
  QuotaReservation(const QuotaReservation&) = delete;
  QuotaReservation& operator=(const QuotaReservation&) = delete;
  ~QuotaReservation() { release(); }

  // release: gives the amount back now; later calls do nothing.
  void release() noexcept;

  std::string_view name() const noexcept { return name_; }
  uint64_t amount() const noexcept { return amount_; }

 private:
  friend class QuotaTable;
  QuotaReservation(std::shared_ptr<QuotaTable> table, std::string_view name, uint64_t amount)
      : table_(std::move(table)), name_(name), amount_(amount) {}

  std::shared_ptr<QuotaTable> table_;
  std::string_view name_;
  uint64_t amount_ = 0;
};

}  // namespace kiz_core::element::system
