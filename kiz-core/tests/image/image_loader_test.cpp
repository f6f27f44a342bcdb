// The image loader: coalescing, priorities, the in-flight limits, the queue
// limit, cancellation, the memory cache of bytes, the failure memory and the
// decode queue. URL loads go through a fetch hook whose reads block until the
// test releases them, so the io threads can be held busy on purpose.
#include <gtest/gtest.h>

#include <condition_variable>
#include <kiz_core/image/fetch.hpp>
#include <kiz_core/image/loader.hpp>
#include <map>
#include <set>
#include <thread>

#include "image/media_fixture.hpp"

namespace {

namespace image = kiz_core::image;
namespace media = kiz_core::runtime::media;
using namespace std::chrono_literals;
using kiz_testing::media::bytes_of;
using kiz_testing::media::text_of;

constexpr auto kWait = 10s;

// GateHook: each read waits until its URL (or every URL) is released.
class GateHook final : public image::FetchHook {
 public:
  image::FetchResult fetch(const std::string& url, const image::HeaderList&, const media::LoadOptions&,
                           const image::CancelFlag&, const image::ProgressFn& progress) override {
    std::unique_lock lock(m_);
    started_.push_back(url);
    wake_.notify_all();
    wake_.wait(lock, [&] { return all_ || released_[url] > 0; });
    if (released_[url] > 0) --released_[url];
    const auto fail = failures_.find(url);
    const std::optional<std::string> error =
        fail == failures_.end() ? std::nullopt : std::optional(fail->second);
    const int reports = progress_reports_;
    lock.unlock();
    for (int i = 1; i <= reports; ++i) progress(static_cast<uint64_t>(i), static_cast<uint64_t>(reports));
    if (error) return std::unexpected(*error);
    image::FetchResponse r;
    r.status = 200;
    r.body = bytes_of(url);
    return r;
  }
  void release(const std::string& url) {
    std::lock_guard g(m_);
    ++released_[url];
    wake_.notify_all();
  }
  void release_all() {
    std::lock_guard g(m_);
    all_ = true;
    wake_.notify_all();
  }
  void fail(const std::string& url, std::string error) {
    std::lock_guard g(m_);
    failures_[url] = std::move(error);
  }
  void set_progress_reports(int n) {
    std::lock_guard g(m_);
    progress_reports_ = n;
  }
  bool wait_started(std::size_t n) {
    std::unique_lock lock(m_);
    return wake_.wait_for(lock, kWait, [&] { return started_.size() >= n; });
  }
  std::vector<std::string> started() {
    std::lock_guard g(m_);
    return started_;
  }
  std::size_t reads_of(const std::string& url) {
    std::lock_guard g(m_);
    return static_cast<std::size_t>(std::count(started_.begin(), started_.end(), url));
  }

 private:
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<std::string> started_;
  std::map<std::string, int> released_;  // releases not yet used, by URL
  std::map<std::string, std::string> failures_;
  bool all_ = false;
  int progress_reports_ = 0;
};

// Results: what the callbacks received, by tag.
class Results {
 public:
  image::ResultCallback callback(std::string tag) {
    return [this, tag = std::move(tag)](image::LoadResult r) {
      std::lock_guard g(m_);
      got_.emplace_back(tag, r ? "ok:" + text_of(*r->bytes) : "error:" + r.error());
      bytes_.push_back(r ? r->bytes : nullptr);
      wake_.notify_all();
    };
  }
  bool wait(std::size_t n) {
    std::unique_lock lock(m_);
    return wake_.wait_for(lock, kWait, [&] { return got_.size() >= n; });
  }
  std::vector<std::pair<std::string, std::string>> got() {
    std::lock_guard g(m_);
    return got_;
  }
  std::vector<image::SharedBytes> bytes() {
    std::lock_guard g(m_);
    return bytes_;
  }
  std::size_t size() {
    std::lock_guard g(m_);
    return got_.size();
  }

 private:
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<std::pair<std::string, std::string>> got_;
  std::vector<image::SharedBytes> bytes_;
};

class ImageLoaderTest : public ::testing::Test {
 protected:
  std::shared_ptr<GateHook> hook = std::make_shared<GateHook>();
  media::LoadOptions options;
  std::unique_ptr<image::ImageLoader> loader = image::ImageLoader::create();
  Results results;

