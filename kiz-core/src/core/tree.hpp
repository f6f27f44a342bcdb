// ComponentTree: the engine-side tree of nodes that components produce.
//
// Every change arrives as one `TreeOp` through `apply`, which resolves node
// ids through the id table, changes `TreeNode` records in the node slab and
// leaves marks (the dirty queue, `layout_dirty`, layout invalidations, queued
// platform messages, requests and node events). The update pass
// (`run_pass`) later drains those marks in a fixed order; its node flush
// turns each queued node's dirty bits into `PlatformMessage` records.
//
// Engine thread only; nothing here locks. Layers that the tree calls but
// that live elsewhere (the components layer, class machinery, overlays,
// parent viewports, web evaluation) are reached through `TreeServices`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/core/layout_tree.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/core/tree_node.hpp>
#include <kiz_core/core/tree_op.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/id_table.hpp>

namespace kiz_core::reactive {
class ReactiveRuntime;
}

namespace kiz_core::core {

class ComponentTree;

// TreeRequest: one node event for the node's handlers.
struct TreeRequest {
  EventKind kind = EventKind::Press;
  uint32_t node = 0;
  element::NodeEventPayload payload;
};

// HostAnswer: how the component host took an operation offered to it.
namespace host_answer {
struct Handled {};
struct Failed {
  TreeError error;
};
struct Apply {
  TreeOp op;
};
}  // namespace host_answer
using HostAnswer = std::variant<host_answer::Handled, host_answer::Failed, host_answer::Apply>;

// TreeServices: what the tree asks of the layers around it. Every hook has a
// neutral default so that a tree works alone (tests, start-up).
class TreeServices {
 public:
  virtual ~TreeServices() = default;

  // The component host.
  virtual bool host_has_entries(const ComponentTree&) const { return false; }
  virtual HostAnswer host_intercept(ComponentTree&, TreeOp op) {
    return host_answer::Apply{std::move(op)};
  }
  virtual void component_call(ComponentTree&, const op::ComponentCall&) {}
  // evaluate: starts a web view evaluation and registers the task that
  // answers `call_id` with its outcome.
  virtual void evaluate(ComponentTree&, op::Evaluate) {}

  // Layout side and overlays.
  virtual void hand_off_layout_value(ComponentTree&, uint32_t /*slab*/, const StyleValue&) {}
  virtual void parent_viewport_check(ComponentTree&, uint32_t /*slab*/) {}
  virtual void parent_viewport_follow(ComponentTree&, uint32_t /*slab*/, uint8_t /*value*/) {}
  virtual void parent_viewport_report_listener(ComponentTree&, uint32_t /*slab*/) {}
  virtual void overlay_register(ComponentTree&, uint32_t /*slab*/, uint32_t /*layout*/) {}
  virtual void overlay_promote(ComponentTree&, uint32_t slab);
  virtual void overlay_demote(ComponentTree&, uint32_t slab);

  // Class machinery.
  virtual void restyle_from_classes(ComponentTree&, uint32_t /*slab*/) {}
  virtual void refresh_classes(ComponentTree&, uint32_t /*slab*/) {}
  virtual void reapply_classes(ComponentTree&, uint32_t /*slab*/) {}
  virtual void cancel_press(ComponentTree&, uint32_t /*node*/) {}
  virtual void set_js_responder(ComponentTree&, uint8_t /*slot*/, bool /*block*/,
                                std::optional<uint32_t> /*node*/) {}

  // Desktop windows.
  virtual void desktop_window_update(ComponentTree&, uint32_t /*node*/, DesktopRequest) {}

  // resolve_env_insets: four selector bytes of one node to four f32.
  virtual std::array<float, 4> resolve_env_insets(ComponentTree&, uint32_t slab,
                                                  std::array<uint8_t, 4> selectors);
};

// ComponentTree: see the file comment.
class ComponentTree {
 public:
  static constexpr uint32_t kRootId = 1;

  explicit ComponentTree(bool offers_web_views = true);
  ~ComponentTree();
  ComponentTree(const ComponentTree&) = delete;
  ComponentTree& operator=(const ComponentTree&) = delete;

  // --- Tree operations ------------------------------------------------------

  // apply: applies one operation; the payload is always consumed.
  TreeResult apply(TreeOp op);
  // apply_from_engine: `apply` for the engine's batch, under the tree's
  // reactive runtime, offering the operation to the component host first.
  TreeResult apply_from_engine(TreeOp op);
  // lookup: the slab index of `id`, or UnknownNode.
  std::expected<uint32_t, TreeError> lookup(uint32_t id) const;

  // apply_prop: one prop of a built-in node.
  TreeResult apply_prop(uint32_t id, StyleValue value);
  // apply_style: a node's computed style, group by group.
  TreeResult apply_style(uint32_t id, style::ComputedStyle style);

  // --- Slab and set-up ------------------------------------------------------

  std::expected<uint32_t, TreeError> insert_node(uint32_t id, TreeNodeKind kind);
  void node_created(uint32_t slab, style::LayoutStyle style);
  void mark_dirty(uint32_t slab, uint32_t flags);
  void text_changed(uint32_t slab);
  void mark_text_roots(uint32_t slab);
  void propagate_inherited(uint32_t slab);
  void dirty_text_root(uint32_t slab);
  void refresh_node_traits(uint32_t slab);
  void derive_layout_style(uint32_t slab);
  void apply_direction(uint32_t slab, uint8_t rtl);
  void warn_once(std::string message);

