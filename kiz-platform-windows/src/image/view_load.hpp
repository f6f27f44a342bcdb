// View-side image loads: everything on the user-interface thread that wants
// a decoded picture asks through `load_view_image`. A picture already
// decoded for the same source and size is answered from the decoded-picture
// cache at once; otherwise the bytes are read by the process's image
// loader, decoded on its decode threads at the size the box needs, put into
// the cache, and the result comes back to the user-interface thread as a
// task posted to the thread's dispatcher window. Loads of one source whose
// bytes arrive while its decode waits or runs share that decode. Only
// numbers and the window handle cross threads: a cancelled caller costs
// nothing when its result arrives.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <kiz_core/image/loader.hpp>
#include <kiz_core/image/source.hpp>
#include <kiz_core/runtime/media.hpp>
#include <kiz_platform_windows/image/cache.hpp>
#include <kiz_platform_windows/image/decode.hpp>
#include <kiz_platform_windows/image/fit.hpp>

namespace kiz_platform_windows::image {

using kiz_core::image::ImageSource;

// UseToken: the holder's use of a cached picture; the cache may evict the
// picture once every copy of it is gone.
using UseToken = std::shared_ptr<CacheLease>;

// LoadedPicture: a decoded picture (its first frame, and all its frames when
// it is animated), its natural size and its use token.
struct LoadedPicture {
  std::shared_ptr<const PixelImage> image;
  NaturalSize natural;
  std::shared_ptr<const ImageAnimation> animation;
  UseToken use;
};
using LoadOutcome = std::expected<LoadedPicture, std::string>;
using LoadCompletion = std::move_only_function<void(LoadOutcome)>;
// ProgressListener: the bytes of a URL body read so far and its stated
// length (0: not stated), on the user-interface thread.
using ProgressListener = std::move_only_function<void(uint64_t, uint64_t)>;

// LoadRegistration: a pending load. Destroying it cancels the load: its
// completion never runs. `detach` leaves the load running to its end.
class LoadRegistration {
 public:
  LoadRegistration(uint64_t number, std::shared_ptr<std::atomic<bool>> cancel,
                   std::optional<kiz_core::image::Ticket> ticket);
  LoadRegistration(LoadRegistration&& other) noexcept;
  LoadRegistration& operator=(LoadRegistration&& other) noexcept;
  LoadRegistration(const LoadRegistration&) = delete;
  LoadRegistration& operator=(const LoadRegistration&) = delete;
  ~LoadRegistration();

  void detach() noexcept { armed_ = false; }
  uint64_t number() const noexcept { return number_; }

 private:
  void cancel() noexcept;
  uint64_t number_ = 0;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::optional<kiz_core::image::Ticket> ticket_;
  bool armed_ = true;
};

// unsupported_source_message: "unsupported image source `{uri}`".
std::string unsupported_source_message(std::string_view uri);

// ViewLoadContext: what the surface lends to its loads: the app's asset
// files ("asset:/" sources), if it has them, and the app's grants, which
// the redirects of http(s) pictures are checked against (none: the
// defaults).
struct ViewLoadContext {
  std::shared_ptr<kiz_core::runtime::media::AssetProvider> assets;
  std::shared_ptr<const kiz_core::access::AccessGrants> grants;
};

// load_view_image: starts a load of `source` decoded for `box`. A source
// that cannot be loaded (an unknown scheme) calls the completion at once
// with the unsupported-source text and answers none, as does a picture the
// cache holds (with the picture); otherwise the completion runs later on
// this thread, once, unless the registration is dropped first. `progress`,
// when given, hears on this thread how far a URL body has been read, until
// the completion runs or the registration is dropped.
[[nodiscard]] std::optional<LoadRegistration> load_view_image(const ViewLoadContext& context,
                                                              const ImageSource& source,
                                                              const ViewBox& box, bool still_only,
                                                              uint8_t priority,
                                                              LoadCompletion completion,
                                                              ProgressListener progress = {});

// decoded_pictures: the process's decoded-picture cache.
const std::shared_ptr<ImageCache>& decoded_pictures();

// decodes_started: how many decodes view loads have started (tests).
uint64_t decodes_started() noexcept;

// pending_view_loads: the number of loads of this thread whose completion
// has not run (tests).
size_t pending_view_loads() noexcept;

// shared_decodes_waiting: the decodes that loads wait for (tests).
size_t shared_decodes_waiting();

}  // namespace kiz_platform_windows::image
