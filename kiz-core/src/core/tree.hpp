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

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/network.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/bindings.hpp>
#include <kiz_core/core/components/list_rows.hpp>
#include <kiz_core/core/components/updates.hpp>
#include <kiz_core/core/layout_tree.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/core/tree_node.hpp>
#include <kiz_core/core/tree_op.hpp>
#include <kiz_core/core/tree_text.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/id_table.hpp>

namespace kiz_core::reactive {
class ReactiveRuntime;
}

// Declared for the `events` block of `ComponentTree`.
namespace kiz_core::element {
class Element;
namespace task {
struct CoreCommand;
}
namespace fetch {
class FetchTransport;
}
}  // namespace kiz_core::element
namespace kiz_core::core::components {
struct EventMask;
struct ViewRecord;
struct ReplyEvent;
struct OutgoingFetch;
}  // namespace kiz_core::core::components

namespace kiz_core::core {

class ComponentTree;

namespace components {
struct ViewRecord;
struct ListBuild;
struct Reconciled;
struct ComponentInstance;
struct PendingRefCall;
// views
struct ViewState;
struct ViewType;
struct ViewSource;
struct NamedContent;
struct Anchor;
struct Placement;
struct InheritedContext;
}  // namespace components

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

  // The component host: by default the tree's own host layer
  // (components/host_layer.cpp).
  virtual bool host_has_entries(const ComponentTree& tree) const;
  virtual HostAnswer host_intercept(ComponentTree& tree, TreeOp op);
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

  // [props:begin]
  // class_prop_hand_off: a prop value for the class system: kinds 36, 91,
  // 92, 95 and 97, and a bound kind (74 to 89), whose shared source it
  // registers for the node. Answers whether the node changed; kinds 36, 92
  // and 95 then raise their dirty flags.
  virtual bool class_prop_hand_off(ComponentTree&, uint32_t /*slab*/, const StyleValue&) {
    return false;
  }
  // overlay_apply_prop: kinds 111 and 123, the node's overlay placement.
  virtual void overlay_apply_prop(ComponentTree&, uint32_t /*slab*/, const StyleValue&) {}
  // [props:end]

  // Class machinery.
  virtual void restyle_from_classes(ComponentTree&, uint32_t /*slab*/) {}
  virtual void refresh_classes(ComponentTree&, uint32_t /*slab*/) {}
  virtual void reapply_classes(ComponentTree&, uint32_t /*slab*/) {}
  virtual void cancel_press(ComponentTree&, uint32_t /*node*/) {}
  virtual void set_js_responder(ComponentTree&, uint8_t /*slot*/, bool /*block*/,
                                std::optional<uint32_t> /*node*/) {}

  // answer_measure / answer_scroll_measure: answer a `Measure` or
  // `MeasureScrollPosition` call at once for a node the tree does not know.
  virtual void answer_measure(ComponentTree&, uint32_t /*node*/, uint32_t /*call*/) {}
  virtual void answer_scroll_measure(ComponentTree&, uint32_t /*node*/, uint32_t /*call*/) {}

  // Desktop windows.
  virtual void desktop_window_update(ComponentTree&, uint32_t /*node*/, const DesktopRequest&) {}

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

  // --- Attaching views (tree_attach.cpp) -------------------------------------

  // attach_view: gives a node with a layout node, and its subtree, platform
  // views: creates the view, queues its whole state and mounts its children
  // in paint order. An attached node is left alone. The root (id 1) is the
  // surface's own view: it is attached without a create message.
  void attach_view(uint32_t slab);
  // insertion_anchor: the id of the attached sibling whose view the child's
  // view goes before; none appends.
  std::optional<uint32_t> insertion_anchor(uint32_t parent, uint32_t child) const;
  // mount_under: attaches `child` and mounts it under `parent` at its paint
  // place, when `parent` is attached and the child takes a view of its own.
  void mount_under(uint32_t parent, uint32_t child);
  // announce_child: inserts a mounted child's view again, at the place its
  // new paint key gives it (a changed z-index or sticky flag).
  void announce_child(uint32_t slab);
  // set_mirrored: the node's right-to-left flag and what follows from it.
  void set_mirrored(uint32_t slab, bool mirrored);
  // refresh_enclosing_text: queues the text block that hosts an inline node.
  void refresh_enclosing_text(uint32_t slab);
  // is_attached: whether the slot holds a node whose view is attached.
  bool is_attached(uint32_t slab) const noexcept { return is_live(slab) && slab_[slab].node->mounted; }
  uint64_t attached_views = 0;
  bool views_changed = false;

  // --- Frames ---------------------------------------------------------------

  void set_frame(uint32_t slab, Frame frame);
  void set_row_hidden(uint32_t slab, bool hidden);
  // queue_view_props: sends a mounted node's view-properties snapshot
  // (`SetAccessibility` carrying a `ViewProps`).
  void queue_view_props(uint32_t slab);
  // queue_window_association: tells the platform which window a layout
  // root belongs to, ahead of the root's own insertion when that is queued.
  void queue_window_association(uint32_t slab);
  // window_of: the window of a node: its nearest desktop-window ancestor
  // listed in `window_labels`, else 1 (the main window).
  uint32_t window_of(uint32_t slab) const;
  // distance_to_window_bottom: how far the node's top lies above the bottom
  // of its window (0 inside page roots, overlays and other roots).
  float distance_to_window_bottom(uint32_t slab) const;
  // page_host_box: the size of a page's host (its parent of kind 8) snapped
  // to device pixels; none when the parent is no laid-out page host.
  std::optional<std::pair<float, float>> page_host_box(uint32_t slab) const;
  // place_node: gives the node's view its frame from its layout box, snapped
  // to device pixels, relative to its parent's view whose box lies at
  // (offset_x, offset_y); then its subtree. `hide` unsets the frames.
  void place_node(uint32_t slab, bool hide, float offset_x, float offset_y);
  // place_from_layout: place_node with the hide flag and offset that the
  // node's ancestors give.
  void place_from_layout(uint32_t slab);
  // absolute_origin: the sum of the layout locations of the containing
  // parents of a layout row, from the topmost down.
  std::pair<float, float> absolute_origin(uint32_t row) const;

