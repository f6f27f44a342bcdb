// Image props and the grant checks of picture, web page and video sources.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

namespace sv = element::style_value;
using testing::clear_marks;
using testing::create;
using testing::node_of;
using testing::text_field;

constexpr uint8_t kImageCode = 2;
constexpr uint8_t kWebViewCode = 13;
constexpr uint8_t kVideoCode = 14;

sv::ImageSource source(std::string_view url, std::optional<std::pair<float, float>> size = {}) {
  sv::ImageSource s;
  s.source.uri = base::SharedStr::copy(url);
  s.form = size ? 1 : 0;
  if (size) {
    s.width = size->first;
    s.height = size->second;
  }
  return s;
}

StyleValue image_prop(sv::ImageSource s) { return StyleValue{18, std::move(s)}; }
StyleValue option_prop(sv::ImageOption o) { return StyleValue{99, std::move(o)}; }
StyleValue placeholder_prop(std::string_view url) {
  sv::ImageOption o;
  o.form = 0;
  o.placeholder = source(url);
  return option_prop(std::move(o));
}

// Grants that allow the network only for good.example and web views only
// for pages there.
std::shared_ptr<const access::AccessGrants> narrow_grants(bool web_views = true) {
  access::Capabilities caps;
  caps.network_hosts = {"good.example"};
  if (web_views) {
    caps.webview = access::WebviewGrant{{"good.example"}, {}, false};
  } else {
    caps.webview.reset();
  }
  return std::make_shared<const access::AccessGrants>(access::AccessGrants{caps, std::nullopt});
}

struct ImageTree {
  ComponentTree tree;
  explicit ImageTree(uint8_t code = kImageCode) {
    create(tree, 3, code);
    clear_marks(tree);
  }
  TreeNode& node() { return node_of(tree, 3); }
  const measure::Image* measure() {
    return std::get_if<measure::Image>(&tree.layout.context(*node().layout_node));
  }
};

TEST(TreeImage, a_source_with_a_size_drives_the_image_measure) {
  ImageTree t;
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/1.png", {{40, 30}}))).has_value());
  EXPECT_EQ(t.node().image->source.source.uri.view(), "https://a/1.png");
  ASSERT_NE(t.measure(), nullptr);
  EXPECT_EQ(t.measure()->intrinsic, (std::pair{40.0f, 30.0f}));
  EXPECT_TRUE(t.tree.layout_dirty);
  EXPECT_NE(t.node().dirty & dirty::kImageProps, 0u);

  // The same size with another picture: the layout stays clean.
  clear_marks(t.tree);
  t.tree.layout.clear_dirty(*t.node().layout_node);
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/2.png", {{40, 30}}))).has_value());
  EXPECT_NE(t.node().dirty & dirty::kImageProps, 0u);
  EXPECT_FALSE(t.tree.layout_dirty);
  EXPECT_FALSE(t.tree.layout.needs_layout(*t.node().layout_node));

  // A source without a size clears the measure's size.
  clear_marks(t.tree);
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/3.png"))).has_value());
  EXPECT_EQ(t.measure()->intrinsic, std::nullopt);
  EXPECT_TRUE(t.tree.layout_dirty);

  // No source at all.
  clear_marks(t.tree);
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(sv::ImageSource{})).has_value());
  EXPECT_FALSE(t.node().image->source.has_source());
  EXPECT_TRUE(t.node().image->source.source.uri.view().empty());
}

TEST(TreeImage, a_nan_size_always_counts_as_changed) {
  ImageTree t;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/1.png", {{nan, 1}}))).has_value());
  clear_marks(t.tree);
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/1.png", {{nan, 1}}))).has_value());
  EXPECT_TRUE(t.tree.layout_dirty);
}

TEST(TreeImage, options) {
  ImageTree t;
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/1.png"))).has_value());
  const struct {
    sv::ImageOption option;
    float a;
    uint32_t b_word;
    float b_number;
    uint8_t c;
  } cases[] = {
      {{3, {}, -2.0f, 0, 0}, 0.0f, 0, 0.0f, 0},
      {{3, {}, 2.5f, 0, 0}, 2.5f, 0, 0.0f, 0},
      {{4, {}, 1.5f, 7, 0}, 2.5f, 7, 1.5f, 0},
      {{5, {}, 0.0f, 0, 1}, 2.5f, 7, 1.5f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option.form);
    clear_marks(t.tree);
    ASSERT_TRUE(t.tree.apply_prop(3, option_prop(c.option)).has_value());
    const ImageState& image = *t.node().image;
    EXPECT_EQ(image.option_a, c.a);
    EXPECT_EQ(image.option_b_word, c.b_word);
    EXPECT_EQ(image.option_b_number, c.b_number);
    EXPECT_EQ(image.option_c, c.c);
    EXPECT_NE(t.node().dirty & dirty::kImageProps, 0u);
  }
  // Clearing the placeholder leaves the picture.
  ASSERT_TRUE(t.tree.apply_prop(3, placeholder_prop("https://a/p.png")).has_value());
  EXPECT_EQ(t.node().image->placeholder.source.uri.view(), "https://a/p.png");
  sv::ImageOption none;
  none.form = 2;
  none.placeholder = source("https://ignored");
  ASSERT_TRUE(t.tree.apply_prop(3, option_prop(none)).has_value());
  EXPECT_FALSE(t.node().image->placeholder.has_source());
  EXPECT_EQ(t.node().image->source.source.uri.view(), "https://a/1.png");
}

