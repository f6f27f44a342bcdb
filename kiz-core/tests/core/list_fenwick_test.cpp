#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <kiz_core/core/list_fenwick.hpp>

namespace kiz_core::core {
namespace {

FenwickTree tree_of(std::vector<double> sizes) { return FenwickTree::from_sizes(sizes); }

TEST(FenwickTree, empty_tree_sums_to_zero_and_finds_row_zero) {
  const FenwickTree tree;
  EXPECT_EQ(tree.total(), 0.0f);
  EXPECT_EQ(tree.prefix_sum(0), 0.0f);
  EXPECT_EQ(tree.prefix_sum(7), 0.0f);
  EXPECT_EQ(tree.find(123.0f), 0u);
}

TEST(FenwickTree, prefix_sums_and_finds_rows_with_boundaries_going_forward) {
  const FenwickTree tree = tree_of({10, 20, 30});
  EXPECT_EQ(tree.prefix_sum(0), 0.0f);
  EXPECT_EQ(tree.prefix_sum(2), 30.0f);
  EXPECT_EQ(tree.prefix_sum(99), 60.0f);
  const struct {
    float y;
    uint32_t row;
  } cases[] = {{9.99f, 0}, {10.0f, 1}, {59.0f, 2}, {1000.0f, 2}, {-5.0f, 0}, {NAN, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(tree.find(c.y), c.row);
  }
}

TEST(FenwickTree, add_changes_one_row) {
  FenwickTree tree = tree_of({10, 20, 30});
  tree.add(1, 5.0);
  EXPECT_EQ(tree.prefix_sum(2), 35.0f);
  EXPECT_EQ(tree.find(34.5f), 1u);
  EXPECT_EQ(tree.row_value(1), 25.0);
  tree.add(9, 100.0);  // past the end: nothing
  EXPECT_EQ(tree.total(), 65.0f);
}

TEST(FenwickTree, push_and_truncate_give_the_tree_a_build_gives) {
  FenwickTree tree = tree_of({10, 20, 30});
  tree.push(40);
  EXPECT_EQ(tree.nodes(), tree_of({10, 20, 30, 40}).nodes());
  tree.truncate(2);
  tree.push(7);
  EXPECT_EQ(tree.nodes(), tree_of({10, 20, 7}).nodes());
  FenwickTree grown;
  for (double s : {1.0, 2.0, 3.0, 4.0, 5.0}) grown.push(s);
  EXPECT_EQ(grown.nodes(), tree_of({1, 2, 3, 4, 5}).nodes());
}

TEST(FenwickTree, find_works_when_the_first_step_is_larger_than_the_row_count) {
  for (uint32_t n = 1; n <= 5; ++n) {
    const FenwickTree tree = tree_of(std::vector<double>(n, 1.0));
    for (uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(testing::Message() << "n " << n << " k " << k);
      EXPECT_EQ(tree.find(static_cast<float>(k) + 0.5f), k);
    }
  }
}

}  // namespace
}  // namespace kiz_core::core
