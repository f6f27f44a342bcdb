#include <kiz_core/id_table.hpp>

#include <gtest/gtest.h>

namespace kiz_core::id_table {
namespace {

// has_slots: which chunks of the list have a slot array.
template <class Table>
std::vector<bool> has_slots(const Table& table) {
  std::vector<bool> out;
  for (const auto& chunk : table.chunks()) out.push_back(chunk.slots != nullptr);
  return out;
}

TEST(IdTableTest, id_zero_makes_one_chunk) {
  IdTable table;
  EXPECT_EQ(table.insert(0, 11), std::nullopt);
  EXPECT_EQ(table.len(), 1u);
  EXPECT_EQ(has_slots(table), std::vector<bool>{true});
  EXPECT_EQ(table.get(0), 11u);
  EXPECT_TRUE(table.contains(0));
}

TEST(IdTableTest, a_far_id_appends_empty_chunks_below_it) {
  IdTable table;
  table.insert(5000, 1);
  EXPECT_EQ(has_slots(table), (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(table.get(1), std::nullopt);
  EXPECT_FALSE(table.contains(1));
  EXPECT_EQ(table.get(5000), 1u);
  EXPECT_EQ(table.get(5001), std::nullopt);
  EXPECT_EQ(table.get(4 * 1024 - 1), std::nullopt);
  EXPECT_EQ(table.get(0xFFFFFFFF), std::nullopt);
}

TEST(IdTableTest, inserting_an_id_again_answers_the_old_value) {
  IdTable table;
  EXPECT_EQ(table.insert(42, 1), std::nullopt);
  EXPECT_EQ(table.insert(42, 2), 1u);
  EXPECT_EQ(table.len(), 1u);
  EXPECT_EQ(table.get(42), 2u);
  EXPECT_EQ(table.chunks()[0].used, 1u);
}

TEST(IdTableTest, removing_an_absent_id_changes_nothing) {
  IdTable table;
  table.insert(10, 3);
  for (const uint32_t id : {11u, 2000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(table.remove(id), std::nullopt);
    EXPECT_EQ(table.len(), 1u);
    EXPECT_EQ(has_slots(table), std::vector<bool>{true});
  }
}

TEST(IdTableTest, removing_the_last_id_frees_and_trims) {
  struct Case {
    const char* name;
    uint32_t id;
    bool storage_freed;
  };
  const Case cases[] = {
      {"small list keeps its storage", 4 * 1024 + 7, false},
      {"a list of more than 64 chunks is freed", 100 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdTable table;
    table.insert(c.id, 1);
    EXPECT_EQ(table.remove(c.id), 1u);
    EXPECT_EQ(table.len(), 0u);
    EXPECT_TRUE(table.chunks().empty());
    EXPECT_EQ(table.chunks().capacity() == 0, c.storage_freed);
    EXPECT_EQ(table.get(c.id), std::nullopt);
  }
}

TEST(IdTableTest, a_list_far_larger_than_its_length_is_shrunk) {
  IdTable table;
  table.insert(5, 1);
  table.insert(200 * 1024 + 3, 2);
  ASSERT_GE(table.chunks().capacity(), 201u);
  EXPECT_EQ(table.remove(200 * 1024 + 3), 2u);
  EXPECT_EQ(table.chunks().size(), 1u);
  EXPECT_EQ(table.chunks().capacity(), 1u);
  EXPECT_EQ(table.get(5), 1u);
  EXPECT_EQ(table.len(), 1u);
}

TEST(IdTableTest, an_emptied_inner_chunk_is_freed_in_place) {
  IdTable table;
  table.insert(1, 1);
  table.insert(2048, 2);
  table.insert(3072, 3);
  table.remove(2048);
  EXPECT_EQ(has_slots(table), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(table.len(), 2u);
  // A freed chunk comes back empty.
  table.insert(2049, 4);
  EXPECT_EQ(table.get(2048), std::nullopt);
  EXPECT_EQ(table.get(2049), 4u);
  EXPECT_EQ(table.chunks()[2].used, 1u);
}

TEST(IdTableTest, counts_follow_many_ids) {
  IdTable table;
  for (uint32_t id = 0; id < 5000; id += 3) table.insert(id, id * 2);
  uint64_t count = 0;
  for (uint32_t id = 0; id < 5000; ++id) {
    if (table.contains(id)) {
      ++count;
      EXPECT_EQ(table.get(id), id * 2);
    }
  }
  EXPECT_EQ(count, table.len());
  uint64_t used = 0;
  for (const auto& chunk : table.chunks()) used += chunk.used;
  EXPECT_EQ(used, table.len());
  for (uint32_t id = 0; id < 5000; id += 3) EXPECT_EQ(table.remove(id), id * 2);
  EXPECT_EQ(table.len(), 0u);
  EXPECT_TRUE(table.chunks().empty());
}

TEST(IdSetTest, insert_and_remove_answer_presence) {
  IdSet set;
  EXPECT_FALSE(set.insert(7));
  EXPECT_TRUE(set.insert(7));
  EXPECT_EQ(set.len(), 1u);
  EXPECT_TRUE(set.contains(7));
  EXPECT_FALSE(set.contains(8));
  EXPECT_FALSE(set.remove(8));
  EXPECT_FALSE(set.remove(1u << 20));
  EXPECT_TRUE(set.remove(7));
  EXPECT_FALSE(set.remove(7));
  EXPECT_EQ(set.len(), 0u);
  EXPECT_TRUE(set.chunks().empty());
}

TEST(IdSetTest, a_far_id_allocates_only_its_chunk) {
  IdSet set;
  set.insert(5000);
  EXPECT_EQ(has_slots(set), (std::vector<bool>{false, false, false, false, true}));
  EXPECT_FALSE(set.contains(1));
  EXPECT_TRUE(set.contains(5000));
}

}  // namespace
}  // namespace kiz_core::id_table
