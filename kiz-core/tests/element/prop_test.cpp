#include <kiz_core/element/prop.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <kiz_core/element/json_host.hpp>
#include <kiz_testing/log_capture.hpp>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element::prop {
namespace {

using base::SharedStr;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::testing::panic_message;
using kiz_core::reactive::testing::RuntimeTest;

class PropTest : public RuntimeTest {
 protected:
  // watch: an effect that reads `prop` and counts its runs.
  template <class T>
  std::shared_ptr<int> watch(Prop<T> prop) {
    auto runs = std::make_shared<int>(0);
    effect([runs, prop] {
      prop.get();
      ++*runs;
    });
    return runs;
  }
};

TEST_F(PropTest, AFreshSlotIsSignalBackedAndHoldsItsDefault) {
  const PropSlot<int32_t> slot = PropSlot<int32_t>::with_default(7);
  EXPECT_EQ(slot.state, PropState::SignalBacked);
  EXPECT_EQ(slot.prop().get_untracked(), 7);
}

TEST_F(PropTest, AssigningAnEqualValueChangesNothing) {
  PropSlot<float> slot = PropSlot<float>::with_default(0.0f);
  const auto runs = watch(slot.prop());
  EXPECT_FALSE(slot.assign(prop_value(-0.0f))) << "-0 equals +0";
  EXPECT_EQ(*runs, 1);
  EXPECT_TRUE(slot.assign(prop_value(1.5f)));
  EXPECT_EQ(*runs, 2);
  EXPECT_FALSE(slot.assign(prop_value(1.5f)));
  EXPECT_EQ(*runs, 2);
}

TEST_F(PropTest, ANanValueIsAChangeEveryTime) {
  PropSlot<double> slot = PropSlot<double>::with_default(0.0);
  const auto runs = watch(slot.prop());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(slot.assign(prop_value(nan)));
  EXPECT_TRUE(slot.assign(prop_value(nan)));
  EXPECT_EQ(*runs, 3);
}

TEST_F(PropTest, ABindingThenAValueLeavesTheBindingBehind) {
  const NodeHandle source = signal(1);
  PropSlot<int> slot = PropSlot<int>::with_default(0);
  EXPECT_TRUE(slot.assign(prop_binding(make_binding<int>([this, source] { return read(source.index) * 10; }))));
  EXPECT_EQ(slot.state, PropState::Bound);
  EXPECT_EQ(slot.prop().get_untracked(), 10);
  write(source.index, 2);
  EXPECT_EQ(slot.prop().get_untracked(), 20);

  const NodeHandle memo = slot.node;
  EXPECT_TRUE(slot.assign(prop_value(20))) << "a value given to a Bound slot is always taken";
  EXPECT_EQ(slot.state, PropState::SignalBacked);
  EXPECT_NE(slot.node, memo);
  write(source.index, 3);
  EXPECT_EQ(slot.prop().get_untracked(), 20);
  EXPECT_TRUE(rt.is_alive(memo)) << "the old node stays with its owner";
}

TEST_F(PropTest, ABindingThatYieldsAnEqualValueDoesNotNotify) {
  const NodeHandle source = signal(1);
  PropSlot<bool> slot = PropSlot<bool>::with_default(false);
  slot.assign(prop_binding(make_binding<bool>([this, source] { return read(source.index) > 0; })));
  const auto runs = watch(slot.prop());
  write(source.index, 5);
  EXPECT_EQ(*runs, 1);
  write(source.index, -5);
  EXPECT_EQ(*runs, 2);
}

TEST_F(PropTest, ABindingForAMadeSlotIsRefusedAndLogged) {
  PropSlot<int> slot = PropSlot<int>::from_input(PropSlot<int>::with_default(4));
  const PropSlot<int> before = slot;
  bool called = false;
  {
    kiz_testing::LogCapture capture;
    EXPECT_FALSE(slot.assign(prop_binding(make_binding<int>([&] {
      called = true;
      return 9;
    }))));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, base::Level::Error);
    EXPECT_EQ(records[0].target, "js");
    EXPECT_EQ(records[0].module_path, "kiz_core::element::prop");
    EXPECT_EQ(records[0].message, kBindingAfterMade);
  }
  EXPECT_EQ(slot, before);
  EXPECT_FALSE(called);
  {
    kiz_testing::ScopedMaxLevel off(base::LevelFilter::Off);
    kiz_testing::LogCapture capture;
    EXPECT_FALSE(slot.assign(prop_binding(make_binding<int>([] { return 9; }))));
    EXPECT_TRUE(capture.records().empty());
  }
  EXPECT_TRUE(slot.assign(prop_value(5))) << "plain values still reach a Made slot";
  EXPECT_EQ(slot.prop().get_untracked(), 5);
}

