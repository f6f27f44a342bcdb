// A desktop window's content laid out for the window: apart from the tree's
// own layout, against the size the window opened with and then the client
// area the platform reports, or at its content's size.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/desktop/desktop_window.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::element::desktop {
namespace {

using core::ComponentTree;
using core::RectF;
using core::TreeEngine;
using core::TreeNodeKind;
using P = style::StyleProperty;

Element styled(Element e, uint8_t property, style::StyleInput input) {
  style::StyleParseResult value = style::parse_property_value(property, input);
  EXPECT_TRUE(value.has_value());
  return value ? std::move(e).set_style(property, std::move(*value)) : std::move(e);
}

Element box(style::StyleInput width, style::StyleInput height) {
  return styled(styled(Element{}, P::Width, width), P::Height, height);
}

// root_with_window: a holder with a 40 high box in the main window and a
// desktop window opened at 300×200 whose one child is `content`.
core::RootBuilder root_with_window(SizeToContent mode, std::function<Element()> content) {
  return [mode, content] {
    return Element::from_closures(
        make_shared_fn<uint8_t()>([] { return uint8_t{1}; }),
        make_shared_fn<Element()>([mode, content] {
          DesktopWindowDescription description;
          WindowOptions base;
          base.id = "content";
          base.default_size = Size{300, 200};
          base.attributes.size_to_content = mode;
          description.base = std::make_shared<const WindowOptions>(base);
          description.closed = Signal<bool>::new_(false);
          description.children = make_shared_fn<std::vector<Element>()>([content] {
            std::vector<Element> out;
            out.push_back(content());
            return out;
          });
          Element holder;
          holder.children.push_back(box(style::StyleInput::number(100), style::StyleInput::number(40)));
          for (Element& e : desktop_window::build(std::move(description))) {
            holder.children.push_back(std::move(e));
          }
          return holder;
        }));
  };
}

std::optional<uint32_t> find_kind(const ComponentTree& tree, uint32_t slab, TreeNodeKind kind) {
  const core::TreeNode& node = tree.node(slab);
  if (node.kind == kind) return slab;
  for (const uint32_t child : node.children) {
    if (std::optional<uint32_t> found = find_kind(tree, child, kind)) return found;
  }
  return std::nullopt;
}

// Layout: the frames a batch sets and its content-size requests.
struct Layout {
  std::map<uint32_t, RectF> frames;
  std::vector<core::window_command::SetContentSize> content_sizes;
};

Layout read(const core::MountBatch& batch) {
  Layout out;
  for (const core::PlatformMessage& message : batch) {
    if (const auto* frame = std::get_if<core::mount_op::SetFrame>(&message)) {
      out.frames[frame->node] = frame->frame;
    }
    const auto* queued = std::get_if<core::mount_op::NodeRequest>(&message);
    if (queued == nullptr) continue;
    const auto* desktop = std::get_if<core::request::Desktop>(&queued->request);
    if (desktop == nullptr) continue;
    if (const auto* command = std::get_if<core::desktop::Request>(&*desktop->request)) {
      if (const auto* size = std::get_if<core::window_command::SetContentSize>(&command->command)) {
        out.content_sizes.push_back(*size);
      }
    }
  }
  return out;
}

// Window: the ids of the window node, its content and the holder.
struct Window {
  uint32_t window = 0;
  uint32_t content = 0;
  uint32_t holder = 0;
};

Window nodes(TreeEngine& engine) {
  TreeEngine::RuntimeScope scope(engine);
  ComponentTree& tree = engine.tree();
  const std::optional<uint32_t> slab =
      find_kind(tree, *tree.lookup(ComponentTree::kRootId), TreeNodeKind::DesktopWindow);
  EXPECT_TRUE(slab.has_value());
  if (!slab) return {};
  const core::TreeNode& node = tree.node(*slab);
  Window out;
  out.window = node.id;
  if (!node.children.empty()) out.content = tree.node(node.children.front()).id;
  out.holder = tree.node(node.parent).id;
  return out;
}

void report_client(TreeEngine& engine, uint32_t window, float width, float height) {
  payload::Window event;
  event.code = 0;
  event.state = std::make_unique<WindowStateRecord>();
  event.state->content.size = {width, height};
  event.state->frame.size = {width + 16, height + 39};
  NodeEventPayload payload(std::in_place_type<payload::Window>, std::move(event));
  TreeEngine::RuntimeScope scope(engine);
  engine.dispatch_node_event(window, event_kind::kWindow, payload);
}

TEST(DesktopWindowLayout, the_windows_content_fills_its_window_and_follows_its_reported_size) {
  TreeEngine engine(core::TreeEngineServices{.width = 640.0f, .height = 480.0f});
  engine.mount_root(root_with_window(SizeToContent::Off, [] {
    return box(style::StyleInput::text("100%"), style::StyleInput::text("100%"));
  }));
  Layout first = read(engine.take_mount_items());
  const Window ids = nodes(engine);
  // The size the window opens with; the holder holds only its box.
  ASSERT_TRUE(first.frames.contains(ids.content));
  EXPECT_EQ(first.frames[ids.content], (RectF{0, 0, 300, 200}));
  ASSERT_TRUE(first.frames.contains(ids.holder));
  EXPECT_EQ(first.frames[ids.holder].height, 40.0f);
  EXPECT_TRUE(first.content_sizes.empty());

  // The client area the platform reports.
  report_client(engine, ids.window, 410, 250);
  Layout second = read(engine.take_mount_items());
  ASSERT_TRUE(second.frames.contains(ids.content));
  EXPECT_EQ(second.frames[ids.content], (RectF{0, 0, 410, 250}));
  EXPECT_FALSE(second.frames.contains(ids.holder));

  // The same report again lays nothing out.
  report_client(engine, ids.window, 410, 250);
  {
    TreeEngine::RuntimeScope scope(engine);
    EXPECT_FALSE(engine.tree().layout_dirty);
  }
  EXPECT_TRUE(read(engine.take_mount_items()).frames.empty());

  // A new main window size leaves the window's content where it is.
  engine.set_root_size(800, 600);
  EXPECT_FALSE(read(engine.take_mount_items()).frames.contains(ids.content));
}

TEST(DesktopWindowLayout, a_window_that_follows_its_content_asks_for_the_contents_size) {
  struct Case {
    SizeToContent mode;
    std::optional<float> width, height;
    RectF frame;  // the content's frame, snapped to whole pixels
  };
  const Case cases[] = {
      {SizeToContent::Off, std::nullopt, std::nullopt, {0, 0, 120, 200}},
      {SizeToContent::Both, 121.0f, 31.0f, {0, 0, 120, 31}},
      {SizeToContent::Width, 121.0f, std::nullopt, {0, 0, 120, 200}},
      {SizeToContent::Height, std::nullopt, 31.0f, {0, 0, 120, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TreeEngine engine(core::TreeEngineServices{.width = 640.0f, .height = 480.0f});
    engine.mount_root(root_with_window(c.mode, [] {
      // Its width fixed; it grows to the window's height unless that follows the content.
      Element e = styled(Element{}, P::Width, style::StyleInput::number(120.2f));
      e = styled(std::move(e), P::FlexGrow, style::StyleInput::number(1));
      return styled(std::move(e), P::MinHeight, style::StyleInput::number(30.5f));
    }));
    Layout first = read(engine.take_mount_items());
    const Window ids = nodes(engine);
    ASSERT_TRUE(first.frames.contains(ids.content));
    EXPECT_EQ(first.frames[ids.content], c.frame);
    if (c.mode == SizeToContent::Off) {
      EXPECT_TRUE(first.content_sizes.empty());
      continue;
    }
    ASSERT_EQ(first.content_sizes.size(), 1u);
    EXPECT_EQ(first.content_sizes[0].width, c.width);
    EXPECT_EQ(first.content_sizes[0].height, c.height);
    // The platform's report of the size it took asks for nothing new.
    report_client(engine, ids.window, c.width.value_or(300), c.height.value_or(200));
    EXPECT_TRUE(read(engine.take_mount_items()).content_sizes.empty());
  }
}

}  // namespace
}  // namespace kiz_core::element::desktop
