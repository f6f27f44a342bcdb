// Scoped row builds, the count signal in its own scope, list owner watches,
// the id-list flow element and the untracked reads of list sources.
#include <kiz_core/core/components/scoped_rows.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/flow.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/reactive.hpp>

#include "core/components/stub_component.hpp"
#include "reactive/reactive_fixture.hpp"

namespace kiz_core::core::components {
namespace {

using element::Element;
using element::KeyedElement;
using element::make_shared_fn;
using kiz_core::reactive::kDeadIndex;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::Owner;
using kiz_core::reactive::testing::RuntimeTest;

std::string text_of(const Element& element) {
  return element.text ? element.text->to_string() : std::string("<none>");
}

class ScopedRowsTest : public RuntimeTest {
 protected:
  // A builder showing its two positions as text, remembering what it got.
  RowBuilder text_builder() {
    return make_shared_fn<Element(RowSignals)>([this](RowSignals signals) {
      seen = signals;
      built_under = rt.owner;
      if (!signals.first.is_alive()) return Element::text_node("dead");
      return Element::text_node(std::to_string(signals.first.get_untracked()) + "/" +
                                std::to_string(signals.second.get_untracked()));
    });
  }
  Owner scope_under_none() { return Owner::from_index(rt.create_scope()); }
  bool live(const Owner& owner) const {
    return owner.node && rt.is_alive(*owner.node) && !rt.nodes[owner.node->index].disposed;
  }
  // separator_of: the separator's condition, evaluated now.
  static uint8_t shown(const Element& separator) {
    const auto& content = std::get<element::kind::Component>(separator.kind).content;
    const element::ClosurePair& pair = std::get<element::ClosurePair>(content);
    return (*pair.condition)();
  }

  std::optional<RowSignals> seen;
  uint32_t built_under = kNoneIndex;
};

TEST_F(ScopedRowsTest, ARowIsBuiltInAScopeOfItsOwnAndDisposedWithIt) {
  const Owner parent = scope_under_none();
  RowInput slot;
  int cleanups = 0;
  RowBuild build;
  build.first = 3;
  build.second = 8;
  build.slot = &slot;
  build.builder = make_shared_fn<Element(RowSignals)>([&](RowSignals signals) {
    seen = signals;
    built_under = rt.owner;
    rt.on_cleanup([&] { ++cleanups; });
    return Element::text_node("row");
  });

  const ScopedRow row = render_row(parent, std::move(build));

  ASSERT_TRUE(row.element.has_value());
  // A plain element around the builder's one.
  EXPECT_TRUE(std::holds_alternative<element::kind::Empty>(row.element->kind));
  EXPECT_EQ(row.element->builtin, element::builtin::kNone);
  EXPECT_FALSE(row.element->text.has_value());
  EXPECT_FALSE(row.element->key.has_value());
  EXPECT_TRUE(row.element->attrs == element::ElementAttrs{});
  ASSERT_EQ(row.element->children.size(), 1u);
  EXPECT_EQ(text_of(row.element->children[0]), "row");
  ASSERT_TRUE(live(row.scope));
  EXPECT_EQ(built_under, row.scope.node->index);
  EXPECT_EQ(row.scope.parent(), parent);
  EXPECT_EQ(rt.owner, kNoneIndex) << "the owner is restored";
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->first.get_untracked(), 3u);
  EXPECT_EQ(seen->second.get_untracked(), 8u);
  EXPECT_FALSE(slot.has_value());

