// Component instances: ids, rendering of conditional content, disposal,
// anchors and the placement of named content.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../tree_fixture.hpp"
#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::Anchor;
using components::ComponentChildEntry;
using element::Element;
namespace ck = components::child_kind;
namespace er = element::reactive;

using InstanceTest = ViewTreeTest;

// nothing: conditional content that never shows anything.
element::ComponentContent nothing() {
  return element::ClosurePair{element::make_shared_fn<uint8_t()>([] { return uint8_t{0}; }),
                              element::make_shared_fn<Element()>([] { return Element(); }),
                              std::nullopt};
}

// content_sizes: the item counts of the queued content updates, taken.
std::vector<std::size_t> take_content_sizes(ComponentTree& tree) {
  std::vector<std::size_t> sizes;
  for (auto& update : tree.view_updates->take()) {
    if (auto* content = std::get_if<components::view_update::Content>(&update)) {
      sizes.push_back(content->items.size());
    }
  }
  return sizes;
}

TEST_F(InstanceTest, InstancesTakeConsecutiveIdsAndDisposeOnce) {
  const ComponentChildEntry a = tree.start_instance(nothing(), 1, 3);
  const ComponentChildEntry b = tree.start_instance(nothing(), 1, 3);
  ASSERT_EQ(a.tag(), components::child_tag::kInstance);
  const uint32_t first = std::get<ck::Instance>(a.kind).id;
  EXPECT_EQ(std::get<ck::Instance>(b.kind).id, first + 1);
  EXPECT_EQ(a.node_id, 0u);
  ASSERT_NE(tree.instance_entries(first), nullptr);
  EXPECT_TRUE(tree.instance_entries(first)->empty());

  tree.dispose_instance(first);
  EXPECT_EQ(tree.instance_entries(first), nullptr);
  tree.dispose_instance(first);
  EXPECT_NE(tree.instance_entries(first + 1), nullptr);
}

