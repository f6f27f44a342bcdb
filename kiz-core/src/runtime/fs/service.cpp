#include <fmt/format.h>

#include <cmath>
#include <kiz_core/runtime/fs/dispatch.hpp>
#include <kiz_core/runtime/fs/errors.hpp>
#include <kiz_core/runtime/fs/service.hpp>
#include <kiz_core/runtime/fs/steps.hpp>
#include <limits>

namespace kiz_core::runtime::fs {

namespace {

using element::HostValueKind;
using element::system::kErrOutOfRange;
using element::system::kErrUnavailable;
using element::system::kLimitFsBytes;
using element::system::kQuotaFsBytes;

constexpr std::string_view kExpectEncoding = "\"utf8\" (only UTF-8 text decoding is supported)";

std::string unknown_field(std::string_view key) { return fmt::format("unknown field `{}`", key); }

bool is_utf8_name(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text == "utf8" || text == "utf-8";
}

// An options object with one boolean key.
Decoded<bool> decode_flag_options(const HostValue& value, std::string_view key) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error("an object"));
  element::HostResult<std::vector<std::string>> keys = value.keys();
  if (!keys) return std::unexpected(std::move(keys.error()));
  for (const std::string& k : *keys) {
    if (k != key) return std::unexpected(unknown_field(k));
  }
  Decoded<std::optional<bool>> flag =
      value.optional_property(key, [](const HostValue& v) { return v.to_bool(); });
  if (!flag) return std::unexpected(std::move(flag.error()));
  return flag->value_or(false);
}

// The task body shared by every method: it owns the entry's reservations
// for the task's whole life and gives them back as soon as the operation
// has its result, before the result leaves the task; for reads and listings
// it also holds the table the operation reserves on.
template <class T>
Task<ServiceResult<T>> task_body(QuotaReservation pending, std::optional<QuotaReservation> bytes,
                                 std::shared_ptr<QuotaTable> table,
                                 Task<ServiceResult<T>> operation) {
  std::optional<ServiceResult<T>> result;
  {
    // The operation (and what is left of its last step) goes first.
    Task<ServiceResult<T>> running = std::move(operation);
    result.emplace(co_await running);
  }
  pending.release();
  if (bytes) bytes->release();
  table.reset();
  co_return std::move(*result);
}

// unavailable_step: the operation of a method whose file work this build
// does not have yet.
template <class T>
Task<ServiceResult<T>> unavailable(std::string_view method) {
  co_return std::unexpected(HostError::with_code(
      kErrUnavailable, fmt::format("Fs.{}: not available in this build", method)));
}

template <class T>
ServiceResult<Task<ServiceResult<T>>> simple_entry(std::string path, bool write,
                                                   std::string_view method,
                                                   const ServiceContext& context) {
  ServiceResult<FsTarget> target = resolve_target(context, path, write);
  if (!target) return std::unexpected(std::move(target.error()));
  ServiceResult<QuotaReservation> pending = reserve_pending(*context.quotas);
  if (!pending) return std::unexpected(std::move(pending.error()));
  return task_body<T>(std::move(*pending), std::nullopt, nullptr, unavailable<T>(method));
}

Task<ServiceResult<Unit>> write_file(FsTarget target, std::string bytes) {
  Blocking<Unit> step =
      run_blocking<Unit>([target = std::move(target), bytes = std::move(bytes)]() mutable {
        return write_whole(std::move(target), std::move(bytes));
      });
  ServiceResult<Unit> result = co_await step;
  co_return result;
}

}  // namespace

Decoded<bool> decode_encoding(const HostValue& value) {
  std::optional<std::string> text;
  if (value.kind() == HostValueKind::String) {
    text = value.as_string();
  } else if (value.kind() == HostValueKind::Object) {
    element::HostResult<std::vector<std::string>> keys = value.keys();
    if (!keys) return std::unexpected(std::move(keys.error()));
    for (const std::string& key : *keys) {
      if (key != "encoding") return std::unexpected(unknown_field(key));
    }
    element::HostResult<HostValue> encoding = value.get_property("encoding");
    if (!encoding) return std::unexpected(std::move(encoding.error()));
    if (encoding->kind() == HostValueKind::String) text = encoding->as_string();
  }
  if (!text || !is_utf8_name(*text)) return std::unexpected(value.type_error(kExpectEncoding));
  return true;
}

Decoded<FileData> decode_file_data(const HostValue& value) {
  if (value.kind() == HostValueKind::String) {
    return FileData(file_data::Text{value.as_string().value_or(std::string())});
  }
  if (value.kind() == HostValueKind::Object) {
    element::HostResult<HostValue> length = value.get_property("byteLength");
    if (!length) return std::unexpected(std::move(length.error()));
    if (std::optional<double> n = length->as_number(); n && *n > static_cast<double>(kWriteLimit)) {
      // Saturating: beyond the u64 range gives the largest value (NaN never
      // gets here).
      const uint64_t declared = *n >= 18446744073709551616.0 ? std::numeric_limits<uint64_t>::max()
                                                             : static_cast<uint64_t>(*n);
      return FileData(file_data::TooLarge{declared});
    }
  }
  if (std::optional<std::vector<uint8_t>> bytes = value.as_bytes()) {
    return FileData(file_data::Bytes{std::string(bytes->begin(), bytes->end())});
  }
  return std::unexpected(value.type_error("a string or Uint8Array"));
}

