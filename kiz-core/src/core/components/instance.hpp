// Component instances: the records of the component content that a build
// placed (`ElementKind` 11), and the shared context through which an
// instance's rendering hands its content to the tree.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/updates.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/reactive/handles.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::core::components {

// InstanceEntry: one component instance of the instance table.
struct InstanceEntry {
  // The instance's own child entries (its parent's entry stays empty).
  std::vector<ComponentChildEntry> entries;
  // Where the instance's nodes go among its parent's children.
  Anchor anchor;
  // The named fragment inside which the instance was made, when that
  // fragment's parent is the instance's parent.
  std::optional<std::string_view> fragment_name;
  // The view whose build made the instance.
  uint32_t owner_view = 0;
  // The node under which the instance's nodes are placed.
  uint32_t parent = 0;
  // The scope that owns the instance's rendering; disposed with the
  // instance, or with the owner current when it was started.
  Owner scope;
  // The cleanup on that owner which disposes the scope; dropped with the
  // entry so that a disposed instance leaves nothing behind.
  reactive::CleanupGuard owner_cleanup;
  // The component object of a boxed component, disposed with the instance.
  std::shared_ptr<element::ComponentObject> object;
  // Conditional content: the signal its rendering reads, which a refresh of
  // the owner view writes so that the content is built again.
  std::optional<NodeHandle> refresh_signal;
};

// InstanceClassStyling: what the classes of a hosted instance set over the
// attributes of its node: the two four-number groups and the text value,
// the class rules shown after the element's own, and the class rules of the
// hosted element above, under which the element's classes resolve.
struct InstanceClassStyling {
  std::optional<std::array<float, 4>> extra_padding;
  std::optional<std::array<float, 4>> extra_margin;
  std::optional<base::SharedStr> text_value;
  std::optional<std::vector<style::StyleDecl>> class_rules;
  StyleRecord parent_classes;

  // apply: `attrs` with each value the styling has: a group replaces the
  // attributes' own, the text value replaces the first kind-106 value in
  // place or is appended. What the styling lacks stays as it was.
  static element::ElementAttrs apply(const InstanceClassStyling& styling,
                                     element::ElementAttrs attrs);
};

// InstanceContext: what an instance's rendering holds: the tree's view
// update queue and the instance id. `deliver` queues the instance's new
// content (a view update of kind 3).
struct InstanceContext {
  std::shared_ptr<ViewUpdateQueue> queue;
  uint32_t instance = 0;

  void deliver(std::vector<element::KeyedElement> items) const;
};

}  // namespace kiz_core::core::components
