// The reader's views as element trees: derived texts, bindings that follow
// the App's signals and the window width, presses, and the regions that
// switch the layouts.
#include <gtest/gtest.h>

#include "reader_fixture.hpp"

#include <cstring>
#include <functional>
#include <type_traits>
#include <limits>
#include <variant>

#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/element/open_url.hpp>
#include <kiz_core/element/style.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/style/property.hpp>

#include <dovra_reader/views.hpp>

#include "../../kiz-core/tests/style/value_compare.hpp"

namespace {

namespace ambient = kiz_core::element::ambient;
namespace task = kiz_core::element::task;
using dovra_reader::AppState;
using dovra_reader::FeedItem;
using dovra_reader::FeedSource;
using kiz_core::element::Element;
using P = kiz_core::style::StyleProperty;

class ViewsTest : public dovra_testing::ReaderFixture {
 protected:
  AppState state;

  void SetUp() override {
    ReaderFixture::SetUp();
    state = AppState::make();
  }
};

// The value the bindings of `element` give `property`, if any.
std::optional<kiz_core::style::StyleValue> bound(const Element& element, uint8_t property) {
  kiz_core::element::ElementStyle produced;
  for (const auto& binding : element.style.bindings) (*binding)(produced);
  std::optional<kiz_core::style::StyleValue> found;
  if (produced.rules) {
    for (const auto& rule : *produced.rules) {
      if (const auto* set = std::get_if<kiz_core::element::decl::Set>(&rule.declaration)) {
        if (set->property == property) found = set->value;
      }
    }
  }
  return found;
}

// same: `got` is the value that `want` parses to.
bool same(const std::optional<kiz_core::style::StyleValue>& got, uint8_t property,
          kiz_core::style::StyleInput want) {
  return got.has_value() &&
         kiz_core::style::testing_support::same_value(*got, dovra_reader::ui::value_of(property, want));
}

void press(const Element& element) {
  for (const auto& handler : element.handlers) {
    if (handler.kind == kiz_core::element::event_kind::kPress) {
      handler.call(kiz_core::element::payload::Press{});
    }
  }
}

uint8_t condition_of(const Element& region) {
  const auto& component = std::get<kiz_core::element::kind::Component>(region.kind);
  return (*std::get<kiz_core::element::ClosurePair>(component.content).condition)();
}

// build_of: what the region shows now: its content while the condition
// holds, else its fallback.
Element build_of(const Element& region) {
  const auto& component = std::get<kiz_core::element::kind::Component>(region.kind);
  const auto& pair = std::get<kiz_core::element::ClosurePair>(component.content);
  if ((*pair.condition)() != 0) return (*pair.build)();
  return pair.fallback ? (*pair.fallback)() : Element();
}

FeedItem post(std::string id, FeedSource source, std::string title = "标题") {
  return FeedItem{.id = std::move(id), .source = source, .title = std::move(title)};
}

TEST(ReaderTexts, DerivedTexts) {
  EXPECT_EQ(dovra_reader::badge_letter("中文标题"), "中");
  EXPECT_EQ(dovra_reader::badge_letter("😀 emoji"), "😀");
  EXPECT_EQ(dovra_reader::badge_letter(""), "?");
  EXPECT_EQ(dovra_reader::badge_letter("\xff bad"), "\xff");
  FeedItem item = post("1", FeedSource::LinuxDo);
  item.published = "2026-12-15 10:00";
  EXPECT_EQ(dovra_reader::meta_line(item), "LINUX DO · 2026-12-15 10:00");
  item.author = "alice";
  EXPECT_EQ(dovra_reader::meta_line(item), "LINUX DO · alice · 2026-12-15 10:00");
  item.published.clear();
  EXPECT_EQ(dovra_reader::meta_line(item), "LINUX DO · alice · ");
  EXPECT_EQ(dovra_reader::body_text(item), "这条动态暂无正文，点击“打开原文”查看详情。");
  item.summary = "s";
  EXPECT_EQ(dovra_reader::body_text(item), "s");
  item.content = "c";
  EXPECT_EQ(dovra_reader::body_text(item), "c");
}

TEST_F(ViewsTest, PostRowHighlightsOnlyTheOpenPostOfItsForum) {
  const auto item = kiz_core::element::reactive::Signal<FeedItem>::new_(post("7", FeedSource::V2ex));
  const Element row = dovra_reader::post_row(item, state.selected);
  const auto background = [&] { return bound(row, P::BackgroundColor); };
  EXPECT_TRUE(same(background(), P::BackgroundColor, kiz_core::style::StyleInput::text("#FFFFFF")));
  state.selected.set(post("7", FeedSource::LinuxDo));
  EXPECT_TRUE(same(background(), P::BackgroundColor, kiz_core::style::StyleInput::text("#FFFFFF")))
      << "same id, other forum";
  state.selected.set(post("7", FeedSource::V2ex));
  EXPECT_TRUE(same(background(), P::BackgroundColor, kiz_core::style::StyleInput::text("#E8F3FF")));
  // A press opens the post the row holds now.
  item.set(post("7", FeedSource::V2ex, "新标题"));
  state.selected.set(std::nullopt);
  press(row);
  ASSERT_TRUE(state.selected.get().has_value());
  EXPECT_EQ(state.selected.get()->title, "新标题");
}

TEST_F(ViewsTest, PostRowSizesFollowTheWidth) {
  const auto item = kiz_core::element::reactive::Signal<FeedItem>::new_(post("1", FeedSource::LinuxDo));
  const Element row = dovra_reader::post_row(item, state.selected);
  const Element& badge = row.children.at(0);
  EXPECT_TRUE(same(bound(row, P::MinHeight), P::MinHeight, kiz_core::style::StyleInput::number(0)));
  EXPECT_TRUE(same(bound(badge, P::Width), P::Width, kiz_core::style::StyleInput::number(36)));
  resize(699);
  EXPECT_TRUE(same(bound(row, P::MinHeight), P::MinHeight, kiz_core::style::StyleInput::number(64)));
  EXPECT_TRUE(same(bound(badge, P::Width), P::Width, kiz_core::style::StyleInput::number(40)));
  EXPECT_TRUE(same(bound(badge.children.at(0), P::FontSize), P::FontSize,
                   kiz_core::style::StyleInput::number(17)));
  EXPECT_EQ(badge.children.at(0).text->view(), "标");
}

TEST_F(ViewsTest, SourceChipSelectsAndClosesTheOpenPost) {
  const Element chip = dovra_reader::source_chip("LINUX DO", FeedSource::LinuxDo, state);
  state.selected.set(post("1", FeedSource::V2ex));
  press(chip);
  EXPECT_EQ(state.source.get(), FeedSource::LinuxDo);
  EXPECT_FALSE(state.selected.get().has_value());
  EXPECT_TRUE(same(bound(chip, P::BackgroundColor), P::BackgroundColor,
                   kiz_core::style::StyleInput::text("#E8F3FF")));
  state.selected.set(post("2", FeedSource::LinuxDo));
  press(chip);
  EXPECT_FALSE(state.selected.get().has_value()) << "the current source's chip still closes the post";
}

TEST_F(ViewsTest, CurrentPostsFollowTheSource) {
  state.v2ex_items.set({post("a", FeedSource::V2ex)});
  state.linux_do_items.set({post("b", FeedSource::LinuxDo), post("c", FeedSource::LinuxDo)});
  EXPECT_EQ(dovra_reader::current_posts(state).size(), 1u);
  state.source.set(FeedSource::LinuxDo);
  EXPECT_EQ(dovra_reader::current_posts(state).size(), 2u);
}

TEST_F(ViewsTest, WideShellRegionsByWidthAndOpenPost) {
  const Element shell = dovra_reader::wide_shell(state);
  ASSERT_EQ(shell.children.size(), 3u);
  const Element& list = shell.children[1];
  const Element& detail = shell.children[2];
  struct Case {
    float width;
    bool open;
    uint8_t list;
    uint8_t detail;
  };
  const Case cases[] = {{860, true, 1, 1}, {859, true, 0, 1}, {859, false, 1, 0}, {1180, false, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.open ? " open" : " closed"));
    resize(c.width);
    state.selected.set(c.open ? std::optional<FeedItem>(post("1", FeedSource::V2ex)) : std::nullopt);
    EXPECT_EQ(condition_of(list), c.list);
    EXPECT_EQ(condition_of(detail), c.detail);
  }
}

