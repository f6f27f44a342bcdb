// The component update pass: content that instances render while the pass
// runs is mounted by further cycles of the same pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace er = element::reactive;
using ComponentPassTest = ViewTreeTest;
using Texts = std::vector<std::string>;

TEST_F(ComponentPassTest, nested_instances_shown_by_one_write_are_all_mounted_by_one_pass) {
  er::Signal<bool> outer;
  tree.mount_root_view([&] {
    outer = er::Signal<bool>::new_(false);
    const er::Signal<bool> shown = outer;
    return box(region([shown] { return shown.get(); }, [] {
      return box(text("outer"), region([] { return true; }, [] {
        return box(text("inner"), region([] { return true; }, [] { return text("deepest"); }));
      }));
    }));
  });
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), Texts{});

  outer.set(true);
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), (Texts{"outer", "inner", "deepest"}));
  EXPECT_TRUE(tree.view_updates->take().empty()) << "the pass leaves nothing queued";

  outer.set(false);
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), Texts{});
}

TEST_F(ComponentPassTest, a_render_that_shows_an_earlier_instance_is_followed_in_the_same_pass) {
  er::Signal<bool> first;
  er::Signal<bool> second;
  tree.mount_root_view([&] {
    first = er::Signal<bool>::new_(false);
    second = er::Signal<bool>::new_(false);
    const er::Signal<bool> a = first;
    const er::Signal<bool> b = second;
    return box(region([a] { return a.get(); }, [] { return text("first"); }),
               region([b] { return b.get(); }, [a] {
                 // Rendering the second region shows the first one.
                 a.set(true);
                 return text("second");
               }));
  });
  tree.update_components();
  second.set(true);
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), (Texts{"first", "second"}));
  EXPECT_TRUE(tree.view_updates->take().empty());
}

}  // namespace
}  // namespace kiz_core::core::testing
