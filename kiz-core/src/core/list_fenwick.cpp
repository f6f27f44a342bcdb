#include <kiz_core/core/list_fenwick.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::core {
namespace {

constexpr uint32_t lowbit(uint32_t i) noexcept { return i & (~i + 1u); }

}  // namespace

FenwickTree FenwickTree::from_sizes(std::span<const double> sizes) {
  FenwickTree tree;
  const auto n = static_cast<uint32_t>(sizes.size());
  tree.nodes_.assign(static_cast<std::size_t>(n) + 1, 0.0);
  // Each entry is final when the loop reaches it, so one pass suffices.
  for (uint32_t i = 1; i <= n; ++i) {
    tree.nodes_[i] += sizes[i - 1];
    const uint32_t parent = i + lowbit(i);
    if (parent <= n) tree.nodes_[parent] += tree.nodes_[i];
  }
  return tree;
}

double FenwickTree::prefix(uint32_t k) const noexcept {
  double sum = 0.0;
  for (uint32_t i = std::min(k, rows()); i != 0; i &= i - 1) sum += nodes_[i];
  return sum;
}

double FenwickTree::row_value(uint32_t r) const noexcept {
  if (r >= rows()) return 0.0;
  return prefix(r + 1) - prefix(r);
}

void FenwickTree::add(uint32_t r, double delta) noexcept {
  const uint32_t n = rows();
  for (uint32_t i = r + 1; i <= n; i += lowbit(i)) nodes_[i] += delta;
}

void FenwickTree::push(double size) {
  if (nodes_.empty()) nodes_.push_back(0.0);
  // The new entry covers rows c - lowbit(c) .. c - 1, all but the new row
  // already in the tree.
  const uint32_t c = rows() + 1;
  nodes_.push_back(size + prefix(c - 1) - prefix(c & (c - 1)));
}

void FenwickTree::truncate(uint32_t m) {
  KIZ_ASSERT(m <= rows(), "invalid key");
  // An entry depends only on rows at or below its index.
  if (!nodes_.empty()) nodes_.resize(static_cast<std::size_t>(m) + 1);
}

uint32_t FenwickTree::find(float y) const noexcept {
  const uint32_t n = rows();
  if (n == 0) return 0;
  double remaining = std::isnan(y) ? 0.0 : std::max(static_cast<double>(y), 0.0);
  uint32_t step = 1;
  while (step < n) step <<= 1;
  uint32_t pos = 0;
  for (; step != 0; step >>= 1) {
    const uint32_t i = pos + step;
    if (i <= n && remaining >= nodes_[i]) {
      pos = i;
      remaining -= nodes_[i];
    }
  }
  return std::min(pos, n - 1);
}

}  // namespace kiz_core::core
