#include <kiz_core/element/back.hpp>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element {
namespace {

using kiz_core::reactive::EqualityMode;
using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::testing::RuntimeTest;

class BackTest : public RuntimeTest {
 protected:
  NodeHandle flag(bool value) {
    return rt.create_signal(base::AnyRc(value), EqualityMode::Comparator, &kiz_core::reactive::compare_as<bool>);
  }
};

TEST_F(BackTest, DisposeWithOwnerEndsTheNodeWithTheOwner) {
  const uint32_t owner = rt.create_scope();
  const NodeHandle node = signal(1);
  rt.owner = owner;
  dispose_with_owner(node);
  dispose_with_owner(std::nullopt);
  rt.owner = kNoneIndex;
  EXPECT_TRUE(rt.is_alive(node));
  rt.dispose_node(owner);
  EXPECT_FALSE(rt.is_alive(node));
}

TEST(BackRegistration, ReleasingRemovesTheFirstEntryOfItsKey) {
  auto list = BackHandlerList::make();
  int first_key = 0;
  int second_key = 0;
  const auto handler = make_shared_fn<bool()>([] { return true; });
  BackRegistration a = list->add(&first_key, handler);
  BackRegistration b = list->add(&first_key, make_shared_fn<bool()>([] { return false; }));
  std::optional<BackRegistration> c(list->add(&second_key, handler));
  a = BackRegistration();
  ASSERT_EQ(list->entries().size(), 2u);
  EXPECT_FALSE((*list->entries()[0].handler)()) << "the first entry of the key went";
  EXPECT_FALSE(list->emptied());
  c.reset();
  EXPECT_FALSE(list->emptied()) << "one of two removed";
  b = BackRegistration();
  EXPECT_TRUE(list->emptied()) << "the only one removed";
  EXPECT_TRUE(list->entries().empty());
}

TEST(BackRegistration, ReleasingAfterTheListWentDoesNothing) {
  int key = 0;
  std::optional<BackRegistration> kept;
  {
    auto list = BackHandlerList::make();
    kept.emplace(list->add(&key, make_shared_fn<bool()>([] { return true; })));
  }
  kept.reset();
  BackRegistration empty;
}

struct StatusStack {};
struct OtherStack {};

TEST_F(BackTest, AKindOneLayerIsTopmostOnlyWithoutOtherLayers) {
  const NodeHandle shown = flag(true);
  const uint32_t owner_a = rt.create_scope();
  rt.owner = owner_a;
  const element::reactive::Memo<bool> a = LayerStack<StatusStack>::register_(1, shown);
  rt.owner = kNoneIndex;
  EXPECT_TRUE(a.get_untracked());

  const uint32_t owner_b = rt.create_scope();
  rt.owner = owner_b;
  const element::reactive::Memo<bool> b = LayerStack<StatusStack>::register_(0, shown);
  rt.owner = kNoneIndex;
  EXPECT_FALSE(a.get_untracked());
  EXPECT_TRUE(b.get_untracked());

  rt.dispose_node(owner_b);
  EXPECT_TRUE(a.get_untracked()) << "the other layer left with its owner";
  EXPECT_EQ(LayerStack<StatusStack>::shared(), LayerStack<StatusStack>::shared());
  EXPECT_NE(LayerStack<StatusStack>::shared(), LayerStack<OtherStack>::shared());
}

TEST_F(BackTest, ALayerFollowsItsValue) {
  const NodeHandle first_shown = flag(true);
  const NodeHandle second_shown = flag(true);
  const element::reactive::Memo<bool> first = LayerStack<OtherStack>::register_(0, first_shown);
  const element::reactive::Memo<bool> second = LayerStack<OtherStack>::register_(0, second_shown);
  EXPECT_FALSE(first.get_untracked());
  EXPECT_TRUE(second.get_untracked());
  rt.set_value(second_shown.index, base::AnyRc(false));
  EXPECT_TRUE(first.get_untracked());
  EXPECT_FALSE(second.get_untracked());
  rt.set_value(second_shown.index, base::AnyRc(true));
  EXPECT_TRUE(second.get_untracked()) << "it is registered again, last";
}

}  // namespace
}  // namespace kiz_core::element
