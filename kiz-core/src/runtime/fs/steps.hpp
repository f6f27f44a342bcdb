// The blocking steps of reading and writing files, and the two routines
// every step uses to reach its target: opening it inside its root directory
// and opening a regular file there.
//
// A step receives everything by value, makes ordinary blocking calls and
// produces one result; it runs on a worker (runtime/fs/dispatch), never on
// the engine thread, and touches nothing of the engine's state. It never
// opens a target by an absolute path: it opens the root and works below the
// root's handle.
#pragma once

#include <cstdint>
#include <kiz_core/runtime/fs/errors.hpp>
#include <kiz_core/runtime/fs/layer.hpp>
#include <kiz_core/runtime/fs/target.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace kiz_core::runtime::fs {

// ResolveMode: `Whole` resolves the whole path, a link in the final
// component included; `Parent` only its parent, so that an operation on a
// link acts on the link itself.
enum class ResolveMode : uint8_t { Whole, Parent };

// RootedPath: an open root and a path below it ("." for the root itself).
struct RootedPath {
  layer::Dir root;
  std::string relative;
};

// open_in_roots: the first candidate root that opens, with the target's path
// below it; a root that does not exist yet is made for a write target.
layer::IoResult<RootedPath> open_in_roots(const FsTarget& target, ResolveMode mode);

// open_regular_file: `relative` below `root`, for reading or for writing
// (made when missing, neither truncated nor appended to); a directory or
// another kind of entry fails with "not a regular file".
layer::IoResult<layer::File> open_regular_file(const layer::Dir& root, std::string_view relative,
                                               bool write);

// The read buffer: the file's bytes, held in a string so that text can take
// the buffer over without a copy.
using ReadBuffer = std::string;

struct ReadOpened {
  FsTarget target;
  layer::File file;
  uint64_t size = 0;
};

struct ReadChunk {
  ReadBuffer buffer;
  layer::File file;
  bool filled = false;  // exactly `limit` bytes were appended
};

// readFile, step 1: opens the target; answers it back with the file and its size.
ServiceResult<ReadOpened> read_open(FsTarget target);
// readFile, step 2: appends up to `limit` bytes from the file's position.
ServiceResult<ReadChunk> read_chunk(ReadBuffer buffer, std::shared_ptr<const FsTarget> target,
                                    layer::File file, uint64_t limit);
// readFile, step 3: the buffer as text when it is well-formed UTF-8.
ServiceResult<std::string> read_decode(ReadBuffer buffer, std::shared_ptr<const FsTarget> target);

// writeFile: replaces the file's content with `bytes`.
ServiceResult<element::task::Unit> write_whole(FsTarget target, std::string bytes);

// utf8_error: Rust-style text of the first bad sequence of `bytes` ("invalid
// utf-8 sequence of {n} bytes from index {i}", "incomplete utf-8 byte
// sequence from index {i}"); none for well-formed UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace kiz_core::runtime::fs