  // node: the live node at `slab`; a vacant or missing slot stops the
  // program with "invalid key".
  TreeNode& node(uint32_t slab);
  const TreeNode& node(uint32_t slab) const;
  bool is_live(uint32_t slab) const noexcept {
    return slab < slab_.size() && slab_[slab].node.has_value();
  }
  std::size_t slab_size() const noexcept { return slab_.size(); }
  uint64_t node_count() const noexcept { return live_nodes_; }
  std::optional<uint32_t> root() const noexcept { return root_; }

  // --- Children ---------------------------------------------------------------

  TreeResult insert_child(uint32_t parent_id, uint32_t child_id, std::optional<uint32_t> anchor);
  void detach_child(uint32_t slab);
  TreeResult remove_node(uint32_t id);

  // --- Frames ---------------------------------------------------------------

  void set_frame(uint32_t slab, Frame frame);
  void set_row_hidden(uint32_t slab, bool hidden);

  // --- The update pass --------------------------------------------------------

  void run_pass();
  void flush_node_changes();
  // collect_inline_attachments: the inline attachments of a text container,
  // in document order.
  void collect_inline_attachments(uint32_t slab, std::vector<uint32_t>& out) const;
  // full_change_word: the change word that sends everything of a node again.
  uint32_t full_change_word(uint32_t slab);
  void queue_measure(uint32_t slab);

  // --- Queues and state other layers read ------------------------------------

  LayoutTree layout;
  bool layout_dirty = false;
  bool cull_again = false;
  bool sticky_dirty = false;
  bool follow_dirty = false;
  bool follow_changed = false;
  bool track_list_rows = false;
  bool list_rows_moved = false;
  bool status_bar_changed = false;
  bool animated_inset_warned = false;
  uint32_t scroll_bar_word = 0;

  std::vector<uint32_t> dirty_queue;
  std::vector<uint32_t> measure_nodes;
  std::vector<uint32_t> text_measure_queue;
  std::vector<uint32_t> canvas_resize_queue;
  std::vector<uint32_t> waiting_canvases;
  std::vector<uint32_t> resized_nodes;
  std::vector<uint32_t> sticky_nodes;
  std::vector<uint32_t> overlay_nodes;
  std::vector<uint32_t> list_nodes;
  std::vector<uint32_t> scroll_bar_list;
  std::vector<uint32_t> followers;
  std::vector<uint32_t> attachment_owners;
  std::vector<uint32_t> style_geometry_changed;
  std::vector<std::pair<uint32_t, uint32_t>> fixed_changes;
  std::vector<std::pair<uint32_t, uint32_t>> rows;  // reserved rows: (slab, id)
  std::unordered_set<uint32_t> env_inset_nodes;

  std::vector<TreeRequest> node_events;
  MountBatch platform_messages;
  std::vector<std::pair<uint32_t, PlatformRequest>> platform_requests;
  std::vector<std::array<uint64_t, 11>> relays;

  struct PendingLayoutAnimation {
    LayoutTransition transition;
    uint32_t node = 0;
    uint32_t value = 0;
  };
  std::vector<PendingLayoutAnimation> pending_layout_animations;
  std::optional<LayoutAnimation> default_layout_animation;

  struct StatusBarConfig {
    bool hidden = false;
    bool animated = false;
    uint8_t style = 0;
  };
  StatusBarConfig status_bar;

  std::unordered_map<uint32_t, base::SharedStr> labels;         // prop kind 1
  std::unordered_map<uint32_t, base::SharedStr> second_labels;  // prop kind 2

  bool offers_web_views = true;
  uint64_t node_limit = UINT64_MAX;
  uint32_t nested_component_calls = 0;
  // grants: the app's capability grants; null runs with the defaults.
  std::shared_ptr<const access::AccessGrants> grants;
  // runtime: the tree's reactive runtime, made current around engine work.
  reactive::ReactiveRuntime* runtime = nullptr;
  // services: the surrounding layers; never null.
  std::shared_ptr<TreeServices> services;

  std::size_t warned_count() const noexcept { return warned_.size(); }

 private:
  struct SlabEntry {
    std::optional<TreeNode> node;
    uint32_t next_free = kNoIndex;
  };

  TreeResult apply_set_canvas(op::SetCanvas op);
  TreeResult apply_create(const op::Create& op);
  TreeResult apply_set_style(op::SetStyle op);
  TreeResult apply_listen(const op::Listen& op);
  TreeResult apply_reserve(const op::Reserve& op);
  TreeResult apply_request(op::Request op);
  TreeResult forward_request(uint32_t id, PlatformRequest request);
  void queue_error_event(uint32_t id, std::string message, std::string code);
  void emit_outputs(uint32_t slab, uint32_t word);
  void free_subtree(uint32_t slab);
  bool listens_for_press(const ListenerSet& set) const noexcept;

  std::vector<SlabEntry> slab_;
  uint32_t free_head_ = kNoIndex;
  uint64_t live_nodes_ = 0;
  id_table::IdTable ids_;
  std::optional<uint32_t> root_;
  std::unordered_set<std::string> warned_;
};

// declarations_are_dynamic: whether the declarations follow the node's
// current colour, so that the class machinery must restyle the node.
bool declarations_are_dynamic(const std::vector<style::StyleDecl>& declarations);

// animation_entries: the animated properties of a computed style.
std::vector<AnimationEntry> animation_entries(const style::ComputedStyle& style);

}  // namespace kiz_core::core
