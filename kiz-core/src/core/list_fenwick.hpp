// FenwickTree: the row sums of a virtualised list. One entry per row holds
// the row's extent plus the main-axis gap, so that the start of any row and
// the row at any offset are found in logarithmic time.
//
// Entry 0 is a sentinel that always holds 0; entries 1..n are the tree, where
// entry i covers rows i - lowbit(i) .. i - 1. Sums are kept in f64 however
// long the list is; results handed to layout are narrowed to f32.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kiz_core::core {

class FenwickTree {
 public:
  FenwickTree() = default;

  // from_sizes: a tree of the given row sizes, built in linear time.
  static FenwickTree from_sizes(std::span<const double> sizes);

  // rows: the number of rows n.
  uint32_t rows() const noexcept {
    return nodes_.empty() ? 0 : static_cast<uint32_t>(nodes_.size() - 1);
  }
  // prefix_sum: the sum of rows 0 .. k-1; k is clamped to the row count.
  float prefix_sum(uint32_t k) const noexcept { return static_cast<float>(prefix(k)); }
  // total: the sum of all rows.
  float total() const noexcept { return prefix_sum(rows()); }
  // row_value: the stored size of row r (0 past the end).
  double row_value(uint32_t r) const noexcept;
  // add: adds `delta` to row r; a row past the end changes nothing.
  void add(uint32_t r, double delta) noexcept;
  // push: appends a row of size `size`.
  void push(double size);
  // truncate: keeps the first m rows (m at most the row count).
  void truncate(uint32_t m);
  // find: the row that contains offset y, measured from the start of row 0.
  // A boundary belongs to the later row; an offset at or past the end gives
  // the last row; a negative or NaN offset gives row 0.
  uint32_t find(float y) const noexcept;

  // nodes: the raw entries, for tests that compare builds.
  const std::vector<double>& nodes() const noexcept { return nodes_; }

 private:
  double prefix(uint32_t k) const noexcept;
  std::vector<double> nodes_;
};

}  // namespace kiz_core::core
