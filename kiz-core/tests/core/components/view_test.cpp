// View records: mounting a view, node signals, and the root component's
// view built under node 1 with its regions and keyed lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <kiz_core/element/flow.hpp>

#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::ViewRecord;
using element::Element;
namespace er = element::reactive;

// RecordingInstance: remembers where it was mounted.
class RecordingInstance final : public components::ViewInstance {
 public:
  void mount(ComponentTree&, uint32_t node, reactive::Owner owner) override {
    mounted.push_back(node);
    owners.push_back(owner);
  }
  void update(ComponentTree&, uint32_t, components::ViewUpdateValue) override {}
  std::vector<uint32_t> mounted;
  std::vector<reactive::Owner> owners;
};

using ViewRecordTest = ViewTreeTest;

TEST_F(ViewRecordTest, MountViewCopiesDeclarationsOnlyWhenTheNodeHasSome) {
  create(7);
  tree.mount_view(7, nullptr, components::ViewSource::none());
  ASSERT_NE(tree.find_view(7), nullptr);
  EXPECT_FALSE(tree.find_view(7)->own_decls.has_value());

  // A node the id table does not know has no declarations either.
  tree.mount_view(9, nullptr, components::ViewSource::none());
  ASSERT_NE(tree.find_view(9), nullptr);
  EXPECT_FALSE(tree.find_view(9)->own_decls.has_value());
}

TEST_F(ViewRecordTest, MountViewMountsTheInstanceAndReplacesAnEarlierRecord) {
  create(7);
  auto first = std::make_shared<RecordingInstance>();
  auto second = std::make_shared<RecordingInstance>();
  tree.mount_view(7, nullptr, components::ViewSource::of_instance(first));
  tree.find_view(7)->child_ids = {11, 13};

  auto type = std::make_shared<components::ViewType>();
  type->name = "second";
  tree.mount_view(7, type, components::ViewSource::of_instance(second));

  const ViewRecord* record = tree.find_view(7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->source.instance, second);
  EXPECT_EQ(record->view_type, type);
  EXPECT_TRUE(record->child_ids.empty());
  EXPECT_EQ(record->placement.kind, components::placement::kNone);
  EXPECT_EQ(record->pass_words[0], 1u);
  EXPECT_EQ(second->mounted, std::vector<uint32_t>{7});
  EXPECT_EQ(second->owners.front(), reactive::Owner::none());
  EXPECT_NE(std::find(tree.refresh_queue.begin(), tree.refresh_queue.end(), 7u),
            tree.refresh_queue.end());
}

TEST_F(ViewRecordTest, AViewOnAPlainNodeWrapsItsContentInLayout) {
  // A plain node with one default-styled child: the view's node is a
  // wrapper that layout looks through.
  create(7);
  create(11, 7);
  // A text node with the same child keeps its own layout.
  ASSERT_TRUE(tree.apply(op::Create{13, 1}).has_value());
  create(15, 13);
  auto layout_of = [&](uint32_t id) { return *tree.node(*tree.lookup(id)).layout_node; };
  ASSERT_FALSE(tree.layout.is_transparent(layout_of(7)));
  tree.layout_dirty = false;

  tree.mount_view(7, nullptr, components::ViewSource::none());
  EXPECT_TRUE(tree.layout.is_transparent(layout_of(7)));
  EXPECT_TRUE(tree.layout_dirty);

  tree.layout_dirty = false;
  tree.mount_view(13, nullptr, components::ViewSource::none());
  EXPECT_FALSE(tree.layout.is_transparent(layout_of(13)));
  EXPECT_FALSE(tree.layout_dirty);
}

TEST_F(ViewRecordTest, MountViewWithoutRuntimeStops) {
  reactive::ReactiveRuntime::set_current(nullptr);
  auto instance = std::make_shared<RecordingInstance>();
  EXPECT_THROW(tree.mount_view(7, nullptr, components::ViewSource::of_instance(instance)),
               base::Panic);
  reactive::ReactiveRuntime::set_current(&runtime);
}

TEST_F(ViewRecordTest, NodeSignalIsMadeOncePerNode) {
  const std::size_t before = runtime.nodes.size() - runtime.free_slots.size();
  const reactive::NodeHandle a = tree.node_signal(5, 42);
  const reactive::NodeHandle b = tree.node_signal(5, 7);
  const reactive::NodeHandle c = tree.node_signal(9, 7);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(runtime.nodes.size() - runtime.free_slots.size(), before + 2);
  EXPECT_EQ(er::Signal<uint64_t>(a).get_untracked(), 42u);
}

// --- The root component's view ----------------------------------------------