  // --- The update pass --------------------------------------------------------

  void run_pass();
  void flush_node_changes();
  // refresh_text_block: rebuilds a text block's content and inline
  // attachments; adds the measure bit to `word` (tree_text.cpp).
  void refresh_text_block(uint32_t slab, uint32_t& word);
  // resolved_text_style: the text style of a text block: its own text
  // properties over those of its ancestors (tree_text.cpp).
  ResolvedTextStyle resolved_text_style(uint32_t slab) const;
  // build_text_content: the text content of a text block in `style`, and
  // the attachment slots (node id, 1 for an inline attachment).
  TextRecord build_text_content(uint32_t slab, const ResolvedTextStyle& style,
                                std::vector<std::pair<uint32_t, uint8_t>>& slots) const;
  // measure_text: step 23, sends the text of every text block queued for
  // measuring with the box it is laid out in.
  void measure_text();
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
  // window_labels: desktop windows by node id, with their labels.
  std::unordered_map<uint32_t, base::SharedStr> window_labels;
  std::unordered_map<uint32_t, base::SharedStr> second_labels;  // prop kind 2

  // text_measurer: the text engine that prepares text layouts for the
  // platform; null sends texts without a prepared layout.
  std::shared_ptr<TextMeasurer> text_measurer;
  // display_scale: device pixels per logical pixel.
  float display_scale = 1.0f;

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

  // ===== Component side =====================================================
  // Each block below belongs to one layer of the component side; its member
  // functions are defined in the files the block names.

  // --- Building and reconciling (components/build.cpp, reconcile.cpp, remove.cpp)
  // [build:begin]
  // Node ids of the builder: the root is 1, every new node (text nodes
  // included) takes the counter, which grows by 2. Ids are never reused.
  uint32_t next_node_id = 3;
  uint32_t take_node_id() noexcept {
    const uint32_t id = next_node_id;
    next_node_id += 2;
    return id;
  }
  // owner_map: node id to the id of the view whose build made the node.
  std::unordered_map<uint32_t, uint32_t> owner_map;
  // slot_nodes: nodes that have or may get a slot record.
  std::unordered_set<uint32_t> slot_nodes;
  // class_cache: per node, the class string that produced its rules.
  std::unordered_map<uint32_t, components::ClassCacheEntry> class_cache;
  // applied_styles: the style record each node shows, for restyles when
  // its interaction states change.
  std::unordered_map<uint32_t, components::StyleRecord> applied_styles;
  // node_states: interaction states per node (1 pressed, 2 hovered).
  std::unordered_map<uint32_t, uint16_t> node_states;
  // current_fragment: (parent id, name) of the named fragment being built.
  std::optional<std::pair<uint32_t, std::string_view>> current_fragment;
  // style_value_buffer: reused storage for native property differences.
  std::vector<StyleValue> style_value_buffer;
  // pending_scroll_nodes: slab indexes of settled nodes with scroll work.
  std::vector<uint32_t> pending_scroll_nodes;

  components::ComponentChildEntry build_node(std::optional<components::ComponentChildEntry> old,
                                             element::Element element, components::ChildKind kind,
                                             uint32_t owner_node, components::ViewRecord& view);
  void build_element(components::ListBuild& state, element::Element element);
  components::Reconciled reconcile_children(uint32_t parent,
                                            std::vector<components::ComponentChildEntry> old,
                                            std::vector<element::KeyedElement> items,
                                            uint32_t view_id, components::ViewRecord& view);
  std::vector<components::ComponentChildEntry> build_node_children(
      uint32_t node, std::vector<components::ComponentChildEntry> old,
      std::vector<element::Element> children, uint32_t view_id, components::ViewRecord& view);
  void send_insert_child(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor);
  // child_in_place: the child is among the parent's children and followed
  // by `anchor` (or last without one).
  bool child_in_place(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor) const;
  void release_named_content(const components::ComponentChildEntry& entry,
                             components::ViewRecord& view);
  void dispose_entry(components::ComponentChildEntry entry);
  void settle_node(uint32_t id);
  void release_view_child(uint32_t view, uint32_t child);
  // The attribute step (`apply_attributes`) and the text step
  // (`update_text_child`) are in the [viewroot] block.
  components::StyleRecords apply_classes_and_style(uint32_t node, const element::ElementStyle& style,
                                                   const element::ElementStyle& old_style,
                                                   components::StyleRecords old_records,
                                                   const std::optional<base::SharedStr>& class_string,
                                                   components::StyleRecord context);
  components::StyleRecords style_step(uint32_t node, const element::ElementStyle& style,
                                      const element::ElementStyle& old_style,
                                      components::StyleRecords old_records,
                                      components::StyleRecord class_rules);
  // restyle_node: the node shows `record` from now on (null: no style).
  void restyle_node(uint32_t node, components::StyleRecord record);
  // set_interaction_states: the node's pressed (1) and hovered (2) states;
  // restyles it when rules of its style depend on them.
  void set_interaction_states(uint32_t node, uint16_t states);
  // [build:end]

  // --- View records, view elements, placement, instances (components/view*.cpp, instance.cpp)
  // [views:begin]
  // view_state: the view table, view types, instance table and node
  // signals (components/view.hpp), made on first use.
  components::ViewState& view_state();
  const components::ViewState* find_view_state() const noexcept { return view_state_.get(); }
  // find_view: the view mounted on `node`, or null. Never held across
  // component code: take the record out instead.
  components::ViewRecord* find_view(uint32_t node) noexcept;
  const components::ViewRecord* find_view(uint32_t node) const noexcept;
  bool has_view(uint32_t node) const noexcept { return find_view(node) != nullptr; }
  // take_view / put_view: a record out of the view table and back (a record
  // entered meanwhile is dropped).
  std::optional<components::ViewRecord> take_view(uint32_t node);
  void put_view(uint32_t node, components::ViewRecord record);

