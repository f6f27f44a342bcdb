// Children built for a node that an instance stands at: the fills become
// the instance's slots and the owner's lists forward to them; the other
// views are passed to the instance through the host layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/instance.hpp>
#include <kiz_core/core/components/reconcile.hpp>

#include "core/components/child_entries.hpp"
#include "core/components/host_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::Anchor;
using components::ComponentChildEntry;
using components::ContentForward;
using components::NamedContent;
using components::NamedContentItem;
using components::Placement;
using components::ViewRecord;
namespace ck = components::child_kind;
namespace mode = components::outlet_mode;
using ViewList = std::vector<uint32_t>;
using Items = std::vector<NamedContentItem>;

constexpr uint32_t kOwner = 40;  // the view whose template holds the instance
constexpr uint32_t kNode = 10;   // the instance whose children are built
constexpr uint32_t kOutlet = 20; // where kNode shows its passed children
constexpr uint32_t kOther = 12;  // another instance, showing its children under 21

ComponentChildEntry view(uint32_t id) { return ComponentChildEntry::new_(id, ck::PlacedNode{}); }

NamedContentItem item(uint32_t id) { return {0, id, {}}; }
NamedContentItem nested(std::string_view name) { return {2, 0, name}; }

NamedContent slot(std::string_view name, Items items, Placement placement = {},
                  std::optional<ContentForward> forward = std::nullopt) {
  return NamedContent{std::move(items), placement, name, forward, kOwner};
}

// Elements as a template gives them.
element::Element placed(uint32_t id) {
  element::Element element;
  element.kind = element::kind::Placed{id};
  return element;
}
element::Element outlet() {
  element::Element element;
  element.kind = element::kind::ChildrenSlot{};
  return element;
}
element::Element shows(std::string_view name) {
  element::Element element;
  element.kind = element::kind::ResolvedRef{name};
  return element;
}
element::Element filled(std::string_view name) {
  element::Element element;
  element.kind = element::kind::Named{name};
  return element;
}
template <class... Children>
std::vector<element::Element> elements(Children... children) {
  std::vector<element::Element> out;
  (out.push_back(std::move(children)), ...);
  return out;
}

std::string describe(const std::vector<NamedContent>& slots) {
  std::string out;
  for (const NamedContent& s : slots) {
    out += std::string(s.name) + "[";
    for (const NamedContentItem& i : s.items) {
      out += i.tag == 0 || i.tag == 1 ? std::to_string(i.tag) + ":" + std::to_string(i.id)
                                      : "outlet:" + std::string(i.name);
      out += " ";
    }
    out += "] mode " + std::to_string(s.placement.kind) + " at " + std::to_string(s.placement.target) +
           " anchor " + std::to_string(s.placement.anchor.kind) + "/" + std::to_string(s.placement.anchor.id);
    if (s.forward) out += " forward " + std::to_string(s.forward->view) + "/" + std::string(s.forward->name);
    out += " owner " + std::to_string(s.owner) + "; ";
  }
  return out;
}

class HostedChildrenTest : public HostTreeTest {
 protected:
  // The owner is out of the view table, as while its build runs.
  ViewRecord owner = ViewRecord::make(components::ViewSource::none(), nullptr, {}, std::nullopt);

  void SetUp() override {
    HostTreeTest::SetUp();
    create(kOutlet);
    create(21);
    instance(kNode, {mode::kDirect, kOutlet, {}});
    instance(kOther, {mode::kDirect, 21, {}});
  }

  // pass: views already passed to instance `id`, shown under `under`.
  void pass(uint32_t id, uint32_t under, ViewList views) {
    for (const uint32_t v : views) {
      if (!exists(v)) create(v);
      ASSERT_TRUE(tree.apply(op::Insert{false, 0, under, v}).has_value());
    }
    record(id).children_views = std::move(views);
  }

  // given: views passed to the owner; its template places them.
  void given(ViewList views) {
    for (const uint32_t v : views) {
      if (!exists(v)) create(v);
    }
    owner.child_ids = std::move(views);
  }