TEST(TreeImage, image_props_on_other_nodes_are_dropped) {
  ImageTree t(0);
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://a/1.png", {{1, 1}}))).has_value());
  ASSERT_TRUE(t.tree.apply_prop(3, placeholder_prop("https://a/p.png")).has_value());
  EXPECT_EQ(t.node().dirty, 0u);
  EXPECT_FALSE(t.tree.layout_dirty);
}

TEST(TreeImage, a_data_uri_is_kept_as_its_bytes) {
  ImageTree t;
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("data:image/png;base64,iVBORw0KGgo="))).has_value());
  const image::ImageSource& stored = t.node().image->source.source;
  ASSERT_NE(stored.bytes, nullptr);
  EXPECT_EQ(stored.bytes->bytes().size(), 8u);
  EXPECT_TRUE(stored.uri.view().starts_with("data:image/png;kiz-key=")) << stored.uri.view();
}

TEST(TreeMediaGrants, the_default_grants_apply_every_source_unchecked) {
  ImageTree t;
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://bad.example/a.png"))).has_value());
  EXPECT_EQ(t.node().image->source.source.uri.view(), "https://bad.example/a.png");
  EXPECT_TRUE(t.tree.node_events.empty());
}

TEST(TreeMediaGrants, a_refused_picture_reaches_the_node_as_an_error_event) {
  ImageTree t;
  t.tree.grants = narrow_grants();
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://good.example/a.png"))).has_value());
  EXPECT_EQ(t.node().image->source.source.uri.view(), "https://good.example/a.png");
  EXPECT_TRUE(t.tree.node_events.empty());

  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://bad.example/b.png", {{5, 5}}))).has_value());
  EXPECT_FALSE(t.node().image->source.has_source());
  EXPECT_EQ(t.measure()->intrinsic, std::nullopt);
  ASSERT_EQ(t.tree.node_events.size(), 1u);
  const TreeRequest& event = t.tree.node_events[0];
  EXPECT_EQ(event.kind, EventKind::Error);
  EXPECT_EQ(event.node, 3u);
  EXPECT_EQ(text_field(event, "code"), "ERR_ACCESS_DENIED");
  EXPECT_EQ(text_field(event, "message"),
            "the image https://bad.example/b.png is not granted: add `bad.example` to "
            "capabilities.network.hosts in kiz.json");

  // Again: a second event, but the message is logged once.
  const std::size_t warned = t.tree.warned_count();
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://bad.example/b.png"))).has_value());
  EXPECT_EQ(t.tree.node_events.size(), 2u);
  EXPECT_EQ(t.tree.warned_count(), warned);
}

TEST(TreeMediaGrants, a_refused_placeholder_leaves_the_picture) {
  ImageTree t;
  t.tree.grants = narrow_grants();
  ASSERT_TRUE(t.tree.apply_prop(3, image_prop(source("https://good.example/a.png"))).has_value());
  ASSERT_TRUE(t.tree.apply_prop(3, placeholder_prop("https://bad.example/p.png")).has_value());
  EXPECT_FALSE(t.node().image->placeholder.has_source());
  EXPECT_EQ(t.node().image->source.source.uri.view(), "https://good.example/a.png");
  ASSERT_EQ(t.tree.node_events.size(), 1u);
  EXPECT_TRUE(text_field(t.tree.node_events[0], "message").starts_with("the placeholder "));
}

StyleValue media(uint8_t sub_kind, std::optional<std::string_view> text) {
  sv::MediaText m;
  m.sub_kind = sub_kind;
  if (text) m.text = base::SharedStr::copy(*text);
  return StyleValue{125, std::move(m)};
}
StyleValue content(sv::MediaContent::Form form, std::string_view text,
                   std::optional<std::string_view> base_url = {}) {
  sv::MediaText m;
  m.sub_kind = 1;
  m.content.form = form;
  m.content.text = base::SharedStr::copy(text);
  if (base_url) m.content.base_url = base::SharedStr::copy(*base_url);
  return StyleValue{125, std::move(m)};
}