Decoded<bool> decode_mkdir_options(const HostValue& value) {
  return decode_flag_options(value, "recursive");
}

Decoded<bool> decode_readdir_options(const HostValue& value) {
  return decode_flag_options(value, "withFileTypes");
}

ServiceResult<Task<ServiceResult<FileContent>>> call_read_file(std::string path, bool text,
                                                               ServiceContext context) {
  ServiceResult<FsTarget> target = resolve_target(context, path, false);
  if (!target) return std::unexpected(std::move(target.error()));
  ServiceResult<QuotaReservation> pending = reserve_pending(*context.quotas);
  if (!pending) return std::unexpected(std::move(pending.error()));
  return task_body<FileContent>(std::move(*pending), std::nullopt, context.quotas,
                                read_file(std::move(*target), context.quotas, text));
}

ServiceResult<Task<ServiceResult<Unit>>> call_write_file(std::string path, FileData data,
                                                         ServiceContext context) {
  // 1. The path.
  ServiceResult<FsTarget> target = resolve_target(context, path, true);
  if (!target) return std::unexpected(std::move(target.error()));
  // 2. The size.
  const uint64_t length = std::visit(
      [](const auto& d) -> uint64_t {
        if constexpr (requires { d.bytes; }) {
          return d.bytes.size();
        } else {
          return d.length;
        }
      },
      data);
  if (std::holds_alternative<file_data::TooLarge>(data) || length > kWriteLimit) {
    return std::unexpected(
        HostError::range_error(fmt::format("`{}` write is {} bytes, over the {}-byte fs.writeFile "
                                           "limit",
                                           target->shown, length, kWriteLimit))
            .set_code(kErrOutOfRange));
  }
  // 3-4. The quotas; a refused byte reservation gives the pending unit back.
  ServiceResult<QuotaReservation> pending = reserve_pending(*context.quotas);
  if (!pending) return std::unexpected(std::move(pending.error()));
  std::optional<QuotaReservation> bytes =
      context.quotas->reserve(kQuotaFsBytes, length, kLimitFsBytes);
  if (!bytes) return std::unexpected(bytes_refused());
  std::string content = std::visit(
      [](auto& d) -> std::string {
        if constexpr (requires { d.bytes; }) {
          return std::move(d.bytes);
        } else {
          return std::string();
        }
      },
      data);
  return task_body<Unit>(std::move(*pending), std::move(bytes), nullptr,
                         write_file(std::move(*target), std::move(content)));
}

ServiceResult<Task<ServiceResult<std::vector<std::string>>>> call_readdir(std::string path,
                                                                          bool with_file_types,
                                                                          ServiceContext context) {
  // FIXME: the listing steps and `Dirent` objects (`withFileTypes`) join here.
  (void)with_file_types;
  return simple_entry<std::vector<std::string>>(std::move(path), false, "readdir", context);
}

ServiceResult<Task<ServiceResult<bool>>> call_exists(std::string path, ServiceContext context) {
  return simple_entry<bool>(std::move(path), false, "exists", context);
}

ServiceResult<Task<ServiceResult<Unit>>> call_unlink(std::string path, ServiceContext context) {
  return simple_entry<Unit>(std::move(path), true, "unlink", context);
}

ServiceResult<Task<ServiceResult<Unit>>> call_rmdir(std::string path, ServiceContext context) {
  return simple_entry<Unit>(std::move(path), true, "rmdir", context);
}

ServiceResult<Task<ServiceResult<Unit>>> call_mkdir(std::string path, bool recursive,
                                                    ServiceContext context) {
  (void)recursive;
  return simple_entry<Unit>(std::move(path), true, "mkdir", context);
}

ServiceResult<Task<ServiceResult<Unit>>> call_stat(std::string path, ServiceContext context) {
  // FIXME: `Stats` records join here; until then the task answers unavailable.
  return simple_entry<Unit>(std::move(path), false, "stat", context);
}

ServiceResult<Task<ServiceResult<Unit>>> call_lstat(std::string path, ServiceContext context) {
  return simple_entry<Unit>(std::move(path), false, "lstat", context);
}

ServiceResult<Task<ServiceResult<Unit>>> call_rename(std::string from, std::string to,
                                                     ServiceContext context) {
  ServiceResult<FsTarget> source = resolve_target(context, from, true);
  if (!source) return std::unexpected(std::move(source.error()));
  ServiceResult<FsTarget> destination = resolve_target(context, to, true);
  if (!destination) return std::unexpected(std::move(destination.error()));
  ServiceResult<QuotaReservation> pending = reserve_pending(*context.quotas);
  if (!pending) return std::unexpected(std::move(pending.error()));
  return task_body<Unit>(std::move(*pending), std::nullopt, nullptr, unavailable<Unit>("rename"));
}

ServiceResult<Task<ServiceResult<std::string>>> call_readlink(std::string path,
                                                              ServiceContext context) {
  return simple_entry<std::string>(std::move(path), false, "readlink", context);
}

}  // namespace kiz_core::runtime::fs
