#include <kiz_platform_windows/image/view_load.hpp>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <type_traits>
#include <variant>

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

// on_picture_released: an entry left the cache.
void on_picture_released(const CacheKey& key, const CachedPicture&) {
  std::lock_guard lock(natural_lock());
  auto& table = natural_table();
  auto it = table.find(key.source);
  if (it != table.end() && --it->second.entries == 0) table.erase(it);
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
  // FIXME: http and https pictures need an HTTP agent for the image
  // loader's fetch; none is installed in the program yet.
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
  completion(std::move(outcome));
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

// submit_decode: decodes on the loader's decode threads, then posts.
template <class Bytes>
void submit_decode(const std::shared_ptr<const Job>& job, Bytes bytes) {
  (void)ImageLoader::global().submit_decode(job->priority, [job, bytes = std::move(bytes)] {
    if (job->cancel->load()) return;
    if constexpr (std::is_same_v<Bytes, kiz_core::image::SharedBytes>) {
      job->post(job->decode(std::span<const uint8_t>(*bytes)));
    } else {
      job->post(job->decode(bytes->bytes()));
    }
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

std::optional<LoadRegistration> load_view_image(const ViewLoadContext& context, const ImageSource& source,
                                                const ViewBox& box, bool still_only, uint8_t priority,
                                                LoadCompletion completion) {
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
    submit_decode(shared, inline_bytes->provider);
  } else {
    // The engine has checked the source against the app's grants before it
    // sent it; the read itself needs no engine context.
    ticket = ImageLoader::global().submit(
        std::get<LoadSource>(std::move(*location)), kiz_core::runtime::media::LoadOptions{},
        priority, [shared](kiz_core::image::LoadResult read) {
          if (shared->cancel->load()) return;
          if (!read) {
            shared->post(std::unexpected(std::move(read.error())));
            return;
          }
          submit_decode(shared, std::move(read->bytes));
        });
  }
  return LoadRegistration(job->number, job->cancel, std::move(ticket));
}

size_t pending_view_loads() noexcept { return t_results == nullptr ? 0 : t_results->size(); }

}  // namespace kiz_platform_windows::image