  std::vector<ComponentChildEntry> build(std::vector<element::Element> children,
                                         std::vector<ComponentChildEntry> old = {}) {
    return tree.build_node_children(kNode, std::move(old), std::move(children), kOwner, owner);
  }

  void place(const std::vector<ComponentChildEntry>& list) {
    tree.place_hosted_children(kNode, list, kOwner, owner);
  }
};

TEST_F(HostedChildrenTest, passed_views_go_through_the_host_layer_into_the_instances_content) {
  auto spec = std::make_shared<components::ComponentSpec>();
  spec->slots = {"header"};
  record(kNode).spec = spec;
  given({30, 31, 32, 33});
  pass(kNode, kOutlet, {31});
  // 32 is hosted by the node already; 33 asks for its slot too.
  const base::SharedStr header("header");
  hosts().hosted_view_requests.insert_or_assign(32, header);
  hosts().hosted_view_requests.insert_or_assign(33, header);
  hosts().view_hosts.emplace(32, kNode);
  record(kNode).hosted_views = {{header, 32}};

  build(elements(placed(33), placed(30), placed(32), placed(31)));

  // 33 joins the slot; 32 is not offered again (it would move behind 33).
  const std::vector<std::pair<base::SharedStr, uint32_t>> hosted{{header, 32}, {header, 33}};
  EXPECT_EQ(record(kNode).hosted_views, hosted);
  EXPECT_EQ(hosts().view_hosts.at(33), kNode);
  // The plain views are the instance's passed children, in entry order,
  // shown by its outlet; none stands under the instance node itself.
  EXPECT_EQ(record(kNode).children_views, (ViewList{30, 31}));
  EXPECT_EQ(children(kOutlet), (ViewList{30, 31}));
  EXPECT_TRUE(children(kNode).empty());
}

struct PassCase {
  const char* what;
  ViewList before;
  bool offered;
  ViewList after;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.what; }

class PassedViewsTest : public HostedChildrenTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassedViewsTest, plain_views_are_offered_again_only_when_the_passed_children_differ) {
  const PassCase& c = GetParam();
  given({30, 31, 32});
  pass(kNode, kOutlet, c.before);
  // The host layer writes the signal at every passed child it takes.
  auto seen = element::reactive::Signal<ViewList>::new_({999});
  record(kNode).children_signal = seen.handle;

  build(elements(placed(30), placed(31), placed(32)));

  EXPECT_EQ(seen.get_untracked() != ViewList{999}, c.offered);
  EXPECT_EQ(record(kNode).children_views, c.after);
  EXPECT_EQ(children(kOutlet), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassedViewsTest,
    ::testing::Values(PassCase{"already passed in order: no operation", {30, 31, 32}, false, {30, 31, 32}},
                      PassCase{"passed in another order: put in order", {32, 30, 31}, true, {30, 31, 32}},
                      PassCase{"one missing: all offered, the missing one placed", {30, 32}, true, {30, 31, 32}}));

TEST_F(HostedChildrenTest, outlets_built_for_the_instance_record_the_hosted_placement) {
  given({30, 31});
  create(34);
  owner.named_contents = {slot("title", {item(34)}), slot("unused", {})};

  // The children outlet, then the title outlet showing 34, then a fill.
  std::vector<ComponentChildEntry> built = build(elements(outlet(), shows("title"), filled("f")));
  const Placement children_at{mode::kHosted, kNode, Anchor{1, 34}};
  EXPECT_EQ(owner.placement, children_at);
  EXPECT_EQ(owner.find_named("title")->placement, (Placement{mode::kHosted, kNode, Anchor{0, 0}}));
  EXPECT_EQ(owner.find_named("unused")->placement, Placement{});
  EXPECT_EQ(record(kNode).children_views, (ViewList{30, 31, 34}));

  // The next build places the outlet again: the owner's children, one
  // more now, are still passed to the instance.
  given({30, 31, 32});
  built = build(elements(outlet(), shows("title")), std::move(built));
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.front().tag(), components::child_tag::kViewChildren);
  EXPECT_EQ(owner.placement, children_at);
  EXPECT_EQ(record(kNode).children_views, (ViewList{30, 31, 32, 34}));
  EXPECT_EQ(children(kOutlet), (ViewList{30, 31, 32, 34}));
}

