// The read operation of `Fs.readFile`: the whole content of one file, as
// text or bytes, within the 64 MiB content limit and the runtime's
// "fs.bytes" quota.
//
// A file can grow while it is read, so the operation reads in chunks bounded
// by what it has reserved and reserves more, a MiB at a time, as the file
// turns out longer than it said. Memory is reserved before it is used: no
// chunk appends more than the reservations plus one byte.
#pragma once

#include <cstdint>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/element/system/quota.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/runtime/fs/target.hpp>
#include <memory>
#include <string>
#include <vector>

namespace kiz_core::runtime::fs {

// kGrowthStep: the largest extra reservation of a read that finds more data.
inline constexpr uint64_t kGrowthStep = 1'048'576;

enum class ContentKind : uint8_t { Text = 0, Bytes = 1, TooLarge = 2 };

// FileContent: what a read yields: the content and its one "fs.bytes"
// reservation for exactly its length, held until the content has become a
// host value (or is dropped undelivered).
struct FileContent {
  ContentKind kind = ContentKind::Bytes;
  std::string content;  // the bytes; well-formed UTF-8 for Text
  std::vector<element::system::QuotaReservation> reservations;
};

// read_file: the operation body of the readFile host task.
element::task::Task<ServiceResult<FileContent>> read_file(
    FsTarget target, std::shared_ptr<element::system::QuotaTable> quotas, bool text);

// content_to_host: a string for Text, the host's bytes for Bytes; the
// reservations are given back, in order, once the value is made (or failed).
ServiceResult<element::HostValue> content_to_host(FileContent content, element::ScriptHost& host);

}  // namespace kiz_core::runtime::fs

template <>
struct kiz_core::element::system::ToHost<kiz_core::runtime::fs::FileContent> {
  static ServiceResult<HostValue> convert(kiz_core::runtime::fs::FileContent value,
                                          ScriptHost& host) {
    return kiz_core::runtime::fs::content_to_host(std::move(value), host);
  }
};
