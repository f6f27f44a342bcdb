#include <dovra_reader/refresh.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include <kiz_core/base/utf8.hpp>
#include <kiz_core/element/timer.hpp>

namespace dovra_reader {

namespace fetch = kiz_core::element::fetch;
namespace task = kiz_core::element::task;

namespace {

task::Task<void> run_refresh(RefreshSignals signals) {
  std::size_t failed = 0;
  std::size_t loaded = 0;
  for (const FeedSource source : {FeedSource::V2ex, FeedSource::LinuxDo}) {
    const std::string_view url = source == FeedSource::V2ex ? kV2exFeedUrl : kLinuxDoFeedUrl;
    task::Task<PostList> primary = fetch_feed(std::string(url), source);
    PostList posts = co_await primary;
    if (posts.empty() && source == FeedSource::LinuxDo) {
      task::Task<PostList> mirror = fetch_feed(std::string(kLinuxDoMirrorUrl), source);
      posts = co_await mirror;
    }
    if (posts.empty()) {
      ++failed;
      continue;
    }
    loaded += posts.size();
    (source == FeedSource::V2ex ? signals.v2ex_items : signals.linux_do_items).set(std::move(posts));
  }
  signals.updated_text.set(format_utc_now());
  signals.status_text.set(failed > 0 ? std::string(kStatusPartial) : count_text(loaded));
  signals.loading.set(false);
}

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
// civil_from_days).
void civil_from_days(uint64_t days, uint64_t& year, unsigned& month, unsigned& day) {
  const uint64_t z = days + 719468;
  const uint64_t era = z / 146097;
  const uint64_t doe = z - era * 146097;
  const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint64_t mp = (5 * doy + 2) / 153;
  day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

void refresh(RefreshSignals signals) {
  if (signals.loading.get()) return;
  signals.loading.set(true);
  signals.status_text.set(std::string(kStatusSyncing));
  (void)task::spawn(run_refresh(signals));
}

task::Task<PostList> fetch_feed(std::string url, FeedSource source) {
  task::Task<fetch::FetchOutcome> request = fetch::fetch(fetch::get_request_owned(std::move(url)));
  fetch::FetchOutcome outcome = co_await request;
  auto* answered = std::get_if<fetch::fetch_outcome::Answered>(&outcome);
  if (answered == nullptr) co_return PostList{};
  const fetch::ResponseRecord& response = answered->response;
  if (response.status < 200 || response.status > 299) co_return PostList{};
  const std::string text = kiz_core::base::utf8_lossy(std::string_view(
      reinterpret_cast<const char*>(response.body.data()), response.body.size()));
  co_return rss::parse_feed(text, source);
}

std::string count_text(std::size_t loaded) { return fmt::format("已载入 {} 条", loaded); }

std::string format_utc(double unix_millis) {
  const double seconds_f = unix_millis / 1000.0;
  uint64_t seconds = 0;
  if (!(seconds_f > 0.0)) {
    seconds = 0;  // negative, zero and NaN
  } else if (seconds_f >= 18446744073709551616.0) {
    seconds = std::numeric_limits<uint64_t>::max();
  } else {
    seconds = static_cast<uint64_t>(seconds_f);
  }
  const uint64_t days = seconds / 86400;
  const uint64_t of_day = seconds % 86400;
  uint64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", year, month, day, of_day / 3600,
                     (of_day % 3600) / 60, of_day % 60);
}

std::string format_utc_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return format_utc(
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

}  // namespace dovra_reader
