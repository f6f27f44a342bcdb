// A component tree whose host layer holds instances made by hand: helpers
// that make an instance at a node, read its record and the node's parent,
// and take the dirty list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <kiz_core/core/components/host_layer.hpp>

#include "core/components/view_fixture.hpp"

namespace kiz_core::core::testing {

class HostTreeTest : public ViewTreeTest {
 protected:
  ComponentTree::HostState& hosts() { return tree.host_state(); }

  // instance: makes node `id` (made when missing) an instance whose outlet
  // has `placement`.
  components::ComponentInstance& instance(uint32_t id, components::Placement placement = {}) {
    if (!exists(id)) create(id);
    auto record = std::make_unique<components::ComponentInstance>();
    record->kind = components::instance_kind::kObject;
    record->children_placement = placement;
    components::ComponentInstance& out = *record;
    hosts().instances.insert_or_assign(id, std::move(record));
    return out;
  }

  components::ComponentInstance& record(uint32_t id) {
    components::ComponentInstance* found = hosts().find(id);
    EXPECT_NE(found, nullptr) << "instance " << id;
    return *found;
  }

  // parent_of: the id of the node's parent, 0 without one.
  uint32_t parent_of(uint32_t id) const {
    const auto slab = tree.lookup(id);
    if (!slab || tree.node(*slab).parent == kNoIndex) return 0;
    return tree.node(tree.node(*slab).parent).id;
  }

  // take_dirty: the dirty list, with the instances' marks cleared.
  std::vector<uint32_t> take_dirty() {
    std::vector<uint32_t> out = std::exchange(hosts().dirty_instances, {});
    for (const uint32_t id : out) {
      if (components::ComponentInstance* found = hosts().find(id)) found->dirty = false;
    }
    return out;
  }
};

}  // namespace kiz_core::core::testing
