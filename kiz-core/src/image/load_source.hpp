// What a media load reads (`LoadSource`) and what it gives back: a shared,
// immutable byte buffer with an optional companion handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <kiz_core/runtime/media.hpp>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kiz_core::image {

using runtime::media::AssetProvider;
using runtime::media::LoadOptions;

// SharedBytes: an immutable byte buffer shared between its users.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;
// Companion: an opaque handle that travels with in-memory bytes.
using Companion = std::shared_ptr<const void>;
// CancelFlag: set to stop a read between body chunks.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
// ProgressFn: (bytes so far, total or 0); may be empty.
using ProgressFn = std::function<void(uint64_t, uint64_t)>;

inline SharedBytes share_bytes(std::vector<uint8_t> bytes) {
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

// LoadSource: the five kinds of source, in their numbered order.
namespace load_source {
struct Url {
  std::string url;
};
struct File {
  std::string path;
};
struct DataUri {
  std::string uri;
};
struct Bytes {
  SharedBytes bytes;
  Companion companion;
  std::string key;
};
struct Provided {
  std::shared_ptr<AssetProvider> provider;
  std::string path;
};
}  // namespace load_source
using LoadSource = std::variant<load_source::Url, load_source::File, load_source::DataUri,
                                load_source::Bytes, load_source::Provided>;

// Loaded: a successful read.
struct Loaded {
  SharedBytes bytes;
  Companion companion;
};

// LoadResult: the bytes, or the message naming the source and the cause.
using LoadResult = std::expected<Loaded, std::string>;

// The limit of a file, of an HTTP body and of what a fetch hook answers.
inline constexpr uint64_t kMaxSourceBytes = 67108864;

// size_message: "larger than 67108864 bytes".
std::string size_message();

}  // namespace kiz_core::image
