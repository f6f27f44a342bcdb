#include <fmt/format.h>

#include <algorithm>
#include <kiz_core/access/url.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/image/loader.hpp>
#include <kiz_core/image/read.hpp>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace kiz_core::image {

namespace {

using base::Level;

constexpr std::string_view kTarget = "kiz_core::image::loader";
constexpr auto kFailureMemory = std::chrono::seconds(30);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

void name_this_thread(const std::string& name) {
#ifdef _WIN32
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) {
    const std::wstring wide(name.begin(), name.end());  // the names are ASCII
    set_description(GetCurrentThread(), wide.c_str());
  }
#else
  // Linux keeps 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

// spawn_loader_thread: a named thread running `body`; a thread that cannot
// start is logged and answered as the error.
std::expected<std::thread, std::string> spawn_loader_thread(std::string name,
                                                            std::function<void()> body) {
  try {
    return std::thread([name = std::move(name), body = std::move(body)] {
      name_this_thread(name);
      body();
    });
  } catch (const std::system_error& e) {
    KIZ_LOG(Level::Error, kTarget, "cannot start an image loader thread: {}", e.what());
    return std::unexpected(std::string(e.what()));
  }
}

std::string url_host(const LoadSource& source) {
  if (const auto* u = std::get_if<load_source::Url>(&source)) {
    if (std::optional<access::url::Url> parsed = access::url::parse(u->url)) {
      return parsed->host.value_or(std::string());
    }
  }
  return {};
}

}  // namespace

// --- Bytes cache ---

std::optional<Loaded> BytesCache::lookup(const std::string& key) {
  std::lock_guard guard(lock_);
  ++tick_;
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  it->second.tick = tick_;
  return Loaded{it->second.bytes, it->second.companion};
}

void BytesCache::offer(const std::string& key, SharedBytes bytes, Companion companion) {
  std::lock_guard guard(lock_);
  const uint64_t size = bytes ? bytes->size() : 0;
  if (size > budget_ / 4) return;
  ++tick_;
  auto [it, inserted] = entries_.try_emplace(key, Entry{nullptr, nullptr, 0});
  if (!inserted) used_ -= it->second.bytes ? it->second.bytes->size() : 0;
  it->second = Entry{std::move(bytes), std::move(companion), tick_};
  used_ += size;
  evict_to_budget();
}

void BytesCache::evict_to_budget() {
  while (used_ > budget_ && !entries_.empty()) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.tick < b.second.tick;
    });
    used_ -= oldest->second.bytes ? oldest->second.bytes->size() : 0;
    entries_.erase(oldest);
  }
}

uint64_t BytesCache::used() const {
  std::lock_guard guard(lock_);
  return used_;
}

bool BytesCache::contains(const std::string& key) const {
  std::lock_guard guard(lock_);
  return entries_.contains(key);
}

// --- Failure memory ---

void FailureMemory::record(const std::string& key, std::string message, Instant when) {
  std::lock_guard guard(lock_);
  entries_.insert_or_assign(key, std::pair{std::move(message), when});
}

std::optional<std::string> FailureMemory::recent(const std::string& key, Instant now) {
  std::lock_guard guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  if (std::chrono::duration_cast<std::chrono::seconds>(now - it->second.second) < kFailureMemory) {
    return it->second.first;
  }
  entries_.erase(it);
  return std::nullopt;
}

// --- Decode queue ---

bool DecodeQueue::before(const DecodeEntry& a, const DecodeEntry& b) noexcept {
  if (a.priority != b.priority) return a.priority > b.priority;
  return a.sequence < b.sequence;
}

void DecodeQueue::push(DecodeEntry entry) {
  heap_.push_back(std::move(entry));
  std::size_t i = heap_.size() - 1;
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!before(heap_[i], heap_[parent])) break;
    std::swap(heap_[i], heap_[parent]);
    i = parent;
  }
}

std::optional<DecodeEntry> DecodeQueue::pop() {
  if (heap_.empty()) return std::nullopt;
  DecodeEntry top = std::move(heap_.front());
  if (heap_.size() > 1) heap_.front() = std::move(heap_.back());
  heap_.pop_back();
  std::size_t i = 0;
  for (;;) {
    const std::size_t l = 2 * i + 1, r = l + 1;
    std::size_t best = i;
    if (l < heap_.size() && before(heap_[l], heap_[best])) best = l;
    if (r < heap_.size() && before(heap_[r], heap_[best])) best = r;
    if (best == i) break;
    std::swap(heap_[i], heap_[best]);
    i = best;
  }
  return top;
}

