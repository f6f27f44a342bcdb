// The view fixture's tree, with helpers that register views and handlers
// the way a build does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>

#include "view_fixture.hpp"

namespace kiz_core::core::testing {

inline components::EventMask mask_of(std::vector<uint8_t> kinds) {
  components::EventMask mask;
  for (uint8_t kind : kinds) mask.set(kind);
  return mask;
}

// handler_nodes: the nodes of the view's handler records, in order.
inline std::vector<uint32_t> handler_nodes(const components::ViewRecord& view) {
  std::vector<uint32_t> out;
  for (const auto& record : view.handlers) out.push_back(record.node);
  return out;
}

// second_label: a value of the second label prop.
inline element::StyleValue second_label(const char* text) {
  return element::StyleValue{2, element::style_value::Text{base::SharedStr::copy(text)}};
}

class EventTreeTest : public ViewTreeTest {
 protected:
  // mount: a view with an instance source on `node`.
  void mount(uint32_t node) {
    tree.put_view(node, components::ViewRecord::make(components::ViewSource::of_instance(nullptr),
                                                     nullptr, {}, std::nullopt));
  }

  // element_with: an element with one handler per kind, each appending its
  // tag to `log`.
  static element::Element element_with(std::vector<uint8_t> kinds,
                                       std::shared_ptr<std::vector<std::string>> log,
                                       std::string tag = "h") {
    element::Element element;
    for (uint8_t kind : kinds) {
      element.handlers.push_back(element::ElementHandler{
          kind,
          element::make_shared_fn<void(const element::NodeEventPayload&)>(
              [log, tag](const element::NodeEventPayload&) { log->push_back(tag); }),
          reactive::Owner::none()});
    }
    return element;
  }

  // install: installs the element's handlers for `node` in view `view`.
  components::EventMask install(uint32_t view, uint32_t node, const element::Element& element,
                                components::EventMask old = {}) {
    std::optional<components::ViewRecord> record = tree.take_view(view);
    EXPECT_TRUE(record.has_value()) << "view " << view;
    components::EventMask mask = tree.install_handlers(view, node, element, old, *record);
    tree.put_view(view, std::move(*record));
    if (node != view) tree.owner_map[node] = view;
    return mask;
  }

  TreeNode& node_of(uint32_t id) { return tree.node(tree.lookup(id).value()); }

  // listens: the subscriptions queued since the last call, as (kind, on).
  std::vector<std::pair<uint8_t, bool>> listens() {
    std::vector<std::pair<uint8_t, bool>> out;
    for (const TreeOp& op : tree.op_queue) {
      if (const auto* listen = std::get_if<op::Listen>(&op)) out.emplace_back(listen->kind, listen->on);
    }
    tree.op_queue.clear();
    return out;
  }
};

}  // namespace kiz_core::core::testing
