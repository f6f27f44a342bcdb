// The values a view's root node inherits along its hosting chain (extra
// padding, extra margin and the kind-106 text value): what the context
// gathers, and how the first build and the attribute updates of the root
// node merge them and remember them for the next diff.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/core/components/context.hpp>
#include <kiz_core/core/components/text_value.hpp>
#include <kiz_core/core/components/updates.hpp>

#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::ViewRecord;
using components::ViewSource;
using element::Element;
using element::ElementAttrs;
using element::ElementStyle;
using element::StyleValue;
using Four = std::array<float, 4>;
namespace sv = element::style_value;
namespace vu = components::view_update;

constexpr Four kZero{0, 0, 0, 0};

ElementAttrs attrs_with(std::optional<Four> padding, std::optional<Four> margin = std::nullopt,
                        const char* text = nullptr) {
  ElementAttrs attrs;
  attrs.extra_padding = padding;
  attrs.extra_margin = margin;
  if (text != nullptr) {
    attrs.style_values.push_back(StyleValue{components::kTextValueKind, sv::Text{base::SharedStr::copy(text)}});
  }
  return attrs;
}

class InheritedValues : public ViewTreeTest {
 protected:
  void SetUp() override {
    ViewTreeTest::SetUp();
    tree.next_node_id = 101;
    create(1);
  }

  ViewRecord& view(uint32_t id) { return *tree.find_view(id); }

  // mount: a plain view on a new node `id` under node 1.
  void mount(uint32_t id, std::optional<ElementAttrs> view_attrs) {
    create(id, 1);
    mount_plain_view(id);
    view(id).attrs = std::move(view_attrs);
  }

  // render: one render of view `id`, its record out of the table for the call.
  void render(uint32_t id, Element element) {
    std::optional<ViewRecord> record = tree.take_view(id);
    ASSERT_TRUE(record.has_value()) << "view " << id;
    tree.set_view_root(id, *record, std::move(element));
    tree.put_view(id, std::move(*record));
    flush();
  }

  // update: an attribute update of node `node` built by view `id`.
  void update(uint32_t id, uint32_t node, ElementAttrs attrs) {
    tree.view_updates->push(vu::Attrs{id, node, std::make_unique<ElementAttrs>(std::move(attrs))});
    flush();
  }

  void save_base(uint32_t id, uint32_t node, const ElementAttrs& attrs) {
    tree.save_node_base(view(id), node, attrs, ElementStyle{}, {}, {});
  }

  const ExtraInsets* insets_of(uint32_t id) const { return tree.node(*tree.lookup(id)).extra_insets.get(); }
  Four padding_of(uint32_t id) const { return insets_of(id) != nullptr ? insets_of(id)->padding : kZero; }
  Four margin_of(uint32_t id) const { return insets_of(id) != nullptr ? insets_of(id)->margin : kZero; }
};

TEST_F(InheritedValues, a_chain_takes_each_value_from_the_last_view_that_sets_it) {
  // View 20 is hosted by 21, which is hosted by 22.
  ViewRecord viewed = ViewRecord::make(ViewSource::none(), nullptr, {}, std::nullopt);
  viewed.hosted = 1;
  viewed.host = 21;
  viewed.attrs = attrs_with(Four{1, 1, 1, 1}, std::nullopt, "view");
  ViewRecord host = ViewRecord::make(ViewSource::none(), nullptr, {}, std::nullopt);
  host.hosted = 1;
  host.host = 22;
  host.attrs = attrs_with(Four{2, 2, 2, 2}, Four{3, 3, 3, 3});
  ViewRecord outer = ViewRecord::make(ViewSource::none(), nullptr, {}, std::nullopt);
  outer.attrs = ElementAttrs{};
  outer.attrs->accessibility_label = base::SharedStr::from_static("sets nothing inherited");
  tree.put_view(21, std::move(host));
  tree.put_view(22, std::move(outer));

  const components::InheritedContext context = tree.inherited_context(viewed);
  EXPECT_EQ(context.computed, 1);
  EXPECT_EQ(context.attrs_seen, 1);
  EXPECT_EQ(context.value_a, (Four{2, 2, 2, 2})) << "the host's value over the view's";
  EXPECT_EQ(context.value_b, (Four{3, 3, 3, 3}));
  ASSERT_TRUE(context.shared_value.has_value()) << "a host without a text value keeps the view's";
  EXPECT_EQ(context.shared_value->text, "view");

  const ElementAttrs merged = components::with_inherited(context, attrs_with(std::nullopt, std::nullopt, "own"));
  EXPECT_EQ(merged.extra_padding, context.value_a);
  EXPECT_EQ(merged.extra_margin, context.value_b);
  ASSERT_EQ(merged.style_values.size(), 1u) << "the text value is upserted";
  EXPECT_EQ(components::text_value(merged), std::optional<base::SharedStr>(base::SharedStr::copy("view")));

  // A view that is not hosted and has no attributes inherits nothing.
  ViewRecord alone = ViewRecord::make(ViewSource::none(), nullptr, {}, std::nullopt);
  const components::InheritedContext none = tree.inherited_context(alone);
  EXPECT_EQ(none.computed, 0);
  EXPECT_EQ(none.attrs_seen, 0);
  EXPECT_FALSE(none.value_a || none.value_b || none.shared_value);
}