TEST_F(InstanceTest, ConditionalContentRebuildsOnlyWhenTheConditionFlips) {
  const er::Signal<int> count = er::Signal<int>::new_(0);
  const er::Signal<int> inner = er::Signal<int>::new_(0);
  int builds = 0;
  element::ClosurePair pair{
      element::make_shared_fn<uint8_t()>([count] { return static_cast<uint8_t>(count.get() > 0); }),
      element::make_shared_fn<Element()>([inner, &builds] {
        ++builds;
        return text(std::to_string(inner.get()));
      }),
      std::nullopt};
  (void)tree.start_instance(std::move(pair), 1, 3);
  // A false condition without fallback hands over an empty list.
  EXPECT_EQ(take_content_sizes(tree), std::vector<std::size_t>{0});

  struct Step {
    const char* what;
    int count;
    int inner;
    std::vector<std::size_t> sizes;
  };
  const Step steps[] = {
      {"flips to true", 1, 0, {1}},
      {"stays true", 2, 0, {}},
      {"a read of the build changes", 2, 5, {}},
      {"flips to false", 0, 5, {0}},
      {"flips back", 3, 5, {1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    count.set(step.count);
    inner.set(step.inner);
    EXPECT_EQ(take_content_sizes(tree), step.sizes);
  }
  EXPECT_EQ(builds, 2);
}

TEST_F(InstanceTest, TheFallbackShowsWhileTheConditionDoesNotHold) {
  const er::Signal<bool> open = er::Signal<bool>::new_(false);
  std::vector<std::string> built;
  element::ClosurePair pair{
      element::make_shared_fn<uint8_t()>([open] { return static_cast<uint8_t>(open.get()); }),
      element::make_shared_fn<Element()>([&built] {
        built.push_back("content");
        return text("content");
      }),
      std::nullopt, element::make_shared_fn<Element()>([&built] {
        built.push_back("fallback");
        return text("fallback");
      })};
  (void)tree.start_instance(std::move(pair), 1, 3);
  EXPECT_EQ(take_content_sizes(tree), std::vector<std::size_t>{1});
  open.set(true);
  EXPECT_EQ(take_content_sizes(tree), std::vector<std::size_t>{1});
  open.set(false);
  EXPECT_EQ(take_content_sizes(tree), std::vector<std::size_t>{1});
  EXPECT_EQ(built, (std::vector<std::string>{"fallback", "content", "fallback"}));
}

TEST_F(InstanceTest, ContentStartedUnderTheDeadOwnerIsNeverRendered) {
  int builds = 0;
  element::ClosurePair pair{element::make_shared_fn<uint8_t()>([] { return uint8_t{1}; }),
                            element::make_shared_fn<Element()>([&builds] {
                              ++builds;
                              return Element();
                            }),
                            std::nullopt};
  const uint32_t saved = runtime.owner;
  runtime.owner = reactive::kDeadIndex;
  (void)tree.start_instance(std::move(pair), 1, 3);
  runtime.owner = saved;
  EXPECT_EQ(builds, 0);
  EXPECT_TRUE(take_content_sizes(tree).empty());
}

TEST_F(InstanceTest, DisposingAnInstanceReleasesItsNodesAndStopsItsRendering) {
  er::Signal<int> value;
  tree.mount_root_view([&value] {
    value = er::Signal<int>::new_(1);
    const er::Signal<int> v = value;
    return box(region([v] { return v.get() > 0; }, [] { return box(text("a"), text("b")); }));
  });
  flush();
  const uint32_t root_box = children(1).at(0);
  const std::vector<uint32_t> shown = children(root_box);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(tree.view_state().instances.size(), 1u);
  const uint32_t instance = tree.view_state().instances.begin()->first;

  tree.dispose_instance(instance);
  EXPECT_FALSE(exists(shown[0]));
  EXPECT_TRUE(children(root_box).empty());

  value.set(0);
  value.set(2);
  EXPECT_TRUE(take_content_sizes(tree).empty());
}

TEST_F(InstanceTest, ReplacedContentDisposesTheScopeOfTheRunBeforeIt) {
  er::Signal<bool> on;
  std::vector<reactive::Owner> scopes;
  tree.mount_root_view([&] {
    on = er::Signal<bool>::new_(true);
    const er::Signal<bool> s = on;
    return box(region([s] { return s.get(); }, [&scopes] {
      scopes.push_back(reactive::Owner::current());
      return text("x");
    }));
  });
  flush();
  ASSERT_EQ(scopes.size(), 1u);
  EXPECT_TRUE(scopes[0].is_live());
  on.set(false);
  flush();
  EXPECT_FALSE(scopes[0].is_live());
}

// --- Anchors -------------------------------------------------------------------

TEST_F(InstanceTest, InstanceAnchorsComeFromTheEntriesAfterThem) {
  const Anchor fallback{1, 99};
  struct Case {
    const char* what;
    // Entries after the instance: kind tag and node id.
    std::vector<std::pair<std::size_t, uint32_t>> after;
    Anchor expected;
  };
  const Case cases[] = {
      {"a fragment, then node 12", {{components::child_tag::kFragment, 0}, {components::child_tag::kNode, 12}},
       Anchor{1, 12}},
      {"at the end of its list", {}, fallback},
      {"a node without id is skipped", {{components::child_tag::kNode, 0}}, fallback},
  };
  components::ViewRecord view;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ComponentChildEntry> entries;
    entries.push_back(tree.start_instance(nothing(), 1, 3));
    for (const auto& [tag, id] : c.after) {
      if (tag == components::child_tag::kFragment) {
        entries.push_back(ComponentChildEntry::new_(0, ck::Fragment{"f"}));
      } else {
        entries.push_back(ComponentChildEntry::new_(id, ck::Node{}));
      }
    }
    tree.set_instance_anchors(entries, view, fallback);
    const uint32_t id = std::get<ck::Instance>(entries[0].kind).id;
    EXPECT_EQ(tree.view_state().instances.at(id).anchor, c.expected);
  }
}

TEST_F(InstanceTest, AnAnchorOnAnInstanceThatPlacesNothingFollowsItsOwnAnchor) {
  components::ViewRecord view;
  std::vector<ComponentChildEntry> entries;
  entries.push_back(tree.start_instance(nothing(), 1, 3));
  entries.push_back(tree.start_instance(nothing(), 1, 3));
  tree.set_instance_anchors(entries, view, Anchor{1, 20});
  const uint32_t first = std::get<ck::Instance>(entries[0].kind).id;
  const Anchor anchor = tree.view_state().instances.at(first).anchor;
  EXPECT_EQ(anchor.kind, 2u);
  EXPECT_EQ(tree.resolve_anchor(anchor.kind, anchor.id), std::optional<uint32_t>(20));
  EXPECT_EQ(tree.resolve_anchor(0, 5), std::nullopt);
  EXPECT_EQ(tree.resolve_anchor(2, 12345), std::nullopt);
}

// --- Named content -----------------------------------------------------------

TEST_F(InstanceTest, NamedContentIsInsertedBeforeItsAnchorFromLastToFirst) {
  create(30);
  for (const uint32_t id : {3u, 5u, 7u, 9u}) create(id);
  insert(tree, 30, 3);
  insert(tree, 30, 9);
  mount_plain_view(40);
  components::NamedContent list;
  list.name = "body";
  list.items = {{0, 5, {}}, {0, 7, {}}};
  list.placement = components::Placement{components::placement::kNode, 30, Anchor{1, 9}};
  list.owner = 40;
  tree.find_view(40)->named_contents.push_back(list);

  tree.place_named_content(40, "body", 0, nullptr);
  EXPECT_EQ(children(30), (std::vector<uint32_t>{3, 5, 7, 9}));

  // Already in place: nothing is sent again.
  clear_marks(tree);
  tree.place_named_content(40, "body", 0, nullptr);
  EXPECT_EQ(children(30), (std::vector<uint32_t>{3, 5, 7, 9}));
  EXPECT_TRUE(tree.dirty_queue.empty());
}

TEST_F(InstanceTest, NamedContentResolvesReferencesToOtherLists) {
  mount_plain_view(40);
  components::NamedContent inner;
  inner.name = "inner";
  inner.items = {{0, 11, {}}};
  inner.owner = 40;
  components::NamedContent outer;
  outer.name = "outer";
  outer.items = {{0, 5, {}}, {2, 0, "inner"}, {2, 0, "missing"}, {0, 7, {}}};
  outer.owner = 40;
  tree.find_view(40)->named_contents = {inner, outer};
  EXPECT_EQ(tree.content_node_ids(outer, 0, nullptr), (std::vector<uint32_t>{5, 11, 7}));

  // A view out of the table is reached through the building record.
  std::optional<components::ViewRecord> building = tree.take_view(40);
  ASSERT_TRUE(building.has_value());
  EXPECT_EQ(tree.content_node_ids(outer, 0, nullptr), (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(tree.content_node_ids(outer, 40, &*building), (std::vector<uint32_t>{5, 11, 7}));
}

}  // namespace
}  // namespace kiz_core::core::testing

namespace kiz_core::core::testing {
namespace {

using components::InstanceClassStyling;
using element::ElementAttrs;
using element::StyleValue;
namespace sv = element::style_value;

TEST(InstanceClassStyling, what_the_styling_has_replaces_the_attributes_own) {
  ElementAttrs attrs;
  attrs.extra_padding = std::array<float, 4>{1, 1, 1, 1};
  attrs.extra_margin = std::array<float, 4>{2, 2, 2, 2};
  attrs.style_values = {StyleValue{22, sv::Flag{true}}, StyleValue{106, sv::Text{"old"}},
                        StyleValue{41, sv::Flag{true}}};

  EXPECT_EQ(InstanceClassStyling::apply(InstanceClassStyling{}, attrs), attrs)
      << "a styling with nothing present";

  const base::SharedStr text = base::SharedStr::copy("new");
  InstanceClassStyling styling;
  styling.extra_margin = std::array<float, 4>{0, 4, 0, 4};
  styling.text_value = text;
  const ElementAttrs applied = InstanceClassStyling::apply(styling, attrs);
  EXPECT_EQ(applied.extra_padding, attrs.extra_padding) << "no padding in the styling";
  EXPECT_EQ(applied.extra_margin, styling.extra_margin);
  ASSERT_EQ(applied.style_values.size(), 3u);
  EXPECT_EQ(applied.style_values[0], attrs.style_values[0]);
  EXPECT_EQ(applied.style_values[1], (StyleValue{106, sv::Text{text}})) << "replaced in place";
  EXPECT_EQ(applied.style_values[2], attrs.style_values[2]);
  EXPECT_EQ(std::get<sv::Text>(applied.style_values[1].payload).text.data(), text.data())
      << "the text is shared";

  ElementAttrs without;
  without.style_values = {StyleValue{22, sv::Flag{true}}};
  const ElementAttrs appended = InstanceClassStyling::apply(styling, without);
  ASSERT_EQ(appended.style_values.size(), 2u);
  EXPECT_EQ(appended.style_values[1].kind, 106);
}

TEST(InstanceClassStyling, an_instance_entry_starts_from_default_attributes) {
  const components::ComponentChildEntry entry = components::ComponentChildEntry::new_instance(7);
  EXPECT_TRUE(entry.attrs.is_plain());
  EXPECT_EQ(entry.node_id, 0u) << "no node of its own";
  ASSERT_EQ(entry.tag(), components::child_tag::kInstance);
  EXPECT_EQ(std::get<components::child_kind::Instance>(entry.kind).id, 7u);
}

}  // namespace
}  // namespace kiz_core::core::testing