TEST_F(ViewsTest, PostDetailBackButtonBelow860AndCompactLinkWhenLinked) {
  FeedItem item = post("1", FeedSource::V2ex);
  item.link = "https://www.v2ex.com/t/1";
  resize(859);
  Element detail = dovra_reader::post_detail(item, state.selected);
  const Element& header = detail.children.at(0);
  EXPECT_EQ(condition_of(header.children.at(0)), 1);
  EXPECT_EQ(condition_of(header.children.at(2)), 1);
  resize(860);
  EXPECT_EQ(condition_of(header.children.at(0)), 0);
  resize(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(condition_of(header.children.at(0)), 1) << "NaN counts as narrow for the back button";
  item.link.clear();
  detail = dovra_reader::post_detail(item, state.selected);
  EXPECT_EQ(condition_of(detail.children.at(0).children.at(2)), 0);
}

TEST_F(ViewsTest, OpenLinkQueuesTheRequestForTheCore) {
  const Element button = dovra_reader::open_link_button("https://linux.do/t/1");
  press(button);
  std::deque<task::CoreCommand> commands = runtime.executor->take_commands();
  ASSERT_EQ(commands.size(), 1u);
  auto* entry = commands[0].payload->try_get<kiz_core::element::open_url::OpenUrlEntry>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->url, "https://linux.do/t/1");
}

