// A new view record: the four parts it is made from, and everything else at
// its start value.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/components/view_record.hpp>

namespace kiz_core::core::testing {
namespace {

using components::ViewRecord;

TEST(ViewRecordMake, keeps_its_four_parts_and_starts_everything_else_empty) {
  auto type = std::make_shared<const components::ViewType>(components::ViewType{"card", 1});
  auto instance = std::make_shared<components::RootView>();
  std::vector<style::StyleDecl> decls(2);
  const ViewRecord view =
      ViewRecord::make(components::ViewSource::of_instance(instance), type, {7, 9}, decls);

  // The parts, stored as given.
  EXPECT_EQ(view.source.tag, 1u);
  EXPECT_EQ(view.source.instance, instance);
  EXPECT_EQ(view.view_type, type);
  EXPECT_EQ(view.child_ids, (std::vector<uint32_t>{7, 9}));
  ASSERT_TRUE(view.own_decls.has_value());
  EXPECT_EQ(view.own_decls->size(), 2u);

  // Every list and map empty.
  EXPECT_FALSE(view.own_entry.has_value());
  EXPECT_TRUE(view.slot_ids.empty());
  EXPECT_TRUE(view.handlers.empty());
  EXPECT_TRUE(view.native_entries.empty());
  EXPECT_TRUE(view.extras.empty());
  EXPECT_TRUE(view.named_contents.empty());
  EXPECT_TRUE(view.saved_bases.empty());
  EXPECT_TRUE(view.pass_list.empty());
  EXPECT_TRUE(view.added_classes.empty());
  // Not hosted, not placed, no remembered inherited values.
  EXPECT_EQ(view.hosted, 0u);
  EXPECT_EQ(view.host, 0u);
  EXPECT_FALSE(view.inherited_a.has_value());
  EXPECT_FALSE(view.inherited_b.has_value());
  EXPECT_FALSE(view.inherited_shared.has_value());
  EXPECT_EQ(view.placement, components::Placement{});
  // Every optional absent.
  EXPECT_EQ(view.rules, nullptr);
  EXPECT_TRUE(view.events.empty());
  EXPECT_FALSE(view.attrs.has_value());
  EXPECT_FALSE(view.children_signal.has_value());
  EXPECT_FALSE(view.mounted_signal.has_value());
  EXPECT_FALSE(view.row_owner.has_value());
  EXPECT_FALSE(view.child_owner.has_value());
  EXPECT_FALSE(view.root_state.has_value());
  EXPECT_FALSE(view.root_component.has_value());
  EXPECT_FALSE(view.class_list.has_value());
  EXPECT_EQ(view.list_binding, 0u);
  EXPECT_EQ(view.child_owner_kind, 0u);
  EXPECT_EQ(view.reported_mounted, 0u);
  EXPECT_EQ(view.refresh_queued, 0u);
  EXPECT_EQ(view.pass_flag, 0u);
  EXPECT_TRUE(view.first_render);
}

TEST(ViewRecordMake, without_declarations_none_are_kept) {
  const ViewRecord view = ViewRecord::make(components::ViewSource::none(), nullptr, {}, std::nullopt);
  EXPECT_EQ(view.source.tag, 0u);
  EXPECT_EQ(view.view_type, nullptr);
  EXPECT_TRUE(view.child_ids.empty());
  EXPECT_FALSE(view.own_decls.has_value());
}

}  // namespace
}  // namespace kiz_core::core::testing
