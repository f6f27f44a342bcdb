#include <kiz_core/core/components/tree_utils.hpp>

#include <cstdint>

#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::components {

namespace {

constexpr std::string_view kPosition = "a position";

}  // namespace

void collect_forwarded_slot_names(const ComponentTree& tree, uint32_t instance, uint32_t host,
                                  std::vector<std::string_view>& out) {
  const ViewState* state = tree.find_view_state();
  if (state == nullptr) return;
  auto found = state->instances.find(instance);
  if (found == state->instances.end()) return;
  const InstanceEntry& entry = found->second;
  for (const ComponentChildEntry& child : entry.entries) {
    switch (child.tag()) {
      case child_tag::kInstance:
        collect_forwarded_slot_names(tree, std::get<child_kind::Instance>(child.kind).id, host, out);
        break;
      case child_tag::kContentRef:
        if (entry.owner_view == host) out.push_back(kind_name(child.kind));
        break;
      default:
        break;
    }
  }
}

bool positions_consecutive(PositionCell first, PositionCell second, std::source_location location) {
  const uint64_t a = element::reactive::accessors::get<uint64_t>(first.handle, kPosition, location);
  const uint64_t b = element::reactive::accessors::get<uint64_t>(second.handle, kPosition, location);
  return a != UINT64_MAX && b == a + 1;
}

}  // namespace kiz_core::core::components