  void SetUp() override { options.fetch_hook = hook; }
  void TearDown() override {
    hook->release_all();
    loader.reset();  // joins the threads
  }
  std::optional<image::Ticket> submit(const std::string& url, uint8_t priority, std::string tag = "",
                                      image::SharedProgress progress = nullptr) {
    return loader->submit(image::load_source::Url{url}, options, priority,
                          results.callback(tag.empty() ? url : tag), std::move(progress));
  }
  // occupy: holds all six io threads with reads of distinct hosts.
  void occupy() {
    for (int i = 0; i < 6; ++i) submit(blocker(i), 1);
    ASSERT_TRUE(hook->wait_started(6));
  }
  static std::string blocker(int i) { return fmt::format("http://busy{}.test/", i); }
};

TEST_F(ImageLoaderTest, equal_requests_share_one_read) {
  occupy();
  const std::string url = "http://same.test/a.png";
  EXPECT_TRUE(submit(url, 1, "first").has_value());
  EXPECT_TRUE(submit(url, 1, "second").has_value());
  hook->release_all();
  ASSERT_TRUE(results.wait(8));
  EXPECT_EQ(hook->reads_of(url), 1u);
  std::vector<image::SharedBytes> same;
  const auto got = results.got();
  const auto bytes = results.bytes();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].first == "first" || got[i].first == "second") same.push_back(bytes[i]);
  }
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].get(), same[1].get());
  EXPECT_EQ(text_of(*same[0]), url);
}

TEST_F(ImageLoaderTest, higher_priorities_run_first_then_older_jobs) {
  occupy();
  submit("http://low1.test/", 1);
  submit("http://high.test/", 3);
  submit("http://low2.test/", 1);
  auto raised = submit("http://raised.test/", 1);
  ASSERT_TRUE(raised.has_value());
  loader->set_priority(raised->key, raised->subscriber, 5);
  const std::string expected[] = {"http://raised.test/", "http://high.test/", "http://low1.test/",
                                  "http://low2.test/"};
  for (int i = 0; i < 4; ++i) {
    hook->release(blocker(i));
    ASSERT_TRUE(hook->wait_started(7 + i));
    EXPECT_EQ(hook->started()[6 + i], expected[i]);
  }
}

TEST_F(ImageLoaderTest, at_most_four_reads_per_host_and_six_in_all) {
  for (int i = 0; i < 7; ++i) submit(fmt::format("http://one.test/{}", i), 1);
  submit("http://two.test/a", 1);
  submit("http://three.test/a", 1);
  ASSERT_TRUE(hook->wait_started(6));
  std::this_thread::sleep_for(100ms);
  const auto started = hook->started();
  ASSERT_EQ(started.size(), 6u);
  EXPECT_EQ(std::count_if(started.begin(), started.end(),
                          [](const std::string& u) { return u.starts_with("http://one.test/"); }),
            4);
  // A finished read of the host lets the next one of it in.
  hook->release("http://one.test/0");
  ASSERT_TRUE(hook->wait_started(7));
  EXPECT_EQ(hook->started()[6], "http://one.test/4");
}

TEST_F(ImageLoaderTest, a_full_queue_displaces_the_newest_lowest_job) {
  occupy();
  for (std::size_t i = 0; i < image::kMaxQueuedJobs; ++i) {
    ASSERT_TRUE(submit(fmt::format("http://q.test/{}", i), 1).has_value());
  }
  EXPECT_TRUE(submit("http://q.test/urgent", 2).has_value());
  ASSERT_TRUE(results.wait(1));
  EXPECT_EQ(results.got()[0], (std::pair<std::string, std::string>{
                                  fmt::format("http://q.test/{}", image::kMaxQueuedJobs - 1),
                                  "error:too many images are loading"}));
  EXPECT_FALSE(submit("http://q.test/late", 1).has_value());
  ASSERT_TRUE(results.wait(2));
  EXPECT_EQ(results.got()[1],
            (std::pair<std::string, std::string>{"http://q.test/late", "error:too many images are loading"}));
  hook->release_all();
  ASSERT_TRUE(results.wait(2 + 6 + image::kMaxQueuedJobs));
  EXPECT_EQ(hook->reads_of(fmt::format("http://q.test/{}", image::kMaxQueuedJobs - 1)), 0u);
}