TEST_F(InheritedValues, the_root_node_shows_its_views_values_from_the_first_build_on) {
  const Four padding{4, 4, 4, 4};
  mount(5, attrs_with(padding, std::nullopt, "view"));
  Element element;
  element.attrs.accessibility_label = base::SharedStr::from_static("A");
  render(5, std::move(element));
  EXPECT_EQ(padding_of(5), padding) << "the first build merges the view's values";
  EXPECT_EQ(view(5).inherited_a, padding);
  ASSERT_TRUE(view(5).inherited_shared.has_value());
  EXPECT_EQ(view(5).inherited_shared->text, "view");

  // A bound attribute of the root node changes: the padding stays.
  ElementAttrs own;
  own.accessibility_label = base::SharedStr::from_static("A");
  save_base(5, 5, own);
  own.accessibility_label = base::SharedStr::from_static("B");
  update(5, 5, own);
  EXPECT_EQ(tree.labels.at(5), "B");
  EXPECT_EQ(padding_of(5), padding) << "an update keeps the inherited padding";
  EXPECT_EQ(view(5).inherited_a, padding);

  // The view's attributes change: the next render shows the new value.
  const Four wider{6, 6, 6, 6};
  view(5).attrs = attrs_with(wider);
  Element again;
  again.attrs.accessibility_label = base::SharedStr::from_static("B");
  render(5, std::move(again));
  EXPECT_EQ(padding_of(5), wider);
  EXPECT_FALSE(view(5).inherited_shared.has_value()) << "the view no longer has a text value";
}

TEST_F(InheritedValues, an_update_of_another_node_uses_no_inherited_context) {
  mount(5, attrs_with(Four{4, 4, 4, 4}, Four{5, 5, 5, 5}, "view"));
  create(6, 5);
  save_base(5, 6, ElementAttrs{});
  ElementAttrs own;
  own.accessibility_label = base::SharedStr::from_static("C");
  update(5, 6, own);
  EXPECT_EQ(tree.labels.at(6), "C");
  EXPECT_EQ(insets_of(6), nullptr) << "nothing inherited reaches the node";
  EXPECT_FALSE(view(5).inherited_a || view(5).inherited_b || view(5).inherited_shared)
      << "the view remembers nothing for another node";
}

TEST_F(InheritedValues, the_remembered_values_stand_in_for_what_the_root_node_shows) {
  const Four p1{1, 1, 1, 1};
  const Four p2{2, 2, 2, 2};
  const Four own{7, 7, 7, 7};
  struct Case {
    const char* name;
    std::optional<Four> before;  // the view's padding at the first update
    std::optional<Four> after;   // and at the second
    std::optional<Four> own;     // the root node's own padding, both times
    Four shown;                  // the node's padding after the second update
  };
  const std::vector<Case> cases = {
      {"the view's value changes", p1, p2, std::nullopt, p2},
      {"the view's value goes and the node's own comes back", p1, std::nullopt, own, own},
      {"the view's value goes and nothing is left", p1, std::nullopt, std::nullopt, kZero},
      {"the view's value comes over the node's own", std::nullopt, p2, own, p2},
      {"nothing changes", p1, p1, own, p1},
  };
  uint32_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    mount(id, attrs_with(c.before, Four{3, 3, 3, 3}));
    save_base(id, id, ElementAttrs{});
    update(id, id, attrs_with(c.own));
    EXPECT_EQ(padding_of(id), c.before.value_or(c.own.value_or(kZero)));
    EXPECT_EQ(margin_of(id), (Four{3, 3, 3, 3}));
    view(id).attrs = attrs_with(c.after);
    update(id, id, attrs_with(c.own));
    EXPECT_EQ(padding_of(id), c.shown);
    EXPECT_EQ(margin_of(id), kZero) << "the margin the view no longer gives is taken back";
    EXPECT_EQ(view(id).inherited_a, c.after ? c.after : c.own);
  }
}

}  // namespace
}  // namespace kiz_core::core::testing