TEST_F(PropTest, MakingASignalBackedSlotSharesTheParentsSignal) {
  PropSlot<int> parent = PropSlot<int>::with_default(1);
  PropSlot<int> made = PropSlot<int>::from_input(parent);
  EXPECT_EQ(made.state, PropState::Made);
  EXPECT_EQ(made.node, parent.node);
  parent.assign(prop_value(2));
  EXPECT_EQ(made.prop().get_untracked(), 2);
  made.assign(prop_value(3));
  EXPECT_EQ(parent.prop().get_untracked(), 3);
  EXPECT_EQ(PropSlot<int>::from_input(made), made);
}

TEST_F(PropTest, MakingABoundSlotMirrorsTheMemoIntoASignalOfItsOwn) {
  const uint32_t parent_scope = rt.create_scope();
  rt.owner = parent_scope;
  const NodeHandle source = signal(1);
  PropSlot<int> parent = PropSlot<int>::with_default(0);
  parent.assign(prop_binding(make_binding<int>([this, source] { return read(source.index) + 100; })));
  rt.owner = kNoneIndex;

  const uint32_t component = rt.create_scope();
  rt.owner = component;
  PropSlot<int> made = PropSlot<int>::from_input(parent);
  rt.owner = kNoneIndex;
  EXPECT_EQ(made.state, PropState::Made);
  EXPECT_NE(made.node, parent.node);
  EXPECT_EQ(made.prop().get_untracked(), 101);

  const auto runs = watch(made.prop());
  write(source.index, 2);
  EXPECT_EQ(made.prop().get_untracked(), 102);
  EXPECT_EQ(*runs, 2);
  made.assign(prop_value(7));
  EXPECT_EQ(made.prop().get_untracked(), 7) << "a written value holds until the memo changes";
  write(source.index, 3);
  EXPECT_EQ(made.prop().get_untracked(), 103);

  rt.dispose_node(parent_scope);  // the memo goes first
  made.assign(prop_value(8));
  EXPECT_EQ(made.prop().get_untracked(), 8) << "the mirror of a gone memo does nothing";
  EXPECT_TRUE(links_mirror());
}

TEST_F(PropTest, TakeFromCopiesASnapshotOrSharesTheNode) {
  PropSlot<int> stored = PropSlot<int>::with_default(1);
  PropSlot<int> given = PropSlot<int>::with_default(5);
  EXPECT_TRUE(stored.take_from(given));
  EXPECT_NE(stored.node, given.node);
  EXPECT_EQ(stored.prop().get_untracked(), 5);
  given.assign(prop_value(6));
  EXPECT_EQ(stored.prop().get_untracked(), 5) << "a snapshot, not the signal";
  EXPECT_FALSE(stored.take_from(PropSlot<int>::with_default(5)));

  PropSlot<int> bound = PropSlot<int>::with_default(0);
  bound.assign(prop_binding(make_binding<int>([] { return 9; })));
  EXPECT_TRUE(stored.take_from(bound));
  EXPECT_EQ(stored, bound);
  EXPECT_FALSE(stored.take_from(bound)) << "the same node already";
}

TEST_F(PropTest, ReadingADisposedPropStopsAndRestoresTheObserver) {
  const uint32_t scope = rt.create_scope();
  rt.owner = scope;
  const PropSlot<int> slot = PropSlot<int>::with_default(1);
  rt.owner = kNoneIndex;
  rt.dispose_node(scope);
  rt.observer = 1234;
  const std::string stale = "a prop read or written after its owner was disposed";
  EXPECT_EQ(panic_message([&] { slot.prop().get_untracked(); }), stale);
  EXPECT_EQ(panic_message([&] { differs_untracked(slot.prop(), 1); }), stale);
  EXPECT_EQ(rt.observer, 1234u);
  rt.observer = kNoneIndex;
}

