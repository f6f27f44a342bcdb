// Feed refresh: the two forums' feeds fetched one after the other, each
// forum's posts stored in its own list signal, and the outcome reported in
// the status and update texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/element/fetch.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/task.hpp>

#include <dovra_reader/rss.hpp>

namespace dovra_reader {

using kiz_core::element::reactive::Signal;
using rss::FeedItem;
using rss::FeedSource;
using PostList = std::vector<FeedItem>;

// The feed endpoints, built-in constants of the application.
inline constexpr std::string_view kV2exFeedUrl = "https://www.v2ex.com/rss.xml";
inline constexpr std::string_view kLinuxDoFeedUrl = "https://linux.do/latest.rss";
inline constexpr std::string_view kLinuxDoMirrorUrl = "https://linux.do/latest.xml";

inline constexpr std::string_view kStatusConnecting = "正在连接数据源…";
inline constexpr std::string_view kStatusSyncing = "正在同步最新内容…";
inline constexpr std::string_view kStatusPartial = "部分数据源暂不可用";
inline constexpr std::string_view kUpdatedNever = "尚未刷新";

// RefreshSignals: the five signals a refresh writes, in the order that
// `refresh` takes them.
struct RefreshSignals {
  Signal<PostList> v2ex_items;
  Signal<PostList> linux_do_items;
  Signal<std::string> status_text;
  Signal<std::string> updated_text;
  Signal<bool> loading;
};

// refresh: starts a refresh task owned by the current owner unless one is
// running (`loading`); sets `loading` and the syncing status first.
void refresh(RefreshSignals signals);

// fetch_feed: one GET and one scan; every failure (transport error, a
// status outside 200..299, no items) gives an empty list.
kiz_core::element::task::Task<PostList> fetch_feed(std::string url, FeedSource source);

// count_text: "已载入 {n} 条".
std::string count_text(std::size_t loaded);

// format_utc: `unix_millis` as "YYYY-MM-DD HH:MM:SS UTC"; negative and NaN
// give the epoch, values past the u64 range its maximum.
std::string format_utc(double unix_millis);
// format_utc_now: `format_utc` of the wall clock.
std::string format_utc_now();

}  // namespace dovra_reader