  // mount_view: enters a new view record for `node` (dropping one that was
  // there), mounts its instance and queues it for a refresh.
  void mount_view(uint32_t node, std::shared_ptr<const components::ViewType> view_type,
                  components::ViewSource source);
  // node_signal: the node's signal (no owner), made holding `initial`.
  reactive::NodeHandle node_signal(uint32_t node, uint64_t initial);
  // dispatch_node_event_entry: dispatches one node event with the tree's
  // runtime current and delivers the outbox before returning.
  bool dispatch_node_event_entry(uint32_t node, EventKind kind, element::NodeEventPayload payload);

  // Placement (components/placement.cpp).
  std::optional<uint32_t> resolve_anchor(uint32_t kind, uint32_t id) const;
  std::optional<uint32_t> instance_first_node(uint32_t instance) const;
  std::optional<uint32_t> entry_first_node(const components::ComponentChildEntry& entry,
                                           const components::ViewRecord* view) const;
  // anchor_after: the anchor that the entries after `position` give, or
  // `fallback` when none does.
  components::Anchor anchor_after(const std::vector<components::ComponentChildEntry>& entries,
                                  std::size_t position, const components::ViewRecord& view,
                                  components::Anchor fallback) const;
  void set_instance_anchors(const std::vector<components::ComponentChildEntry>& entries,
                            const components::ViewRecord& view, components::Anchor fallback);
  // release_children_outlet: the view's children may be placed again by a
  // new build when `old` held their outlet.
  void release_children_outlet(std::span<const components::ComponentChildEntry> old,
                               components::ViewRecord& view);
  // place_view_outlets: records where the view's outlets among `built` sit
  // now: its children outlet (when the build placed it) and each of its
  // named content lists shown there go to `target` with placement kind
  // `kind`, before what follows them in the entries (`fallback` when
  // nothing does).
  void place_view_outlets(const components::Reconciled& built, components::ViewRecord& view,
                          uint32_t kind, uint32_t target, components::Anchor fallback) const;
  // place_ids_in_node: puts `ids` under node `target`, in order, before the
  // anchor `at` resolves to when that is a child of the target (else last),
  // leaving each id that already stands before its successor.
  void place_ids_in_node(std::span<const uint32_t> ids, uint32_t target, components::Anchor at);
  std::vector<uint32_t> content_node_ids(const components::NamedContent& list,
                                         uint32_t building_view,
                                         const components::ViewRecord* building) const;
  void place_named_content(uint32_t view, std::string_view name, uint32_t building_view,
                           const components::ViewRecord* building);
  // append_entry_views: appends the views of one of the child entries of
  // view `owner_id` (`owner` stands for it, in or out of the view table): a
  // view children entry a copy of the owner's child ids; a fragment none; a
  // content reference the ids of the owner's named content of that name
  // (none without one); an instance the ids it places; any other entry its
  // node id.
  void append_entry_views(const components::ComponentChildEntry& entry, uint32_t owner_id,
                          const components::ViewRecord& owner, std::vector<uint32_t>& out) const;
  // entry_views: the views of `entries`, in entry order; a view that two
  // entries give is listed twice.
  std::vector<uint32_t> entry_views(std::span<const components::ComponentChildEntry> entries,
                                    uint32_t owner_id, const components::ViewRecord& owner) const;
  // entry_views_fold: hands the views of `entries` to `sink` one by one, in
  // the order of `entry_views`. The views of an entry are collected before
  // the sink sees them, so the sink may change the tree; `entries` and
  // `owner` must stay alive.
  template <class Sink>
    requires std::invocable<Sink&, uint32_t>
  void entry_views_fold(std::span<const components::ComponentChildEntry> entries, uint32_t owner_id,
                        const components::ViewRecord& owner, Sink&& sink) const {
    std::vector<uint32_t> views;
    for (const components::ComponentChildEntry& entry : entries) {
      views.clear();
      append_entry_views(entry, owner_id, owner, views);
      for (const uint32_t view : views) sink(view);
    }
  }
  // update_view_mounted: `record` is the view's record (out of the table).
  void update_view_mounted(uint32_t view, components::ViewRecord& record, uint32_t old_kind,
                           uint32_t old_target);

  // Component instances (components/instance.cpp).
  components::ComponentChildEntry start_instance(element::ComponentContent content, uint32_t view_id,
                                                 uint32_t parent);
  void dispose_instance(uint32_t instance);
  const std::vector<components::ComponentChildEntry>* instance_entries(uint32_t instance) const;
  // instance_node_ids: appends the node ids the instance places.
  void instance_node_ids(uint32_t instance, uint32_t building_view,
                         const components::ViewRecord* building, std::vector<uint32_t>& out) const;
  // append_entry_ids: appends the node ids an entry places, named content
  // resolved through `view` (`building` stands for `building_view`).
  void append_entry_ids(const components::ComponentChildEntry& entry,
                        const components::ViewRecord* view, uint32_t building_view,
                        const components::ViewRecord* building, std::vector<uint32_t>& out) const;
  // apply_content_update: the instance's new content (a view update of
  // kind 3); consumes it.
  void apply_content_update(uint32_t instance, std::vector<element::KeyedElement> content);

  // Inherited view context (components/context.cpp).
  components::InheritedContext inherited_context(const components::ViewRecord& view);
  // merge_class_context: the merge of two rule records, memoised by their
  // identity; one absent gives the other.
  components::StyleRecord merge_class_context(const components::StyleRecord& first,
                                              const components::StyleRecord& second);

