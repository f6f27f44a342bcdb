// The roots of views: component roots, element roots applied to the view
// node, wrapping, the root kind of fresh view nodes and refused mounts; and
// the records around views: text children, class lists and view records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_testing/log_capture.hpp>

#include "components/stub_component.hpp"
#include "components/view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::RootState;
using components::TextResult;
using components::ViewRecord;
using components::ViewSource;
using element::Element;

constexpr std::string_view kKindRefused =
    "a component's root takes its kind only when it is first mounted; it is placed in a view";

// TestComponent: a component object of a fixed type name whose view is one
// text element.
class TestComponent final : public testing::StubComponent {
 public:
  TestComponent(std::string type, std::string text) : StubComponent(std::move(type)), text_(std::move(text)) {}
  Element view() override { return Element::text_node(text_); }

 private:
  std::string text_;
};

Element component(std::string type, std::string text) {
  return Element::new_(element::BoxedComponent(new TestComponent(std::move(type), std::move(text))));
}

class ViewRootTest : public ViewTreeTest {
 protected:
  void SetUp() override {
    ViewTreeTest::SetUp();
    // Ids made by hand stay below the ones the tree takes.
    tree.next_node_id = 101;
    create(1);
    create(5, 1);
    mount_render_view(5);
  }

  // mount_render_view: a view whose source is an instance object.
  void mount_render_view(uint32_t node) {
    tree.put_view(node, ViewRecord::make(ViewSource::of_instance(std::make_shared<components::RootView>()),
                                         nullptr, {}, std::nullopt));
  }

  // render: one render of view `view`, its record out of the table for the call.
  void render(uint32_t view, Element element) {
    std::optional<ViewRecord> record = tree.take_view(view);
    ASSERT_TRUE(record.has_value()) << "view " << view;
    tree.set_view_root(view, *record, std::move(element));
    tree.put_view(view, std::move(*record));
    flush();
  }

  const RootState* state(uint32_t view) const {
    const ViewRecord* record = tree.find_view(view);
    return record != nullptr && record->root_state ? &*record->root_state : nullptr;
  }

  TreeNodeKind kind_of(uint32_t id) const { return tree.node(*tree.lookup(id)).kind; }

  static std::vector<std::string> messages(const kiz_testing::LogCapture& capture) {
    std::vector<std::string> out;
    for (const kiz_testing::CapturedRecord& record : capture.records()) {
      if (record.target == "js" && record.module_path == "kiz_core::core::components") {
        out.push_back(record.message);
      }
    }
    return out;
  }
};

// --- Text child ----------------------------------------------------------------

TEST_F(ViewRootTest, ATextChildIsKeptWhileItsTextStaysAndMadeAgainWithANewId) {
  const auto s = [](const char* text) { return std::optional(base::SharedStr::from_static(text)); };
  TextResult first = tree.update_text_child(5, 5, s("hello"), {});
  ASSERT_EQ(children(5), std::vector<uint32_t>{first.text_node});
  EXPECT_EQ(text_of(first.text_node), "hello");
  EXPECT_EQ(tree.owner_map.at(first.text_node), 5u);

  const uint32_t counter = tree.next_node_id;
  TextResult same = tree.update_text_child(5, 5, std::optional(base::SharedStr::from_string("hello")),
                                           std::move(first));
  EXPECT_EQ(same.text_node, children(5).front());
  EXPECT_EQ(tree.next_node_id, counter);

  TextResult changed = tree.update_text_child(5, 5, s("bye"), std::move(same));
  EXPECT_EQ(children(5), std::vector<uint32_t>{changed.text_node});
  EXPECT_EQ(text_of(changed.text_node), "bye");

  const uint32_t old_id = changed.text_node;
  TextResult gone = tree.update_text_child(5, 5, std::nullopt, std::move(changed));
  EXPECT_FALSE(gone.text.has_value());
  EXPECT_TRUE(children(5).empty());
  EXPECT_FALSE(exists(old_id));
  EXPECT_FALSE(tree.owner_map.contains(old_id)) << "a released child leaves the view registry";

  TextResult again = tree.update_text_child(5, 5, s("bye"), std::move(gone));
  EXPECT_EQ(again.text_node, old_id + 2) << "a new id, two above the last one taken";
}

