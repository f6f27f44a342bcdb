// The on-disk HTTP image cache: freshness, the entry format, revalidation,
// stale copies, corruption and eviction.
#include <gtest/gtest.h>

#include <deque>
#include <kiz_core/image/cache.hpp>
#include <kiz_core/image/digest.hpp>
#include <kiz_core/image/http_date.hpp>
#include <kiz_core/image/paths.hpp>
#include <kiz_testing/log_capture.hpp>

#include "image/media_fixture.hpp"

namespace {

namespace image = kiz_core::image;
namespace media = kiz_core::runtime::media;
using H = image::CachedHeaders;
using kiz_testing::media::bytes_of;
using kiz_testing::media::TempFolder;
using kiz_testing::media::text_of;

constexpr uint64_t kNow = 1'000'000'000;

std::string http_date(int64_t t) {
  static const char* days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &tt);
#else
  gmtime_r(&tt, &tm);
#endif
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", days[(t / 86400) % 7], tm.tm_mday,
                     months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

H headers(std::initializer_list<std::pair<H::Slot, std::string>> list) {
  H h;
  for (const auto& [slot, value] : list) h.values[slot] = value;
  return h;
}

TEST(ImageCacheDates, the_three_http_date_forms_parse) {
  const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Foo, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(image::parse_http_date(text), expected);
  }
  EXPECT_EQ(image::parse_http_date(http_date(kNow)), static_cast<int64_t>(kNow));
}