TEST_F(HostedChildrenTest, a_slot_outlet_before_a_component_node_anchors_on_that_node) {
  // Instance 5 of the owner's template places nothing yet.
  owner.named_contents = {slot("title", {})};
  components::InstanceEntry nested;
  nested.owner_view = kOwner;
  tree.view_state().instances.emplace(5, std::move(nested));
  components::Reconciled built;
  built.entries = entries(ref("title"), ComponentChildEntry::new_instance(5));
  tree.place_view_outlets(built, owner, mode::kHosted, kNode, Anchor{});
  EXPECT_EQ(owner.find_named("title")->placement, (Placement{mode::kHosted, kNode, Anchor{2, 5}}));
}

TEST_F(HostedChildrenTest, the_owners_lists_that_a_fill_shows_further_forward_to_the_instance) {
  // Instance 5, made by the owner, shows the owner's "deep"; instance 6,
  // made by another view, shows "foreign".
  components::InstanceEntry deep;
  deep.owner_view = kOwner;
  deep.entries = entries(ref("deep"));
  tree.view_state().instances.emplace(5, std::move(deep));
  components::InstanceEntry foreign;
  foreign.owner_view = 41;
  foreign.entries = entries(ref("foreign"));
  tree.view_state().instances.emplace(6, std::move(foreign));
  owner.named_contents = {
      slot("sub", {}),
      slot("deep", {}),
      slot("foreign", {}),
      slot("stale", {}, {}, ContentForward{kNode, "gone"}),
      slot("elsewhere", {}, {}, ContentForward{99, "x"}),
      slot("plain", {}),
  };

  place(entries(fill("header", entries(view(30), ref("sub"))),
                fill("body", entries(ComponentChildEntry::new_instance(5), ComponentChildEntry::new_instance(6))),
                ref("plain")));

  struct Expect {
    std::string_view list;
    bool forwarded;
    uint32_t view;
    std::string_view fill;
  };
  const Expect expected[] = {
      {"sub", true, kNode, "header"},  // a nested outlet of the fill
      {"deep", true, kNode, "body"},   // shown by an instance the owner made
      {"foreign", false, 0, {}},       // shown for another view
      {"stale", false, 0, {}},         // pointed at the node; no fill shows it now
      {"elsewhere", true, 99, "x"},    // points elsewhere: left alone
      {"plain", false, 0, {}},         // shown outside any fill
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.list);
    const std::optional<ContentForward>& forward = owner.find_named(e.list)->forward;
    ASSERT_EQ(forward.has_value(), e.forwarded);
    if (forward) {
      EXPECT_EQ(forward->view, e.view);
      EXPECT_EQ(forward->name, e.fill);
    }
  }
}

TEST_F(HostedChildrenTest, the_instances_slots_are_made_from_the_fills_keeping_where_a_slot_shows) {
  const Placement shown{mode::kDirect, kOutlet, Anchor{1, 30}};
  record(kNode).slots = {slot("header", {item(30)}, shown, ContentForward{kOther, "top"}), slot("gone", {item(31)})};
  create(30);
  create(31);

  // A fill keeps its entries with a node, instances and nested outlets, in
  // order; an entry without a node (an outlet, a nested fill) gives nothing.
  place(entries(fill("header", entries(view(30), ComponentChildEntry::new_(0, ck::ViewChildren{}), ref("sub"),
                                       ComponentChildEntry::new_instance(5), fill("inner", entries(view(31))))),
                fill("footer", entries(view(32)))));

  const std::vector<NamedContent> expected = {
      slot("header", {item(30), nested("sub"), {1, 5, {}}}, shown, ContentForward{kOther, "top"}),
      slot("footer", {item(32)}),
  };
  EXPECT_EQ(describe(record(kNode).slots), describe(expected));
}