  // The parent's going does not take the row; the row's own scope does.
  NodeHandle::dispose(parent.node);
  EXPECT_TRUE(live(row.scope));
  NodeHandle::dispose(row.scope.node);
  EXPECT_EQ(cleanups, 1);
  EXPECT_FALSE(seen->first.is_alive());
  EXPECT_FALSE(seen->second.is_alive());
}

TEST_F(ScopedRowsTest, AGivenSecondPositionIsSharedAndTheNewFirstOneStored) {
  const IndexSignal count = IndexSignal::new_(10);
  RowInput slot;
  RowBuild build;
  build.first = 4;
  build.given = count;
  build.slot = &slot;
  build.builder = text_builder();
  const ScopedElement row = build_row(std::move(build));
  ASSERT_TRUE(row.element.has_value());
  EXPECT_EQ(text_of(row.element->children[0]), "4/10");
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(seen->first, *slot);
  EXPECT_EQ(seen->second, count);
}

TEST_F(ScopedRowsTest, ARowBuiltUnderTheDeadOwnerHasTheDeadScope) {
  rt.owner = kDeadIndex;
  RowInput slot;
  RowBuild build;
  build.slot = &slot;
  build.builder = text_builder();
  const ScopedElement row = build_row(std::move(build));
  EXPECT_EQ(row.scope, kDeadIndex);
  EXPECT_EQ(built_under, kDeadIndex);
  ASSERT_TRUE(row.element.has_value());
  EXPECT_EQ(text_of(row.element->children[0]), "dead") << "what the build made is gone at once";
  EXPECT_EQ(rt.owner, kDeadIndex);
}

TEST_F(ScopedRowsTest, AFailingBuilderGivesItsMessageAndRestoresOwnerAndObserver) {
  const Owner outer = scope_under_none();
  rt.owner = outer.node->index;
  RowInput slot;
  RowBuild build;
  build.slot = &slot;
  build.builder = make_shared_fn<Element(RowSignals)>([](RowSignals) -> Element {
    base::panic("the row failed");
  });
  std::optional<ScopedElement> row;
  uint32_t owner_after = 0;
  uint32_t observer_after = 0;
  const uint32_t running = effect([&] {
    row = build_row(std::move(build));
    owner_after = rt.owner;
    observer_after = rt.observer;
  });
  ASSERT_TRUE(row.has_value());
  ASSERT_FALSE(row->element.has_value());
  EXPECT_EQ(row->element.error(), "the row failed");
  EXPECT_TRUE(live(Owner::from_index(row->scope))) << "the caller disposes the scope it stores";
  EXPECT_EQ(owner_after, running);
  EXPECT_EQ(observer_after, running);
  EXPECT_EQ(rt.owner, outer.node->index);
}

TEST_F(ScopedRowsTest, AnOwnerDisposedDuringTheBuildComesBackDead) {
  const Owner outer = scope_under_none();
  rt.owner = outer.node->index;
  RowInput slot;
  RowBuild build;
  build.slot = &slot;
  build.builder = make_shared_fn<Element(RowSignals)>([&](RowSignals) {
    NodeHandle::dispose(outer.node);
    return Element();
  });
  (void)build_row(std::move(build));
  EXPECT_EQ(rt.owner, kDeadIndex);
}

TEST_F(ScopedRowsTest, TheSeparatorShowsWhilePositionsAreNotConsecutive) {
  struct Case {
    uint64_t first, second;
    bool separator_first;
    uint8_t shown;
  };
  const Case cases[] = {{3, 4, true, 0}, {3, 5, true, 1}, {4, 4, false, 1}, {4, 3, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << ", " << c.second << (c.separator_first ? " first" : " last"));
    RowInput slot;
    RowBuild build;
    build.first = c.first;
    build.second = c.second;
    build.slot = &slot;
    build.builder = text_builder();
    build.separator = make_shared_fn<Element()>([] { return Element::text_node("-"); });
    build.separator_first = c.separator_first;
    const ScopedElement row = build_separated_row(std::move(build));
    ASSERT_TRUE(row.element.has_value());
    const std::vector<Element>& children = row.element->children;
    ASSERT_EQ(children.size(), 2u);
    const Element& separator = children[c.separator_first ? 0 : 1];
    const Element& content = children[c.separator_first ? 1 : 0];
    EXPECT_EQ(text_of(content), std::to_string(c.first) + "/" + std::to_string(c.second));
    EXPECT_EQ(shown(separator), c.shown);
  }
}

TEST_F(ScopedRowsTest, TheSeparatorFollowsThePositionsItReads) {
  const IndexSignal count = IndexSignal::new_(5);
  RowInput slot;
  RowBuild build;
  build.first = 3;
  build.given = count;
  build.slot = &slot;
  build.builder = text_builder();
  build.separator = make_shared_fn<Element()>([] { return Element::text_node("-"); });
  const ScopedElement row = build_separated_row(std::move(build));
  ASSERT_TRUE(row.element.has_value());
  const Element& separator = row.element->children[1];
  std::vector<uint8_t> seen_shown;
  effect([&] { seen_shown.push_back(shown(separator)); });
  count.set(4);  // the row is now the last one
  slot->set(2);
  EXPECT_EQ(seen_shown, (std::vector<uint8_t>{1, 0, 1}));
}

TEST_F(ScopedRowsTest, WithoutSeparatorASeparatedRowHoldsOnlyTheContent) {
  RowInput slot;
  RowBuild build;
  build.first = 1;
  build.second = 2;
  build.slot = &slot;
  build.builder = text_builder();
  const ScopedElement row = build_separated_row(std::move(build));
  ASSERT_TRUE(row.element.has_value());
  ASSERT_EQ(row.element->children.size(), 1u);
  EXPECT_EQ(text_of(row.element->children[0]), "1/2");
}

TEST_F(ScopedRowsTest, TheCountSignalLivesInItsOwnScope) {
  const std::pair<uint32_t, IndexSignal> made = count_signal_in_scope(6);
  const uint32_t scope = made.first;
  const IndexSignal signal = made.second;
  ASSERT_NE(scope, kDeadIndex);
  EXPECT_EQ(rt.nodes[scope].kind, kiz_core::reactive::NodeKind::Scope);
  EXPECT_EQ(signal.get_untracked(), 6u);
  int runs = 0;
  effect([&] {
    (void)signal.get();
    ++runs;
  });
  signal.set(6);
  EXPECT_EQ(runs, 1) << "an equal write notifies nobody";
  NodeHandle::dispose(handle(scope));
  EXPECT_FALSE(signal.is_alive());
}

TEST_F(ScopedRowsTest, AListOwnerWatchDisposesTheRowsOnlyWhileTheListHoldsThatOwner) {
  enum class Cell { SameOwner, OtherOwner, NoOwner, Gone };
  struct Case {
    const char* name;
    Cell cell;
    bool disposed;
  };
  const Case cases[] = {{"same owner", Cell::SameOwner, true},
                        {"list took another owner", Cell::OtherOwner, false},
                        {"no owner stored", Cell::NoOwner, false},
                        {"list gone", Cell::Gone, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Owner owner = scope_under_none();
    const Owner row_scope = scope_under_none();
    auto rows = std::make_shared<RowIndexTable>();
    const IndexSignal index = rt.with_owner_batched(row_scope, [] { return IndexSignal::new_(0); });
    rows->insert(7, RowSlot{index.handle, row_scope.node});
    auto cell = std::make_shared<ListOwnerCell>(owner);

    watch_list_owner(owner, ListOwnerWatch{cell, rows, owner});
    switch (c.cell) {
      case Cell::SameOwner: break;
      case Cell::OtherOwner: *cell = scope_under_none(); break;
      case Cell::NoOwner: *cell = std::nullopt; break;
      case Cell::Gone: cell.reset(); break;
    }
    NodeHandle::dispose(owner.node);

    EXPECT_EQ(!live(row_scope), c.disposed);
    EXPECT_EQ(rows->empty(), c.disposed);
  }
}

class IdListTest : public ScopedRowsTest {
 protected:
  // mount: the element's flow started under `owner`, its children kept.
  void mount(const Element& element, const Owner& owner) {
    const auto& content = std::get<element::kind::Component>(element.kind).content;
    const element::KeyedList& list = std::get<element::KeyedList>(content);
    auto sink = make_shared_fn<void(std::vector<KeyedElement>)>(
        [this](std::vector<KeyedElement> children) { delivered = std::move(children); });
    rt.with_owner_batched(owner, [&] { (*list.mount)(sink); });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const KeyedElement& child : delivered) {
      out.push_back(std::holds_alternative<element::kind::Keep>(child.element.kind) ? "keep"
                                                                                  : text_of(child.element));
    }
    return out;
  }

  std::vector<KeyedElement> delivered;
  // Per id: the renders, the positions seen and the row's disposals.
  struct RowLog {
    int renders = 0;
    std::vector<uint64_t> positions;
    int disposals = 0;
  };
  std::map<uint32_t, RowLog> log;
};

TEST_F(IdListTest, RowsFollowTheIdsAndGoWithTheMountingOwner) {
  const auto items = element::reactive::Signal<std::vector<uint32_t>>::new_({1, 2});
  IdListRender render = make_shared_fn<Element(uint32_t, IdListRow)>([this](uint32_t id, IdListRow row) {
    RowLog& entry = log[id];
    ++entry.renders;
    rt.on_cleanup([&entry] { ++entry.disposals; });
    effect([&entry, row] { entry.positions.push_back(row.index.get()); });
    return Element::text_node("#" + std::to_string(id));
  });
  const Element list = id_list_element(items, std::move(render));
  const Owner owner = scope_under_none();
  mount(list, owner);
  EXPECT_EQ(texts(), (std::vector<std::string>{"#1", "#2"}));

  items.set({2, 3});
  EXPECT_EQ(texts(), (std::vector<std::string>{"keep", "#3"}));
  EXPECT_EQ(log[1].disposals, 1);
  EXPECT_EQ(log[2].renders, 1);
  EXPECT_EQ(log[2].positions, (std::vector<uint64_t>{1, 0}));
  EXPECT_EQ(log[3].positions, (std::vector<uint64_t>{1}));

  NodeHandle::dispose(owner.node);
  EXPECT_EQ(log[2].disposals, 1);
  EXPECT_EQ(log[3].disposals, 1);
  items.set({4});
  EXPECT_FALSE(log.contains(4)) << "the flow stopped with its owner";
}

TEST_F(ScopedRowsTest, EveryShowingOfShownChildrenGetsItsOwnCopy) {
  const auto shown = element::reactive::Signal<bool>::new_(false);
  std::vector<Element> children;
  children.push_back(Element::text_node("a").push_child(Element::text_node("b")));
  children.push_back(Element::from_closures(make_shared_fn<uint8_t()>([] { return uint8_t{1}; }),
                                            make_shared_fn<Element()>([] { return Element(); })));
  const ShownChildren group = shown_children_element(shown, std::move(children));

  // What a conditional content does with the pair: build while it holds.
  std::vector<std::vector<Element>> showings;
  effect([&] {
    if ((*group.shown)()) showings.push_back((*group.children)());
  });
  EXPECT_TRUE(showings.empty());
  shown.set(true);
  shown.set(false);
  shown.set(true);
  ASSERT_EQ(showings.size(), 2u);

  showings[0][0].text = base::SharedStr::copy("changed");
  showings[0][0].children.clear();
  const std::vector<Element>& second = showings[1];
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(text_of(second[0]), "a");
  ASSERT_EQ(second[0].children.size(), 1u);
  EXPECT_EQ(text_of(second[0].children[0]), "b");
  // Shared parts stay shared.
  const auto& first_pair = std::get<element::ClosurePair>(std::get<element::kind::Component>(showings[0][1].kind).content);
  const auto& second_pair = std::get<element::ClosurePair>(std::get<element::kind::Component>(second[1].kind).content);
  EXPECT_EQ(first_pair.condition, second_pair.condition);
}

TEST_F(ScopedRowsTest, CopyingAComponentObjectStopsTheProgram) {
  std::vector<Element> children;
  children.push_back(Element::new_(element::BoxedComponent(new testing::StubComponent("nothing"))));
  const auto copy = children_copy(std::move(children));
  EXPECT_EQ(kiz_core::reactive::testing::panic_message([&] { (void)(*copy)(); }),
            "a component object belongs to one element and is not copied");
}

TEST_F(ScopedRowsTest, SingleChildMakesAListOfOne) {
  const auto one = single_child(make_shared_fn<Element()>([] { return Element::text_node("x"); }));
  const std::vector<Element> made = (*one)();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(text_of(made[0]), "x");
}

TEST_F(ScopedRowsTest, ListSourcesAreReadWithoutSubscribing) {
  const auto count = element::reactive::Signal<uint32_t>::new_(3);
  const auto keys = element::reactive::Signal<uint32_t>::new_(1);
  struct Case {
    const char* name;
    bool computed_count;
    bool with_keys;
    uint32_t count;
    std::optional<std::vector<uint64_t>> keys;
  };
  const Case cases[] = {{"fixed count, no keys", false, false, 9, std::nullopt},
                        {"computed count and keys", true, true, 3, std::vector<uint64_t>{1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    ListSources read;
    effect([&] {
      ++runs;
      ListCount count_source = uint32_t{9};
      if (c.computed_count) {
        count_source = make_shared_fn<uint32_t()>([count] { return count.get(); });
      }
      ListKeysSource keys_source;
      if (c.with_keys) {
        keys_source = make_shared_fn<ListKeys()>([keys] {
          return std::make_shared<const std::vector<uint64_t>>(1, uint64_t{keys.get()});
        });
      }
      read = read_list_sources_untracked(std::move(count_source), std::move(keys_source));
      EXPECT_EQ(read_u32_signal_untracked(count), 3u);
    });
    EXPECT_EQ(read.count, c.count);
    EXPECT_EQ(read.keys != nullptr, c.keys.has_value());
    if (c.keys && read.keys) {
      EXPECT_EQ(*read.keys, *c.keys);
    }
    count.set(4);
    keys.set(2);
    count.set(3);
    keys.set(1);
    EXPECT_EQ(runs, 1) << "nothing was recorded";
  }
}

}  // namespace
}  // namespace kiz_core::core::components
