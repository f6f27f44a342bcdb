// Small reads for child placement and list rows: the content names that an
// instance forwards, and the separator condition of two row positions.
// Engine thread only.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>
#include <vector>

#include <kiz_core/element/reactive.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

// collect_forwarded_slot_names: appends to `out` the names of the content
// references among the entries of instance `instance`, depth first in entry
// order: a nested instance's names come where its entry stands. A reference
// counts only when the instance holding it was made by view `host`; nested
// instances are walked whoever made them. Duplicates are kept; an unknown
// instance adds nothing. The names are views of the builds' own names.
void collect_forwarded_slot_names(const ComponentTree& tree, uint32_t instance, uint32_t host,
                                  std::vector<std::string_view>& out);

using PositionCell = element::reactive::Signal<uint64_t>;

// positions_consecutive: whether `second` holds the value of `first` plus
// one. Reads both with tracking; a disposed cell stops the program with "a
// position" and the stale-handle message.
bool positions_consecutive(PositionCell first, PositionCell second,
                           std::source_location location = std::source_location::current());

// PositionsNotConsecutive: the separator condition of two rows: true while
// their positions are not consecutive. Callable any number of times.
struct PositionsNotConsecutive {
  PositionCell first;
  PositionCell second;

  bool operator()() const { return !positions_consecutive(first, second); }
};

}  // namespace kiz_core::core::components
