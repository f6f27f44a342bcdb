#include <kiz_core/element/flow.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element {
namespace {

using kiz_core::reactive::kDeadIndex;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::ReactiveRuntime;
using kiz_core::reactive::testing::panic_message;
using kiz_core::reactive::testing::RuntimeTest;

// A post: its key and a shared body, equal when they hold the same body.
struct Post {
  SharedStr id;
  std::shared_ptr<const std::string> body;

  friend bool operator==(const Post& a, const Post& b) { return a.id == b.id && a.body == b.body; }
};

Post post(std::string_view id, std::string body = "") {
  return Post{SharedStr::copy(id), std::make_shared<const std::string>(std::move(body))};
}

using PostFlow = KeyedFlow<Post, SharedStr>;

class FlowTest : public RuntimeTest {
 protected:
  // Row state that the builder made, by post id.
  struct RowLog {
    int builds = 0;
    int item_runs = 0;
    int position_runs = 0;
    std::vector<std::string> bodies;
    std::vector<uint64_t> positions;
    Owner scope;
  };

  std::shared_ptr<PostFlow> make_flow(int elements_per_row = 1) {
    auto builder = make_shared_fn<std::vector<Element>(PostFlow::ItemSignal, PostFlow::PositionSignal)>(
        [this, elements_per_row](PostFlow::ItemSignal item, PostFlow::PositionSignal position) {
          if (!item.is_alive()) {  // made under a dead owner
            std::vector<Element> one;
            one.push_back(Element());
            return one;
          }
          const Post first = item.get_untracked();
          if (first.id == "boom") base::panic("the row failed");
          RowLog& row = rows[first.id.to_string()];
          ++row.builds;
          row.scope = Owner::current();
          effect([&row, item] {
            ++row.item_runs;
            row.bodies.push_back(*item.get().body);
          });
          effect([&row, position] {
            ++row.position_runs;
            row.positions.push_back(position.get());
          });
          std::vector<Element> elements;
          for (int i = 0; i < elements_per_row; ++i) elements.push_back(Element::text_node(first.id.to_string()));
          return elements;
        });
    return std::make_shared<PostFlow>(std::vector<Post>{}, [](const Post& p) { return p.id; }, builder);
  }

  static std::vector<std::string> describe(const std::vector<KeyedElement>& children) {
    std::vector<std::string> out;
    for (const KeyedElement& entry : children) {
      std::string text = entry.element.key->to_string().substr(1);
      text += std::holds_alternative<kind::Keep>(entry.element.kind) ? " keep" : " new";
      out.push_back(text);
    }
    return out;
  }

