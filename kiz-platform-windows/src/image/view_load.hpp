// View-side image loads: everything on the user-interface thread that wants
// a decoded picture asks through `load_view_image`. The bytes are read by
// the process's image loader, decoded on its decode threads at the size the
// box needs, and the result comes back to the user-interface thread as a
// task posted to the thread's dispatcher window. Only numbers and the window
// handle cross threads: a cancelled caller costs nothing when its result
// arrives.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <kiz_core/image/loader.hpp>
#include <kiz_core/image/source.hpp>
#include <kiz_platform_windows/image/decode.hpp>
#include <kiz_platform_windows/image/fit.hpp>

namespace kiz_platform_windows::image {

using kiz_core::image::ImageSource;

// LoadedPicture: a decoded picture and its natural size.
struct LoadedPicture {
  std::shared_ptr<const PixelImage> image;
  NaturalSize natural;
};
using LoadOutcome = std::expected<LoadedPicture, std::string>;
using LoadCompletion = std::move_only_function<void(LoadOutcome)>;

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

// load_view_image: starts a load of `source` decoded for `box`. A source
// that cannot be loaded (an unknown scheme) calls the completion at once
// with the unsupported-source text and answers none; otherwise the
// completion runs later on this thread, once, unless the registration is
// dropped first.
[[nodiscard]] std::optional<LoadRegistration> load_view_image(const ImageSource& source,
                                                              const ViewBox& box, uint8_t priority,
                                                              LoadCompletion completion);

// pending_view_loads: the number of loads of this thread whose completion
// has not run (tests).
size_t pending_view_loads() noexcept;

}  // namespace kiz_platform_windows::image
