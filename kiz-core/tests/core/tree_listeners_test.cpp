// Listener tests, the node a platform message concerns, and the wording of
// refused sources.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <kiz_core/core/node_messages.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

ListenerSet listening(std::initializer_list<uint8_t> kinds) {
  ListenerSet set;
  for (uint8_t k : kinds) set.set(static_cast<EventKind>(k), true);
  return set;
}

TEST(TreeListeners, press_and_press_drop_or_menu_tests) {
  const struct {
    std::initializer_list<uint8_t> kinds;
    bool press;
    bool drop_or_menu;
  } cases[] = {
      {{}, false, false},       {{0}, true, true},        {{1}, true, true},
      {{13}, true, true},       {{14}, true, true},       {{53}, false, true},
      {{54}, false, true},      {{55}, false, true},      {{57}, false, true},
      {{56}, false, false},     {{39}, false, false},     {{2, 3, 15}, false, false},
      {{64}, false, false},     {{100, 127}, false, false}, {{55, 14}, true, true},
  };
  for (const auto& c : cases) {
    std::string kinds;
    for (uint8_t k : c.kinds) kinds += fmt::format("{} ", k);
    SCOPED_TRACE("kinds " + kinds);
    const ListenerSet set = listening(c.kinds);
    EXPECT_EQ(listens_for_press(set), c.press);
    EXPECT_EQ(listens_for_press_drop_or_menu(set), c.drop_or_menu);
  }
}

TEST(TreeListeners, the_tree_marks_inline_text_roots_only_for_press_and_hover_changes) {
  ComponentTree tree;
  testing::create(tree, 1, 0);
  testing::create(tree, 3, 1);
  testing::create(tree, 5, 1);
  testing::insert(tree, 1, 3);
  testing::insert(tree, 3, 5);
  testing::node_of(tree, 5).inline_text = true;
  testing::clear_marks(tree);
  // A file drop does not make the span pressable: its block stays as it is.
  ASSERT_TRUE(tree.apply(op::Listen{5, 55, true}).has_value());
  EXPECT_EQ(testing::node_of(tree, 3).dirty & dirty::kTextLayout, 0u);
  ASSERT_TRUE(tree.apply(op::Listen{5, 0, true}).has_value());
  EXPECT_NE(testing::node_of(tree, 3).dirty & dirty::kTextLayout, 0u);
  // A hover listener, too: the span's events travel with the block's text.
  ASSERT_TRUE(tree.apply(op::Listen{5, 0, false}).has_value());
  testing::clear_marks(tree);
  ASSERT_TRUE(tree.apply(op::Listen{5, 51, true}).has_value());
  EXPECT_NE(testing::node_of(tree, 3).dirty & dirty::kTextLayout, 0u);
}

std::string describe(const MessageTarget& target) {
  struct Visitor {
    std::string operator()(const message_target::NoNode&) const { return "none"; }
    std::string operator()(const message_target::Stop&) const { return "stop"; }
    std::string operator()(const message_target::Node& n) const {
      return fmt::format("node {}", n.id);
    }
  };
  return std::visit(Visitor{}, target);
}

TEST(TreeListeners, message_targets) {
  const struct {
    const char* what;
    PlatformMessage message;
    const char* target;
  } cases[] = {
      {"insert answers the child", mount_op::InsertChild{9, 3, 5}, "node 5"},
      {"frame", mount_op::SetFrame{RectF{}, 7}, "node 7"},
      {"view style", mount_op::SetStyle{nullptr, 4}, "node 4"},
      {"scroll offset", mount_op::SetScrollOffset{6, 0, 0}, "node 6"},
      {"view taken out", mount_op::RemoveChild{8}, "node 8"},
      {"destroyed view", mount_op::DestroyView{8}, "none"},
      {"key map", mount_op::SetKeymap{}, "none"},
      {"layout animation", mount_op::SetLayoutAnimation{}, "none"},
      {"filler", mount_op::Unused0{}, "none"},
      {"surface flag", mount_op::SetSurfaceFlag{1}, "stop"},
      {"colour scheme", mount_op::SetColorScheme{2}, "stop"},
      {"tokens", mount_op::NodeRequest{request::Tokens{}, 3}, "stop"},
      {"haptic", mount_op::NodeRequest{request::Haptic{}, 3}, "node 3"},
      {"notification", mount_op::NodeRequest{request::Notification{}, 3}, "none"},
      {"exit", mount_op::NodeRequest{request::ExitApp{}, 3}, "none"},
      {"open url", mount_op::NodeRequest{request::OpenUrl{1, "https://a"}, 3}, "none"},
      {"focus", mount_op::NodeRequest{request::Focus{}, 11}, "node 11"},
      {"scroll to", mount_op::NodeRequest{request::ScrollTo{}, 12}, "node 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(describe(target_of(c.message)), c.target);
  }
}

// collect: the watcher pass's walk over a queue (oldest first): NoNode is
// skipped, Stop ends the walk, a node is collected once.
std::vector<uint32_t> collect(const MountBatch& batch) {
  std::vector<uint32_t> ids;
  for (const PlatformMessage& m : batch) {
    const MessageTarget t = target_of(m);
    if (std::holds_alternative<message_target::Stop>(t)) break;
    if (const auto* n = std::get_if<message_target::Node>(&t)) {
      if (std::find(ids.begin(), ids.end(), n->id) == ids.end()) ids.push_back(n->id);
    }
  }
  return ids;
}

TEST(TreeListeners, a_walk_skips_destroyed_views_and_stops_at_a_surface_switch) {
  const MountBatch batch{mount_op::SetScrollOffset{5, 1, 2}, mount_op::DestroyView{6},
                         mount_op::SetScrollOffset{5, 3, 4}, mount_op::SetSurfaceFlag{1},
                         mount_op::SetFrame{RectF{}, 9}};
  EXPECT_EQ(collect(batch), std::vector<uint32_t>{5});
}

TEST(TreeListeners, not_granted_messages) {
  const struct {
    std::string message;
    std::string expected;
  } cases[] = {
      {host_not_granted_message("the web page", "https://news.example.org/a?b=1", "webview.hosts"),
       "the web page https://news.example.org/a?b=1 is not granted: add `news.example.org` to "
       "capabilities.webview.hosts in kiz.json"},
      {host_not_granted_message("the web page", "data:text/html,hi", "webview.hosts"),
       "the web page data:text/html,hi is not granted: it names no host a grant could add: write "
       "it as an http(s) URL with a host, a backslash as `%5C` and no control characters"},
      {not_granted_message("the image", "https://cdn.example.com/a.png", ""),
       "the image https://cdn.example.com/a.png is not granted: add `cdn.example.com` to "
       "capabilities.network.hosts in kiz.json"},
      {not_granted_message("the image", "pics/a.png", "https://app.example.net/index.html"),
       "the image pics/a.png is not granted: add `app.example.net` to "
       "capabilities.network.hosts in kiz.json"},
      {not_granted_message("the video", "file:///C:/clips/a.mp4", ""),
       "the video file:///C:/clips/a.mp4 is not granted: add its folder to capabilities.fs.read "
       "in kiz.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.message, c.expected);
  }
}

TEST(TreeListeners, an_empty_source_still_gives_a_message) {
  const std::string message = not_granted_message("the image", "", "");
  EXPECT_TRUE(message.starts_with("the image  is not granted: ")) << message;
  const std::string host = host_not_granted_message("the base URL", "", "webview.hosts");
  EXPECT_TRUE(host.starts_with("the base URL  is not granted: it names no host")) << host;
}

}  // namespace
}  // namespace kiz_core::core
