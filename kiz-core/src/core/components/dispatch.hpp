// The tree's state for handlers, event dispatch and component requests.
#pragma once

#include <array>
#include <cstdint>
#include <kiz_core/core/components/pending.hpp>
#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_core/core/tree.hpp>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kiz_core::core {

struct DesktopWindows;  // core/desktop_windows.hpp

struct ComponentTree::EventState {
  // Claimed-press guard: armed by a gesture that claimed a subtree.
  bool claimed_press_armed = false;
  uint32_t claimed_press_root = 0;
  // The last reported insets per node: top, right, bottom, left.
  std::unordered_map<uint32_t, std::array<float, 4>> insets;
  // Fetches answered piece by piece while no transport is installed.
  components::PendingReplies replies;
  std::vector<components::OutgoingFetch> outgoing_fetches;
  // The handles that the requesters of those fetches hold.
  components::FetchHandles fetch_handles;
  // The other requests that wait for the platform, and the event waiters.
  components::RequestTables tables;
  // Nodes that take addressed values, to their reader index.
  std::unordered_map<uint32_t, uint32_t> node_readers;
  // A further per-node set that releasing a node clears.
  std::unordered_set<uint32_t> node_set;
  // Node ids whose release waits because another node holds their slot.
  std::vector<uint32_t> pending_releases;
  // The desktop window tables, made on first use.
  std::shared_ptr<DesktopWindows> desktop_windows;
};

}  // namespace kiz_core::core
