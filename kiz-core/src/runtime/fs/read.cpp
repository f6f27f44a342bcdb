#include <fmt/format.h>

#include <kiz_core/runtime/fs/dispatch.hpp>
#include <kiz_core/runtime/fs/errors.hpp>
#include <kiz_core/runtime/fs/read.hpp>
#include <kiz_core/runtime/fs/steps.hpp>

namespace kiz_core::runtime::fs {

namespace {

using element::system::kErrFileTooLarge;
using element::system::kErrQuotaExceeded;
using element::system::kLimitFsBytes;
using element::system::kQuotaFsBytes;

HostError too_large(std::string_view shown, uint64_t size) {
  return HostError::with_code(
      kErrFileTooLarge,
      fmt::format("`{}` is {} bytes, over the {}-byte limit for fs.readFile; read it in pieces or "
                  "keep it out of the script",
                  shown, size, kReadLimit));
}

HostError read_quota_refused(std::string_view shown) {
  return HostError::with_code(
      kErrQuotaExceeded,
      fmt::format("cannot read `{}`: the runtime already holds {} bytes of file data in flight",
                  shown, kLimitFsBytes));
}

void give_back(std::vector<QuotaReservation>& reservations) {
  for (QuotaReservation& reservation : reservations) reservation.release();
  reservations.clear();
}

}  // namespace

element::task::Task<ServiceResult<FileContent>> read_file(FsTarget target,
                                                          std::shared_ptr<QuotaTable> quotas,
                                                          bool text) {
  // 1. The shown text names the file in this operation's messages.
  const std::string shown = target.shown;

  // 2. Open.
  // Every awaited step is a named local: GCC 12 mishandles temporaries that
  // live across a suspension inside a co_await expression.
  Blocking<ReadOpened> open_step = run_blocking<ReadOpened>(
      [target = std::move(target)]() mutable { return read_open(std::move(target)); });
  ServiceResult<ReadOpened> opened = co_await open_step;
  if (!opened) co_return std::unexpected(std::move(opened.error()));
  layer::File file = std::move(opened->file);
  const uint64_t size = opened->size;

  // 3. The size limit, before anything is read or reserved.
  if (size > kReadLimit) {
    file.close();
    co_return std::unexpected(too_large(shown, size));
  }

  // 4. Reserve the reported size.
  std::vector<QuotaReservation> reservations;
  std::optional<QuotaReservation> first = quotas->reserve(kQuotaFsBytes, size, kLimitFsBytes);
  if (!first) {
    file.close();
    co_return std::unexpected(read_quota_refused(shown));
  }
  reservations.push_back(std::move(*first));
  uint64_t reserved = size;

  // 5. The target is shared by the later steps; the buffer is sized from
  // the reported size, so an unchanged file is read into one allocation.
  auto shared = std::make_shared<const FsTarget>(std::move(opened->target));
  ReadBuffer buffer;
  buffer.reserve(static_cast<std::size_t>(size));

  // 6. Read until a chunk is not filled.
  for (;;) {
    // One byte more than reserved: a file longer than reserved shows up as
    // a filled chunk.
    const uint64_t limit = reserved - buffer.size() + 1;
    Blocking<ReadChunk> chunk_step = run_blocking<ReadChunk>(
        [buffer = std::move(buffer), shared, file = std::move(file), limit]() mutable {
          return read_chunk(std::move(buffer), std::move(shared), std::move(file), limit);
        });
    ServiceResult<ReadChunk> chunk = co_await chunk_step;
    if (!chunk) co_return std::unexpected(std::move(chunk.error()));
    buffer = std::move(chunk->buffer);
    file = std::move(chunk->file);
    if (buffer.size() > kReadLimit) {
      file.close();
      co_return std::unexpected(too_large(shown, buffer.size()));
    }
    if (!chunk->filled) break;
    const uint64_t extra = std::min<uint64_t>(kReadLimit + 1 - reserved, kGrowthStep);
    std::optional<QuotaReservation> more = quotas->reserve(kQuotaFsBytes, extra, kLimitFsBytes);
    if (!more) {
      file.close();
      co_return std::unexpected(read_quota_refused(shown));
    }
    reservations.push_back(std::move(*more));
    reserved += extra;
  }

  // 7. Decode.
  if (text) {
    Blocking<std::string> decode_step =
        run_blocking<std::string>([buffer = std::move(buffer), shared]() mutable {
          return read_decode(std::move(buffer), std::move(shared));
        });
    ServiceResult<std::string> decoded = co_await decode_step;
    if (!decoded) {
      file.close();
      co_return std::unexpected(std::move(decoded.error()));
    }
    buffer = std::move(*decoded);
  }

  // 8. Exactly the content's length stays reserved. It is no more than what
  // was just given back, and nothing else runs in between.
  give_back(reservations);
  std::optional<QuotaReservation> kept =
      quotas->reserve(kQuotaFsBytes, buffer.size(), kLimitFsBytes);
  KIZ_ASSERT(kept.has_value(), "a read keeps no more than it had reserved");

  // 9. Close and finish.
  file.close();
  FileContent content;
  content.kind = text ? ContentKind::Text : ContentKind::Bytes;
  content.content = std::move(buffer);
  content.reservations.push_back(std::move(*kept));
  co_return content;
}

ServiceResult<element::HostValue> content_to_host(FileContent content, element::ScriptHost& host) {
  ServiceResult<element::HostValue> out =
      std::unexpected(HostError::failure("file data past the write limit"));
  switch (content.kind) {
    case ContentKind::Text:
      out = element::system::wrap(host, host.make_string(content.content));
      break;
    case ContentKind::Bytes:
      out = element::system::wrap(
          host,
          host.make_bytes(std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(content.content.data()), content.content.size())));
      break;
    case ContentKind::TooLarge:
      break;
  }
  give_back(content.reservations);
  return out;
}

}  // namespace kiz_core::runtime::fs