  // mount_root_view: mounts the app's root component as the view of node 1
  // and builds the element it returns under node 1, with the tree's runtime
  // current and a root scope as owner. Instance content arrives with the
  // next update pass.
  void mount_root_view(std::move_only_function<element::Element()> root);

  struct ViewStateDeleter {
    void operator()(components::ViewState* state) const noexcept;
  };
  std::unique_ptr<components::ViewState, ViewStateDeleter> view_state_;
  // [views:end]

  // --- Bindings, view updates, list rows, component update pass (components/bindings.cpp, updates.cpp)
  // [updates:begin]
  // view_updates: the queue that node and view bindings append to; only
  // `flush_view_updates` takes from it.
  std::shared_ptr<components::ViewUpdateQueue> view_updates =
      std::make_shared<components::ViewUpdateQueue>();
  // lists: list node id to the list's record.
  std::unordered_map<uint32_t, components::ListEntry> lists;
  // refresh_queue: views waiting to be rebuilt by the update pass; each has
  // its `refresh_queued` flag set while it waits.
  std::vector<uint32_t> refresh_queue;
  // default_insets: the insets of nodes that nothing above reported
  // (`reported_insets` of the events block holds the reports).
  components::Insets default_insets;
  // insets_subscriptions: node id to the signal (of `components::Insets`)
  // that receives the node's effective insets.
  std::unordered_map<uint32_t, reactive::NodeHandle> insets_subscriptions;

  // install_node_bindings: makes the element's reactive parts bindings of
  // `node` (queuing their later values for view `owner_node`) and writes
  // their first values into `element`.
  void install_node_bindings(uint32_t owner_node, uint32_t node,
                             components::NodeReactiveParts parts, element::Element& element);
  // save_node_base: stores what the node shows now as its saved base in
  // `view`, replacing an earlier one.
  void save_node_base(components::ViewRecord& view, uint32_t node,
                      const element::ElementAttrs& attrs, const element::ElementStyle& style,
                      const components::StyleRecords& style_records,
                      const components::TextResult& text);
  // flush_view_updates: applies the queued view updates (and the insets and
  // the runtime's outbox) until nothing is left; true when any was found.
  bool flush_view_updates();
  void apply_attrs_update(uint32_t view, uint32_t node,
                          std::unique_ptr<element::ElementAttrs> attrs);
  void apply_style_update(uint32_t view, uint32_t node, element::ElementStyle style);
  // apply_rows_update: a list's new row count and keys (update kind 7).
  void apply_rows_update(uint32_t list, uint32_t count,
                         std::shared_ptr<const std::vector<uint64_t>> keys);
  // update_list_node: brings virtual list node `node`, built for view
  // `host`, in line with its element `list`: keeps the node's list record
  // (made at the first update), watches the element's owner, takes the
  // item count and keys (through a memo that queues a rows update at each
  // later change when either is a computation), sends the node the splice
  // and count props that changed, the element's request on the first
  // update only, and queues the list's row views for a refresh. Engine
  // thread, with the runtime current.
  void update_list_node(uint32_t node, uint32_t host, element::VirtualListElement list);
  // release_list_node: removes the node's list record and disposes the
  // scopes of its rows; nothing for a node without one.
  void release_list_node(uint32_t node);
  // effective_insets: the node's insets by the walk towards the root.
  components::Insets effective_insets(uint32_t node);
  // set_list_row: gives row `index` of list `list` the value `value`,
  // making the row when needed.
  void set_list_row(uint32_t list, uint64_t index, uint64_t value);
  // queue_view_refresh: queues `view` for a rebuild by the update pass, once.
  void queue_view_refresh(uint32_t view);
  // mark_views_below: sets the pass flag of the outermost views at or below
  // `node`.
  void mark_views_below(uint32_t node);
  // update_components: the component update pass (step 2 of `run_pass`):
  // view updates, refreshed views and deferred work, in cycles until a
  // cycle finds nothing to do.
  void update_components();
  // native_props: node id to the native property record the node shows;
  // update kind 4 replaces it and sends the difference.
  std::unordered_map<uint32_t, components::NativeProps> native_props;
  // set_view_attrs: the attributes given to view `view` as a whole (update
  // kind 6); a change queues the view for a refresh.
  void set_view_attrs(uint32_t view, element::ElementAttrs attrs);
  // report_component_error: reports `text` as the error of component
  // instance `instance`: to the nearest error signal above its owner, else
  // to the log.
  void report_component_error(uint32_t instance, std::string text);
  // [updates:end]

  // --- Handlers, event dispatch, requests, pending replies (components/handlers.cpp, dispatch.cpp, requests.cpp)
  // [events:begin]
  // install_handlers: registers the element's handlers with `view` for
  // `node`, subscribes the node to the kinds it gained and unsubscribes it
  // from those it lost; answers the node's new event mask.
  components::EventMask install_handlers(uint32_t owner_node, uint32_t node,
                                         const element::Element& element,
                                         components::EventMask old_mask,
                                         components::ViewRecord& view);
  // fixed_event_mask: the kinds whose subscription of `node` a slot decides
  // (the node being a slot's foreign target); records `mask` as the
  // target's own kinds.
  components::EventMask fixed_event_mask(uint32_t node, components::EventMask mask);

  // dispatch_node_event: one event the platform reported for a node;
  // answers whether it was consumed.
  bool dispatch_node_event(uint32_t node, EventKind kind, const element::NodeEventPayload& payload);
  // deliver_to_view: runs the handlers of `view` for (node, kind) in record
  // order while the view is placed; true when one ran.
  bool deliver_to_view(uint32_t view, uint32_t node, EventKind kind,
                       const element::NodeEventPayload& payload);
  // next_handler: the position of the first handler record of `view` at or
  // after `from` for (node, kind).
  std::optional<std::size_t> next_handler(uint32_t view, uint32_t node, EventKind kind,
                                          std::size_t from);
  // slot_owner_view: the view that declares the slot whose foreign target
  // is `node`.
  std::optional<uint32_t> slot_owner_view(uint32_t node);
  // row_entry: whether the view is placed, and the row its handler
  // failures are reported to.
  std::pair<bool, uint32_t> row_entry(uint32_t view);
  // arm_claimed_press: a gesture claimed the subtree of `root`: presses
  // inside it are swallowed until the guard is disarmed.
  void arm_claimed_press(uint32_t root);
  // reported_insets: the last `Insets` event of a node (top, right,
  // bottom, left).
  std::optional<std::array<float, 4>> reported_insets(uint32_t node);

