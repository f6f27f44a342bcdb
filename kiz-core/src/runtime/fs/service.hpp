// The synchronous front of the `Fs` methods: argument decoders, the entry
// of each method, and the host task that the entry returns.
//
// The entry is the only place where a call is refused before any file is
// touched. It checks in a fixed order: the path against the granted roots,
// the size limit of writeFile, then the quotas; a refusal takes no quota
// and opens nothing. Otherwise it returns the method's host task, which
// owns the resolved target and the reservations.
#pragma once

#include <cstdint>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/runtime/fs/read.hpp>
#include <kiz_core/runtime/fs/target.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiz_core::runtime::fs {

using element::Decoded;
using element::HostValue;
using element::task::Task;
using element::task::Unit;

// FileData: the decoded `data` of writeFile. Text and bytes are both held as
// bytes in a string, which the write step takes over without a copy.
namespace file_data {
struct Text {
  std::string bytes;
};
struct Bytes {
  std::string bytes;
};
// TooLarge: an object whose `byteLength` is above the write limit; its
// bytes are never copied.
struct TooLarge {
  uint64_t length = 0;
};
}  // namespace file_data
using FileData = std::variant<file_data::Text, file_data::Bytes, file_data::TooLarge>;

// Decoders of the method-specific arguments; each answers a decode error
// text that the binding wraps as an argument error.
Decoded<bool> decode_encoding(const HostValue& value);  // true: text is wanted
Decoded<FileData> decode_file_data(const HostValue& value);
Decoded<bool> decode_mkdir_options(const HostValue& value);    // `recursive`
Decoded<bool> decode_readdir_options(const HostValue& value);  // `withFileTypes`

// The entries. Each takes the decoded arguments and the context and answers
// the method's host task or the refusal.
ServiceResult<Task<ServiceResult<FileContent>>> call_read_file(std::string path, bool text,
                                                               ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_write_file(std::string path, FileData data,
                                                         ServiceContext context);
ServiceResult<Task<ServiceResult<std::vector<std::string>>>> call_readdir(std::string path,
                                                                          bool with_file_types,
                                                                          ServiceContext context);
ServiceResult<Task<ServiceResult<bool>>> call_exists(std::string path, ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_unlink(std::string path, ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_rmdir(std::string path, ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_mkdir(std::string path, bool recursive,
                                                    ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_stat(std::string path, ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_lstat(std::string path, ServiceContext context);
ServiceResult<Task<ServiceResult<Unit>>> call_rename(std::string from, std::string to,
                                                     ServiceContext context);
ServiceResult<Task<ServiceResult<std::string>>> call_readlink(std::string path,
                                                              ServiceContext context);

}  // namespace kiz_core::runtime::fs
