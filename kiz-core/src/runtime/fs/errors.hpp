// The error records and quota refusals of the file system service.
#pragma once

#include <cstdint>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/system/io_error.hpp>
#include <kiz_core/element/system/quota.hpp>
#include <kiz_core/runtime/fs/target.hpp>
#include <string>
#include <string_view>

namespace kiz_core::runtime::fs {

using element::system::IoError;
using element::system::QuotaReservation;
using element::system::QuotaTable;

// Limits of single calls.
inline constexpr uint64_t kReadLimit = 67'108'864;  // Fs.readFile
inline constexpr uint64_t kWriteLimit = 8'388'608;  // Fs.writeFile

// file_error: "cannot {verb} `{shown}`: {system text}", with `code` when
// the error's kind has one, then `syscall` and `path`.
HostError file_error(const FsTarget& target, std::string_view verb, std::string_view syscall,
                     IoError error);

// pending_refused / bytes_refused: the two quota refusals of the entries.
HostError pending_refused();
HostError bytes_refused();

// reserve_pending: one unit of "fs.pending" (of 1024).
ServiceResult<QuotaReservation> reserve_pending(QuotaTable& quotas);

}  // namespace kiz_core::runtime::fs
