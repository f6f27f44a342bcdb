// The view side of the component tree: the view table, the view types, the
// instance table and the node signals, and the root component's view.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/core/components/answer_waiters.hpp>
#include <kiz_core/core/components/context.hpp>
#include <kiz_core/core/components/instance.hpp>
#include <kiz_core/core/components/style_cache.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::core::components {

// PendingLayout: the last layout of a node, owed to a `Layout` handler that
// was added while the node already listened to `Layout` (and so gets no
// layout event of its own until the node moves).
struct PendingLayout {
  uint32_t owner_view = 0;
  uint32_t node = 0;
  // x, y, width and height as the node keeps them.
  std::array<float, 4> rect{};
  element::ElementHandler handler;
};

// kRootViewType: the view type name of the app's root component view.
inline constexpr std::string_view kRootViewType = "root";

// ViewState: the tables of the view side, owned by the `ComponentTree`.
struct ViewState {
  // View table: node id to the view mounted on it.
  std::unordered_map<uint32_t, ViewRecord> views;
  // View type map: name to the record all views of that name share.
  std::unordered_map<std::string, ViewTypeRef> view_types;
  // Instance table and its counter (grows by 1).
  std::unordered_map<uint32_t, InstanceEntry> instances;
  uint32_t next_instance = 1;
  // Node-signal table: node id to a signal without owner.
  std::unordered_map<uint32_t, NodeHandle> node_signals;
  // The root component's scope (none before it is mounted).
  Owner root_scope;
  // Merged rule records by their inputs.
  RuleMergeMemo rule_memo;
  // Style-derived rule records by the content of their styles.
  StyleCache style_cache;
  // Layouts owed to new `Layout` handlers, answered by the update pass.
  std::vector<PendingLayout> pending_layouts;
  // Posted values that no node reader took, released by the update pass.
  std::vector<std::pair<uint32_t, base::AnyBox>> parked_messages;
  // Tasks waiting for answers of the user-interface thread, by request id.
  AnswerWaiters answer_waiters;
};

// deliver_outbox: takes the runtime's outbox (the tree's runtime, else the
// thread's) and delivers each message with `deliver_node_message`, until a
// take finds it empty: a delivery may post again.
void deliver_outbox(ComponentTree& tree);

// deliver_node_message: hands a posted value to its node's readers. This
// tree keeps no node readers, so the value is parked in the view state and
// released by the next update pass.
void deliver_node_message(ComponentTree& tree, uint32_t node, base::AnyBox value);

// build_own_content: `element` becomes the content of the view on `node`,
// updating what the view's own entry showed; a view without one gets an
// own entry named `type_name` (a static text).
void build_own_content(ComponentTree& tree, uint32_t node, ViewRecord& view, element::Element element,
                       std::string_view type_name);

// RootView: the instance object of the root component's view.
class RootView final : public ViewInstance {
 public:
  void mount(ComponentTree&, uint32_t, Owner) override {}
  void update(ComponentTree&, uint32_t, ViewUpdateValue) override {}
};

}  // namespace kiz_core::core::components
