#include <kiz_core/id_table.hpp>

namespace kiz_core::id_table {

std::unique_ptr<ValueSlot[]> ValueSlot::make_empty() {
  // Only the presence words are set; a value word is written before it is read.
  std::unique_ptr<ValueSlot[]> slots = std::make_unique_for_overwrite<ValueSlot[]>(kChunkSlots);
  for (std::size_t i = 0; i < kChunkSlots; ++i) slots[i].presence = 0;
  return slots;
}

std::unique_ptr<FlagSlot[]> FlagSlot::make_empty() {
  return std::make_unique<FlagSlot[]>(kChunkSlots);
}

std::optional<uint32_t> IdTable::insert(uint32_t id, uint32_t value) {
  ValueSlot& slot = chunks_.slot_for_insert(id);
  std::optional<uint32_t> previous;
  if (slot.present()) previous = slot.value;
  slot.presence = 1;
  slot.value = value;
  if (!previous) chunks_.count_added(id);
  return previous;
}

std::optional<uint32_t> IdTable::remove(uint32_t id) {
  ValueSlot* slot = chunks_.find(id);
  if (slot == nullptr || !slot->present()) return std::nullopt;
  const uint32_t value = slot->value;
  slot->clear();
  chunks_.count_removed(id);
  return value;
}

bool IdSet::insert(uint32_t id) {
  FlagSlot& slot = chunks_.slot_for_insert(id);
  const bool was_present = slot.present();
  slot.flag = 1;
  if (!was_present) chunks_.count_added(id);
  return was_present;
}

bool IdSet::remove(uint32_t id) {
  FlagSlot* slot = chunks_.find(id);
  if (slot == nullptr || !slot->present()) return false;
  slot->clear();
  chunks_.count_removed(id);
  return true;
}

}  // namespace kiz_core::id_table