  // flush_deferred_requests: hands every request that component code queued
  // on the executor to `handle_request`, in order.
  void flush_deferred_requests();
  // handle_request: one request that component code queued (an executor
  // command): fetches, opening addresses.
  void handle_request(element::task::CoreCommand request);
  // deliver_reply_event: one piece of the answer to an outgoing fetch; true
  // while the request stays open.
  bool deliver_reply_event(uint32_t request_id, components::ReplyEvent event);
  // take_outgoing_fetches: the fetches waiting for the network side (only
  // used while no `fetch_transport` is installed).
  std::vector<components::OutgoingFetch> take_outgoing_fetches();
  // fetch_transport: the engine's HTTP client, installed at engine start;
  // not owned.
  element::fetch::FetchTransport* fetch_transport = nullptr;

  struct EventState;  // components/dispatch.hpp
  EventState& event_state();
  std::shared_ptr<EventState> event_state_;
  // [events:end]

  // --- Slot targets (components/slot_targets.cpp)
  // [slots:begin]
  // A slot forwards part of its attributes and the kinds its handlers need
  // to a target node. `SlotState` holds the slot table (slot id to
  // `SlotRecord`) and the target map (foreign target id to slot id).
  struct SlotState;  // components/slot_targets.hpp
  SlotState& slot_state();
  const SlotState* find_slot_state() const noexcept { return slot_state_.get(); }
  // apply_slot_target_attrs: when `node` is a slot's foreign target, applies
  // the element's attributes under the slot's and answers true; false (and
  // nothing done) otherwise.
  bool apply_slot_target_attrs(uint32_t node, const element::ElementAttrs& next,
                               const element::ElementAttrs& old);
  // set_target_event: records that the foreign target `node` subscribes to
  // `kind` by itself (`on`); answers whether the slot needs `kind` too.
  bool set_target_event(uint32_t node, uint8_t kind, bool on);
  // fall_back_slot_target: before `node` goes (removed, or its view
  // unmounted), moves the slot that targets it back to its own node.
  void fall_back_slot_target(uint32_t node);
  // detach_slot_target: takes back from the slot's target what the slot
  // added; the record stays. remove_slot_target: detaches and forgets it.
  void detach_slot_target(uint32_t slot);
  void remove_slot_target(uint32_t slot);
  // update_slot_holder_attrs: an attribute change of slot node `node`
  // declared by `view`: its own part is applied to the node, its forwarded
  // part merged over the target's attributes.
  void update_slot_holder_attrs(uint32_t node, uint32_t view, const element::ElementAttrs& next,
                                const element::ElementAttrs& old);
  // ensure_slot_entry: a slot record for `node`, made when missing, and
  // its target resolved again.
  void ensure_slot_entry(uint32_t node, uint32_t view);
  // update_known_node: applies `element` to the existing slot node `node`
  // of view `view_id`: attributes through the slot, handlers registered
  // for (and subscriptions sent to) the node that shows the slot. Consumes
  // `old` and `element` (components/slot_nodes.cpp).
  components::ComponentChildEntry update_known_node(std::optional<components::ComponentChildEntry> old,
                                                    uint32_t node, element::Element element,
                                                    uint32_t view_id, components::ViewRecord& view);
  std::shared_ptr<SlotState> slot_state_;
  // [slots:end]