TEST(ImageCacheFreshness, lifetime_age_and_directives) {
  const std::string now_date = http_date(kNow);
  struct Case {
    std::string name;
    H h;
    uint64_t fresh_until;
    bool storable;
    bool strict;
  };
  const Case cases[] = {
      {"max-age=0", headers({{H::CacheControl, "max-age=0"}, {H::Etag, "\"e\""}}), kNow, true, false},
      {"max-age=600", headers({{H::CacheControl, "max-age=600"}}), kNow + 600, true, false},
      {"quoted", headers({{H::CacheControl, "MAX-AGE=\"60\""}}), kNow + 60, true, false},
      {"no-store", headers({{H::CacheControl, "no-store, max-age=60"}}), kNow + 60, false, false},
      {"vary *", headers({{H::CacheControl, "max-age=60"}, {H::Vary, "Accept, * "}}), kNow + 60, false, false},
      {"vary other", headers({{H::Vary, "Accept"}}), kNow, true, false},
      {"no-cache wins", headers({{H::CacheControl, "no-cache, max-age=600"}}), kNow, true, true},
      {"no-cache with a value", headers({{H::CacheControl, "no-cache=\"x\", max-age=60"}}), kNow + 60, true, false},
      {"must-revalidate", headers({{H::CacheControl, "must-revalidate, max-age=9"}}), kNow + 9, true, true},
      {"max-age=-1 falls to expires",
       headers({{H::CacheControl, "max-age=-1"}, {H::Date, now_date}, {H::Expires, http_date(kNow + 100)}}),
       kNow + 100, true, false},
      {"max-age= falls to last-modified",
       headers({{H::CacheControl, "max-age="}, {H::Date, now_date}, {H::LastModified, http_date(kNow - 1000)}}),
       kNow + 100, true, false},
      {"last max-age decides", headers({{H::CacheControl, "max-age=5, max-age=x"}, {H::Expires, http_date(kNow + 70)}}),
       kNow + 70, true, false},
      {"pragma", headers({{H::Pragma, "no-cache, x"}, {H::Expires, http_date(kNow + 70)}}), kNow, true, true},
      {"pragma ignored", headers({{H::CacheControl, "public"}, {H::Pragma, "no-cache"}, {H::Expires, http_date(kNow + 70)}}),
       kNow + 70, true, false},
      {"heuristic", headers({{H::Date, now_date}, {H::LastModified, http_date(kNow - 1'000'000)}}), kNow + 100'000, true, false},
      {"heuristic cap", headers({{H::Date, now_date}, {H::LastModified, http_date(kNow - 10'000'000)}}), kNow + 604'800, true, false},
      {"last-modified after date", headers({{H::Date, now_date}, {H::LastModified, http_date(kNow + 5)}}), kNow, true, false},
      {"bad expires gives 0", headers({{H::Expires, "0"}, {H::LastModified, http_date(kNow - 1'000'000)}}), kNow, true, false},
      {"expires before date", headers({{H::Date, now_date}, {H::Expires, http_date(kNow - 5)}}), kNow, true, false},
      {"age above max-age", headers({{H::CacheControl, "max-age=100"}, {H::Age, "120"}}), kNow, true, false},
      {"age counts", headers({{H::CacheControl, "max-age=100"}, {H::Age, "+30"}}), kNow + 70, true, false},
      {"bad age ignored", headers({{H::CacheControl, "max-age=100"}, {H::Age, "3 0"}}), kNow + 100, true, false},
      {"apparent age", headers({{H::CacheControl, "max-age=100"}, {H::Date, http_date(kNow - 50)}}), kNow + 50, true, false},
      {"date in the future", headers({{H::CacheControl, "max-age=100"}, {H::Date, http_date(kNow + 50)}}), kNow + 100, true, false},
      {"saturates", headers({{H::CacheControl, "max-age=18446744073709551615"}}), UINT64_MAX, true, false},
      {"overflowing max-age is absent", headers({{H::CacheControl, "max-age=18446744073709551616"}}), kNow, true, false},
      {"nothing", H{}, kNow, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const image::Freshness f = image::compute_freshness(c.h, kNow);
    EXPECT_EQ(f.fresh_until, c.fresh_until);
    EXPECT_EQ(f.storable, c.storable);
    EXPECT_EQ(f.strict, c.strict);
  }
}

TEST(ImageCacheMeta, metadata_round_trips_and_rejects_bad_text) {
  const H h = headers({{H::CacheControl, "max-age=1"}, {H::Etag, "\"x\""}, {H::Date, "d"}, {H::Age, "1"}});
  const std::string text = image::write_meta("http://a/b", h, 42, true);
  EXPECT_EQ(text, "url\thttp://a/b\nfresh\t42\nstrict\t1\ncache-control\tmax-age=1\netag\t\"x\"\n");
  auto meta = image::CacheEntryMeta::parse(text);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->url, "http://a/b");
  EXPECT_EQ(meta->fresh_until, 42u);
  EXPECT_TRUE(meta->strict);
  EXPECT_EQ(meta->headers.get(H::Date), std::nullopt);
  EXPECT_EQ(meta->headers.get(H::Etag), "\"x\"");
  // A repeated header is appended; CR before LF is dropped; unknown keys ignored.
  auto repeated = image::CacheEntryMeta::parse("url\tu\r\nfresh\t+7\nstrict\t0\nvary\ta\nVARY\tb\nx-y\tz\n");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->url, "u");
  EXPECT_EQ(repeated->fresh_until, 7u);
  EXPECT_EQ(repeated->headers.get(H::Vary), "a, b");
  const std::string_view bad[] = {
      "url\tu\nfresh\t1\n",                            // no strict
      "url\tu\nfresh\t\nstrict\t0\n",                  // empty fresh
      "url\tu\nfresh\t+\nstrict\t0\n",                 // lone sign
      "url\tu\nfresh\t-1\nstrict\t0\n",                // sign
      "url\tu\nfresh\t18446744073709551616\nstrict\t0\n",  // overflow
      "url\tu\nfresh\t1\nstrict\t0\nbroken line\n",    // no TAB
      "url\tu\xff\nfresh\t1\nstrict\t0\n",             // not UTF-8
  };
  for (std::string_view b : bad) {
    SCOPED_TRACE(b);
    EXPECT_FALSE(image::CacheEntryMeta::parse(b).has_value());
  }
  // Values holding TAB or LF are left out, so such a URL cannot be read back.
  EXPECT_FALSE(image::CacheEntryMeta::parse(image::write_meta("http://a/\nb", H{}, 1, false)).has_value());
}

// ScriptHook: the network of the cache tests.
class ScriptHook final : public image::FetchHook {
 public:
  std::deque<image::FetchResult> answers;
  std::vector<image::HeaderList> requests;
  image::FetchResult fetch(const std::string&, const image::HeaderList& headers, const media::LoadOptions&,
                           const image::CancelFlag&, const image::ProgressFn&) override {
    requests.push_back(headers);
    if (answers.empty()) return std::unexpected(std::string("no answer scripted"));
    image::FetchResult r = std::move(answers.front());
    answers.pop_front();
    return r;
  }
};

image::FetchResponse response(uint16_t status, std::string body, H h = {}) {
  return image::FetchResponse{bytes_of(body), std::move(h), status};
}

class ImageCacheStore : public ::testing::Test {
 protected:
  TempFolder dir;
  std::shared_ptr<ScriptHook> hook = std::make_shared<ScriptHook>();
  media::LoadOptions options;
  std::shared_ptr<image::ImageCache> cache;
  const std::string url = "http://img.test/a.png";

  void SetUp() override {
    options.fetch_hook = hook;
    cache = std::make_shared<image::ImageCache>(dir.path() / "images", 1 << 20);
  }
  std::expected<std::string, std::string> load(const std::string& u) {
    auto r = cache->fetch(u, image::CacheRequest{options, std::make_shared<std::atomic<bool>>(false), {}});
    if (!r) return std::unexpected(r.error());
    return text_of(**r);
  }
  std::expected<std::string, std::string> load() { return load(url); }
  std::filesystem::path entry() const { return cache->entry_path(url); }
  bool stored() const { return std::filesystem::exists(entry()); }
  void answer(image::FetchResult r) { hook->answers.push_back(std::move(r)); }
};

TEST_F(ImageCacheStore, entries_use_the_documented_file_format) {
  answer(response(200, "BODY", headers({{H::CacheControl, "max-age=600"}})));
  ASSERT_EQ(load(), "BODY");
  const std::string name = image::hex_prefix16(bytes_of(url));
  EXPECT_EQ(entry().filename().string(), name);
  std::ifstream in(entry(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(file.substr(0, 8), "KIZIMG1\n");
  const uint32_t m = static_cast<uint8_t>(file[8]) | static_cast<uint8_t>(file[9]) << 8;
  const std::string meta = file.substr(12, m);
  EXPECT_TRUE(meta.starts_with("url\t" + url + "\nfresh\t"));
  EXPECT_EQ(file.size(), 24 + m + 4u);
  EXPECT_EQ(file.substr(24 + m), "BODY");
  uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) crc |= uint32_t{static_cast<uint8_t>(file[20 + m + i])} << (8 * i);
  EXPECT_EQ(crc, image::crc32(image::crc32(0, bytes_of(meta)), bytes_of("BODY")));
  // A fresh hit makes no request.
  EXPECT_EQ(load(), "BODY");
  EXPECT_EQ(hook->requests.size(), 1u);
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "images")) {
    EXPECT_FALSE(e.path().filename().string().starts_with('.'));
  }
}

