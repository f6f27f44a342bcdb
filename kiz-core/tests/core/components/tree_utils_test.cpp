// Reads of instance records: forwarded content names, and the separator
// condition of two row positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/tree_utils.hpp>
#include <kiz_core/reactive/handles.hpp>

#include "child_entries.hpp"
#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::ComponentChildEntry;
namespace ck = components::child_kind;

class TreeUtilsTest : public ViewTreeTest {
 protected:
  // instance: enters instance `id`, made by view `owner_view`, with `entries`.
  void instance(uint32_t id, uint32_t owner_view, std::vector<ComponentChildEntry> entries) {
    components::InstanceEntry entry;
    entry.owner_view = owner_view;
    entry.entries = std::move(entries);
    tree.view_state().instances.emplace(id, std::move(entry));
  }

  std::vector<std::string> names(uint32_t instance, uint32_t host) {
    std::vector<std::string_view> out;
    components::collect_forwarded_slot_names(tree, instance, host, out);
    return {out.begin(), out.end()};
  }
};


TEST_F(TreeUtilsTest, forwarded_names_come_depth_first_from_instances_that_the_host_made) {
  // 1 (made by 10): a, [2], a, a node, [3 unknown], [5]
  // 2 (made by 20): b, [4]
  // 4 (made by 10): c
  // 5 (made by 10): nothing
  ComponentChildEntry node = ComponentChildEntry::new_(7, ck::Node{});
  node.children = entries(ref("hidden"));
  instance(1, 10,
           entries(ref("a"), ComponentChildEntry::new_instance(2), ref("a"), std::move(node),
                   ComponentChildEntry::new_instance(3), ComponentChildEntry::new_instance(5)));
  instance(2, 20, entries(ref("b"), ComponentChildEntry::new_instance(4)));
  instance(4, 10, entries(ref("c")));
  instance(5, 10, {});

  struct Case {
    uint32_t instance;
    uint32_t host;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {1, 10, {"a", "c", "a"}},  // the nested instance's names where it stands; duplicates kept
      {1, 20, {"b"}},            // only the middle instance was made by 20
      {1, 30, {}},
      {5, 10, {}},  // an instance without entries
      {3, 10, {}},  // an unknown instance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "instance " << c.instance << ", host " << c.host);
    EXPECT_EQ(names(c.instance, c.host), c.expected);
  }
}

TEST_F(TreeUtilsTest, forwarded_names_are_appended_to_what_the_list_holds) {
  instance(1, 10, entries(ref("x")));
  std::vector<std::string_view> out{"kept"};
  components::collect_forwarded_slot_names(tree, 1, 10, out);
  EXPECT_EQ(out, (std::vector<std::string_view>{"kept", "x"}));
}

TEST_F(TreeUtilsTest, rows_are_separated_unless_the_second_position_follows_the_first) {
  struct Case {
    uint64_t first;
    uint64_t second;
    bool separated;
  };
  const Case cases[] = {
      {3, 4, false}, {4, 4, true}, {4, 3, true}, {3, 5, true}, {0, 1, false}, {UINT64_MAX, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << ", " << c.second);
    const components::PositionsNotConsecutive condition{components::PositionCell::new_(c.first),
                                                        components::PositionCell::new_(c.second)};
    EXPECT_EQ(condition(), c.separated);
    EXPECT_EQ(condition(), c.separated) << "a second call";
  }
}

TEST_F(TreeUtilsTest, the_separator_follows_both_positions) {
  const components::PositionCell first = components::PositionCell::new_(3);
  const components::PositionCell second = components::PositionCell::new_(4);
  int runs = 0;
  const components::PositionsNotConsecutive condition{first, second};
  const element::reactive::Memo<bool> separated = element::reactive::Memo<bool>::new_([&] {
    ++runs;
    return condition();
  });
  EXPECT_FALSE(separated.get());
  second.set(6);
  EXPECT_TRUE(separated.get());
  first.set(5);
  EXPECT_FALSE(separated.get());
  EXPECT_EQ(runs, 3) << "the condition reads both positions";
}

TEST_F(TreeUtilsTest, a_disposed_position_stops_the_program) {
  const components::PositionCell first = components::PositionCell::new_(3);
  const components::PositionCell second = components::PositionCell::new_(4);
  reactive::NodeHandle::dispose(second.handle);
  try {
    (void)components::PositionsNotConsecutive{first, second}();
    FAIL() << "no stop";
  } catch (const base::Panic& panic) {
    EXPECT_EQ(panic.message(), "a position " + std::string(reactive::kStaleHandle));
  }
}

}  // namespace
}  // namespace kiz_core::core::testing