TEST_F(ViewsTest, DetailPaneShowsThePlaceholderUntilAPostOpens) {
  const Element pane = dovra_reader::detail_pane(state.selected, state.loading);
  const Element& region = pane.children.at(0);
  Element shown = build_of(region);
  EXPECT_EQ(shown.children.at(0).text->view(), "选择左侧的一条消息，查看正文详情");
  state.selected.set(post("1", FeedSource::V2ex, "帖子"));
  shown = build_of(region);
  EXPECT_EQ(shown.children.at(0).children.at(1).children.at(0).text->view(), "帖子");
}

TEST_F(ViewsTest, NarrowShellShowsListOrDetailAndTabsSwitchSource) {
  const Element shell = dovra_reader::narrow_shell(state);
  const Element& pages = shell.children.at(0);
  EXPECT_EQ(condition_of(pages.children.at(0)), 1);
  EXPECT_EQ(condition_of(pages.children.at(1)), 0);
  state.selected.set(post("1", FeedSource::V2ex));
  EXPECT_EQ(condition_of(pages.children.at(0)), 0);
  EXPECT_EQ(condition_of(pages.children.at(1)), 1);
  const Element& bar = shell.children.at(1);
  press(bar.children.at(1));
  EXPECT_EQ(state.source.get(), FeedSource::LinuxDo);
  EXPECT_FALSE(state.selected.get().has_value()) << "a tab returns to the list";
}

TEST_F(ViewsTest, BoundTextsFollowLoadingAndStatus) {
  const Element page = dovra_reader::list_page(state);
  const Element& status = page.children.at(0).children.at(0).children.at(1);
  EXPECT_EQ((*status.text_source)().view(), "最近同步 · 尚未刷新");
  state.loading.set(true);
  EXPECT_EQ((*status.text_source)().view(), "同步中…");
}

}  // namespace
