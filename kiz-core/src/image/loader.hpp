// The process-wide image loader: it turns load requests into source bytes
// on six io threads, coalesces equal requests into one job, orders jobs by
// priority, bounds the reads in flight (six in all, four per host), keeps
// recently read bytes in a memory cache and recent failures for 30 seconds,
// and hands each result to every subscriber of the job. Decoding is not done
// here: decode work submitted by the platform runs on the loader's decode
// threads, highest priority first.
//
// Locks: the job lock, the bytes-cache lock, the failure-memory lock and the
// decode lock. A worker never holds two of them; a submission may look into
// the caches while it holds the job lock. Callbacks run with no lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <kiz_core/image/load_source.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kiz_core::image {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::string_view kTooManyLoading = "too many images are loading";
inline constexpr uint64_t kBytesCacheBudget = 33554432;
inline constexpr std::size_t kMaxQueuedJobs = 512;
inline constexpr uint64_t kMaxInFlight = 6;
inline constexpr uint64_t kMaxPerHost = 4;
inline constexpr unsigned kIoThreads = 6;

using ResultCallback = std::move_only_function<void(LoadResult)>;
using SharedProgress = std::shared_ptr<const std::function<void(uint64_t, uint64_t)>>;

// BytesCache: the least-recently-used memory cache of read bytes.
class BytesCache {
 public:
  explicit BytesCache(uint64_t budget) : budget_(budget) {}

  // lookup: a hit refreshes the entry's use tick.
  std::optional<Loaded> lookup(const std::string& key);
  // offer: stores the bytes unless they exceed a quarter of the budget,
  // then evicts the least recently used entries down to the budget.
  void offer(const std::string& key, SharedBytes bytes, Companion companion);
  uint64_t used() const;
  bool contains(const std::string& key) const;

 private:
  struct Entry {
    SharedBytes bytes;
    Companion companion;
    uint64_t tick;
  };
  void evict_to_budget();

  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t budget_;
  uint64_t used_ = 0;
  uint64_t tick_ = 0;
};

// FailureMemory: the messages of failed reads, answered for 30 seconds.
class FailureMemory {
 public:
  void record(const std::string& key, std::string message, Instant when);
  // recent: the message when fewer than 30 whole seconds have passed;
  // an older entry is removed.
  std::optional<std::string> recent(const std::string& key, Instant now);

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::pair<std::string, Instant>> entries_;
};

// DecodeEntry: decode work waiting for a decode thread.
struct DecodeEntry {
  std::shared_ptr<std::atomic<bool>> cancel;
  std::move_only_function<void()> job;
  uint64_t sequence = 0;
  uint8_t priority = 0;
};

// DecodeQueue: a binary max-heap: higher priority first, then the lower
// sequence number.
class DecodeQueue {
 public:
  void push(DecodeEntry entry);
  std::optional<DecodeEntry> pop();
  std::size_t size() const noexcept { return heap_.size(); }

 private:
  static bool before(const DecodeEntry& a, const DecodeEntry& b) noexcept;
  std::vector<DecodeEntry> heap_;
};

// DecodeCancel: the submitter's handle on a decode entry. `cancel` stops an
// entry that has not run; dropping the handle does not.
class DecodeCancel {
 public:
  explicit DecodeCancel(std::shared_ptr<std::atomic<bool>> token) : token_(std::move(token)) {}
  void cancel();

 private:
  std::shared_ptr<std::atomic<bool>> token_;
};

// decode_thread_count: the available parallelism minus one, 1 to 4; 2 is
// assumed when it cannot be queried.
unsigned decode_thread_count(std::optional<unsigned> parallelism) noexcept;

// Ticket: a subscription to a job.
struct Ticket {
  std::string key;
  uint64_t subscriber = 0;
};

class ImageLoader {
 public:
  // create: an empty loader; its threads start on the first submission
  // that needs them. `global` is the process's one loader.
  static std::unique_ptr<ImageLoader> create();
  static ImageLoader& global();
  ~ImageLoader();
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // submit: subscribes to the source's job. In-memory bytes, a bytes-cache
  // hit and a failure younger than 30 s are answered before it returns,
  // without a ticket.
  std::optional<Ticket> submit(LoadSource source, LoadOptions options, uint8_t priority,
                               ResultCallback on_result, SharedProgress on_progress = nullptr);
  // cancel: removes the subscriber; the job is cancelled with its last one.
  void cancel(const std::string& key, uint64_t subscriber);
  void set_priority(const std::string& key, uint64_t subscriber, uint8_t priority);
  // load_now: the bytes cache, or a read on the calling thread.
  LoadResult load_now(const LoadSource& source, const LoadOptions& options);
  // submit_decode: queues decode work for the decode threads.
  std::unique_ptr<DecodeCancel> submit_decode(uint8_t priority, std::move_only_function<void()> job);

  static std::string job_key(const LoadSource& source);
  std::optional<std::string> recent_failure(const std::string& key);
  BytesCache& bytes_cache() noexcept { return bytes_; }

  // set_clock_for_tests: the monotonic clock of the failure memory.
  void set_clock_for_tests(std::function<Instant()> clock) { clock_ = std::move(clock); }

 private:
  struct ProgressGate;
  struct Subscriber {
    ResultCallback on_result;
    uint64_t id;
    SharedProgress on_progress;
    uint8_t priority;
  };
  struct Job {
    std::string key;
    LoadSource source;
    std::string host;
    LoadOptions options;
    std::vector<Subscriber> subscribers;
    CancelFlag cancel;
    uint64_t sequence;
    bool started = false;
    uint8_t priority = 1;
    std::shared_ptr<ProgressGate> gate;
  };

  ImageLoader();
  void start_threads();
  void run_io_worker();
  void run_decode_worker();
  std::optional<std::string> pick_next_job() const;
  std::optional<std::string> pick_victim(uint8_t priority) const;
  std::optional<DecodeEntry> pop_decode();
  void report_progress(const std::string& key, uint64_t sequence, ProgressGate& gate,
                       uint64_t bytes, uint64_t total);
  static void recompute_priority(Job& job);
  Instant now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  std::mutex job_lock_;
  std::condition_variable job_wake_;
  std::unordered_map<std::string, Job> pending_;
  std::unordered_map<std::string, uint64_t> per_host_;
  uint64_t in_flight_ = 0;
  uint64_t next_subscriber_ = 0;
  BytesCache bytes_{kBytesCacheBudget};
  FailureMemory failures_;
  std::atomic<uint64_t> sequence_{0};
  std::mutex decode_lock_;
  std::condition_variable decode_wake_;
  DecodeQueue decode_queue_;
  std::once_flag started_;
  std::function<Instant()> clock_;
  bool stopping_ = false;  // under both locks; set only by the destructor
  std::vector<std::thread> threads_;
};

}  // namespace kiz_core::image