TEST(TreeMediaGrants, web_view_and_video_sources) {
  using Form = sv::MediaContent::Form;
  const struct {
    const char* what;
    uint8_t code;
    bool web_views;
    StyleValue value;
    bool kept;
    const char* message_start;
  } cases[] = {
      {"granted page", kWebViewCode, true, content(Form::Url, "https://good.example/"), true, ""},
      {"about:blank", kWebViewCode, true, content(Form::Url, "about:blank"), true, ""},
      {"page elsewhere", kWebViewCode, true, content(Form::Url, "https://bad.example/"), false,
       "the web page https://bad.example/ is not granted: add `bad.example` to "
       "capabilities.webview.hosts"},
      {"file page", kWebViewCode, true, content(Form::Url, "file:///C:/a.html"), false,
       "the web page file:///C:/a.html is not granted: it names no host"},
      {"data page", kWebViewCode, true, media(2, "data:text/html,x"), false,
       "the web page data:text/html,x is not granted: it names no host"},
      {"html without web views", kWebViewCode, false, content(Form::Html, "<p>"), false,
       "web views are not granted: add `webview` to capabilities in kiz.json"},
      {"html text without web views", kWebViewCode, false, media(3, "<p>"), false,
       "web views are not granted"},
      {"base URL not checked without web views", kWebViewCode, false,
       media(4, "https://bad.example/"), true, ""},
      {"base URL elsewhere", kWebViewCode, true, media(4, "https://bad.example/"), false,
       "the base URL https://bad.example/ is not granted"},
      {"empty base URL", kWebViewCode, true, media(4, ""), true, ""},
      {"video elsewhere", kVideoCode, true, content(Form::Url, "https://bad.example/v.mp4"), false,
       "the video https://bad.example/v.mp4 is not granted: add `bad.example` to "
       "capabilities.network.hosts"},
      {"video URL elsewhere", kVideoCode, true, media(2, "https://bad.example/v.mp4"), false,
       "the video "},
      {"granted video", kVideoCode, true, media(2, "https://good.example/v.mp4"), true, ""},
      {"page URL on a video is a video URL", kVideoCode, true, media(2, "https://good.example/"),
       true, ""},
      {"other nodes are not checked", 0, true, content(Form::Url, "https://bad.example/"), true,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    tree.grants = narrow_grants(c.web_views);
    create(tree, 3, c.code);
    clear_marks(tree);
    StyleValue value = c.value;
    tree.check_media_grants(*tree.lookup(3), value);
    EXPECT_EQ(value == c.value, c.kept);
    if (c.kept) {
      EXPECT_TRUE(tree.node_events.empty());
      continue;
    }
    ASSERT_EQ(tree.node_events.size(), 1u);
    EXPECT_EQ(text_field(tree.node_events[0], "code"), "ERR_ACCESS_DENIED");
    const std::string message = text_field(tree.node_events[0], "message");
    EXPECT_TRUE(message.starts_with(c.message_start)) << message;
    const auto& m = std::get<sv::MediaText>(value.payload);
    if (m.sub_kind == 1) {
      EXPECT_EQ(m.content.form, Form::None);
    } else {
      EXPECT_FALSE(m.text.has_value());
    }
  }
}

TEST(TreeMediaGrants, html_keeps_its_text_when_only_its_base_url_is_refused) {
  using Form = sv::MediaContent::Form;
  ComponentTree tree;
  tree.grants = narrow_grants();
  create(tree, 3, kWebViewCode);
  StyleValue value = content(Form::Html, "<p>hi</p>", "https://bad.example/");
  tree.check_media_grants(*tree.lookup(3), value);
  const auto& m = std::get<sv::MediaText>(value.payload);
  EXPECT_EQ(m.content.form, Form::Html);
  EXPECT_EQ(m.content.text.view(), "<p>hi</p>");
  EXPECT_FALSE(m.content.base_url.has_value());
  ASSERT_EQ(tree.node_events.size(), 1u);

  // An empty base URL is not checked.
  tree.node_events.clear();
  StyleValue empty_base = content(Form::Html, "<p>hi</p>", "");
  const StyleValue before = empty_base;
  tree.check_media_grants(*tree.lookup(3), empty_base);
  EXPECT_EQ(empty_base, before);
  EXPECT_TRUE(tree.node_events.empty());
}

constexpr uint8_t kCanvasCode = 12;

canvas::CanvasCommand image_command(std::string_view source) {
  return canvas::CanvasCommand{canvas::kImageCommand, {0, 0}, base::SharedStr::copy(source)};
}

std::vector<std::string> sources_of(const std::vector<canvas::CanvasCommand>& commands) {
  std::vector<std::string> out;
  for (const canvas::CanvasCommand& c : commands) {
    out.push_back(c.kind == canvas::kImageCommand ? std::string(c.source.view())
                                                  : "#" + std::to_string(c.kind));
  }
  return out;
}

std::unique_ptr<canvas::CanvasDrawing> drawing_of(std::vector<canvas::CanvasCommand> commands) {
  auto d = std::make_unique<canvas::CanvasDrawing>();
  d->commands = std::move(commands);
  return d;
}

TEST(TreeCanvasGrants, refused_pictures_are_left_out_of_the_drawing_and_logged_once) {
  auto commands = [] {
    return std::vector{image_command("https://bad.example/a.png"), canvas::CanvasCommand{9, {}, {}},
                       image_command("https://good.example/b.png"),
                       image_command("https://bad.example/a.png")};
  };
  // The default grants check nothing.
  {
    ComponentTree tree;
    create(tree, 2, kCanvasCode);
    ASSERT_TRUE(tree.apply(op::SetCanvas{drawing_of(commands()), 2}).has_value());
    EXPECT_EQ(sources_of(node_of(tree, 2).canvas->commands).size(), 4u);
    EXPECT_TRUE(tree.canvas_source_cache.empty());
  }
  ComponentTree tree;
  tree.grants = narrow_grants();
  create(tree, 2, kCanvasCode);
  clear_marks(tree);
  const std::size_t warned = tree.warned_count();
  ASSERT_TRUE(tree.apply(op::SetCanvas{drawing_of(commands()), 2}).has_value());
  ASSERT_NE(node_of(tree, 2).canvas, nullptr);
  EXPECT_EQ(sources_of(node_of(tree, 2).canvas->commands),
            (std::vector<std::string>{"#9", "https://good.example/b.png"}));
  EXPECT_NE(node_of(tree, 2).dirty & dirty::kCanvas, 0u);
  // Both refusals give one message; no Error event reaches the canvas.
  EXPECT_EQ(tree.warned_count(), warned + 1);
  EXPECT_TRUE(tree.node_events.empty());

  // The same drawing again: it equals the stored one once checked.
  clear_marks(tree);
  ASSERT_TRUE(tree.apply(op::SetCanvas{drawing_of(commands()), 2}).has_value());
  EXPECT_TRUE(tree.dirty_queue.empty());
  EXPECT_EQ(tree.warned_count(), warned + 1);
}

TEST(TreeCanvasGrants, network_outcomes_are_cached_and_file_sources_resolved_each_time) {
  ComponentTree tree;
  tree.grants = narrow_grants();
  std::vector<canvas::CanvasCommand> commands{image_command("https://bad.example/a.png"),
                                              image_command("HTTPS://GOOD.example/b.png"),
                                              image_command("pics/c.png")};
  // Without a base location the relative reference is refused too.
  const std::vector<base::SharedStr> refused = tree.check_canvas_images(commands);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].view(), "https://bad.example/a.png");
  EXPECT_EQ(refused[1].view(), "pics/c.png");
  // An allowed source takes its resolved form.
  EXPECT_EQ(sources_of(commands), (std::vector<std::string>{"https://good.example/b.png"}));
  EXPECT_EQ(tree.canvas_source_cache.size(), 2u);
  EXPECT_FALSE(tree.canvas_source_cache.contains("pics/c.png"));

  // Under wider grants the cached refusal holds; the relative reference is
  // resolved again and now allowed.
  access::Capabilities wide = access::Capabilities::default_();
  wide.network_hosts = {"good.example", "bad.example"};
  tree.grants = std::make_shared<const access::AccessGrants>(access::AccessGrants{wide, std::nullopt});
  ASSERT_FALSE(tree.grants->is_default());
  tree.base_location = "https://good.example/app/";
  std::vector<canvas::CanvasCommand> again{image_command("https://bad.example/a.png"),
                                           image_command("pics/c.png")};
  EXPECT_EQ(tree.check_canvas_images(again).size(), 1u);
  EXPECT_EQ(sources_of(again), (std::vector<std::string>{"pics/c.png"}));
}

TEST(TreeCanvasGrants, the_source_cache_is_emptied_when_full) {
  ComponentTree tree;
  tree.grants = narrow_grants();
  for (std::size_t i = 0; i < ComponentTree::kCanvasSourceCacheLimit; ++i) {
    std::vector<canvas::CanvasCommand> one{image_command(fmt::format("https://good.example/{}.png", i))};
    (void)tree.check_canvas_images(one);
  }
  EXPECT_EQ(tree.canvas_source_cache.size(), ComponentTree::kCanvasSourceCacheLimit);
  std::vector<canvas::CanvasCommand> one{image_command("https://good.example/last.png")};
  (void)tree.check_canvas_images(one);
  EXPECT_EQ(tree.canvas_source_cache.size(), 1u);
  EXPECT_TRUE(tree.canvas_source_cache.contains("https://good.example/last.png"));
}

}  // namespace
}  // namespace kiz_core::core