void DecodeCancel::cancel() {
  if (token_) token_->store(true, std::memory_order_release);
  token_.reset();
}

unsigned decode_thread_count(std::optional<unsigned> parallelism) noexcept {
  const unsigned n = parallelism.value_or(2);
  return std::clamp(n > 0 ? n - 1 : 0u, 1u, 4u);
}

// --- The loader ---

struct ImageLoader::ProgressGate {
  std::atomic<int64_t> last_ns{INT64_MIN};
};

ImageLoader::ImageLoader() = default;

std::unique_ptr<ImageLoader> ImageLoader::create() {
  return std::unique_ptr<ImageLoader>(new ImageLoader());
}

ImageLoader& ImageLoader::global() {
  static ImageLoader* loader = new ImageLoader();  // its threads run for the rest of the process
  return *loader;
}

ImageLoader::~ImageLoader() {
  {
    std::scoped_lock guard(job_lock_, decode_lock_);
    stopping_ = true;
  }
  job_wake_.notify_all();
  decode_wake_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

std::string ImageLoader::job_key(const LoadSource& source) {
  return std::visit(
      Overloaded{[](const load_source::Url& s) { return s.url; },
                 [](const load_source::File& s) { return "file://" + s.path; },
                 [](const load_source::DataUri& s) { return s.uri; },
                 [](const load_source::Bytes& s) { return s.key; },
                 [](const load_source::Provided& s) {
                   return (s.provider ? s.provider->name() : std::string()) + "#" + s.path;
                 }},
      source);
}

std::optional<std::string> ImageLoader::recent_failure(const std::string& key) {
  return failures_.recent(key, now());
}

void ImageLoader::start_threads() {
  std::call_once(started_, [this] {
    for (unsigned i = 0; i < kIoThreads; ++i) {
      auto t = spawn_loader_thread(fmt::format("kiz-image-io-{}", i), [this] { run_io_worker(); });
      if (t) threads_.push_back(std::move(*t));
    }
    const unsigned hw = std::thread::hardware_concurrency();
    const unsigned decoders = decode_thread_count(hw == 0 ? std::nullopt : std::optional(hw));
    for (unsigned i = 0; i < decoders; ++i) {
      auto t = spawn_loader_thread(fmt::format("kiz-image-decode-{}", i),
                                   [this] { run_decode_worker(); });
      if (t) threads_.push_back(std::move(*t));
    }
  });
}

void ImageLoader::recompute_priority(Job& job) {
  uint8_t p = 0;
  for (const Subscriber& s : job.subscribers) p = std::max(p, s.priority);
  job.priority = job.subscribers.empty() ? 1 : p;
}

std::optional<std::string> ImageLoader::pick_next_job() const {
  const Job* best = nullptr;
  for (const auto& [key, job] : pending_) {
    if (job.started || job.cancel->load(std::memory_order_acquire)) continue;
    if (!job.host.empty()) {
      auto it = per_host_.find(job.host);
      if (it != per_host_.end() && it->second >= kMaxPerHost) continue;
    }
    if (best == nullptr || job.priority > best->priority ||
        (job.priority == best->priority && job.sequence < best->sequence)) {
      best = &job;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->key;
}

std::optional<std::string> ImageLoader::pick_victim(uint8_t priority) const {
  const Job* victim = nullptr;
  for (const auto& [key, job] : pending_) {
    if (job.started || job.priority >= priority) continue;
    if (victim == nullptr || job.priority < victim->priority ||
        (job.priority == victim->priority && job.sequence > victim->sequence)) {
      victim = &job;
    }
  }
  if (victim == nullptr) return std::nullopt;
  return victim->key;
}

std::optional<Ticket> ImageLoader::submit(LoadSource source, LoadOptions options, uint8_t priority,
                                          ResultCallback on_result, SharedProgress on_progress) {
  // Answered at once: in-memory bytes, a cache hit, a recent failure.
  if (auto* b = std::get_if<load_source::Bytes>(&source)) {
    on_result(Loaded{b->bytes, b->companion});
    return std::nullopt;
  }
  std::string key = job_key(source);
  if (std::optional<Loaded> hit = bytes_.lookup(key)) {
    on_result(std::move(*hit));
    return std::nullopt;
  }
  if (std::optional<std::string> failure = recent_failure(key)) {
    on_result(std::unexpected(std::move(*failure)));
    return std::nullopt;
  }
  start_threads();

  std::optional<LoadResult> immediate;
  std::vector<Subscriber> displaced;
  std::optional<Ticket> ticket;
  bool inserted = false;
  {
    std::lock_guard guard(job_lock_);
    const uint64_t id = next_subscriber_++;
    auto existing = pending_.find(key);
    if (existing != pending_.end() && !existing->second.cancel->load(std::memory_order_acquire)) {
      // Join the pending job.
      Job& job = existing->second;
      job.subscribers.push_back({std::move(on_result), id, std::move(on_progress), priority});
      recompute_priority(job);
      ticket = Ticket{key, id};
    } else if (std::optional<Loaded> hit = bytes_.lookup(key)) {
      immediate = std::move(*hit);
    } else if (std::optional<std::string> failure = failures_.recent(key, now())) {
      immediate = std::unexpected(std::move(*failure));
    } else {
      // The queue limit counts the jobs that wait for a worker.
      const std::size_t waiting = static_cast<std::size_t>(std::count_if(
          pending_.begin(), pending_.end(), [](const auto& kv) { return !kv.second.started; }));
      bool refused = false;
      if (waiting >= kMaxQueuedJobs) {
        if (std::optional<std::string> victim = pick_victim(priority)) {
          auto it = pending_.find(*victim);
          it->second.cancel->store(true, std::memory_order_release);
          displaced = std::move(it->second.subscribers);
          pending_.erase(it);
        } else {
          refused = true;
          immediate = std::unexpected(std::string(kTooManyLoading));
        }
      }
      if (!refused) {
        Job job{.key = key,
                .source = std::move(source),
                .host = {},
                .options = std::move(options),
                .subscribers = {},
                .cancel = std::make_shared<std::atomic<bool>>(false),
                .sequence = sequence_.fetch_add(1, std::memory_order_relaxed),
                .started = false,
                .priority = priority,
                .gate = std::make_shared<ProgressGate>()};
        job.host = url_host(job.source);
        job.subscribers.push_back({std::move(on_result), id, std::move(on_progress), priority});
        pending_.insert_or_assign(key, std::move(job));
        ticket = Ticket{key, id};
        inserted = true;
      }
    }
  }
  if (inserted) job_wake_.notify_all();
  if (immediate) on_result(std::move(*immediate));
  for (Subscriber& s : displaced) {
    ResultCallback callback = std::move(s.on_result);
    callback(std::unexpected(std::string(kTooManyLoading)));
  }
  return ticket;
}

void ImageLoader::cancel(const std::string& key, uint64_t subscriber) {
  std::optional<Subscriber> removed;
  std::optional<Job> dropped;
  {
    std::lock_guard guard(job_lock_);
    auto it = pending_.find(key);
    if (it == pending_.end()) return;
    Job& job = it->second;
    auto sub = std::find_if(job.subscribers.begin(), job.subscribers.end(),
                            [&](const Subscriber& s) { return s.id == subscriber; });
    if (sub == job.subscribers.end()) return;
    removed = std::move(*sub);
    job.subscribers.erase(sub);
    recompute_priority(job);
    if (job.subscribers.empty()) {
      job.cancel->store(true, std::memory_order_release);
      if (!job.started) {
        dropped = std::move(job);
        pending_.erase(it);
      }
    }
  }
  // The callbacks of the removed subscriber are released outside the lock.
}

void ImageLoader::set_priority(const std::string& key, uint64_t subscriber, uint8_t priority) {
  std::lock_guard guard(job_lock_);
  auto it = pending_.find(key);
  if (it == pending_.end()) return;
  for (Subscriber& s : it->second.subscribers) {
    if (s.id == subscriber) s.priority = priority;
  }
  recompute_priority(it->second);
}

LoadResult ImageLoader::load_now(const LoadSource& source, const LoadOptions& options) {
  if (std::optional<Loaded> hit = bytes_.lookup(job_key(source))) return std::move(*hit);
  const CancelFlag never = std::make_shared<std::atomic<bool>>(false);
  return read_source_bytes(source, options, never, {});
}

std::unique_ptr<DecodeCancel> ImageLoader::submit_decode(uint8_t priority,
                                                         std::move_only_function<void()> job) {
  start_threads();
  auto token = std::make_shared<std::atomic<bool>>(false);
  DecodeEntry entry{token, std::move(job), sequence_.fetch_add(1, std::memory_order_relaxed),
                    priority};
  {
    std::lock_guard guard(decode_lock_);
    decode_queue_.push(std::move(entry));
  }
  decode_wake_.notify_one();
  return std::make_unique<DecodeCancel>(std::move(token));
}

std::optional<DecodeEntry> ImageLoader::pop_decode() { return decode_queue_.pop(); }

void ImageLoader::report_progress(const std::string& key, uint64_t sequence, ProgressGate& gate,
                                  uint64_t bytes, uint64_t total) {
  // At most one report per 100 ms, except the one that reaches a known total.
  const int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
  const bool complete = total != 0 && bytes >= total;
  const int64_t last = gate.last_ns.load(std::memory_order_relaxed);
  if (!complete && last != INT64_MIN &&
      t - last < std::chrono::duration_cast<std::chrono::nanoseconds>(kProgressInterval).count()) {
    return;
  }
  gate.last_ns.store(t, std::memory_order_relaxed);
  std::vector<SharedProgress> targets;
  {
    std::lock_guard guard(job_lock_);
    auto it = pending_.find(key);
    if (it == pending_.end() || it->second.sequence != sequence) return;
    for (const Subscriber& s : it->second.subscribers) {
      if (s.on_progress) targets.push_back(s.on_progress);
    }
  }
  for (const SharedProgress& p : targets) (*p)(bytes, total);
}

void ImageLoader::run_io_worker() {
  std::unique_lock lock(job_lock_);
  for (;;) {
    // 2. At most six reads in flight.
    while (!stopping_ && in_flight_ >= kMaxInFlight) job_wake_.wait(lock);
    if (stopping_) return;
    // 3.
    std::optional<std::string> picked = pick_next_job();
    if (!picked) {
      job_wake_.wait(lock);
      continue;
    }
    // 4.-5. Take the job.
    auto it = pending_.find(*picked);
    KIZ_ASSERT(it != pending_.end(), "picked");
    Job& job = it->second;
    job.started = true;
    const std::string key = job.key;
    const LoadSource source = job.source;
    const std::string host = job.host;
    const LoadOptions options = job.options;
    const CancelFlag cancel = job.cancel;
    const uint64_t sequence = job.sequence;
    const std::shared_ptr<ProgressGate> gate = job.gate;
    ++in_flight_;
    ++per_host_[host];
    // 6.-7. Read without the lock.
    lock.unlock();
    const ProgressFn progress = [this, &key, sequence, &gate](uint64_t bytes, uint64_t total) {
      report_progress(key, sequence, *gate, bytes, total);
    };
    LoadResult result = std::unexpected(std::string());
    if (std::optional<std::string> thrown = base::catch_panic(
            [&] { result = read_source_bytes(source, options, cancel, progress); })) {
      result = std::unexpected(std::move(*thrown));
    }
    const bool cancelled = cancel->load(std::memory_order_acquire);
    if (!result) {
      // 8. Failures are remembered unless the job was cancelled.
      if (!cancelled) failures_.record(key, result.error(), now());
    } else if (!std::holds_alternative<load_source::DataUri>(source) &&
               !std::holds_alternative<load_source::Bytes>(source)) {
      // 9. Cached even when cancelled after the read.
      bytes_.offer(key, result->bytes, result->companion);
    }
    // 10.-11.
    lock.lock();
    --in_flight_;
    if (auto h = per_host_.find(host); h != per_host_.end() && --h->second == 0) per_host_.erase(h);
    std::vector<Subscriber> subscribers;
    if (auto j = pending_.find(key); j != pending_.end() && j->second.sequence == sequence) {
      subscribers = std::move(j->second.subscribers);
      pending_.erase(j);
    }
    // 12.-13. Callbacks run with no lock held.
    lock.unlock();
    job_wake_.notify_all();
    if (!cancel->load(std::memory_order_acquire)) {
      for (Subscriber& s : subscribers) {
        ResultCallback callback = std::move(s.on_result);
        if (std::optional<std::string> thrown = base::catch_panic([&] {
              callback(result ? LoadResult(Loaded{result->bytes, result->companion})
                              : LoadResult(std::unexpected(result.error())));
            })) {
          KIZ_LOG(Level::Error, kTarget, "an image load callback failed: {}", *thrown);
        }
      }
    }
    subscribers.clear();
    lock.lock();
  }
}

void ImageLoader::run_decode_worker() {
  std::unique_lock lock(decode_lock_);
  for (;;) {
    if (stopping_) return;
    std::optional<DecodeEntry> entry = pop_decode();
    if (!entry) {
      decode_wake_.wait(lock);
      continue;
    }
    if (entry->cancel->load(std::memory_order_acquire)) continue;
    lock.unlock();
    std::move_only_function<void()> job = std::move(entry->job);
    if (std::optional<std::string> thrown = base::catch_panic([&] { job(); })) {
      KIZ_LOG(Level::Error, kTarget, "an image decode job failed: {}", *thrown);
    }
    entry.reset();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace kiz_core::image