// GateProvider: a provider whose read waits for the test; provider reads
// do not look at the cancel flag, so a cancelled read can still succeed.
class GateProvider final : public media::AssetProvider {
 public:
  std::string name() const override { return "gate"; }
  std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) override {
    std::unique_lock lock(m_);
    started_ = true;
    wake_.notify_all();
    wake_.wait(lock, [&] { return open_; });
    return bytes_of(path);
  }
  bool wait_started() {
    std::unique_lock lock(m_);
    return wake_.wait_for(lock, kWait, [&] { return started_; });
  }
  void open() {
    std::lock_guard g(m_);
    open_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable wake_;
  bool started_ = false, open_ = false;
};

TEST_F(ImageLoaderTest, a_cancelled_read_calls_nobody_and_is_not_remembered_as_failed) {
  const std::string failing = "http://c.test/fail";
  hook->fail(failing, "boom");
  auto provider = std::make_shared<GateProvider>();
  const image::LoadSource working = image::load_source::Provided{provider, "ok.png"};
  const std::string working_key = image::ImageLoader::job_key(working);
  auto t1 = submit(failing, 1);
  auto t2 = loader->submit(working, options, 1, results.callback("working"));
  ASSERT_TRUE(hook->wait_started(1));
  ASSERT_TRUE(provider->wait_started());
  loader->cancel(t1->key, t1->subscriber);
  loader->cancel(t2->key, t2->subscriber);
  hook->release(failing);
  provider->open();
  // The success is cached even though nobody waits for it.
  for (int i = 0; i < 500 && !loader->bytes_cache().contains(working_key); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(loader->bytes_cache().contains(working_key));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(results.size(), 0u);
  EXPECT_EQ(loader->recent_failure(failing), std::nullopt);
  // The cached bytes answer at once, without a ticket or a read.
  EXPECT_FALSE(loader->submit(working, options, 1, results.callback("again")).has_value());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.got()[0].second, "ok:ok.png");
}

TEST_F(ImageLoaderTest, a_job_cancelled_and_submitted_again_is_served_by_the_new_read) {
  const std::string url = "http://r.test/x";
  auto first = submit(url, 1, "first");
  ASSERT_TRUE(hook->wait_started(1));
  loader->cancel(first->key, first->subscriber);
  auto second = submit(url, 1, "second");
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(hook->wait_started(2));
  EXPECT_EQ(hook->reads_of(url), 2u);
  hook->release(url);  // ends one of the two reads
  hook->release(url);
  ASSERT_TRUE(results.wait(1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(results.got(), (std::vector<std::pair<std::string, std::string>>{{"second", "ok:" + url}}));
}

TEST_F(ImageLoaderTest, a_cancel_before_the_read_removes_the_job) {
  occupy();
  auto t = submit("http://gone.test/", 1);
  loader->cancel(t->key, t->subscriber);
  hook->release_all();
  ASSERT_TRUE(results.wait(6));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(hook->reads_of("http://gone.test/"), 0u);
  EXPECT_EQ(results.size(), 6u);
}

TEST_F(ImageLoaderTest, failures_are_remembered_for_thirty_seconds) {
  std::atomic<int64_t> offset_s{0};
  const image::Instant base = std::chrono::steady_clock::now();
  loader->set_clock_for_tests([&] { return base + std::chrono::seconds(offset_s.load()); });
  const std::string url = "http://f.test/x";
  hook->fail(url, "boom");
  hook->release_all();
  submit(url, 1);
  ASSERT_TRUE(results.wait(1));
  EXPECT_EQ(results.got()[0].second, "error:" + url + ": boom");
  offset_s = 29;
  EXPECT_FALSE(submit(url, 1).has_value());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results.got()[1].second, "error:" + url + ": boom");
  EXPECT_EQ(hook->reads_of(url), 1u);
  offset_s = 30;
  EXPECT_TRUE(submit(url, 1).has_value());
  ASSERT_TRUE(results.wait(3));
  EXPECT_EQ(hook->reads_of(url), 2u);
}

TEST_F(ImageLoaderTest, in_memory_and_data_sources_are_never_cached) {
  auto buffer = image::share_bytes(bytes_of("mem"));
  EXPECT_FALSE(loader->submit(image::load_source::Bytes{buffer, nullptr, "data:x;kiz-key=1"}, options, 1,
                              results.callback("bytes"))
                   .has_value());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.bytes()[0].get(), buffer.get());
  const std::string uri = "data:,hello";
  EXPECT_TRUE(loader->submit(image::load_source::DataUri{uri}, options, 1, results.callback("data")).has_value());
  ASSERT_TRUE(results.wait(2));
  EXPECT_EQ(results.got()[1].second, "ok:hello");
  EXPECT_FALSE(loader->bytes_cache().contains(uri));
  EXPECT_FALSE(loader->bytes_cache().contains("data:x;kiz-key=1"));
  // A bad data: URI reports the decoder's message alone.
  loader->submit(image::load_source::DataUri{"data:nothing"}, options, 1, results.callback("bad"));
  ASSERT_TRUE(results.wait(3));
  EXPECT_EQ(results.got()[2].second, "error:malformed data: URI");
}