  std::map<std::string, RowLog> rows;
};

TEST_F(FlowTest, TheFirstRunBuildsOneRowPerItem) {
  auto flow = make_flow(2);
  const std::vector<KeyedElement> children = flow->reconcile({post("a"), post("b")});
  EXPECT_EQ(describe(children), (std::vector<std::string>{"0.0 new", "0.1 new", "1.0 new", "1.1 new"}));
  EXPECT_EQ(children[0].companion, rows["a"].scope);
  EXPECT_TRUE(rows["a"].scope.is_live());
  EXPECT_EQ(flow->rows().size(), 2u);
}

TEST_F(FlowTest, TheSameItemsGiveOnlyPlaceholdersAndNotifyNobody) {
  auto flow = make_flow();
  const std::vector<Post> items = {post("a", "x"), post("b", "y")};
  flow->reconcile(items);
  const std::vector<KeyedElement> again = flow->reconcile(items);
  EXPECT_EQ(describe(again), (std::vector<std::string>{"0.0 keep", "1.0 keep"}));
  for (const KeyedElement& entry : again) EXPECT_FALSE(entry.companion.has_value());
  for (const char* id : {"a", "b"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rows[id].builds, 1);
    EXPECT_EQ(rows[id].item_runs, 1);
    EXPECT_EQ(rows[id].position_runs, 1);
  }
}

TEST_F(FlowTest, ReversingMovesRowsAndWritesTheirPositions) {
  auto flow = make_flow();
  flow->reconcile({post("a"), post("b"), post("c")});
  const std::vector<KeyedElement> reversed = flow->reconcile({post("c"), post("b"), post("a")});
  EXPECT_EQ(describe(reversed), (std::vector<std::string>{"2.0 keep", "1.0 keep", "0.0 keep"}));
  EXPECT_EQ(rows["a"].positions, (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(rows["b"].positions, (std::vector<uint64_t>{1})) << "an unmoved row is not notified";
  EXPECT_EQ(rows["c"].positions, (std::vector<uint64_t>{2, 0}));
}

TEST_F(FlowTest, ANewItemUnderAnOldKeyKeepsItsRow) {
  auto flow = make_flow();
  flow->reconcile({post("a", "old"), post("b", "same")});
  const Post b = flow->rows()[1].item.get_untracked();
  flow->reconcile({post("a", "new"), b});
  EXPECT_EQ(rows["a"].builds, 1);
  EXPECT_EQ(rows["a"].bodies, (std::vector<std::string>{"old", "new"}));
  EXPECT_EQ(rows["b"].item_runs, 1);
}

TEST_F(FlowTest, RowsWhoseKeyIsGoneAreDisposedAndKeysAreNeverReused) {
  auto flow = make_flow();
  flow->reconcile({post("a"), post("b")});
  const Owner a = rows["a"].scope;
  const std::vector<KeyedElement> children = flow->reconcile({post("b")});
  EXPECT_EQ(describe(children), (std::vector<std::string>{"1.0 keep"}));
  EXPECT_FALSE(a.is_live());
  const std::vector<KeyedElement> back = flow->reconcile({post("a"), post("b")});
  EXPECT_EQ(describe(back), (std::vector<std::string>{"2.0 new", "1.0 keep"})) << "a new row number";
  const Owner b = rows["b"].scope;
  EXPECT_TRUE(flow->reconcile({}).empty());
  EXPECT_FALSE(b.is_live());
  EXPECT_TRUE(flow->rows().empty());
}

TEST_F(FlowTest, ARowWithoutElementsIsStillKeptAndReused) {
  auto flow = make_flow(0);
  EXPECT_TRUE(flow->reconcile({post("a")}).empty());
  EXPECT_TRUE(flow->reconcile({post("a")}).empty());
  EXPECT_EQ(rows["a"].builds, 1);
  EXPECT_TRUE(rows["a"].scope.is_live());
}

TEST_F(FlowTest, RepeatedKeysAreAllShownAndEarlierRowsDoNotLeak) {
  auto flow = make_flow();
  const std::vector<KeyedElement> first = flow->reconcile({post("a"), post("a")});
  EXPECT_EQ(describe(first), (std::vector<std::string>{"0.0 new", "1.0 new"}));
  std::vector<Owner> scopes;
  for (const PostFlow::FlowRow& row : flow->rows()) scopes.push_back(row.scope);
  const std::vector<KeyedElement> second = flow->reconcile({post("a")});
  EXPECT_EQ(describe(second), (std::vector<std::string>{"1.0 keep"})) << "the later row of the key is reused";
  EXPECT_FALSE(scopes[0].is_live()) << "the earlier row, no longer reachable, is disposed";
  EXPECT_TRUE(scopes[1].is_live());
}

TEST_F(FlowTest, ARowMadeUnderADeadOwnerGetsTheDeadScope) {
  auto flow = make_flow();
  rt.owner = kDeadIndex;
  const std::vector<KeyedElement> children = flow->reconcile({post("a")});
  rt.owner = kNoneIndex;
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].companion, Owner::dead());
  EXPECT_EQ(describe(children), (std::vector<std::string>{"0.0 new"}));
}

TEST_F(FlowTest, AFailingBuilderDisposesItsRowAndKeepsTheOthersReachable) {
  auto flow = make_flow();
  flow->reconcile({post("a"), post("b")});
  const Owner a = rows["a"].scope;
  const Owner b = rows["b"].scope;
  const uint32_t free_before = static_cast<uint32_t>(rt.free_slots.size());
  rt.observer = 77;
  EXPECT_EQ(panic_message([&] { flow->reconcile({post("a"), post("boom")}); }), "the row failed");
  EXPECT_EQ(rt.observer, 77u);
  rt.observer = kNoneIndex;
  EXPECT_GT(rt.free_slots.size(), free_before) << "the failed row's scope was disposed";
  EXPECT_TRUE(a.is_live());
  EXPECT_TRUE(b.is_live()) << "b is disposed by a later run, not leaked";
  flow->reconcile({post("a")});
  EXPECT_FALSE(b.is_live());
  flow->dispose_rows();
  EXPECT_FALSE(a.is_live());
}

TEST_F(FlowTest, AMountedFlowFollowsItsItemsAndEndsWithItsOwner) {
  const NodeHandle count = signal(2);
  auto builder = make_shared_fn<std::vector<Element>(KeyedFlow<int, int>::ItemSignal,
                                                     KeyedFlow<int, int>::PositionSignal)>(
      [](KeyedFlow<int, int>::ItemSignal, KeyedFlow<int, int>::PositionSignal) {
        std::vector<Element> one;
        one.push_back(Element());
        return one;
      });
  auto flow = std::make_shared<KeyedFlow<int, int>>(
      make_shared_fn<std::vector<int>()>([this, count] {
        std::vector<int> items;
        for (int i = 0; i < read(count.index); ++i) items.push_back(i);
        return items;
      }),
      [](const int& item) { return item; }, builder);
  std::vector<std::vector<std::string>> received;
  const uint32_t owner = rt.create_scope();
  rt.owner = owner;
  KeyedFlow<int, int>::mount(flow, make_shared_fn<void(std::vector<KeyedElement>)>(
                                       [&](std::vector<KeyedElement> children) { received.push_back(describe(children)); }));
  rt.owner = kNoneIndex;
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (std::vector<std::string>{"0.0 new", "1.0 new"}));
  write(count.index, 3);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1], (std::vector<std::string>{"0.0 keep", "1.0 keep", "2.0 new"}));
  const Owner last = flow->rows().back().scope;
  rt.dispose_node(owner);
  EXPECT_FALSE(last.is_live());
  EXPECT_TRUE(flow->rows().empty());
}

}  // namespace
}  // namespace kiz_core::element
