// The tree operations, the node slab and the small walks built on it.
#include <kiz_core/core/tree.hpp>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/canvas/drawing.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/node_messages.hpp>
#include <kiz_core/core/tree_text.hpp>
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core {

// --- TreeError --------------------------------------------------------------

std::string TreeError::debug() const {
  struct Visitor {
    std::string operator()(const tree_error::UnknownNode& e) const {
      return fmt::format("UnknownNode({})", e.id);
    }
    std::string operator()(const tree_error::DuplicateNode& e) const {
      return fmt::format("DuplicateNode({})", e.id);
    }
    std::string operator()(const tree_error::NotAChild& e) const {
      return fmt::format("NotAChild({})", e.id);
    }
    std::string operator()(const tree_error::BadAnchor& e) const {
      return fmt::format("BadAnchor({})", e.id);
    }
    std::string operator()(const tree_error::Cycle& e) const {
      return fmt::format("Cycle({})", e.id);
    }
    std::string operator()(const tree_error::TooManyNodes& e) const {
      return fmt::format("TooManyNodes({})", e.limit);
    }
    std::string operator()(const tree_error::IdOutOfRange& e) const {
      return fmt::format("IdOutOfRange({})", e.id);
    }
  };
  return std::visit(Visitor{}, static_cast<const variant&>(*this));
}

OpError TreeError::op_error() const {
  struct Visitor {
    OpError operator()(const tree_error::UnknownNode& e) const {
      return {OpErrorKind::UnknownNode, e.id};
    }
    OpError operator()(const tree_error::DuplicateNode& e) const {
      return {OpErrorKind::DuplicateNode, e.id};
    }
    OpError operator()(const tree_error::NotAChild& e) const {
      return {OpErrorKind::NotAChild, e.id};
    }
    OpError operator()(const tree_error::BadAnchor& e) const {
      return {OpErrorKind::BadAnchor, e.id};
    }
    OpError operator()(const tree_error::Cycle& e) const { return {OpErrorKind::Cycle, e.id}; }
    OpError operator()(const tree_error::TooManyNodes& e) const {
      return {OpErrorKind::TooManyNodes, e.limit};
    }
    OpError operator()(const tree_error::IdOutOfRange& e) const {
      return {OpErrorKind::IdOutOfRange, e.id};
    }
  };
  return std::visit(Visitor{}, static_cast<const TreeError::variant&>(*this));
}

bool operator==(const TreeError& a, const TreeError& b) { return a.debug() == b.debug(); }

std::optional<TreeNodeKind> node_kind_for_code(uint8_t code) noexcept {
  if (code >= kElementKindCodes) return std::nullopt;
  static constexpr uint8_t kKinds[kElementKindCodes] = {0,  1,  3,  4,  5,  6,  7,  8,
                                                        9,  10, 11, 12, 13, 14, 15, 16,
                                                        17, 18, 18, 18, 18, 18};
  return static_cast<TreeNodeKind>(kKinds[code]);
}

// --- TreeServices defaults --------------------------------------------------

void TreeServices::overlay_promote(ComponentTree& tree, uint32_t slab) {
  tree.node(slab).in_overlay = true;
}

void TreeServices::overlay_demote(ComponentTree& tree, uint32_t slab) {
  tree.node(slab).in_overlay = false;
}

std::array<float, 4> TreeServices::resolve_env_insets(ComponentTree&, uint32_t,
                                                      std::array<uint8_t, 4>) {
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

namespace {

// has_value_decl: whether the list holds a plain value declaration of
// `property`, whatever its value.
bool has_value_decl(const std::vector<style::StyleDecl>& declarations, uint8_t property) {
  for (const style::StyleDecl& d : declarations) {
    const auto* v = std::get_if<style::decl::Value>(&d);
    if (v != nullptr && v->property == property) return true;
  }
  return false;
}

}  // namespace

bool declarations_are_dynamic(const std::vector<style::StyleDecl>& declarations) {
  using P = style::StyleProperty;
  for (const style::StyleDecl& d : declarations) {
    if (const auto* v = std::get_if<style::decl::Value>(&d)) {
      // currentcolor as the whole value, or named inside a longer one.
      if (v->value.is<style::value::CurrentColor>() ||
          v->value.is<style::value::CurrentColorText>()) {
        return true;
      }
      continue;
    }
    const auto* reset = std::get_if<style::decl::ResetMarker>(&d);
    if (reset == nullptr) continue;
    // A reset property takes its initial value; for colours that is the
    // current colour (CSS Backgrounds 3, section 4.1; CSS UI 4, section 3.3).
    const uint8_t p = reset->property;
    if (p == P::BoxShadow || p == P::Filter || p == P::TextShadow) return true;
    if (has_value_decl(declarations, p)) continue;
    if (p == P::OutlineColor || p == P::BorderColor) return true;
    // The shorthand `borderColor` covers the other colours.
    if (has_value_decl(declarations, P::BorderColor)) continue;
    return true;
  }
  return false;
}

std::vector<AnimationEntry> animation_entries(const style::ComputedStyle& style) {
  // A binding word is kind (byte 0), index (byte 1), code (bytes 2-3) and the
  // bound id (the upper half): the 8-byte entry layout.
  std::vector<AnimationEntry> entries;
  entries.reserve(style.bindings.size());
  for (uint64_t word : style.bindings) {
    entries.push_back(AnimationEntry{static_cast<uint8_t>(word & 0xFF),
                                     static_cast<uint8_t>((word >> 8) & 0xFF),
                                     static_cast<uint16_t>((word >> 16) & 0xFFFF),
                                     static_cast<uint32_t>(word >> 32)});
  }
  return entries;
}

// --- ComponentTree: slab ------------------------------------------------------

ComponentTree::ComponentTree(bool offers_web_views_)
    : offers_web_views(offers_web_views_), services(std::make_shared<TreeServices>()) {}

ComponentTree::~ComponentTree() = default;

TreeNode& ComponentTree::node(uint32_t slab) {
  if (!is_live(slab)) base::panic("invalid key");
  return *slab_[slab].node;
}

const TreeNode& ComponentTree::node(uint32_t slab) const {
  if (!is_live(slab)) base::panic("invalid key");
  return *slab_[slab].node;
}

std::expected<uint32_t, TreeError> ComponentTree::lookup(uint32_t id) const {
  const std::optional<uint32_t> slab = ids_.get(id);
  if (!slab) return std::unexpected(TreeError{tree_error::UnknownNode{id}});
  if (!is_live(*slab)) base::panic("invalid key");
  return *slab;
}

std::expected<uint32_t, TreeError> ComponentTree::insert_node(uint32_t id, TreeNodeKind kind) {
  if (live_nodes_ >= node_limit) {
    return std::unexpected(TreeError{tree_error::TooManyNodes{node_limit}});
  }
  const uint64_t chunk_room = uint64_t{1024} * ids_.chunks().size();
  const uint64_t id_limit = node_limit > std::numeric_limits<uint64_t>::max() - chunk_room
                                ? std::numeric_limits<uint64_t>::max()
                                : node_limit + chunk_room;
  if (id > id_limit) return std::unexpected(TreeError{tree_error::IdOutOfRange{id}});
  if (ids_.contains(id)) return std::unexpected(TreeError{tree_error::DuplicateNode{id}});

  uint32_t slab;
  if (free_head_ != kNoIndex) {
    slab = free_head_;
    free_head_ = slab_[slab].next_free;
  } else {
    slab = static_cast<uint32_t>(slab_.size());
    slab_.emplace_back();
  }
  slab_[slab].node.emplace(TreeNode::make(id, kind));
  slab_[slab].next_free = kNoIndex;
  ++live_nodes_;
  ids_.insert(id, slab);
  if (id == kRootId) root_ = slab;
  return slab;
}

void ComponentTree::node_created(uint32_t slab, style::LayoutStyle style) {
  TreeNode& n = node(slab);
  const uint8_t k = kind_byte(n.kind);
  if (k == 4 || k == 5 || k == 6 || k == 9 || k == 10 || k == 17) {
    n.own_layout_style = std::make_unique<style::LayoutStyle>(std::move(style));
  } else if (n.kind == TreeNodeKind::Text) {
    n.dirty |= dirty::kTextLayout;
  }
  if (is_overlay_kind(n.kind)) {
    overlay_nodes.push_back(slab);
    if (n.kind == TreeNodeKind::Overlay && n.layout_node) {
      services->overlay_register(*this, slab, *n.layout_node);
    }
  }
  if ((n.kind == TreeNodeKind::ScrollView || n.kind == TreeNodeKind::TextInput) &&
      scroll_bar_word != 0) {
    scroll_bar_list.push_back(slab);
  }
  if (n.kind == TreeNodeKind::List) {
    list_nodes.push_back(slab);
    if (scroll_bar_word != 0) scroll_bar_list.push_back(slab);
  }
  derive_layout_style(slab);
}

void ComponentTree::derive_layout_style(uint32_t slab) {
  const TreeNode& n = node(slab);
  if (!n.own_layout_style || !n.layout_node) return;
  style::LayoutStyle derived = *n.own_layout_style;
  constexpr uint8_t kHidden = 2;
  constexpr uint8_t kScroll = 3;
  switch (n.kind) {
    case TreeNodeKind::ScrollView:
      if (n.scroll && n.scroll->horizontal) {
        derived.flex_direction = 0;  // row
        derived.overflow[0] = kScroll;
        if (n.rtl == 1) {
          // Laid out left to right; the platform mirrors the offset.
          std::swap(derived.padding.left, derived.padding.right);
          std::swap(derived.border.left, derived.border.right);
          derived.direction = 0;
        }
      } else {
        derived.overflow[1] = kScroll;
      }
      break;
    case TreeNodeKind::List:
      derived.overflow = {kHidden, kHidden};
      break;
    case TreeNodeKind::Kind6: {
      // The content container of a scroll view fills the scroll axis' cross
      // direction.
      derived.position = 1;
      const bool horizontal = n.parent != kNoIndex && node(n.parent).scroll &&
                              node(n.parent).scroll->horizontal;
      if (horizontal) {
        derived.size.height = style::Dimension::percent(1.0f);
      } else {
        derived.size.width = style::Dimension::percent(1.0f);
      }
      break;
    }
    case TreeNodeKind::Overlay:
      derived.position = 2;  // absolute
      break;
    default:
      break;
  }
  if (n.in_overlay) derived.position = 3;  // fixed
  layout.set_style(*n.layout_node, std::move(derived));
  layout_dirty = true;
}

void ComponentTree::mark_dirty(uint32_t slab, uint32_t flags) {
  TreeNode& n = node(slab);
  n.dirty |= flags;
  if ((flags & (dirty::kViewStyle | dirty::kAnimations)) != 0 && n.culled) cull_again = true;
  if (!n.queued) {
    n.queued = true;
    dirty_queue.push_back(slab);
  }
}

void ComponentTree::dirty_text_root(uint32_t slab) {
  uint32_t at = slab;
  while (node(at).inline_text) {
    const uint32_t parent = node(at).parent;
    if (parent == kNoIndex) return;
    at = parent;
  }
  if (node(at).kind == TreeNodeKind::Text) mark_dirty(at, dirty::kTextLayout);
}

void ComponentTree::text_changed(uint32_t slab) {
  const TreeNode& n = node(slab);
  if (n.kind == TreeNodeKind::TextInput) {
    // FIXME: refreshing the input state of the layout context joins with
    // the text input layout.
    mark_dirty(slab, dirty::kTextInput);
  } else if (n.kind == TreeNodeKind::Text) {
    dirty_text_root(slab);
  }
}

void ComponentTree::mark_text_roots(uint32_t slab) {
  services->refresh_classes(*this, slab);
  std::vector<uint32_t> stack;
  {
    const auto& children = node(slab).children;
    stack.assign(children.rbegin(), children.rend());
  }
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    const TreeNode& n = node(at);
    if (n.kind == TreeNodeKind::Text && !n.inline_text) {
      mark_dirty(at, dirty::kTextLayout);
    } else if (n.kind == TreeNodeKind::TextInput) {
      mark_dirty(at, dirty::kTextInput);
    }
    const TreeNode& again = node(at);
    if (again.kind == TreeNodeKind::TextRun || again.kind == TreeNodeKind::TextInput) continue;
    // Pushed in reverse so that children are visited in order.
    stack.insert(stack.end(), again.children.rbegin(), again.children.rend());
  }
}

void ComponentTree::propagate_inherited(uint32_t slab) {
  const std::vector<uint32_t> children = node(slab).children;
  for (uint32_t child : children) {
    const TreeNode& c = node(child);
    uint8_t resolved;
    if (c.direction == 0 || c.direction == 1) {
      resolved = c.direction;
    } else if (c.parent != kNoIndex) {
      resolved = node(c.parent).rtl;
    } else if (root_ && *root_ == child) {
      resolved = 0;
    } else {
      resolved = root_ ? node(*root_).rtl : 0;
    }
    if (resolved != node(child).rtl) {
      set_mirrored(child, resolved != 0);
      propagate_inherited(child);
    }
  }
}

void ComponentTree::apply_direction(uint32_t slab, uint8_t rtl) {
  TreeNode& n = node(slab);
  n.rtl = rtl;
  if (n.own_layout_style) {
    n.own_layout_style->direction = rtl;
    derive_layout_style(slab);
  } else if (n.layout_node) {
    style::LayoutStyle style = layout.style(*n.layout_node);
    style.direction = rtl;
    layout.set_style(*n.layout_node, std::move(style));
    layout_dirty = true;
  }
  mark_dirty(slab, dirty::kViewStyle);
  const TreeNode& again = node(slab);
  if (again.class_state && (again.class_state->flags & kClassDependsOnDirection) != 0) {
    services->reapply_classes(*this, slab);
  }
}

bool ComponentTree::listens_for_press(const ListenerSet& set) const noexcept {
  return core::listens_for_press(set);
}

void ComponentTree::warn_once(std::string message) {
  if (warned_.size() > 255) return;
  auto [it, inserted] = warned_.insert(std::move(message));
  if (inserted) KIZ_LOG_MODULE(base::Level::Warn, "js", "kiz_core::core", "{}", *it);
}

void ComponentTree::queue_error_event(uint32_t id, std::string message, std::string code) {
  element::payload::Fields fields;
  fields.fields.push_back({"message", element::payload::field::Text{std::move(message)}});
  fields.fields.push_back({"code", element::payload::field::Text{std::move(code)}});
  node_events.push_back(TreeRequest{EventKind::Error, id, std::move(fields)});
}

// --- Dispatch -----------------------------------------------------------------

TreeResult ComponentTree::apply_from_engine(TreeOp op) {
  struct RuntimeGuard {
    reactive::ReactiveRuntime* previous = nullptr;
    bool swapped = false;
    explicit RuntimeGuard(reactive::ReactiveRuntime* runtime) {
      if (runtime != nullptr) {
        previous = reactive::ReactiveRuntime::swap_current(runtime);
        swapped = true;
      }
    }
    ~RuntimeGuard() {
      if (swapped) reactive::ReactiveRuntime::set_current(previous);
    }
  } guard(runtime);

  bool offer = services->host_has_entries(*this);
  if (!offer) {
    if (const auto* request = std::get_if<op::Request>(&op)) {
      offer = std::holds_alternative<request::Native>(request->request);
    } else if (const auto* listen = std::get_if<op::Listen>(&op)) {
      offer = listen->node == kRootId &&
              (listen->kind == static_cast<uint8_t>(EventKind::BackPress) ||
               listen->kind == static_cast<uint8_t>(EventKind::KeyCommand));
    } else if (const auto* prop = std::get_if<op::SetProp>(&op)) {
      offer = prop->node == kRootId && prop->value.kind == 92;
    }
  }
  if (!offer) return apply(std::move(op));

  HostAnswer answer = services->host_intercept(*this, std::move(op));
  struct Visitor {
    ComponentTree& tree;
    TreeResult operator()(host_answer::Handled&) const { return {}; }
    TreeResult operator()(host_answer::Failed& failed) const {
      return std::unexpected(std::move(failed.error));
    }
    TreeResult operator()(host_answer::Apply& again) const {
      return tree.apply(std::move(again.op));
    }
  };
  return std::visit(Visitor{*this}, answer);
}

TreeResult ComponentTree::apply(TreeOp op) {
  struct Visitor {
    ComponentTree& tree;

    TreeResult operator()(op::Evaluate& e) const {
      tree.services->evaluate(tree, std::move(e));
      return {};
    }
    TreeResult operator()(op::SetCanvas& e) const { return tree.apply_set_canvas(std::move(e)); }
    TreeResult operator()(op::Create& e) const { return tree.apply_create(e); }
    TreeResult operator()(op::CreateText& e) const {
      auto slab = tree.insert_node(e.node, TreeNodeKind::TextRun);
      if (!slab) return std::unexpected(slab.error());
      tree.node(*slab).text = std::move(e.text);
      return {};
    }
    TreeResult operator()(op::SetText& e) const {
      auto slab = tree.lookup(e.node);
      if (!slab) return std::unexpected(slab.error());
      TreeNode& n = tree.node(*slab);
      if (n.text == e.text) return {};
      n.text = std::move(e.text);
      if (n.inline_text || n.kind == TreeNodeKind::Text) tree.dirty_text_root(*slab);
      return {};
    }
    TreeResult operator()(op::SetStyle& e) const { return tree.apply_set_style(std::move(e)); }
    TreeResult operator()(op::SetProp& e) const {
      const uint8_t kind = e.value.kind;
      uint32_t tagged = 0xFFFFFFFF;
      if (const auto* t = std::get_if<element::style_value::Tagged>(&e.value.payload)) {
        tagged = t->tag;
      }
      TreeResult result = tree.apply_prop(e.node, std::move(e.value));
      const bool traits = kind == 19 || kind == 21 ||
                          (kind == 105 && (tagged == 4 || tagged == 7 || tagged == 8));
      if (traits) {
        if (auto slab = tree.lookup(e.node)) tree.refresh_node_traits(*slab);
      }
      return result;
    }
    TreeResult operator()(op::Listen& e) const { return tree.apply_listen(e); }
    TreeResult operator()(op::Insert& e) const {
      return tree.insert_child(e.parent, e.child,
                               e.has_anchor ? std::optional<uint32_t>(e.anchor) : std::nullopt);
    }
    TreeResult operator()(op::Reserve& e) const { return tree.apply_reserve(e); }
    TreeResult operator()(op::RemoveChild& e) const {
      auto parent = tree.lookup(e.parent);
      if (!parent) return std::unexpected(parent.error());
      auto child = tree.lookup(e.child);
      if (!child) return std::unexpected(child.error());
      if (tree.node(*child).parent != *parent) {
        return std::unexpected(TreeError{tree_error::NotAChild{e.child}});
      }
      tree.detach_child(*child);
      return {};
    }
    TreeResult operator()(op::Remove& e) const { return tree.remove_node(e.node); }
    TreeResult operator()(op::Relay& e) const {
      // FIXME: the mount operations have no relay entry yet; relayed
      // payloads wait here for the engine.
      tree.relays.push_back(e.payload);
      return {};
    }
    TreeResult operator()(op::Request& e) const { return tree.apply_request(std::move(e)); }
    TreeResult operator()(op::ComponentCall& e) const {
      struct Nested {
        uint32_t& count;
        explicit Nested(uint32_t& c) : count(c) { ++count; }
        ~Nested() { --count; }
      } nested(tree.nested_component_calls);
      tree.services->component_call(tree, e);
      return {};
    }
  };
  return std::visit(Visitor{*this}, op);
}

TreeResult ComponentTree::apply_create(const op::Create& e) {
  const std::optional<TreeNodeKind> kind = node_kind_for_code(e.kind);
  KIZ_ASSERT(kind.has_value(), "an element kind code");
  auto inserted = insert_node(e.node, *kind);
  if (!inserted) return std::unexpected(inserted.error());
  const uint32_t slab = *inserted;

  style::LayoutStyle style;
  if (*kind == TreeNodeKind::Shader) {
    TreeNode& n = node(slab);
    if (!n.shader) base::panic("a shader node");
    n.shader->shader_kind = static_cast<uint8_t>(e.kind - 17);
    if (e.kind == 20 || e.kind == 21) {
      style.size = {style::Dimension::length(0), style::Dimension::length(0)};
      style.position = 2;  // absolute
    }
  }

  MeasureContext context = measure::None{};
  if (*kind == TreeNodeKind::Text || *kind == TreeNodeKind::TextInput) {
    context = measure::Text{std::make_shared<TextMeasureContext>(), 0};
  } else if (*kind == TreeNodeKind::Image) {
    context = measure::Image{};
  } else if (*kind == TreeNodeKind::Kind16) {
    context = measure::Measured{};
  }
  const uint32_t layout_index = layout.new_leaf(style, std::move(context));
  node(slab).layout_node = layout_index;
  refresh_node_traits(slab);
  node_created(slab, std::move(style));

  // The root view is always attached: the surface made its view.
  if (e.node == kRootId) attach_view(slab);

  if (e.kind == kWebViewCode && !offers_web_views) {
    queue_error_event(e.node, "web views are not available on this platform",
                      "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM");
  }
  return {};
}

TreeResult ComponentTree::apply_set_canvas(op::SetCanvas e) {
  auto slab = lookup(e.node);
  if (!slab) return std::unexpected(slab.error());
  if (node(*slab).kind != TreeNodeKind::Canvas || !e.drawing) return {};
  canvas::CanvasDrawing& drawing = *e.drawing;
  // With grants other than the defaults, refused pictures are left out of
  // the drawing.
  if (grants && !grants->is_default()) {
    const std::string_view base = base_location ? std::string_view(*base_location) : "";
    for (const base::SharedStr& source : check_canvas_images(drawing.commands)) {
      warn_once(not_granted_message("a canvas image", source.view(), base));
    }
  }
  const std::shared_ptr<const canvas::CanvasDrawing>& current = node(*slab).canvas;
  if (current && *current == drawing) return {};
  if (!current && drawing.commands.empty() && drawing.resources.empty()) return {};

  const bool images_changed = current ? current->images != drawing.images : !drawing.images.empty();
  const bool fill_changed =
      (current ? current->has_background_fill() : false) != drawing.has_background_fill();

  const std::optional<canvas::CanvasFit> old_fit = current ? current->fit() : std::nullopt;
  const std::optional<canvas::CanvasFit> new_fit = drawing.fit();
  if (const std::optional<uint32_t> layout_node = node(*slab).layout_node) {
    bool touch = false;
    std::optional<std::pair<float, float>> size;
    if (new_fit && !old_fit) {
      touch = true;
      size = std::pair{new_fit->view_width, new_fit->view_height};
    } else if (!new_fit && old_fit) {
      touch = true;
    } else if (new_fit && old_fit &&
               !(new_fit->view_width == old_fit->view_width &&
                 new_fit->view_height == old_fit->view_height)) {
      touch = true;
      size = std::pair{new_fit->view_width, new_fit->view_height};
    }
    if (touch) {
      layout.set_measure(*layout_node, size);
      layout.invalidate(*layout_node);
      layout_dirty = true;
    }
  }

  node(*slab).canvas = std::shared_ptr<const canvas::CanvasDrawing>(std::move(e.drawing));
  uint32_t flags = dirty::kCanvas;
  if (images_changed) flags |= dirty::kAnimations;
  if (fill_changed) flags |= dirty::kViewStyle;
  mark_dirty(*slab, flags);
  return {};
}

TreeResult ComponentTree::apply_set_style(op::SetStyle e) {
  auto slab = lookup(e.node);
  if (!slab) return std::unexpected(slab.error());
  TreeNode& n = node(*slab);
  const bool dynamic = declarations_are_dynamic(e.declarations);
  n.declarations = std::move(e.declarations);
  if (!n.class_state && !n.state_styled && !dynamic && e.style) {
    // FIXME: the class-change step (motion settings) belongs to the class
    // machinery and joins with it.
    return apply_style(e.node, std::move(*e.style));
  }
  services->restyle_from_classes(*this, *slab);
  return {};
}

TreeResult ComponentTree::apply_listen(const op::Listen& e) {
  auto slab = lookup(e.node);
  if (!slab) return std::unexpected(slab.error());
  const std::optional<EventKind> kind = event_kind_from(e.kind);
  if (!kind) return {};  // not an event kind: nothing to listen for
  TreeNode& n = node(*slab);
  const ListenerSet old = n.listeners;
  n.listeners.set(*kind, e.on);
  const ListenerSet now = n.listeners;

  switch (*kind) {
    case EventKind::Press:
    case EventKind::LongPress:
    case EventKind::PanStart:
    case EventKind::PanEnd:
    case EventKind::PressDown:
    case EventKind::PressUp:
    case EventKind::PinchStart:
    case EventKind::PinchEnd:
    case EventKind::RotationStart:
    case EventKind::RotationEnd:
    case EventKind::Touch:
      refresh_node_traits(*slab);
      break;
    default:
      break;
  }
  if (*kind == EventKind::Layout && e.on && !old.has(EventKind::Layout)) {
    // The first layout event: the frame the node has now.
    const Frame frame = node(*slab).frame;
    element::payload::Fields fields;
    fields.fields.push_back({"layout", element::payload::field::Rect{frame.x, frame.y,
                                                                     frame.width, frame.height}});
    node_events.push_back(TreeRequest{EventKind::Layout, e.node, std::move(fields)});
  }
  if (!(old == now)) {
    if (node(*slab).inline_text) {
      // The block's text record lists the spans that take presses or track
      // hover, with their listeners: it is built again when this span is or
      // was one of them.
      const uint8_t tracking = node(*slab).pointer_tracking;
      mark_dirty(*slab, dirty::kListeners);
      if (span_takes_pointer_input(now, tracking) || span_takes_pointer_input(old, tracking)) {
        dirty_text_root(*slab);
      }
    } else {
      mark_dirty(*slab, dirty::kListeners);
    }
  }
  if (e.on) {
    switch (*kind) {
      case EventKind::Refresh:
      case EventKind::ScrollEnd:
      case EventKind::Scroll:
      case EventKind::ScrollDragStart:
      case EventKind::ScrollDragEnd:
      case EventKind::MomentumStart:
      case EventKind::MomentumEnd: {
        const TreeNode& again = node(*slab);
        if (again.kind == TreeNodeKind::List && again.list && again.list->parent_viewport) {
          services->parent_viewport_report_listener(*this, *slab);
        }
        break;
      }
      default:
        break;
    }
  }
  return {};
}

TreeResult ComponentTree::apply_reserve(const op::Reserve& e) {
  auto slab = lookup(e.node);
  if (!slab) return std::unexpected(slab.error());
  TreeNode& n = node(*slab);
  if (n.kind != TreeNodeKind::ComponentHost || n.reserved) return {};
  n.reserved = true;
  rows.emplace_back(*slab, n.id);
  if (n.layout_node) {
    style::LayoutStyle style = layout.style(*n.layout_node);
    style.size.height = style::Dimension::length(44.0f);
    layout.set_style(*n.layout_node, std::move(style));
  }
  return {};
}

TreeResult ComponentTree::forward_request(uint32_t id, PlatformRequest request) {
  auto slab = lookup(id);
  if (!slab) return std::unexpected(slab.error());
  // At most one scroll request per node waits: a new one replaces the rest.
  if (is_scroll_request(request)) remove_scroll_requests(id);
  platform_requests.emplace_back(id, std::move(request));
  return {};
}

TreeResult ComponentTree::apply_request(op::Request e) {
  const uint32_t id = e.node;
  // The request is read in place; forwarding moves it out last.
  const auto forward = [&] { return forward_request(id, std::move(e.request)); };
  const auto known = [&]() -> TreeResult {
    auto slab = lookup(id);
    if (!slab) return std::unexpected(slab.error());
    return {};
  };
  return std::visit(
      [&]<class R>(const R& r) -> TreeResult {
        if constexpr (std::is_same_v<R, request::LayoutAnimation>) {
          if (id == kRootId) {
            default_layout_animation = r.animation;
            return {};
          }
          if (TreeResult found = known(); !found) return found;
          if (r.animation.update) {
            pending_layout_animations.push_back(
                PendingLayoutAnimation{*r.animation.update, id, 0});
          }
          return {};
        } else if constexpr (std::is_same_v<R, request::SetStatusBar>) {
          if (id != kRootId) return forward();
          if (r.setting.hidden) status_bar.hidden = *r.setting.hidden;
          if (r.setting.animated) status_bar.animated = *r.setting.animated;
          if (r.setting.style) status_bar.style = static_cast<uint8_t>(*r.setting.style);
          status_bar_changed = true;
          return {};
        } else if constexpr (std::is_same_v<R, request::SetJsResponder>) {
          if (TreeResult found = known(); !found) return found;
          services->set_js_responder(*this, 0, r.block, id);
          return {};
        } else if constexpr (std::is_same_v<R, request::ClearJsResponder>) {
          services->set_js_responder(*this, 0, false, std::nullopt);
          return {};
        } else if constexpr (std::is_same_v<R, request::CancelPress>) {
          if (TreeResult found = known(); !found) return found;
          services->cancel_press(*this, id);
          return {};
        } else if constexpr (std::is_same_v<R, request::Measure>) {
          if (lookup(id)) return forward();
          services->answer_measure(*this, id, r.call);
          return {};
        } else if constexpr (std::is_same_v<R, request::MeasureScrollPosition>) {
          if (lookup(id)) return forward();
          services->answer_scroll_measure(*this, id, r.call);
          return {};
        } else if constexpr (std::is_same_v<R, request::Desktop>) {
          const DesktopRequest& desktop = *r.request;
          const auto* command = std::get_if<desktop::Request>(&desktop);
          const bool in_tree = std::holds_alternative<desktop::OpenWindow>(desktop) ||
                               std::holds_alternative<desktop::SetAttributes>(desktop) ||
                               (command != nullptr &&
                                std::holds_alternative<window_command::RequestAttention>(
                                    command->command));
          if (!in_tree) return forward();
          if (TreeResult found = known(); !found) return found;
          core::desktop_window_update(*this, id, desktop);
          return {};
        } else {
          return forward();
        }
      },
      e.request);
}

}  // namespace kiz_core::core