TEST_F(ImageLoaderTest, progress_reaches_subscribers_at_most_every_100_ms) {
  hook->set_progress_reports(200);
  hook->release_all();
  std::mutex m;
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  auto progress = std::make_shared<const std::function<void(uint64_t, uint64_t)>>(
      [&](uint64_t n, uint64_t total) {
        std::lock_guard g(m);
        reports.emplace_back(n, total);
      });
  submit("http://p.test/", 1, "", progress);
  ASSERT_TRUE(results.wait(1));
  std::lock_guard g(m);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_LT(reports.size(), 20u);
  EXPECT_EQ(reports.front(), (std::pair<uint64_t, uint64_t>{1, 200}));
  EXPECT_EQ(reports.back(), (std::pair<uint64_t, uint64_t>{200, 200}));
}

TEST_F(ImageLoaderTest, load_now_reads_on_the_calling_thread_without_caching) {
  hook->release_all();
  const std::string url = "http://now.test/";
  auto r = loader->load_now(image::load_source::Url{url}, options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(text_of(*r->bytes), url);
  EXPECT_FALSE(loader->bytes_cache().contains(url));
  loader->bytes_cache().offer(url, image::share_bytes(bytes_of("cached")), nullptr);
  EXPECT_EQ(text_of(*loader->load_now(image::load_source::Url{url}, options)->bytes), "cached");
  EXPECT_EQ(hook->reads_of(url), 1u);
}

TEST(ImageLoaderKeys, job_keys_name_their_source) {
  struct Provider final : media::AssetProvider {
    std::string name() const override { return "pack"; }
    std::expected<std::vector<uint8_t>, std::string> read(std::string_view) override { return {}; }
  };
  auto provider = std::make_shared<Provider>();
  EXPECT_EQ(image::ImageLoader::job_key(image::load_source::Url{"http://a/b"}), "http://a/b");
  EXPECT_EQ(image::ImageLoader::job_key(image::load_source::File{"/x/y.png"}), "file:///x/y.png");
  EXPECT_EQ(image::ImageLoader::job_key(image::load_source::DataUri{"data:,a"}), "data:,a");
  EXPECT_EQ(image::ImageLoader::job_key(image::load_source::Bytes{nullptr, nullptr, "k"}), "k");
  EXPECT_EQ(image::ImageLoader::job_key(image::load_source::Provided{provider, "i.png"}), "pack#i.png");
}

TEST(ImageLoaderBytesCache, admits_a_quarter_of_the_budget_and_evicts_the_least_recent) {
  image::BytesCache big(image::kBytesCacheBudget);
  big.offer("over", image::share_bytes(std::vector<uint8_t>(8388609)), nullptr);
  EXPECT_FALSE(big.contains("over"));
  big.offer("limit", image::share_bytes(std::vector<uint8_t>(8388608)), nullptr);
  EXPECT_TRUE(big.contains("limit"));
  EXPECT_EQ(big.used(), 8388608u);

  image::BytesCache small(100);
  for (const char* k : {"a", "b", "c", "d"}) small.offer(k, image::share_bytes(std::vector<uint8_t>(25)), nullptr);
  EXPECT_EQ(small.used(), 100u);
  EXPECT_TRUE(small.lookup("a").has_value());
  small.offer("e", image::share_bytes(std::vector<uint8_t>(25)), nullptr);
  EXPECT_FALSE(small.contains("b"));
  EXPECT_TRUE(small.contains("a"));
  EXPECT_EQ(small.used(), 100u);
  // Replacing an entry counts its new size only.
  small.offer("a", image::share_bytes(std::vector<uint8_t>(10)), nullptr);
  EXPECT_EQ(small.used(), 85u);
  EXPECT_FALSE(small.lookup("missing").has_value());
}

TEST(ImageLoaderDecode, thread_count_follows_the_parallelism) {
  const std::pair<std::optional<unsigned>, unsigned> cases[] = {
      {std::nullopt, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 4}, {8, 4}, {64, 4}};
  for (const auto& [p, n] : cases) {
    SCOPED_TRACE(p.value_or(999));
    EXPECT_EQ(image::decode_thread_count(p), n);
  }
}

TEST(ImageLoaderDecode, the_queue_runs_higher_priorities_first_then_older_entries) {
  image::DecodeQueue queue;
  std::vector<std::string> ran;
  uint64_t seq = 0;
  auto push = [&](std::string name, uint8_t priority) {
    queue.push({std::make_shared<std::atomic<bool>>(false), [&ran, name] { ran.push_back(name); }, seq++, priority});
  };
  push("A", 1);
  push("B", 3);
  push("C", 1);
  push("D", 3);
  for (int i = 0; i < 20; ++i) push(fmt::format("x{:02}", i), static_cast<uint8_t>(i % 3));
  std::vector<std::string> order;
  while (auto e = queue.pop()) e->job();
  ASSERT_EQ(ran.size(), 24u);
  EXPECT_EQ((std::vector<std::string>(ran.begin(), ran.begin() + 2)), (std::vector<std::string>{"B", "D"}));
  const auto a = std::find(ran.begin(), ran.end(), "A");
  const auto c = std::find(ran.begin(), ran.end(), "C");
  EXPECT_LT(a, c);
  // Priority 2 entries all come before priority 1 entries.
  EXPECT_LT(std::find(ran.begin(), ran.end(), "x17"), a);
}

TEST(ImageLoaderDecode, cancelled_entries_never_run_and_dropped_handles_still_do) {
  auto loader = image::ImageLoader::create();
  const unsigned hw = std::thread::hardware_concurrency();
  const unsigned threads = image::decode_thread_count(hw == 0 ? std::nullopt : std::optional(hw));
  std::mutex m;
  std::condition_variable wake;
  bool open = false;
  unsigned busy = 0;
  std::vector<std::string> ran;
  std::vector<std::unique_ptr<image::DecodeCancel>> blockers;
  for (unsigned i = 0; i < threads; ++i) {
    blockers.push_back(loader->submit_decode(9, [&] {
      std::unique_lock lock(m);
      ++busy;
      wake.notify_all();
      wake.wait(lock, [&] { return open; });
    }));
  }
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(wake.wait_for(lock, kWait, [&] { return busy == threads; }));
  }
  auto record = [&](std::string name) {
    return [&, name] {
      std::lock_guard g(m);
      ran.push_back(name);
      wake.notify_all();
    };
  };
  auto a = loader->submit_decode(1, record("A"));
  auto b = loader->submit_decode(3, record("B"));
  loader->submit_decode(2, record("dropped")).reset();
  b->cancel();
  {
    std::lock_guard g(m);
    open = true;
  }
  wake.notify_all();
  std::unique_lock lock(m);
  ASSERT_TRUE(wake.wait_for(lock, kWait, [&] { return ran.size() == 2; }));
  lock.unlock();
  std::this_thread::sleep_for(50ms);
  lock.lock();
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "dropped"}));
  lock.unlock();
  loader.reset();
}

}  // namespace
