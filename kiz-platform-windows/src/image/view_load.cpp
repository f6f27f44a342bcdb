#include <kiz_platform_windows/image/view_load.hpp>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>

#include <kiz_platform_windows/image/http_agent.hpp>
#include <kiz_platform_windows/system/request.hpp>

namespace kiz_platform_windows::image {

namespace {

namespace load_source = kiz_core::image::load_source;
using kiz_core::image::ImageLoader;
using kiz_core::image::LoadSource;

// The thread's pending completions by request number. Allocated once per
// user-interface thread and kept for its life (thread-local slots hold no
// destructors).
using ResultTable = std::unordered_map<uint64_t, LoadCompletion>;
thread_local ResultTable* t_results = nullptr;
thread_local uint64_t t_request_counter = 0;

ResultTable& results() {
  if (t_results == nullptr) t_results = new ResultTable();
  return *t_results;
}

// The thread's progress listeners, under the numbers of their loads.
using ProgressTable = std::unordered_map<uint64_t, ProgressListener>;
thread_local ProgressTable* t_progress = nullptr;

ProgressTable& progress_listeners() {
  if (t_progress == nullptr) t_progress = new ProgressTable();
  return *t_progress;
}

void drop_progress(uint64_t number) {
  if (t_progress != nullptr) t_progress->erase(number);
}

// InlineBytes: a picture whose bytes the source holds.
struct InlineBytes {
  std::shared_ptr<const kiz_core::image::BytesProvider> provider;
};
using Location = std::variant<InlineBytes, LoadSource>;

std::atomic<uint64_t> g_decodes{0};

// The natural size of every source the cache holds a picture of, with the
// number of its entries: a request's decode size, and so its cache key,
// follows from it.
struct NaturalEntry {
  uint64_t entries = 0;
  NaturalSize natural;
};
// Both are kept to the end of the process: leases may still be released by
// worker threads while it exits.
std::mutex& natural_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}
std::unordered_map<std::string, NaturalEntry>& natural_table() {
  static auto* table = new std::unordered_map<std::string, NaturalEntry>();
  return *table;
}

std::optional<NaturalSize> natural_of(const std::string& key) {
  std::lock_guard lock(natural_lock());
  auto& table = natural_table();
  auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return it->second.natural;
}

void remember_natural(const std::string& key, const NaturalSize& natural) {
  std::lock_guard lock(natural_lock());
  NaturalEntry& e = natural_table()[key];
  ++e.entries;
  e.natural = natural;
}

// on_picture_released: an entry left the cache; the windows that drew its
// pictures forget their device bitmaps of them.
void on_picture_released(const CacheKey& key, const CachedPicture& picture) {
  {
    std::lock_guard lock(natural_lock());
    auto& table = natural_table();
    auto it = table.find(key.source);
    if (it != table.end() && --it->second.entries == 0) table.erase(it);
  }
  if (picture.animation) {
    for (const auto& frame : picture.animation->frames) frame->notify_bitmap_holders();
  } else if (picture.image) {
    picture.image->notify_bitmap_holders();
  }
}

// location_key: the key text of where the bytes come from (empty: not
// cached).
std::string location_key(const ImageSource& source, const Location& location) {
  if (std::holds_alternative<InlineBytes>(location)) return std::string(source.uri.view());
  return ImageLoader::job_key(std::get<LoadSource>(location));
}

bool starts_with(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool is_drive_path(std::string_view s) noexcept {
  return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
         s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

// location_for_source: where the bytes of a source come from: the bytes
// the source holds, an "asset:/" file of the app, a data: URI, or a file (a
// file: URI or an absolute path); none for a URI this platform does not
// read.
std::optional<Location> location_for_source(const ViewLoadContext& context, const ImageSource& source) {
  if (source.bytes) return Location(InlineBytes{source.bytes});
  const std::string_view uri = source.uri.view();
  // The app's asset files, through its asset loader (which refuses paths
  // that leave its folder); the slashes after the scheme are dropped.
  if (uri.size() >= 7 && starts_with(uri, "asset:/")) {
    if (!context.assets) return std::nullopt;
    std::string_view path = uri.substr(6);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return Location(LoadSource(load_source::Provided{context.assets, std::string(path)}));
  }
  if (starts_with(uri, "data:")) return Location(LoadSource(load_source::DataUri{std::string(uri)}));
  if (starts_with(uri, "http://") || starts_with(uri, "https://")) {
    (void)install_image_http_agents();
    return Location(LoadSource(load_source::Url{std::string(uri)}));
  }
  if (starts_with(uri, "file://")) {
    std::string_view path = uri.substr(7);
    if (path.size() >= 4 && path[0] == '/' && is_drive_path(path.substr(1))) path.remove_prefix(1);
    if (path.empty()) return std::nullopt;
    return Location(LoadSource(load_source::File{std::string(path)}));
  }
  if (starts_with(uri, "/") || is_drive_path(uri)) {
    return Location(LoadSource(load_source::File{std::string(uri)}));
  }
  return std::nullopt;
}

// deliver: runs on the user-interface thread; a number no longer in the
// table (cancelled) does nothing.
void deliver(uint64_t number, LoadOutcome outcome) {
  ResultTable& table = results();
  auto it = table.find(number);
  if (it == table.end()) return;
  LoadCompletion completion = std::move(it->second);
  table.erase(it);
  drop_progress(number);
  completion(std::move(outcome));
}

// deliver_progress: runs on the user-interface thread; a load that ended or
// was cancelled has no listener left.
void deliver_progress(uint64_t number, uint64_t loaded, uint64_t total) {
  if (t_progress == nullptr) return;
  auto it = t_progress->find(number);
  if (it == t_progress->end()) return;
  it->second(loaded, total);
}

// Job: what the worker threads hold of a request.
struct Job {
  uint64_t number = 0;
  uintptr_t window = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  ViewBox box;
  std::optional<std::pair<float, float>> explicit_size;
  float uri_scale = 1.0f;
  uint8_t priority = 2;
  bool still_only = false;
  std::string key;  // the cache's key text; empty: not cached

  // target_for: the longest side this load decodes a picture of that
  // natural size at.
  uint32_t target_for(const NaturalSize& natural) const {
    return decode_target_size(box, explicit_size, uri_scale, natural);
  }

  void post(LoadOutcome outcome) const {
    const uint64_t n = number;
    // A failed post drops the result; the caller's registration stays.
    (void)system::ops().post_task(window, [n, outcome = std::move(outcome)]() mutable {
      deliver(n, std::move(outcome));
    });
  }

  // decode: the picture at the size the box needs, put into the cache
  // under that size.
  LoadOutcome decode(std::span<const uint8_t> bytes) const {
    g_decodes.fetch_add(1);
    auto target = std::make_shared<uint32_t>(0);
    DecodeHints hints;
    hints.still_only = still_only;
    hints.max_side_for = [box = box, size = explicit_size, scale = uri_scale, target](uint32_t w, uint32_t h) {
      *target = decode_target_size(box, size, scale, natural_size::Pixels{w, h});
      return *target;
    };
    std::expected<DecodedImage, std::string> decoded = decode_bytes(bytes, hints);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    LoadedPicture picture{std::move(decoded->image), decoded->natural, std::move(decoded->animation), nullptr};
    if (!key.empty()) {
      // Every frame knows its entry, so that drawing can charge its device
      // bitmap to it.
      auto cache_key = std::make_shared<const CacheKey>(CacheKey{key, *target, static_cast<uint8_t>(still_only)});
      picture.image->cache_key = cache_key;
      if (picture.animation) {
        for (const auto& frame : picture.animation->frames) frame->cache_key = cache_key;
      }
      remember_natural(key, picture.natural);
      picture.use = std::make_shared<CacheLease>(decoded_pictures()->insert(
          *cache_key, CachedPicture{picture.image, picture.animation, picture.natural}, decoded->decoded_bytes));
    }
    return picture;
  }
};

// DecodeBytes: the bytes of either kind of location, for the decode threads.
struct DecodeBytes {
  kiz_core::image::SharedBytes read;
  std::shared_ptr<const kiz_core::image::BytesProvider> provider;

  std::span<const uint8_t> span() const {
    return read ? std::span<const uint8_t>(*read) : provider->bytes();
  }
};

// The waiting table: the decodes that loads wait for, by the location's
// key text and the still-only flag. A load whose bytes arrive while the
// decode of its key waits or runs joins it instead of decoding again; the
// table entry goes when the decode ends, and its members are answered.
using WaitingKey = std::pair<std::string, bool>;
struct WaitingKeyHash {
  size_t operator()(const WaitingKey& k) const noexcept {
    return std::hash<std::string>{}(k.first) ^ (k.second ? 0x9e3779b97f4a7c15ULL : 0);
  }
};
using Members = std::vector<std::shared_ptr<const Job>>;

// Kept to the end of the process, like the decode threads that use it.
std::mutex& waiting_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}
std::unordered_map<WaitingKey, Members, WaitingKeyHash>& waiting_table() {
  static auto* table = new std::unordered_map<WaitingKey, Members, WaitingKeyHash>();
  return *table;
}

// take_waiters: the members of a decode, leaving the table without it.
Members take_waiters(const WaitingKey& key) {
  std::lock_guard lock(waiting_lock());
  auto& table = waiting_table();
  auto it = table.find(key);
  if (it == table.end()) return {};
  Members members = std::move(it->second);
  table.erase(it);
  return members;
}

bool cancelled(const Job& job) { return job.cancel->load(); }

void submit_shared_decode(const std::shared_ptr<const Job>& job, DecodeBytes bytes);

// answer_members: the result of the decode that `lead` decided to each
// member still waiting: a copy of the picture with a lease of its own when
// the member needs the lead's size; a new decode for members that need
// another size; each its own copy of a failure.
void answer_members(Members members, const LoadOutcome& outcome, const std::shared_ptr<const Job>& lead,
                    const DecodeBytes& bytes) {
  const uint32_t size = outcome ? lead->target_for(outcome->natural) : 0;
  for (const std::shared_ptr<const Job>& member : members) {
    if (cancelled(*member)) continue;
    if (!outcome) {
      member->post(std::unexpected(outcome.error()));
      continue;
    }
    if (member != lead && member->target_for(outcome->natural) != size) {
      submit_shared_decode(member, bytes);
      continue;
    }
    LoadedPicture picture = *outcome;
    if (outcome->use) picture.use = std::make_shared<CacheLease>(outcome->use->clone());
    member->post(std::move(picture));
  }
}

// run_shared_decode: on a decode thread. The first member still waiting
// decides the size; a picture the cache got meanwhile is used as it is.
void run_shared_decode(const WaitingKey& key, const DecodeBytes& bytes) {
  std::shared_ptr<const Job> lead;
  {
    std::lock_guard lock(waiting_lock());
    auto& table = waiting_table();
    auto it = table.find(key);
    if (it == table.end()) return;
    std::erase_if(it->second, [](const auto& member) { return cancelled(*member); });
    if (it->second.empty()) {
      table.erase(it);
      return;
    }
    lead = it->second.front();
  }
  if (std::optional<NaturalSize> natural = natural_of(lead->key)) {
    const uint32_t size = lead->target_for(*natural);
    if (std::optional<ImageCache::Hit> hit =
            decoded_pictures()->lookup(CacheKey{lead->key, size, static_cast<uint8_t>(lead->still_only)})) {
      LoadOutcome found = LoadedPicture{std::move(hit->picture.image), hit->picture.natural,
                                        std::move(hit->picture.animation),
                                        std::make_shared<CacheLease>(std::move(hit->lease))};
      answer_members(take_waiters(key), found, lead, bytes);
      return;
    }
  }
  const LoadOutcome outcome = lead->decode(bytes.span());
  answer_members(take_waiters(key), outcome, lead, bytes);
}

// submit_shared_decode: joins the decode of the job's key, or starts it on
// the loader's decode threads. A load without a key decodes alone.
void submit_shared_decode(const std::shared_ptr<const Job>& job, DecodeBytes bytes) {
  if (job->key.empty()) {
    (void)ImageLoader::global().submit_decode(job->priority, [job, bytes = std::move(bytes)] {
      if (cancelled(*job)) return;
      job->post(job->decode(bytes.span()));
    });
    return;
  }
  WaitingKey key{job->key, job->still_only};
  {
    std::lock_guard lock(waiting_lock());
    auto [it, inserted] = waiting_table().try_emplace(key);
    it->second.push_back(job);
    if (!inserted) return;
  }
  (void)ImageLoader::global().submit_decode(job->priority, [key = std::move(key), bytes = std::move(bytes)] {
    run_shared_decode(key, bytes);
  });
}

}  // namespace

LoadRegistration::LoadRegistration(uint64_t number, std::shared_ptr<std::atomic<bool>> cancel,
                                   std::optional<kiz_core::image::Ticket> ticket)
    : number_(number), cancel_(std::move(cancel)), ticket_(std::move(ticket)) {}

LoadRegistration::LoadRegistration(LoadRegistration&& other) noexcept
    : number_(other.number_),
      cancel_(std::move(other.cancel_)),
      ticket_(std::move(other.ticket_)),
      armed_(std::exchange(other.armed_, false)) {}

LoadRegistration& LoadRegistration::operator=(LoadRegistration&& other) noexcept {
  if (this != &other) {
    cancel();
    number_ = other.number_;
    cancel_ = std::move(other.cancel_);
    ticket_ = std::move(other.ticket_);
    armed_ = std::exchange(other.armed_, false);
  }
  return *this;
}

LoadRegistration::~LoadRegistration() { cancel(); }

void LoadRegistration::cancel() noexcept {
  if (!std::exchange(armed_, false)) return;
  if (cancel_) cancel_->store(true);
  drop_progress(number_);
  // The completion is taken out before it is destroyed: destroying it may
  // release a view whose teardown cancels other registrations.
  LoadCompletion dropped;
  if (t_results != nullptr) {
    if (auto it = t_results->find(number_); it != t_results->end()) {
      dropped = std::move(it->second);
      t_results->erase(it);
    }
  }
  if (ticket_) ImageLoader::global().cancel(ticket_->key, ticket_->subscriber);
}

std::string unsupported_source_message(std::string_view uri) {
  return fmt::format("unsupported image source `{}`", uri);
}

const std::shared_ptr<ImageCache>& decoded_pictures() {
  // Kept to the end of the process, like the decode threads that use it.
  static const auto* cache =
      new std::shared_ptr<ImageCache>(ImageCache::make(ImageCacheBudget::global(), &on_picture_released));
  return *cache;
}

uint64_t decodes_started() noexcept { return g_decodes.load(); }

size_t shared_decodes_waiting() {
  std::lock_guard lock(waiting_lock());
  return waiting_table().size();
}

std::optional<LoadRegistration> load_view_image(const ViewLoadContext& context, const ImageSource& source,
                                                const ViewBox& box, bool still_only, uint8_t priority,
                                                LoadCompletion completion, ProgressListener progress) {
  // 1.-2. Where the bytes come from.
  std::optional<Location> location = location_for_source(context, source);
  if (!location) {
    completion(std::unexpected(unsupported_source_message(source.uri.view())));
    return std::nullopt;
  }
  // 4. A picture decoded for this size already is answered at once.
  const float uri_scale = source.bytes ? 1.0f : uri_scale_factor(source.uri.view());
  std::string key = location_key(source, *location);
  if (!key.empty()) {
    if (std::optional<NaturalSize> natural = natural_of(key)) {
      const CacheKey cache_key{key, decode_target_size(box, source.options, uri_scale, *natural),
                               static_cast<uint8_t>(still_only)};
      if (std::optional<ImageCache::Hit> hit = decoded_pictures()->lookup(cache_key)) {
        completion(LoadedPicture{std::move(hit->picture.image), hit->picture.natural,
                                 std::move(hit->picture.animation),
                                 std::make_shared<CacheLease>(std::move(hit->lease))});
        return std::nullopt;
      }
    }
  }
  // 3.-5. The request, its table entry and the window the result comes to.
  auto job = std::make_shared<Job>();
  job->number = ++t_request_counter;
  job->window = system::ops().task_window();
  job->cancel = std::make_shared<std::atomic<bool>>(false);
  job->box = box;
  job->explicit_size = source.options;
  job->uri_scale = uri_scale;
  job->priority = priority;
  job->still_only = still_only;
  job->key = std::move(key);
  results().emplace(job->number, std::move(completion));
  std::shared_ptr<const Job> shared = job;

  std::optional<kiz_core::image::Ticket> ticket;
  if (auto* inline_bytes = std::get_if<InlineBytes>(&*location)) {
    submit_shared_decode(shared, DecodeBytes{nullptr, inline_bytes->provider});
  } else {
    // Progress reports come from an io thread; only the number and the
    // window travel back.
    kiz_core::image::SharedProgress on_progress;
    if (progress) {
      progress_listeners().insert_or_assign(job->number, std::move(progress));
      on_progress = std::make_shared<const std::function<void(uint64_t, uint64_t)>>(
          [n = job->number, window = job->window](uint64_t loaded, uint64_t total) {
            (void)system::ops().post_task(window, [=] { deliver_progress(n, loaded, total); });
          });
    }
    kiz_core::runtime::media::LoadOptions options;
    if (context.grants) options.grants = context.grants;
    // The engine has checked the source against the app's grants before it
    // sent it; its redirects are checked against them as they come.
    ticket = ImageLoader::global().submit(
        std::get<LoadSource>(std::move(*location)), std::move(options), priority,
        [shared](kiz_core::image::LoadResult read) {
          if (shared->cancel->load()) return;
          if (!read) {
            shared->post(std::unexpected(std::move(read.error())));
            return;
          }
          submit_shared_decode(shared, DecodeBytes{std::move(read->bytes), nullptr});
        },
        std::move(on_progress));
  }
  return LoadRegistration(job->number, job->cancel, std::move(ticket));
}

size_t pending_view_loads() noexcept { return t_results == nullptr ? 0 : t_results->size(); }

}  // namespace kiz_platform_windows::image