TEST_F(ViewRecordTest, RootViewBuildsTheRootElementUnderNodeOne) {
  int runs = 0;
  tree.mount_root_view([&runs] {
    ++runs;
    return box(text("hello"), box(text("inner")));
  });
  flush();

  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(exists(1));
  ASSERT_NE(tree.find_view(1), nullptr);
  const std::vector<uint32_t> top = children(1);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(texts_below(top[0]), (std::vector<std::string>{"hello", "inner"}));
  // Every node the build made took an odd id from 3 up.
  EXPECT_EQ(top[0], 3u);
  // The root view is built, not waiting for a refresh.
  EXPECT_EQ(std::count(tree.refresh_queue.begin(), tree.refresh_queue.end(), 1u), 0);
  EXPECT_EQ(tree.find_view(1)->refresh_queued, 0);
}

TEST_F(ViewRecordTest, RootRegionSwitchesBranchWhenItsSignalChanges) {
  er::Signal<bool> wide;
  tree.mount_root_view([&wide] {
    wide = er::Signal<bool>::new_(false);
    const er::Signal<bool> w = wide;
    return box(region([w] { return !w.get(); }, [] { return text("narrow"); }),
                region([w] { return w.get(); }, [] { return text("wide"); }));
  });
  flush();
  const uint32_t root_box = children(1).at(0);
  EXPECT_EQ(texts_below(root_box), std::vector<std::string>{"narrow"});
  const std::vector<uint32_t> narrow_nodes = children(root_box);
  ASSERT_EQ(narrow_nodes.size(), 1u);

  wide.set(true);
  // Nothing changes before the update pass.
  EXPECT_EQ(texts_below(root_box), std::vector<std::string>{"narrow"});
  flush();
  EXPECT_EQ(texts_below(root_box), std::vector<std::string>{"wide"});
  EXPECT_FALSE(exists(narrow_nodes[0]));

  wide.set(false);
  flush();
  EXPECT_EQ(texts_below(root_box), std::vector<std::string>{"narrow"});
  EXPECT_EQ(children(root_box).size(), 1u);
}

TEST_F(ViewRecordTest, RegionContentStaysBeforeTheNodesThatFollowIt) {
  er::Signal<bool> shown;
  tree.mount_root_view([&shown] {
    shown = er::Signal<bool>::new_(false);
    const er::Signal<bool> s = shown;
    return box(text("first"), region([s] { return s.get(); }, [] { return text("middle"); }),
                text("last"));
  });
  flush();
  const uint32_t root_box = children(1).at(0);
  EXPECT_EQ(texts_below(root_box), (std::vector<std::string>{"first", "last"}));

  shown.set(true);
  flush();
  EXPECT_EQ(texts_below(root_box), (std::vector<std::string>{"first", "middle", "last"}));
}

TEST_F(ViewRecordTest, KeyedListBuildsOneRowPerItemAndFollowsTheItems) {
  using Flow = element::KeyedFlow<std::string, std::string>;
  er::Signal<std::vector<std::string>> items;
  tree.mount_root_view([&items] {
    items = er::Signal<std::vector<std::string>>::new_({"a", "b"});
    const er::Signal<std::vector<std::string>> source = items;
    element::KeyedList list{element::make_shared_fn<void(element::FlowSink)>(
        [source](element::FlowSink sink) {
          auto flow = std::make_shared<Flow>(
              Flow::ItemsFn(element::make_shared_fn<std::vector<std::string>()>(
                  [source] { return source.get(); })),
              [](const std::string& item) { return item; },
              element::make_shared_fn<std::vector<Element>(Flow::ItemSignal, Flow::PositionSignal)>(
                  [](Flow::ItemSignal item, Flow::PositionSignal) {
                    std::vector<Element> row;
                    row.push_back(text(item.get_untracked()));
                    return row;
                  }));
          Flow::mount(std::move(flow), std::move(sink));
        })};
    return box(Element::new_(std::move(list)));
  });
  flush();
  const uint32_t root_box = children(1).at(0);
  EXPECT_EQ(texts_below(root_box), (std::vector<std::string>{"a", "b"}));
  const std::vector<uint32_t> before = children(root_box);

  items.set({"b", "c", "a"});
  flush();
  EXPECT_EQ(texts_below(root_box), (std::vector<std::string>{"b", "c", "a"}));
  const std::vector<uint32_t> after = children(root_box);
  ASSERT_EQ(after.size(), 3u);
  // Kept rows keep their nodes.
  EXPECT_EQ(after[0], before[1]);
  EXPECT_EQ(after[2], before[0]);

  items.set({"c"});
  flush();
  EXPECT_EQ(texts_below(root_box), std::vector<std::string>{"c"});
  EXPECT_FALSE(exists(before[0]));
  EXPECT_FALSE(exists(before[1]));
}

}  // namespace
}  // namespace kiz_core::core::testing