// --- Class list ------------------------------------------------------------------

TEST_F(ViewRootTest, TheClassListJoinsTheBaseStringAndTheAddedClasses) {
  struct Case {
    const char* name;
    const char* base;
    std::vector<const char*> added;
    std::optional<std::string> list;
  };
  const Case cases[] = {
      {"base and two classes", "card", {"a", "b"}, "card a b"},
      {"an empty base keeps the leading space", "", {"x"}, " x"},
      {"all blank", "  ", {" ", "\t"}, std::nullopt},
      {"nothing at all", "", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRecord* view = tree.find_view(5);
    ASSERT_NE(view, nullptr);
    view->base_classes = base::SharedStr::from_static(c.base);
    view->added_classes.clear();
    for (const char* added : c.added) view->added_classes.push_back(base::SharedStr::from_static(added));
    tree.refresh_view_classes(5);
    const std::optional<base::SharedStr>& list = tree.find_view(5)->class_list;
    ASSERT_EQ(list.has_value(), c.list.has_value());
    if (list) {
      EXPECT_EQ(list->view(), *c.list);
    }
  }
}

TEST_F(ViewRootTest, EqualClassStringsShareOneInternedText) {
  mount_render_view(7);
  for (uint32_t view : {5u, 7u}) {
    tree.find_view(view)->base_classes = base::SharedStr::from_string("row");
    tree.find_view(view)->added_classes = {base::SharedStr::from_string("active")};
    tree.refresh_view_classes(view);
  }
  ASSERT_TRUE(tree.find_view(5)->class_list && tree.find_view(7)->class_list);
  EXPECT_EQ(tree.find_view(5)->class_list->data(), tree.find_view(7)->class_list->data());
}

TEST_F(ViewRootTest, AViewWithoutRecordStopsTheClassRefresh) {
  try {
    tree.refresh_view_classes(99);
    FAIL() << "no panic";
  } catch (const base::Panic& panic) {
    EXPECT_EQ(std::string(panic.what()), "no entry found for key");
  }
}

// --- View records ------------------------------------------------------------------

TEST_F(ViewRootTest, ViewsOfOneTypeNameShareOneTypeRecord) {
  int made = 0;
  const auto factory = [&made] {
    ++made;
    auto type = std::make_shared<components::ViewType>();
    type->name = "card";
    return std::shared_ptr<const components::ViewType>(std::move(type));
  };
  int sources = 0;
  const auto maker = [&sources](const components::ViewTypeRef&) {
    ++sources;
    return ViewSource::none();
  };
  tree.ensure_view_root(21, "card", factory, maker);
  tree.ensure_view_root(23, "card", factory, maker);
  tree.ensure_view_root(23, "card", factory, maker);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(sources, 2) << "a view that has its record keeps it";
  ASSERT_NE(tree.find_view(21), nullptr);
  EXPECT_EQ(tree.find_view(21)->view_type, tree.find_view(23)->view_type);
}

// --- Component roots ---------------------------------------------------------------

TEST_F(ViewRootTest, AComponentRootOfTheSameTypeKeepsItsIdAndAnotherTypeTakesTheCounter) {
  const uint32_t first_id = tree.next_node_id;
  render(5, component("Card", "one"));
  const RootState* root = state(5);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->root_kind, 3u);
  EXPECT_EQ(root->component_id, first_id);
  EXPECT_EQ(tree.find_view(5)->root_component, first_id);
  EXPECT_EQ(texts_below(5), std::vector<std::string>{"one"}) << "the instance renders into the view node";
  EXPECT_EQ(*tree.lookup(first_id), *tree.lookup(5)) << "the component id aliases the view node";
  const std::vector<uint32_t> placed = children(5);

  render(5, component("Card", "two"));
  ASSERT_NE(state(5), nullptr);
  EXPECT_EQ(state(5)->component_id, first_id);
  EXPECT_EQ(children(5), placed) << "a kept root keeps its nodes";

  const uint32_t second_id = tree.next_node_id;
  render(5, component("Badge", "three"));
  ASSERT_NE(state(5), nullptr);
  EXPECT_EQ(state(5)->component_id, second_id);
  EXPECT_GE(tree.next_node_id, second_id + 2) << "the counter moved on by 2";
  EXPECT_EQ(texts_below(5), std::vector<std::string>{"three"});
  EXPECT_FALSE(exists(first_id)) << "the old instance's id is released";
  EXPECT_EQ(tree.find_view(first_id), nullptr);
  ASSERT_NE(tree.find_view(second_id), nullptr);
  EXPECT_EQ(tree.find_view(second_id)->host, 5u);
  EXPECT_EQ(tree.find_view(second_id)->hosted, 1u);
}