// A changed fill: the instance at kNode shows "header" [30, 31] directly
// under kOutlet before 33, and "footer" [32] in the content of kOther,
// whose outlet shows it under 21.
class SlotChangeTest : public HostedChildrenTest {
 protected:
  void SetUp() override {
    HostedChildrenTest::SetUp();
    for (const uint32_t v : {30u, 31u, 33u}) create(v, kOutlet);
    pass(kOther, 21, {32});
    create(34);
    record(kNode).slots = {slot("header", {item(30), item(31)}, {mode::kDirect, kOutlet, Anchor{1, 33}}),
                           slot("footer", {item(32)}, {mode::kHosted, kOther, {}})};
    take_dirty();
  }
};

struct ChangeCase {
  const char* what;
  std::function<std::vector<ComponentChildEntry>()> fills;
  bool dirty;
  ViewList outlet;  // kOutlet's children after
  ViewList other;   // kOther's passed children after
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class SlotChangeCases : public SlotChangeTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SlotChangeCases, views_that_leave_a_slot_go_from_where_it_showed_them) {
  const ChangeCase& c = GetParam();
  place(c.fills());
  const ViewList dirty = take_dirty();
  EXPECT_EQ(std::count(dirty.begin(), dirty.end(), kNode), c.dirty ? 1 : 0);
  EXPECT_EQ(children(kOutlet), c.outlet);
  EXPECT_EQ(record(kOther).children_views, c.other);
  EXPECT_EQ(children(21), c.other);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotChangeCases,
    ::testing::Values(
        ChangeCase{"the same fills: nothing moves",
                   [] { return entries(fill("header", entries(view(30), view(31))), fill("footer", entries(view(32)))); },
                   false, {30, 31, 33}, {32}},
        ChangeCase{"a view leaves a direct slot: it is detached",
                   [] { return entries(fill("header", entries(view(30))), fill("footer", entries(view(32)))); },
                   true, {30, 33}, {32}},
        ChangeCase{"a hosted slot's fill goes: its view is taken from that instance",
                   [] { return entries(fill("header", entries(view(30), view(31)))); }, true, {30, 31, 33}, {}},
        ChangeCase{"the same views in another order: every slot is placed again",
                   [] { return entries(fill("header", entries(view(31), view(30))), fill("footer", entries(view(32)))); },
                   true, {31, 30, 33}, {32}},
        ChangeCase{"a view joins the hosted slot: it goes into that instance",
                   [] {
                     return entries(fill("header", entries(view(30), view(31))),
                                    fill("footer", entries(view(34), view(32))));
                   },
                   true, {30, 31, 33}, {34, 32}}));

TEST_F(SlotChangeTest, a_departure_from_an_unplaced_slot_follows_its_forwards) {
  // kNode's "aside" [35] is unplaced and forwards to kOther's "side", which
  // forwards to instance 14's "end": the views that leave go from there.
  instance(14, {mode::kDirect, 22, {}});
  create(22);
  struct Case {
    const char* what;
    Placement end;
    std::optional<ContentForward> end_forward;
    bool taken_from_14;
  };
  const Case cases[] = {
      {"the chain ends at a hosted slot: taken through the host layer", {mode::kHosted, 14, {}}, std::nullopt, true},
      {"the chain ends unplaced: only detached", {}, std::nullopt, false},
      {"the chain comes back round: only detached", {}, ContentForward{kNode, "aside"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pass(14, 22, {35});
    record(kNode).slots = {slot("aside", {item(35)}, {}, ContentForward{kOther, "side"})};
    record(kOther).slots = {slot("side", {item(35)}, {}, ContentForward{14, "end"})};
    record(14).slots = {slot("end", {item(35)}, c.end, c.end_forward)};

    place(entries(fill("aside", {})));

    EXPECT_EQ(parent_of(35), 0u);
    EXPECT_EQ(record(14).children_views, c.taken_from_14 ? ViewList{} : ViewList{35});
  }
}

}  // namespace
}  // namespace kiz_core::core::testing
