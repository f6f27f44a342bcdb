// The views of a view's child entries: `entry_views` and the fold that
// hands them to a sink one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/core/components/instance.hpp>

#include "child_entries.hpp"
#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::ComponentChildEntry;
using components::NamedContent;
using components::ViewRecord;
namespace ck = components::child_kind;

constexpr uint32_t kOwner = 40;

ComponentChildEntry node(uint32_t id) { return ComponentChildEntry::new_(id, ck::Node{}); }
ComponentChildEntry outlet() { return ComponentChildEntry::new_(0, ck::ViewChildren{}); }

NamedContent named(std::string_view name, std::vector<components::NamedContentItem> items) {
  NamedContent list;
  list.name = name;
  list.items = std::move(items);
  list.owner = kOwner;
  return list;
}

class EntryViewsTest : public ViewTreeTest {
 protected:
  // The owner is kept out of the view table, as while its build runs: its
  // lists and instances must be read through the record handed over.
  ViewRecord owner = ViewRecord::make(components::ViewSource::none(), nullptr, {21, 22}, std::nullopt);

  void SetUp() override {
    ViewTreeTest::SetUp();
    owner.named_contents.push_back(named("inner", {{0, 23, {}}}));
    owner.named_contents.push_back(named("header", {{0, 22, {}}, {2, 0, "inner"}}));
    owner.named_contents.push_back(named("header", {{0, 99, {}}}));  // a later list of the same name
    owner.named_contents.push_back(named("empty", {}));
    // Instance 5, made by the owner, places 31, its fill's 32 and the owner's "inner".
    components::InstanceEntry instance;
    instance.owner_view = kOwner;
    instance.entries = entries(node(31), fill("body", entries(node(32))), ref("inner"));
    tree.view_state().instances.emplace(5, std::move(instance));
  }

  std::vector<uint32_t> folded(const std::vector<ComponentChildEntry>& list) const {
    std::vector<uint32_t> out;
    tree.entry_views_fold(list, kOwner, owner, [&](uint32_t view) { out.push_back(view); });
    return out;
  }
};

TEST_F(EntryViewsTest, each_kind_gives_its_views_in_entry_order) {
  struct Case {
    const char* what;
    std::function<std::vector<ComponentChildEntry>()> make;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"children outlet then a content reference holding a passed view: that view twice",
       [] { return entries(outlet(), ref("header")); }, {21, 22, 22, 23}},
      {"only fills: nothing, whatever they hold",
       [] { return entries(fill("a", entries(node(7))), fill("b", {})); }, {}},
      {"an instance: the views it places", [] { return entries(ComponentChildEntry::new_instance(5)); },
       {31, 32, 23}},
      {"an unknown instance: nothing", [] { return entries(ComponentChildEntry::new_instance(6)); }, {}},
      {"a name without content: nothing", [] { return entries(ref("missing"), ref("empty")); }, {}},
      {"plain entries: their own ids; a fill among them gives nothing",
       [] { return entries(node(3), fill("a", entries(node(7))), node(4), outlet()); },
       {3, 4, 21, 22}},
      {"no entries", [] { return entries(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ComponentChildEntry> list = c.make();
    EXPECT_EQ(folded(list), c.expected);
    EXPECT_EQ(tree.entry_views(list, kOwner, owner), c.expected);
  }
}

TEST_F(EntryViewsTest, an_outlet_hands_over_a_copy_of_the_child_ids) {
  // The sink changes the owner's child list while the fold runs.
  const std::vector<ComponentChildEntry> list = entries(outlet(), node(3));
  std::vector<uint32_t> seen;
  tree.entry_views_fold(list, kOwner, owner, [&](uint32_t view) {
    seen.push_back(view);
    owner.child_ids.clear();
  });
  EXPECT_EQ(seen, (std::vector<uint32_t>{21, 22, 3}));
}

TEST_F(EntryViewsTest, the_placed_walk_of_the_existing_callers_is_unchanged) {
  // Placement leaves the view's own children to the view's placement and
  // walks into fills; only the entry views differ there.
  const std::vector<ComponentChildEntry> list = entries(outlet(), fill("a", entries(node(7))));
  std::vector<uint32_t> placed;
  for (const ComponentChildEntry& entry : list) tree.append_entry_ids(entry, &owner, kOwner, &owner, placed);
  EXPECT_EQ(placed, std::vector<uint32_t>{7});
  EXPECT_EQ(tree.entry_views(list, kOwner, owner), (std::vector<uint32_t>{21, 22}));
}

}  // namespace
}  // namespace kiz_core::core::testing
