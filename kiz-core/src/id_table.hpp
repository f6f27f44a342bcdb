// Dense 32-bit ids mapped by direct indexing instead of hashing.
//
// The id space is split into chunks of 1024 consecutive ids; a chunk's slots
// are allocated when its first id is stored and freed when its last id goes,
// and the chunk list is trimmed behind it. `IdTable` maps ids to u32 values
// (the component tree: node id to node-store key); `IdSet` is the same table
// without values (the input layer's sets of node ids).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kiz_core::id_table {

inline constexpr uint32_t kChunkShift = 10;
inline constexpr std::size_t kChunkSlots = std::size_t{1} << kChunkShift;  // 1024
// The chunk list keeps up to this many chunks of spare room.
inline constexpr std::size_t kChunkSlack = 64;

// IdChunk: the slots of ids k*1024 .. k*1024+1023, absent until the first of
// them is stored; `used` counts the present slots.
template <class Slot>
struct IdChunk {
  std::unique_ptr<Slot[]> slots;
  uint64_t used = 0;
};

namespace detail {

// The chunk list both forms share. `Slot` has `bool present() const`,
// `void clear()` and a static `std::unique_ptr<Slot[]> make_empty()`.
template <class Slot>
class Chunks {
 public:
  const std::vector<IdChunk<Slot>>& chunks() const noexcept { return chunks_; }
  uint64_t len() const noexcept { return count_; }

  // find: the slot of `id` when its chunk has slots, else null. Never grows.
  const Slot* find(uint32_t id) const noexcept {
    const std::size_t k = id >> kChunkShift;
    if (k >= chunks_.size() || chunks_[k].slots == nullptr) return nullptr;
    return &chunks_[k].slots[id & (kChunkSlots - 1)];
  }
  Slot* find(uint32_t id) noexcept {
    return const_cast<Slot*>(static_cast<const Chunks*>(this)->find(id));
  }

  // slot_for_insert: the slot of `id`, growing the list and allocating the
  // chunk as needed.
  Slot& slot_for_insert(uint32_t id) {
    const std::size_t k = id >> kChunkShift;
    if (k >= chunks_.size()) chunks_.resize(k + 1);
    IdChunk<Slot>& chunk = chunks_[k];
    if (chunk.slots == nullptr) {
      chunk.slots = Slot::make_empty();
      chunk.used = 0;
    }
    return chunk.slots[id & (kChunkSlots - 1)];
  }

  void count_added(uint32_t id) noexcept {
    ++chunks_[id >> kChunkShift].used;
    ++count_;
  }

  // count_removed: after a present slot of `id` was cleared. A chunk that
  // empties is freed and the list is trimmed and shrunk.
  void count_removed(uint32_t id) {
    IdChunk<Slot>& chunk = chunks_[id >> kChunkShift];
    --chunk.used;
    --count_;
    if (chunk.used != 0) return;
    chunk.slots.reset();
    while (!chunks_.empty() && chunks_.back().slots == nullptr) chunks_.pop_back();
    if (chunks_.empty()) {
      if (chunks_.capacity() > kChunkSlack) std::vector<IdChunk<Slot>>().swap(chunks_);
    } else if (chunks_.capacity() > 2 * chunks_.size() + kChunkSlack) {
      std::vector<IdChunk<Slot>> exact;
      exact.reserve(chunks_.size());
      for (IdChunk<Slot>& moved : chunks_) exact.push_back(std::move(moved));
      chunks_.swap(exact);
    }
  }

 private:
  std::vector<IdChunk<Slot>> chunks_;
  uint64_t count_ = 0;
};

}  // namespace detail

// ValueSlot: a presence word (0 empty, 1 present) and the u32 value.
struct ValueSlot {
  uint32_t presence;
  uint32_t value;

  bool present() const noexcept { return presence != 0; }
  void clear() noexcept { presence = 0; }
  static std::unique_ptr<ValueSlot[]> make_empty();
};
static_assert(sizeof(ValueSlot) == 8);

// FlagSlot: one byte, 0 absent or 1 present.
struct FlagSlot {
  uint8_t flag;

  bool present() const noexcept { return flag != 0; }
  void clear() noexcept { flag = 0; }
  static std::unique_ptr<FlagSlot[]> make_empty();
};
static_assert(sizeof(FlagSlot) == 1);

// IdTable: u32 ids to u32 values.
class IdTable {
 public:
  // insert: stores `value` for `id`; the value the id had before, if any.
  std::optional<uint32_t> insert(uint32_t id, uint32_t value);
  std::optional<uint32_t> get(uint32_t id) const noexcept {
    const ValueSlot* slot = chunks_.find(id);
    if (slot == nullptr || !slot->present()) return std::nullopt;
    return slot->value;
  }
  bool contains(uint32_t id) const noexcept {
    const ValueSlot* slot = chunks_.find(id);
    return slot != nullptr && slot->present();
  }
  // remove: the removed value, or nothing when the id was absent.
  std::optional<uint32_t> remove(uint32_t id);
  uint64_t len() const noexcept { return chunks_.len(); }

  const std::vector<IdChunk<ValueSlot>>& chunks() const noexcept { return chunks_.chunks(); }

 private:
  detail::Chunks<ValueSlot> chunks_;
};

// IdSet: a set of u32 ids.
class IdSet {
 public:
  // insert: adds `id`; whether it was present already.
  bool insert(uint32_t id);
  bool contains(uint32_t id) const noexcept {
    const FlagSlot* slot = chunks_.find(id);
    return slot != nullptr && slot->present();
  }
  // remove: whether `id` was present.
  bool remove(uint32_t id);
  uint64_t len() const noexcept { return chunks_.len(); }

  const std::vector<IdChunk<FlagSlot>>& chunks() const noexcept { return chunks_.chunks(); }

 private:
  detail::Chunks<FlagSlot> chunks_;
};

}  // namespace kiz_core::id_table
