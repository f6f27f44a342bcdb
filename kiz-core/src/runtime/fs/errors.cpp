#include <fmt/format.h>

#include <kiz_core/runtime/fs/errors.hpp>

namespace kiz_core::runtime::fs {

using namespace element::system;

HostError file_error(const FsTarget& target, std::string_view verb, std::string_view syscall,
                     IoError error) {
  std::optional<std::string_view> code = io_error_code(error);
  HostError out =
      HostError::failure(fmt::format("cannot {} `{}`: {}", verb, target.shown, error.text()));
  if (code) out = std::move(out).set_code(*code);
  return std::move(out).with_property("syscall", syscall).with_property("path", target.path);
}

HostError pending_refused() {
  return HostError::with_code(
      kErrQuotaExceeded,
      fmt::format("fs exceeded the per-runtime outstanding host task limit of {}",
                  kLimitFsPending));
}

HostError bytes_refused() {
  return HostError::with_code(
      kErrQuotaExceeded,
      fmt::format("fs exceeded the per-runtime limit of {} bytes of file data in flight",
                  kLimitFsBytes));
}

ServiceResult<QuotaReservation> reserve_pending(QuotaTable& quotas) {
  std::optional<QuotaReservation> reservation = quotas.reserve(kQuotaFsPending, 1, kLimitFsPending);
  if (!reservation) return std::unexpected(pending_refused());
  return std::move(*reservation);
}

}  // namespace kiz_core::runtime::fs