TEST_F(ImageCacheStore, a_stale_entry_is_revalidated_and_a_304_refreshes_it) {
  answer(response(200, "V1", headers({{H::CacheControl, "max-age=0"}, {H::Etag, "\"v1\""},
                                      {H::LastModified, "Sun, 06 Nov 1994 08:49:37 GMT"}})));
  ASSERT_EQ(load(), "V1");
  EXPECT_TRUE(stored());
  answer(response(304, "", headers({{H::CacheControl, "max-age=600"}})));
  ASSERT_EQ(load(), "V1");
  ASSERT_EQ(hook->requests.size(), 2u);
  EXPECT_EQ(hook->requests[1], (image::HeaderList{{"If-None-Match", "\"v1\""},
                                                  {"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}));
  // The rewritten entry is fresh now and keeps its validator.
  auto found = cache->lookup(url);
  ASSERT_TRUE(std::holds_alternative<image::cache_lookup::Fresh>(found));
  auto read = cache->read_entry(entry(), url);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->first.headers.get(H::Etag), "\"v1\"");
  EXPECT_EQ(read->first.headers.get(H::CacheControl), "max-age=600");
}

TEST_F(ImageCacheStore, responses_that_must_not_be_stored_delete_the_entry) {
  for (H h : {headers({{H::CacheControl, "no-store"}}), headers({{H::Vary, "*"}})}) {
    answer(response(200, "OLD", headers({{H::CacheControl, "max-age=0"}})));
    ASSERT_EQ(load(), "OLD");
    ASSERT_TRUE(stored());
    answer(response(200, "NEW", h));
    EXPECT_EQ(load(), "NEW");
    EXPECT_FALSE(stored());
  }
}

TEST_F(ImageCacheStore, errors_and_statuses_use_a_stale_copy_only_when_allowed) {
  struct Case {
    std::string name;
    std::string cache_control;
    image::FetchResult second;
    std::expected<std::string, std::string> expected;
    bool kept;
  };
  const Case cases[] = {
      {"network error, stale copy", "max-age=0", std::unexpected(std::string("offline")), "OLD", true},
      {"network error, strict", "no-cache, max-age=600", std::unexpected(std::string("offline")),
       std::unexpected(std::string("offline")), true},
      {"must-revalidate", "must-revalidate, max-age=0", std::unexpected(std::string("offline")),
       std::unexpected(std::string("offline")), true},
      {"503 serves the copy", "max-age=0", response(503, ""), "OLD", true},
      {"503 strict", "no-cache", response(503, ""), std::unexpected(std::string("HTTP 503")), true},
      {"404 deletes", "max-age=0", response(404, ""), std::unexpected(std::string("HTTP 404")), false},
      {"301 refused", "max-age=0", response(301, ""),
       std::unexpected(std::string("redirect refused (HTTP 301)")), true},
      {"206 not stored", "max-age=0", response(206, "PART"), "PART", true},
      {"cancelled", "max-age=0", std::unexpected(std::string("cancelled")), "OLD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache->remove(url);
    answer(response(200, "OLD", headers({{H::CacheControl, c.cache_control}})));
    ASSERT_EQ(load(), "OLD");
    answer(c.second);
    EXPECT_EQ(load(), c.expected);
    EXPECT_EQ(stored(), c.kept);
  }
}

TEST_F(ImageCacheStore, a_304_without_a_stored_copy_fails) {
  answer(response(304, ""));
  EXPECT_EQ(load(), std::unexpected(std::string("HTTP 304 without a cached copy")));
}

TEST_F(ImageCacheStore, bodies_above_an_eighth_of_the_limit_are_not_stored) {
  cache = std::make_shared<image::ImageCache>(dir.path() / "small", 8000);
  answer(response(200, std::string(1000, 'a'), headers({{H::CacheControl, "max-age=600"}})));
  ASSERT_TRUE(load().has_value());
  EXPECT_TRUE(stored());
  cache->remove(url);
  answer(response(200, "OLD", headers({{H::CacheControl, "max-age=0"}})));
  ASSERT_TRUE(load().has_value());
  answer(response(200, std::string(1001, 'b'), headers({{H::CacheControl, "max-age=600"}})));
  EXPECT_EQ(load()->size(), 1001u);
  EXPECT_FALSE(stored());
}

TEST_F(ImageCacheStore, damaged_entries_are_dropped_and_fetched_again) {
  struct Case {
    std::string name;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"truncated", [](std::string& f) { f.pop_back(); }},
      {"flipped body byte", [](std::string& f) { f.back() ^= 1; }},
      {"flipped metadata byte", [](std::string& f) { f[14] ^= 1; }},
      {"bad magic", [](std::string& f) { f[0] = 'X'; }},
      {"huge M", [](std::string& f) { f[10] = 1; }},
      {"huge B", [](std::string& f) {
         const uint32_t m = static_cast<uint8_t>(f[8]) | static_cast<uint8_t>(f[9]) << 8;
         f[12 + m + 7] = '\x7f';
       }},
      {"extra bytes", [](std::string& f) { f += "tail"; }},
      {"empty", [](std::string& f) { f.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache->remove(url);
    answer(response(200, "GOOD", headers({{H::CacheControl, "max-age=600"}})));
    ASSERT_EQ(load(), "GOOD");
    std::string file;
    {
      std::ifstream in(entry(), std::ios::binary);
      file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    c.damage(file);
    { std::ofstream(entry(), std::ios::binary | std::ios::trunc) << file; }
    kiz_testing::LogCapture logs;
    answer(response(200, "AGAIN", headers({{H::CacheControl, "max-age=600"}})));
    const std::size_t before = hook->requests.size();
    EXPECT_EQ(load(), "AGAIN");
    EXPECT_EQ(hook->requests.size(), before + 1);
    const auto records = logs.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const kiz_testing::CapturedRecord& r) {
      return r.target == "kiz_core::image::cache" &&
             r.message == "image cache: dropping corrupt entry " + image::path_text(entry());
    }));
  }
}

TEST_F(ImageCacheStore, a_damaged_stale_entry_still_sends_its_validators) {
  answer(response(200, "GOOD", headers({{H::CacheControl, "max-age=0"}, {H::Etag, "\"e\""}})));
  ASSERT_EQ(load(), "GOOD");
  {
    std::fstream f(entry(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(-1, std::ios::end);
    f.put('X');
  }
  answer(response(304, ""));
  EXPECT_EQ(load(), std::unexpected(std::string("HTTP 304 without a cached copy")));
  EXPECT_EQ(hook->requests.back(), (image::HeaderList{{"If-None-Match", "\"e\""}}));
  EXPECT_FALSE(stored());
}

TEST_F(ImageCacheStore, a_url_with_a_line_feed_is_served_but_never_read_back) {
  const std::string odd = "http://img.test/a\nb";
  answer(response(200, "ODD", headers({{H::CacheControl, "max-age=600"}})));
  EXPECT_EQ(load(odd), "ODD");
  EXPECT_TRUE(std::filesystem::exists(cache->entry_path(odd)));
  EXPECT_TRUE(std::holds_alternative<image::cache_lookup::Miss>(cache->lookup(odd)));
  EXPECT_FALSE(std::filesystem::exists(cache->entry_path(odd)));
}

TEST_F(ImageCacheStore, another_url_with_the_same_file_is_a_miss_and_stays) {
  answer(response(200, "A", headers({{H::CacheControl, "max-age=600"}})));
  ASSERT_EQ(load(), "A");
  // Move the entry to the file of another URL.
  const std::string other = "http://img.test/other.png";
  std::filesystem::rename(entry(), cache->entry_path(other));
  EXPECT_TRUE(std::holds_alternative<image::cache_lookup::Miss>(cache->lookup(other)));
  EXPECT_TRUE(std::filesystem::exists(cache->entry_path(other)));
}

TEST_F(ImageCacheStore, fresh_hits_touch_old_files_only) {
  answer(response(200, "A", headers({{H::CacheControl, "max-age=6000"}})));
  ASSERT_EQ(load(), "A");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(entry(), now - std::chrono::minutes(5));
  ASSERT_EQ(load(), "A");
  EXPECT_LT(std::filesystem::last_write_time(entry()), now - std::chrono::minutes(4));
  std::filesystem::last_write_time(entry(), now - std::chrono::minutes(11));
  ASSERT_EQ(load(), "A");
  EXPECT_GT(std::filesystem::last_write_time(entry()), now - std::chrono::minutes(1));
}

class ImageCacheSweep : public ::testing::Test {
 protected:
  TempFolder dir;
  void put(const std::string& name, std::size_t size, std::chrono::seconds age) {
    const auto p = dir.path() / name;
    { std::ofstream(p, std::ios::binary) << std::string(size, 'x'); }
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - age);
  }
  bool has(const std::string& name) { return std::filesystem::exists(dir.path() / name); }
};

TEST_F(ImageCacheSweep, evicts_the_oldest_entries_down_to_three_quarters) {
  image::ImageCache cache(dir.path(), 1000);
  put("aaaa", 400, std::chrono::seconds(300));
  put("bbbb", 400, std::chrono::seconds(200));
  put("cccc", 400, std::chrono::seconds(100));
  EXPECT_EQ(cache.known_total(), std::nullopt);
  cache.sweep();
  EXPECT_FALSE(has("aaaa"));
  EXPECT_FALSE(has("bbbb"));
  EXPECT_TRUE(has("cccc"));
  EXPECT_EQ(cache.known_total(), 400u);
}

TEST_F(ImageCacheSweep, old_temporary_files_are_deleted_and_never_counted) {
  image::ImageCache cache(dir.path(), 1000);
  put(".tmp-1-2-3", 5000, std::chrono::hours(2));
  put(".tmp-4-5-6", 5000, std::chrono::minutes(10));
  put("entry", 100, std::chrono::seconds(0));
  std::filesystem::create_directory(dir.path() / "sub");
  cache.sweep();
  EXPECT_FALSE(has(".tmp-1-2-3"));
  EXPECT_TRUE(has(".tmp-4-5-6"));
  EXPECT_TRUE(has("entry"));
  EXPECT_EQ(cache.known_total(), 100u);
}

TEST_F(ImageCacheSweep, stores_count_and_sweep_above_the_limit) {
  auto hook = std::make_shared<ScriptHook>();
  media::LoadOptions options;
  options.fetch_hook = hook;
  image::ImageCache cache(dir.path() / "images", 8000);
  const image::CacheRequest request{options, std::make_shared<std::atomic<bool>>(false), {}};
  for (int i = 0; i < 12; ++i) {
    hook->answers.push_back(response(200, std::string(900, 'x'), headers({{H::CacheControl, "max-age=600"}})));
    ASSERT_TRUE(cache.fetch(fmt::format("http://img.test/{}", i), request).has_value());
    ASSERT_TRUE(cache.known_total().has_value());
    EXPECT_LE(*cache.known_total(), 8000u + 1000u);
  }
  uint64_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "images")) total += e.file_size();
  EXPECT_LE(total, 8000u);
}

TEST(ImageCachePaths, one_cache_per_folder_and_limit) {
  TempFolder dir;
  const image::paths::CacheSettings settings{image::kDefaultCacheLimit, dir.native()};
  auto a = image::paths::image_cache_dir(settings, "app.id");
  auto b = image::paths::image_cache_dir(settings, "app.id");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->dir(), dir.path() / "app.id" / "images");
  EXPECT_EQ(a->limit(), image::kDefaultCacheLimit);
  auto other = image::paths::image_cache_dir(image::paths::CacheSettings{1000, dir.native()}, "app.id");
  EXPECT_NE(other, a);
  EXPECT_EQ(image::paths::image_cache_dir(std::nullopt, "app.id"), nullptr);
  const auto* raw = a.get();
  a.reset();
  b.reset();
  auto again = image::paths::image_cache_dir(settings, "app.id");
  EXPECT_NE(again, nullptr);
  (void)raw;
}

}  // namespace
