#include <kiz_platform_windows/image/view_load.hpp>

#include <fmt/format.h>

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

bool starts_with(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool is_drive_path(std::string_view s) noexcept {
  return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
         s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

// location_for_source: where the bytes of a source come from: the bytes
// the source holds, a data: URI, or a file (a file: URI or an absolute
// path); none for a URI this platform does not read.
std::optional<Location> location_for_source(const ImageSource& source) {
  if (source.bytes) return Location(InlineBytes{source.bytes});
  const std::string_view uri = source.uri.view();
  if (starts_with(uri, "data:")) return Location(LoadSource(load_source::DataUri{std::string(uri)}));
  // FIXME: http and https pictures need the engine's fetch (its client,
  // cache and grants), which this thread has no way to reach yet.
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

  void post(LoadOutcome outcome) const {
    const uint64_t n = number;
    // A failed post drops the result; the caller's registration stays.
    (void)system::ops().post_task(window, [n, outcome = std::move(outcome)]() mutable {
      deliver(n, std::move(outcome));
    });
  }

  LoadOutcome decode(std::span<const uint8_t> bytes) const {
    DecodeHints hints;
    hints.still_only = true;
    hints.max_side_for = [box = box, size = explicit_size, scale = uri_scale](uint32_t w, uint32_t h) {
      return decode_target_size(box, size, scale, natural_size::Pixels{w, h});
    };
    std::expected<DecodedImage, std::string> decoded = decode_bytes(bytes, hints);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return LoadedPicture{std::move(decoded->image), decoded->natural};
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

std::optional<LoadRegistration> load_view_image(const ImageSource& source, const ViewBox& box,
                                                uint8_t priority, LoadCompletion completion) {
  // 1.-2. Where the bytes come from.
  std::optional<Location> location = location_for_source(source);
  if (!location) {
    completion(std::unexpected(unsupported_source_message(source.uri.view())));
    return std::nullopt;
  }
  // 3.-5. The request, its table entry and the window the result comes to.
  auto job = std::make_shared<Job>();
  job->number = ++t_request_counter;
  job->window = system::ops().task_window();
  job->cancel = std::make_shared<std::atomic<bool>>(false);
  job->box = box;
  job->explicit_size = source.options;
  job->uri_scale = source.bytes ? 1.0f : uri_scale_factor(source.uri.view());
  job->priority = priority;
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