  // --- Host layer (components/host_layer.cpp)
  // [hosts:begin]
  // Component instances that stand in the node tree, and the routing of the
  // operations that move children under them (components/host_layer.hpp).
  struct HostState;
  HostState& host_state();
  HostState* find_host_state() noexcept { return host_state_.get(); }
  const HostState* find_host_state() const noexcept { return host_state_.get(); }
  // has_host_instances: whether any instance stands in the tree.
  bool has_host_instances() const noexcept;
  // route_op_through_hosts: the host layer's answer to one operation:
  // consumed (Handled), an outcome of its own (Failed, for the failures of
  // operations it issued or a missing node), or the operation to apply.
  HostAnswer route_op_through_hosts(TreeOp op);
  // resolve_instance_chain: follows the forward targets from instance to
  // instance; the first node that is no instance or forwards nowhere.
  uint32_t resolve_instance_chain(uint32_t node) const;
  // mark_instance_dirty: lists an instance for its next update, once.
  void mark_instance_dirty(uint32_t node);
  // make_closure_instance: turns `node` into a row of a virtual list made
  // by `closure` (or gives a row its new builder), and marks it dirty.
  void make_closure_instance(uint32_t node, element::ListRowBuilder closure);
  // set_instance_class_record: the instance's compiled classes; a new
  // record marks it dirty. `node` must be an instance.
  void set_instance_class_record(uint32_t node, components::StyleRecord record);
  // set_instance_attrs: the attributes of the instance node's own element;
  // plain attributes count as none, and a change marks it dirty.
  void set_instance_attrs(uint32_t node, element::ElementAttrs attrs);
  // detach_view: takes a view out of its parent without destroying it,
  // applying a pending scroll of its node first.
  void detach_view(uint32_t view);
  // remove_hosted_child: an instance gives up a passed child: through the
  // host layer when `mode` is hosted and `parent` an instance, else detached.
  void remove_hosted_child(uint32_t mode, uint32_t parent, uint32_t child);
  // withdraw_render_candidate: a node that may be a render target's
  // candidate goes away; its occupant, when it showed it, is detached.
  void withdraw_render_candidate(uint32_t node);
  // release_render_request: a view with a render request leaves its
  // instance (`removing`: the view itself is removed).
  void release_render_request(uint32_t view, bool removing);
  // place_pending_renders: the render targets queued for placement show
  // their occupant under the candidate picked now; a target left without
  // candidates is dropped and its occupant detached.
  void place_pending_renders();
  // pick_render_target: the candidate a render target shows: the last one.
  std::optional<uint32_t> pick_render_target(std::span<const uint32_t> candidates) const;
  // remove_instance: takes the instance at `node` out of the tree and
  // detaches the views it placed, except those in `keep`.
  void remove_instance(uint32_t node, std::span<const uint32_t> keep);
  // render_dirty_instances: renders the dirty instances, the last listed
  // first, and mounts what they render; true when any was listed.
  bool render_dirty_instances();
  // retry_parked_instances: the parked instances whose node is attached now
  // are marked dirty; true when any was.
  bool retry_parked_instances();
  // deliver_ref_calls: the queued ref calls whose component has a scope now
  // are made, the others stay queued in order; true when any was made.
  bool deliver_ref_calls();
  // run_ref_call: makes a ref method call, or queues it while the target
  // component has no scope yet.
  void run_ref_call(components::PendingRefCall call);
  // mount_instance_root: makes `element` the content of the instance's node,
  // creating or updating its children, under the current owner.
  void mount_instance_root(uint32_t node, components::ComponentInstance& instance,
                           element::Element element);
  // attached_under_root: whether following the parent links from `node`
  // reaches the root (the root itself counts).
  bool attached_under_root(uint32_t node) const;
  // child_owner: the owner under which content below `node` is made: the
  // scope of the component object that hosts the node (through its
  // virtual list or one of its slots); none (the root owner) otherwise.
  reactive::Owner child_owner(std::optional<uint32_t> node) const;
  // forget_element_record: drops the element record kept under `view`.
  void forget_element_record(uint32_t view);
  // forget_hosted_node: drops the element record a hosted node shows.
  void forget_hosted_node(uint32_t node);
  // split_hosted_views: the views of `entries` (as `entry_views` lists
  // them), split into those with a slot request and the others, in order.
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> split_hosted_views(
      std::span<const components::ComponentChildEntry> entries, uint32_t owner_id,
      const components::ViewRecord& owner) const;
  // apply_through_hosts: offers `op` to the host layer and applies the
  // operation it hands back; its own outcomes are dropped.
  void apply_through_hosts(TreeOp op);
  // insert_through_hosts: inserts `views` under `parent` through the host
  // layer, from the last one back: the last before `anchor` (last without
  // one), every other before the view after it.
  void insert_through_hosts(uint32_t parent, std::span<const uint32_t> views,
                            std::optional<uint32_t> anchor);
  // places_hosted_children: whether the children that view `host` builds
  // for `node` are passed to the instance at `node` (an instance used in
  // the view's template) instead of becoming the node's children.
  bool places_hosted_children(uint32_t node, uint32_t host) const;
  // place_hosted_children: the passed-children part of a build of `node`'s
  // children, `entries` being what the build made for view `host`
  // (`owner`): the owner's content lists that the fills among the entries
  // show further forward to `node`; the instance's slots are made again
  // from those fills, and when they changed the views that left a slot go,
  // the instance is marked dirty and every slot of it is placed again; the
  // passed views then go into the instance through the host layer.
  void place_hosted_children(uint32_t node, std::span<const components::ComponentChildEntry> entries,
                             uint32_t host, components::ViewRecord& owner);
  // slot_placement: where an instance's slot shows: its placement, or,
  // while a slot is unplaced and forwards, that of the instance slot it
  // forwards to; unplaced when a slot of the chain is missing or the chain
  // comes back round.
  components::Placement slot_placement(const components::NamedContent& slot) const;
  // place_slot_content: puts the views of slot `name` of instance `node`
  // where the slot shows (`slot_placement`); nested outlets read the lists
  // of view `host`, which `owner` stands for.
  void place_slot_content(uint32_t node, std::string_view name, uint32_t host,
                          const components::ViewRecord& owner);
  std::shared_ptr<HostState> host_state_;
  // [hosts:end]

  // --- Layout bridge (layout_bridge.cpp)
  // [layout:begin]
  // (tree_layout.cpp)
  // set_text_measurer: `text_measurer` (which also measures text leaves;
  // null measures every text as empty), every text leaf measured again.
  void set_text_measurer(std::shared_ptr<TextMeasurer> measurer);
  // set_window_size: the window's size in DIPs; the root view is laid out
  // into it (before the first call: max-content on both axes).
  void set_window_size(float width, float height);
  // run_layout_step: step 12 of the update pass, when `layout_dirty` is set:
  // lays out the queued relayout roots and the root view, and turns every
  // changed box into the node's frame (`set_frame`).
  void run_layout_step();

  // set_live_resize: starts or ends the text measurer's deferred mode, in
  // which text measured before answers provisionally from its last size
  // instead of being shaped; ending it measures those texts again.
  void set_live_resize(bool on);

  std::optional<std::pair<float, float>> window_size;
  bool viewport_resized = false;
  // The text measurer's deferred mode and the generation it stamps real
  // answers with; `layout_generation` only grows, skipping 0.
  bool text_deferred = false;
  uint32_t text_generation = 0;
  uint32_t layout_generation = 0;
  // content_sizes: the scroll content size last sent per scroll node id.
  std::unordered_map<uint32_t, std::pair<float, float>> content_sizes;
  // [layout:end]

  // --- Engine adapter (tree_engine.cpp)
  // [engine:begin]
  // op_queue: operations that component code queued; the engine applies
  // them in order at the next commit pass (`TreeEngine::apply_ops`).
  std::vector<TreeOp> op_queue;
  void queue_op(TreeOp op) { op_queue.push_back(std::move(op)); }
  // [engine:end]