TEST_F(ViewRootTest, RefusedComponentMountsLeaveNoRootAndStillTakeAnId) {
  struct Case {
    const char* name;
    uint32_t view;
    void (*prepare)(ComponentTree&);
    std::string message;
  };
  const Case cases[] = {
      {"the view id is unknown", 42, [](ComponentTree&) {},
       "a view's root component is not made: UnknownNode(42)"},
      {"the new id is taken", 5,
       [](ComponentTree& t) { ASSERT_TRUE(t.apply(op::Create{t.next_node_id, 0}).has_value()); },
       "a view's root component is not made: DuplicateNode({})"},
      {"the new id is beyond the node limit", 5,
       [](ComponentTree& t) {
         t.next_node_id = 5001;
         t.node_limit = 1;
       },
       "a view's root component is not made: IdOutOfRange(5001)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (tree.find_view(c.view) == nullptr) mount_render_view(c.view);
    c.prepare(tree);
    const uint32_t counter = tree.next_node_id;
    const kiz_testing::LogCapture capture;
    render(c.view, component("Card", "x"));
    std::string expected = c.message;
    if (const auto at = expected.find("{}"); at != std::string::npos) {
      expected.replace(at, 2, std::to_string(counter));
    }
    EXPECT_EQ(messages(capture), std::vector<std::string>{expected});
    EXPECT_EQ(state(c.view), nullptr);
    EXPECT_EQ(tree.next_node_id, counter + 2);
    tree.node_limit = UINT64_MAX;
  }
}

// --- Wrapping ------------------------------------------------------------------------

TEST_F(ViewRootTest, AComponentOverAnElementRootOrWithoutRenderSourceIsWrapped) {
  render(5, box(text("plain")));
  ASSERT_NE(state(5), nullptr);
  ASSERT_EQ(state(5)->root_kind, 0u);

  render(5, component("Card", "inside"));
  ASSERT_NE(state(5), nullptr);
  EXPECT_EQ(state(5)->root_kind, 0u) << "the root stays an element root";
  ASSERT_TRUE(state(5)->entry.has_value());
  ASSERT_EQ(state(5)->entry->children.size(), 1u);
  EXPECT_EQ(state(5)->entry->children[0].tag(), components::child_tag::kInstance);
  EXPECT_EQ(texts_below(5), std::vector<std::string>{"inside"});

  tree.put_view(9, ViewRecord::make(ViewSource::none(), nullptr, {}, std::nullopt));
  create(9, 1);
  render(9, component("Card", "sourceless"));
  ASSERT_NE(state(9), nullptr);
  EXPECT_EQ(state(9)->root_kind, 0u);
  EXPECT_EQ(texts_below(9), std::vector<std::string>{"sourceless"});
}

// --- Element roots -------------------------------------------------------------------

TEST_F(ViewRootTest, AnElementRootIsAppliedToTheViewNodeAndDiffedAgainstThePreviousOne) {
  Element first;
  first.text = base::SharedStr::from_static("title");
  first.attrs.accessibility_label = base::SharedStr::from_static("A");
  render(5, std::move(first));
  ASSERT_NE(state(5), nullptr);
  EXPECT_EQ(state(5)->root_kind, 0u);
  EXPECT_FALSE(tree.find_view(5)->first_render);
  ASSERT_EQ(children(5).size(), 1u) << "the element's text becomes the view's raw-text child";
  const uint32_t text_id = children(5).front();
  EXPECT_EQ(text_of(text_id), "title");
  EXPECT_EQ(tree.labels.at(5), "A");

  const uint32_t counter = tree.next_node_id;
  Element second;
  second.text = base::SharedStr::from_string("title");
  second.attrs.accessibility_label = base::SharedStr::from_static("B");
  render(5, std::move(second));
  EXPECT_EQ(children(5), std::vector<uint32_t>{text_id}) << "the same text keeps its child";
  EXPECT_EQ(tree.next_node_id, counter);
  EXPECT_EQ(tree.labels.at(5), "B");

  render(5, box(text("x"), text("y")));
  EXPECT_EQ(texts_below(5), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(exists(text_id)) << "the text child goes with the text";
}

TEST_F(ViewRootTest, TheEventSetHasABitPerHandlerKind) {
  Element element = Element{}
                        .on_press([](const element::payload::PressEvent&) {})
                        .on<element::payload::PointerEvent>(static_cast<uint8_t>(EventKind::MouseUp),
                                                            &element::decode_pointer,
                                                            [](const element::payload::PointerEvent&) {});
  render(5, std::move(element));
  ASSERT_NE(state(5), nullptr);
  ASSERT_TRUE(state(5)->entry.has_value());
  const components::EventMask mask = state(5)->entry->event_mask;
  EXPECT_EQ(mask.words[0], uint64_t{1});
  EXPECT_EQ(mask.words[1], uint64_t{1} << (80 - 64));
  EXPECT_EQ(tree.find_view(5)->handlers.size(), 2u);
}

// --- Root kinds ------------------------------------------------------------------------

TEST_F(ViewRootTest, AFreshViewNodeTakesTheKindOfTheRootKindCodeInPlace) {
  struct Case {
    uint8_t code;
    TreeNodeKind kind;
  };
  const Case cases[] = {{1, TreeNodeKind::Text},    {2, TreeNodeKind::Image},   {3, TreeNodeKind::ScrollView},
                        {17, TreeNodeKind::Shader}, {19, TreeNodeKind::Shader}, {21, TreeNodeKind::Shader}};
  uint32_t view = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    create(view, 1);
    create(view + 50, 1);  // the next sibling
    mount_render_view(view);
    const std::vector<uint32_t> before = children(1);
    const kiz_testing::LogCapture capture;
    Element element;
    element.builtin = c.code;
    render(view, std::move(element));
    EXPECT_EQ(kind_of(view), c.kind);
    EXPECT_EQ(children(1), before) << "the node keeps its place";
    EXPECT_TRUE(messages(capture).empty());
    view += 2;
  }
}

TEST_F(ViewRootTest, AKindChangeTakesBackAViewCreationStillWaitingInTheBatch) {
  tree.attach_view(*tree.lookup(1));
  ASSERT_TRUE(tree.is_attached(*tree.lookup(5)));
  Element element;
  element.builtin = 3;
  render(5, std::move(element));
  EXPECT_EQ(kind_of(5), TreeNodeKind::ScrollView);
  std::size_t creations = 0;
  for (const PlatformMessage& message : tree.platform_messages) {
    if (const auto* create = std::get_if<mount_op::CreateView>(&message); create && create->node == 5) {
      ++creations;
    }
  }
  EXPECT_EQ(creations, 1u) << "one view, made for the new kind";
  EXPECT_TRUE(tree.is_attached(*tree.lookup(5)));
}

TEST_F(ViewRootTest, AKindThatTheViewCanNoLongerTakeIsRefusedAndTheElementWrapped) {
  create(30, 5);  // the view node has a child
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const kiz_testing::LogCapture capture;
    Element element;
    element.builtin = 3;
    render(5, std::move(element));
    EXPECT_EQ(messages(capture), std::vector<std::string>{std::string(kKindRefused)});
    EXPECT_EQ(kind_of(5), TreeNodeKind::ComponentHost) << "the kind stays";
    ASSERT_NE(state(5), nullptr);
    ASSERT_TRUE(state(5)->entry.has_value());
    ASSERT_EQ(state(5)->entry->children.size(), 1u);
    EXPECT_EQ(kind_of(state(5)->entry->children[0].node_id), TreeNodeKind::ScrollView)
        << "the element is placed in the view";
  }
}

}  // namespace
}  // namespace kiz_core::core::testing