TEST_F(PropTest, ToBindingReadsThePropTracked) {
  PropSlot<int> slot = PropSlot<int>::with_default(3);
  PropSlot<int> child = PropSlot<int>::with_default(0);
  child.assign(prop_binding(slot.to_binding()));
  EXPECT_EQ(child.prop().get_untracked(), 3);
  slot.assign(prop_value(4));
  EXPECT_EQ(child.prop().get_untracked(), 4);
}

TEST_F(PropTest, DisposedBindingMemoUnderADeadOwnerReadsStale) {
  rt.owner = kiz_core::reactive::kDeadIndex;
  const NodeHandle memo = BindingMemo<int>::new_(make_binding<int>([] { return 1; }));
  rt.owner = kNoneIndex;
  EXPECT_FALSE(rt.is_alive(memo));
}

TEST_F(PropTest, FromHostDecodesResetsOrReportsTheTypeError) {
  JsonHost host;
  PropSlot<bool> checked = PropSlot<bool>::with_default(false);
  const auto decode = [](const HostValue& value) { return value.to_bool(); };
  const auto make_default = [] { return false; };
  EXPECT_EQ(from_host(checked, "checked", host.push_copy(true), make_default, decode), true);
  EXPECT_TRUE(checked.prop().get_untracked());
  EXPECT_EQ(from_host(checked, "checked", host.push_copy(true), make_default, decode), false);
  const HostResult<bool> wrong = from_host(checked, "checked", host.push_copy("yes"), make_default, decode);
  EXPECT_EQ(wrong.error(), "`checked`: expected a boolean, got \"yes\"");
  EXPECT_TRUE(checked.prop().get_untracked());
  EXPECT_EQ(from_host(checked, "checked", std::nullopt, make_default, decode), true) << "reset";
  EXPECT_FALSE(checked.prop().get_untracked());
}

// --- value_eq_dyn and the per-type rule ---

template <class T>
bool equal(T a, T b) {
  return value_eq_dyn<T>(AnyRc(std::in_place_type<T>, std::move(a)), AnyRc(std::in_place_type<T>, std::move(b)));
}

TEST(ValueEqDyn, ComparesByTheTypesOwnEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(equal(nan, nan));
  EXPECT_TRUE(equal(0.0f, -0.0f));
  EXPECT_TRUE(equal<std::optional<SharedStr>>(SharedStr("ab"), SharedStr::copy("ab")))
      << "a static and a shared text with the same bytes";
  EXPECT_TRUE(equal<std::optional<SharedStr>>(SharedStr::copy("ab"), SharedStr("ab")));
  EXPECT_FALSE(equal<std::optional<SharedStr>>(std::nullopt, SharedStr("")));
  EXPECT_TRUE(equal<std::optional<std::string_view>>(std::nullopt, std::nullopt));
  using Texts = std::optional<std::vector<SharedStr>>;
  EXPECT_TRUE(equal<Texts>(std::vector<SharedStr>{"a", "b"}, std::vector<SharedStr>{"a", SharedStr::copy("b")}));
  EXPECT_FALSE(equal<Texts>(std::vector<SharedStr>{"a", "b"}, std::vector<SharedStr>{"b", "a"}));
  using Key = std::optional<std::variant<SharedStr, double>>;
  EXPECT_FALSE(equal<Key>(Key(1.0), Key(SharedStr("1"))));
  using Render = std::shared_ptr<std::function<int()>>;
  const Render f = std::make_shared<std::function<int()>>([] { return 1; });
  EXPECT_TRUE(equal(f, f));
  EXPECT_FALSE(equal(f, std::make_shared<std::function<int()>>([] { return 1; })));
  EXPECT_FALSE(equal(std::vector<float>{1.0f, static_cast<float>(nan)}, std::vector<float>{1.0f, static_cast<float>(nan)}));
  using Pair = std::optional<std::pair<uint32_t, uint32_t>>;
  EXPECT_FALSE(equal<Pair>(std::nullopt, Pair({0, 0})));
}

TEST(ValueEqDyn, ValuesOfOtherTypesAreEqualOnlyWhenNeitherHasThePropsType) {
  EXPECT_TRUE(value_eq_dyn<int>(AnyRc(1.0), AnyRc(std::string("x"))));
  EXPECT_FALSE(value_eq_dyn<int>(AnyRc(1), AnyRc(1.0)));
  EXPECT_FALSE(value_eq_dyn<int>(AnyRc(1.0), AnyRc(1)));
}

}  // namespace
}  // namespace kiz_core::element::prop