  // --- Node props, grants, text style (node_*.cpp, tree_text.cpp)
  // [node:begin]
  // inherited_text_style: the text style the node's ancestors hand down,
  // folded from the outermost inwards over the defaults; the node's own
  // style is not part of it (tree_text.cpp).
  ResolvedTextStyle inherited_text_style(uint32_t slab) const;
  // queue_text_layout_event: the TextLayout event of a text block with the
  // lines of its layout, their texts taken from the block's text.
  void queue_text_layout_event(uint32_t id, std::string_view text,
                               std::vector<TextLayoutLine> lines);
  // default_font_family: the family of texts that no ancestor gives one.
  std::optional<uint32_t> default_font_family;

  // base_location: the app's base location, against which relative sources
  // resolve; read_roots: the compiled file read grant (null: none).
  std::optional<std::string> base_location;
  std::shared_ptr<const access::CompiledRoots> read_roots;
  // resolve_source: what the grants (which must be set), the base location
  // and the read roots make of a picture or media source (node_media.cpp).
  access::CheckOutcome resolve_source(std::string_view source) const;
  // check_media_grants: with grants other than the defaults, checks the
  // sources of image, placeholder and media props against them; a refused
  // source is reported to the node and cleared from `value` (node_media.cpp).
  void check_media_grants(uint32_t slab, StyleValue& value);
  // check_canvas_images: with grants other than the defaults, resolves the
  // source of each image command in `commands` against them: an allowed
  // source takes its resolved form, a refused command is removed and its
  // source listed, in command order (node_media.cpp).
  std::vector<base::SharedStr> check_canvas_images(std::vector<canvas::CanvasCommand>& commands);
  // canvas_source_cache: the outcomes of network sources of canvas images
  // (absent: refused), shared by all canvas nodes; emptied whole when an
  // insertion finds kCanvasSourceCacheLimit entries.
  static constexpr std::size_t kCanvasSourceCacheLimit = 1024;
  std::unordered_map<std::string, std::optional<base::SharedStr>> canvas_source_cache;
  // report_access_denied: queues the node's Error event with "message" and
  // "code" "ERR_ACCESS_DENIED" and logs the message once.
  void report_access_denied(uint32_t id, std::string message);
  // apply_image_prop: kinds 18 and 99 on an image (node_media.cpp).
  void apply_image_prop(uint32_t slab, StyleValue value);
  // apply_record_prop: the props that set one field of the node, its view
  // properties or its kind record; false for kinds it does not take
  // (node_props.cpp).
  bool apply_record_prop(uint32_t slab, StyleValue& value);
  // root_surface_flag: the flag of prop kind 90 on the root.
  bool root_surface_flag = false;
  // [node:end]

  // [props:begin]
  // scroll_value_changed: slab indexes of scroll nodes whose value of prop
  // kind 21 changed, in the order of the changes (node_props.cpp).
  std::vector<uint32_t> scroll_value_changed;
  // [props:end]

  // --- Virtualised lists (list_layout.cpp, list_place.cpp)
  // [lists:begin]
  // layout_lists: lays out every list node that scrolls itself; `force`
  // after the layout step ran.
  void layout_lists(bool force);
  // layout_list: one list node in its viewport (`viewport.idle` 2: the list
  // scrolls itself): measures its items, settles its offset, serves its
  // scroll requests, binds its window, fires its events, parks and places
  // its item nodes and hands the correction to the view that scrolls it.
  void layout_list(uint32_t slab, bool force, const ViewportInfo& viewport);
  // place_list_item: places an item or fixed-slot node of a list; answers
  // the node's own extent along the list and whether it was placed.
  std::pair<float, bool> place_list_item(const ListPlacement& context, uint32_t slab,
                                         double content_offset, float min_extent,
                                         float lane_position, float lane_width);
  // set_culled: the node's culled flag; a change of an attached node sends
  // its view style again.
  void set_culled(uint32_t slab, bool culled);
  // view_style: the node's current paint record for the platform (tree_pass.cpp).
  std::shared_ptr<const PaintStyle> view_style(uint32_t slab) const;
  // set_list_content_size: the content size of a scroll node's view, sent
  // when it changed (an unsent earlier one in the batch is updated in place).
  void set_list_content_size(uint32_t slab, float width, float height);
  // has_list_content: whether the list node has a content source.
  bool has_list_content(uint32_t id) const;
  // mark_viewport_lists_dirty: every list inside the scroll view is dirty.
  void mark_viewport_lists_dirty(uint32_t slab);
  // sync_list_extent: gives a list inside a viewport its content length
  // along its axis, when that changed or `force` is set.
  void sync_list_extent(uint32_t slab, bool force);
  // remove_scroll_requests: drops the queued ScrollTo, ScrollToIndex and
  // ScrollToEnd requests of node `id`.
  void remove_scroll_requests(uint32_t id);

  // list_content_requests: (slot, item) pairs whose content a list must make.
  std::vector<std::pair<std::vector<std::pair<uint32_t, uint32_t>>, uint32_t>> list_content_requests;
  // lists_waiting_for_content: list node ids, each once.
  std::vector<uint32_t> lists_waiting_for_content;
  // scroll_adjust_views, sticky_changed_views: slab indexes of scroll views
  // with a pending adjustment or changed sticky placements.
  std::vector<uint32_t> scroll_adjust_views;
  std::vector<uint32_t> sticky_changed_views;
  // unmeasured_nodes: sorted slab indexes not measured this pass.
  std::vector<uint32_t> unmeasured_nodes;
  // list_pairs: scratch (item, node) pairs, lent to one list layout at a time.
  std::vector<std::pair<uint32_t, uint32_t>> list_pairs;
  // [lists:end]

  // --- Class machinery (classes/*.cpp)
  // [classes:begin]
  // class_core: the tree's class records (cache, environment, focus and
  // deferred lists); made on first use by `classes::tree_classes`.
  std::shared_ptr<classes::TreeClasses> class_core;
  // [classes:end]

  // --- Settle pass and order watches (settle.cpp, watch.cpp)
  // [settle:begin]
  // settle: brings the tree to rest after a batch of events and requests:
  // the closures queued after the app's answer, the update, and watch cycles
  // with further updates while anything changed; answers the operations to
  // send, or none when there is nothing worth sending.
  std::optional<MountBatch> settle();
  // settle_updates: `settle` up to the finished operation list, which stays
  // in `platform_messages` (the update pass, `run_pass`).
  void settle_updates();
  // run_update: one tree update (tree_pass.cpp).
  void run_update();
  // flush_scroll_adjustments: turns the pending shift and jump of every
  // scroll view in `scroll_adjust_views` into platform operations and into
  // entries of the view's (or its list's) adjustment log.
  void flush_scroll_adjustments();
  // take_pending_scroll: the pending shift and jump of one scroll node, as
  // `flush_scroll_adjustments` sends them; nothing when none is pending.
  void take_pending_scroll(uint32_t slab);
  // finish_ops: completes the operation list before it is handed out: node
  // frames inside a layout scope are preceded by the scope's animation.
  void finish_ops();
  // note_children_changed: records that the child list of the node at
  // `slab` changed, for order watches (once for a run of the same node).
  void note_children_changed(uint32_t slab);

  // order_changes: node ids of parents whose child list changed since the
  // last settle cycle, in the order recorded.
  std::vector<uint32_t> order_changes;
  // focus_changed: the set of nodes that hold or contain the focus changed
  // since the focus watches last looked.
  bool focus_changed = false;
  // Each asks the settle pass for one more update.
  bool another_pass = false;
  bool ops_pending = false;
  bool pass_pending = false;
  // scrollbar_moves: slab indexes of moved or detached nodes that carry a
  // built-in scroll bar.
  std::vector<uint32_t> scrollbar_moves;
  // PendingListUpdate: (row, value) pairs for the list of node `node`, kept
  // until that node is a list.
  struct PendingListUpdate {
    uint32_t node = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
  };
  std::vector<PendingListUpdate> pending_list_updates;
  // batch_count: the operation batches `settle` handed out.
  uint64_t batch_count = 0;
  // [settle:end]

  // --- View roots, attributes, text children (view_root.cpp, tree_attrs.cpp)
  // [viewroot:begin]
  // set_view_root: makes `element` the root of view `view_id`, whose record
  // `root` is out of the view table for the call: a component element
  // becomes a component root (an instance under a fresh id that aliases the
  // view node), any other element is applied to the view node itself,
  // diffed against the previous root. Consumes the element.
  void set_view_root(uint32_t view_id, components::ViewRecord& root, element::Element element);
  // update_text_child: keeps `text` as the raw-text child of `parent`
  // (owned by view `owner`), against the previous record `old`.
  components::TextResult update_text_child(uint32_t parent, uint32_t owner,
                                           std::optional<base::SharedStr> text,
                                           components::TextResult old);
  // refresh_view_classes: the view's class list from its base class string
  // and its added classes; a view without a record stops the program.
  void refresh_view_classes(uint32_t view_id);
  // ensure_view_root: enters a record for `view_id` unless it has one; all
  // views of one type name share the type record that `factory` makes once,
  // and `maker` gives the view's source from it.
  void ensure_view_root(
      uint32_t view_id, std::string_view type_name,
      std::move_only_function<std::shared_ptr<const components::ViewType>()> factory,
      std::move_only_function<components::ViewSource(const std::shared_ptr<const components::ViewType>&)>
          maker);
  // apply_attributes: sends the attribute changes from `old` to `next` to
  // the node that id `id` names (itself when the id table has no entry).
  void apply_attributes(uint32_t id, const element::ElementAttrs& next,
                        const element::ElementAttrs& old);
  // diff_attributes: appends the attribute changes from `old` to `next`.
  static void diff_attributes(const element::ElementAttrs& next, const element::ElementAttrs& old,
                              std::vector<StyleValue>& batch);
  // attribute_batch: storage for `apply_attributes`, lent for one call.
  std::vector<StyleValue> attribute_batch;
  // class_lists: the interned class strings of views.
  std::unordered_set<base::SharedStr> class_lists;
  // [viewroot:end]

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
  // collect_subtree_ids: the ids of the node at `slab` and its descendants.
  void collect_subtree_ids(uint32_t slab, std::vector<uint32_t>& out) const;
  bool listens_for_press(const ListenerSet& set) const noexcept;

  std::vector<SlabEntry> slab_;
  uint32_t free_head_ = kNoIndex;
  uint64_t live_nodes_ = 0;
  id_table::IdTable ids_;
  std::optional<uint32_t> root_;
  std::unordered_set<std::string> warned_;
};

// snap_to_device: a coordinate in device pixels at `scale` device pixels
// per unit: floor(round(v * scale * 64) / 64 + 0.5).
float snap_to_device(float v, float scale) noexcept;
// snap_frame: a laid-out box (relative to `base`) snapped to device pixels,
// as a frame relative to the parent's view at `offset`: each edge is
// snapped in absolute coordinates.
Frame snap_frame(const Frame& box, float base_x, float base_y, float offset_x, float offset_y,
                 float scale_x, float scale_y) noexcept;

// declarations_are_dynamic: whether the declarations follow the node's
// current colour, so that the class machinery must restyle the node.
bool declarations_are_dynamic(const std::vector<style::StyleDecl>& declarations);

// animation_entries: the animated properties of a computed style.
std::vector<AnimationEntry> animation_entries(const style::ComputedStyle& style);

}  // namespace kiz_core::core
