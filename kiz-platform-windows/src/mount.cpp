#include <kiz_platform_windows/mount.hpp>

#include <bit>
#include <cmath>
#include <type_traits>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/node_view_props.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_core/core/tree_node.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_platform_windows/image/image_view.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/native.hpp>
#include <kiz_platform_windows/opened_window.hpp>
#include <kiz_platform_windows/scroll.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_platform_windows/text/layout.hpp>

namespace kiz_platform_windows::mount {

namespace op = kiz_core::core::mount_op;
using view::View;

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::mount";

// The selection re-check flag of this thread.
thread_local bool t_selection_recheck = false;

ViewRef lookup_logged(const MountState& state, NodeId node) {
  ViewRef v = state.table->get(node);
  if (!v) KIZ_DEBUG(kTarget, "mount: no view {}", node);
  return v;
}

// close_mark: after an operation, marks the node's view when it is mounted.
void close_mark(const MountState& state, NodeId node) {
  if (ViewRef v = state.table->get(node)) View::mark_ancestors(v);
}

bool same_bits(float a, float b) noexcept { return a == b; }  // NaN never equal

// disabled_of: the disabled byte of a node's view properties (kind 105,
// sub-kind 7), set or not.
bool disabled_of(const kiz_core::core::ViewProps& props) noexcept {
  constexpr uint8_t kAttributeKind = 105;
  constexpr uint8_t kDisabledTag = 7;
  for (const kiz_core::element::StyleValue& v : props.values) {
    if (v.kind != kAttributeKind) continue;
    const auto* tagged = std::get_if<kiz_core::element::style_value::Tagged>(&v.payload);
    if (tagged != nullptr && tagged->tag == kDisabledTag) return tagged->value != 0;
  }
  return false;
}

template <class T>
constexpr bool moves_selection =
    std::is_same_v<T, op::InsertChild> || std::is_same_v<T, op::RemoveChild> ||
    std::is_same_v<T, op::DestroyView> || std::is_same_v<T, op::SetFrame> ||
    std::is_same_v<T, op::SetStyle> || std::is_same_v<T, op::SetText> ||
    std::is_same_v<T, op::SetAccessibility>;

struct Apply {
  MountState& state;
  surface::Surface& surface;

  // Positions 0 and 3 and the animation graph's own operations.
  void operator()(const op::Unused0&) {}
  void operator()(const op::Unused3&) {}
  void operator()(const op::SetAnimationEntries&) {}
  void operator()(const op::AnimationCommand&) {}
  void operator()(const op::HoldReferences&) {}

  void operator()(const op::CreateView& o) {
    ViewRef v = View::make(o.node, o.kind);
    if (o.kind == view::kind::kImage) image::ImageView::attach(v);
    if (native::is_native_kind(o.kind)) native::NativeView::attach(surface, v);
    // FIXME: the kind-specific state of text inputs (4) and text views (10)
    // joins with their layers.
    state.table->insert(o.node, std::move(v));
  }

  void operator()(const op::InsertChild& o) {
    ViewRef parent = lookup_logged(state, o.parent);
    ViewRef child = lookup_logged(state, o.child);
    if (!child || !parent) return;
    // An opened window's root stays in its own window.
    if (opened_window::exists(o.child)) return;
    const uint8_t k = parent->kind();
    if (k == view::kind::kPresentedContainer || k == view::kind::kNavigationHost) {
      // FIXME: navigation bookkeeping; until it exists the child is inserted
      // like any other.
    } else if (k == view::kind::kInputAccessory) {
      KIZ_DEBUG("kiz_platform_windows::text_input", "input accessory {} is not shown on Windows",
                o.parent);
      return;
    }
    ViewRef anchor;
    if (o.anchor) anchor = anchor_in_parent(state.table->get(*o.anchor), *parent);
    View::insert_child(parent, child, anchor.get());
    if (k == view::kind::kScroll) raise_sticky(parent);
  }

  void operator()(const op::RemoveChild& o) {
    ViewRef v = lookup_logged(state, o.node);
    if (!v) return;
    detach_view(surface, v);
  }

  void operator()(const op::DestroyView& o) {
    // A window node's window goes with its view.
    opened_window::remove(o.node);
    ViewRef v = state.table->remove(o.node);
    if (!v) return;
    native::NativeView::destroy(surface, v);
    detach_view(surface, v);
  }

  void operator()(const op::SetFrame& o) {
    ViewRef v = lookup_logged(state, o.node);
    // An opened window's root takes its window's size.
    if (v && opened_window::exists(o.node)) return;
    if (v && o.node != view::kRootNodeId) {
      view::Frame next{o.frame.x, o.frame.y, o.frame.width, o.frame.height};
      bool changed = false;
      {
        auto s = v->state_mut();
        if (s->kind == view::kind::kPresentedContainer) {
          next.x = s->frame.x;
          next.y = s->frame.y;
        }
        const view::Frame& basis = s->frame;
        changed = !(same_bits(basis.x, next.x) && same_bits(basis.y, next.y) &&
                    same_bits(basis.width, next.width) && same_bits(basis.height, next.height));
        if (changed) s->frame = next;
      }
      if (!changed) return;
      View::mark_ancestors(v);
      if (v->kind() == view::kind::kText) View::mark_ancestors(v);
      // FIXME: effect blocks hear of the new frame once they exist.
      if (v->kind() == view::kind::kImage) image::ImageView::resize(surface, v);
      if (native::is_native_kind(v->kind())) native::NativeView::reposition(v);
    } else if (v) {
      return;  // the root's frame is the window's
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetHitRect& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      auto s = v->state_mut();
      if (o.rect) {
        s->hit_rect = view::Frame{o.rect->x, o.rect->y, o.rect->width, o.rect->height};
      } else {
        s->hit_rect.reset();
      }
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetStyle& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      auto next = std::make_unique<view::Paint>();
      next->style = o.style;
      if (o.style) {
        next->opacity = o.style->opacity;
        next->cursor = o.style->cursor;
        next->pointer_events = o.style->pointer_events;
      }
      std::unique_ptr<view::Paint> old;
      {
        auto s = v->state_mut();
        old = std::exchange(s->paint, std::move(next));
        if (old->cursor != s->paint->cursor) surface.cursor_dirty = true;
      }
      View::mark_ancestors(v);
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetText& o) {
    if (ViewRef v = lookup_logged(state, o.node)) set_text_content(v, o);
    close_mark(state, o.node);
  }

  void operator()(const op::SetEventMask& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      v->state_mut()->events = o.mask;
      input::update_hover_registration(surface, v);
    }
  }

  void operator()(const op::SetWatchedStates& o) {
    if (ViewRef v = lookup_logged(state, o.node)) input::set_interaction_styles(surface, v, o.states);
  }

  void operator()(const op::SetImage& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      const kiz_core::core::ImageOutput* output =
          o.image ? o.image->try_get<kiz_core::core::ImageOutput>() : nullptr;
      image::ImageView::set_source(surface, v, output, o.flags);
    }
    close_mark(state, o.node);
  }

  void operator()(const op::ConfigureScroll& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      bool mirrored_changed = false;
      {
        auto s = v->state_mut();
        if (s->scroll) {
          view::ScrollState& sc = *s->scroll;
          sc.horizontal = o.horizontal != 0;
          sc.scrollbar = o.show_indicator != 0;
          if (o.show_indicator != 0) {
            sc.indicator_fades = o.persistent_indicator == 0;
          } else {
            sc.indicator_opacity = 0.0f;
            sc.indicator_fades = false;
          }
          const bool mirrored = sc.horizontal && o.right_to_left != 0;
          mirrored_changed = mirrored != sc.mirrored;
          sc.mirrored = mirrored;
        }
      }
      if (mirrored_changed) View::mark_ancestors(v);
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetContentSize& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      auto s = v->state_mut();
      if (s->scroll) s->scroll->content_size = {o.width, o.height};
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetScrollOffset& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      scroll::ScrollView::scroll_to_offset(surface, v, o.x, o.y);
    }
    close_mark(state, o.node);
  }

  // [lists:begin] A correction of the engine's list model, relative to
  // wherever the user has scrolled meanwhile.
  void operator()(const op::ScrollBy& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      auto s = v->state_mut();
      if (s->scroll) {
        s->scroll->offset = {s->scroll->offset.x + o.dx, s->scroll->offset.y + o.dy};
        // Counted like a scroll request: the engine replays what it has
        // not seen acknowledged.
        ++s->scroll->request_sequence;
        s->scroll->position_pending = true;
      }
    }
    close_mark(state, o.node);
  }
  // [lists:end]

  void operator()(const op::SetStickyEntries& o) { handed_on(o.node); }
  void operator()(const op::SetScrollProps& o) {
    ViewRef v = lookup_logged(state, o.node);
    // The engine sends a copy of its scroll record, whose option values
    // are decoded here; a ready props record is taken as it stands. Other
    // payloads carry nothing the platform reads.
    if (v && o.props) {
      if (const auto* engine = o.props->try_get<kiz_core::core::ScrollState>()) {
        set_scroll_props(surface, v, scroll_props_of(*engine));
      } else if (const auto* props = o.props->try_get<scroll::ScrollPropsRecord>()) {
        set_scroll_props(surface, v, *props);
      }
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetRefreshing& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      auto s = v->state_mut();
      if (s->scroll) s->scroll->refreshing = o.refreshing != 0;
    }
    close_mark(state, o.node);
  }

  void operator()(const op::SetTextViewContent& o) { handed_on(o.node); }
  void operator()(const op::SetEffect& o) { handed_on(o.node); }
  void operator()(const op::SetShaderLayer& o) { handed_on(o.node); }
  void operator()(const op::SetTextInputProps& o) { handed_on(o.node); }
  void operator()(const op::SetTextInputValue& o) { handed_on(o.node); }
  void operator()(const op::SetTextInputStyle& o) { handed_on(o.node); }
  void operator()(const op::SetNativeProps& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      native::NativeView::set_props(surface, v, o.props);
    }
    close_mark(state, o.node);
  }
  void operator()(const op::SetNativeComponent& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      native::NativeView::set_component(surface, v, o.component);
    }
    close_mark(state, o.node);
  }
  void operator()(const op::SetNativeSource& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      native::NativeView::set_source(surface, v, o.source);
    }
    close_mark(state, o.node);
  }
  void operator()(const op::SetNavigationState& o) { handed_on(o.node); }
  void operator()(const op::SetNavigationGroup& o) { handed_on(o.node); }

  void operator()(const op::SetPointerOptions& o) {
    if (ViewRef v = lookup_logged(state, o.node)) {
      input::set_gesture_options(surface, v, gesture_options(o.options));
    }
  }
  void operator()(const op::SetNavigationEntry&) {}
  void operator()(const op::MarkDirty& o) { close_mark(state, o.node); }

  void operator()(const op::SetAccessibility& o) {
    // FIXME: the accessibility block joins with the accessibility layer.
    ViewRef v = lookup_logged(state, o.node);
    // The engine's view properties: the view layer reads the hidden flag,
    // input the disabled prop.
    if (v && o.props) {
      if (const auto* props = o.props->try_get<kiz_core::core::ViewProps>()) {
        auto s = v->state_mut();
        s->hidden = props->hidden;
        s->disabled = disabled_of(*props);
      }
    }
    close_mark(state, o.node);
  }
  void operator()(const op::SetAccessibilityLabel& o) { (void)lookup_logged(state, o.node); }

  void operator()(const op::SetLayoutAnimation& o) { state.layout_animation = o.config; }

  void operator()(const op::SetSurfaceFlag& o) {
    state.surface_flag = o.flag;
    surface::Surface::invalidate(surface);
  }

  void operator()(const op::SetColorScheme& o) {
    // FIXME: a changed scheme refreshes the environment once that exists.
    surface.color_scheme_override = o.scheme;
    surface::Surface::invalidate(surface);
  }

  void operator()(const op::SetKeymap&) {
    // FIXME: the keymap joins with the key binding layer.
  }

  void operator()(const op::NodeRequest& o) {
    using kiz_core::core::RequestPlace;
    ViewRef v = state.table->get(o.node);
    switch (kiz_core::core::request_place(o.request, o.node)) {
      case RequestPlace::View:
        if (std::holds_alternative<kiz_core::core::request::InsertText>(o.request)) {
          KIZ_DEBUG(kTarget, "insertText is not supported on Windows yet; nothing inserted");
        } else if (v && v->kind() == view::kind::kScroll) {
          scroll::ScrollView::handle_request(surface, v, o.request);
        }
        // FIXME: focus, blur, selection and accessibility focus reach the
        // text input and accessibility layers once those take them.
        break;
      case RequestPlace::NativeView:
        if (v) native::NativeView::handle_request(surface, v, o.request);
        break;
      case RequestPlace::Window:
        // A window node's own window.
        if (const auto* desktop = std::get_if<kiz_core::core::request::Desktop>(&o.request)) {
          opened_window::handle_request(window_host(surface, v), o.node, *desktop->request);
          break;
        }
        system::handle_request(surface.shared_from_this(), o.request);
        break;
      case RequestPlace::Platform:
        system::handle_request(surface.shared_from_this(), o.request);
        break;
    }
    close_mark(state, o.node);
  }

  // window_host: what an opened window of this surface reaches it by.
  static opened_window::Host window_host(surface::Surface& surface, ViewRef root) {
    std::weak_ptr<surface::Surface> weak = surface.shared_from_this();
    opened_window::Host host;
    host.report = [weak](uint32_t window, kiz_core::element::NodeEventPayload event) {
      const std::shared_ptr<surface::Surface> s = weak.lock();
      if (!s || !input::has_engine_link(*s)) return;
      input::dispatch_node_event(*s, window, kiz_core::core::EventKind::Window, std::move(event));
    };
    host.root = std::move(root);
    host.main_window = surface.window();
    if (std::optional<kiz_engine::EngineChannel> link = surface.engine_link()) {
      host.after_engine_flush = [link = *link](std::move_only_function<void()> callback) {
        link.send_run_after_flush(
            [callback = std::move(callback)](bool) mutable { callback(); });
      };
    }
    host.take_output = [weak] {
      if (const std::shared_ptr<surface::Surface> s = weak.lock()) surface::Surface::pump(s);
    };
    host.pointer = [weak](const window::PointerEvent& event) {
      if (const std::shared_ptr<surface::Surface> s = weak.lock()) input::dispatch_pointer(*s, event);
    };
    host.wheel = [weak](const window::WheelEvent& event) {
      if (const std::shared_ptr<surface::Surface> s = weak.lock()) input::handle_wheel(*s, event);
    };
    return host;
  }

  // handed_on: operations whose payload belongs to a layer not built yet:
  // look up, then the closing mark.
  void handed_on(NodeId node) {
    (void)lookup_logged(state, node);
    close_mark(state, node);
  }

  // raise_sticky: the container's sticky children go to the end of its list.
  static void raise_sticky(const ViewRef& container) {
    std::vector<NodeId> sticky;
    {
      auto s = container->state();
      if (!s->scroll || s->scroll->sticky.empty()) return;
      for (const view::StickyEntry& e : s->scroll->sticky) sticky.push_back(e.node_id);
    }
    auto list = container->children_mut();
    std::stable_partition(list->begin(), list->end(), [&](const ViewRef& c) {
      return std::find(sticky.begin(), sticky.end(), c->node_id()) == sticky.end();
    });
  }
};

}  // namespace

ViewRef MountTable::get(NodeId node) const {
  auto map = map_.read();
  auto it = map->find(node);
  return it == map->end() ? nullptr : it->second;
}

void MountTable::insert(NodeId node, ViewRef view) {
  ViewRef old;
  {
    auto map = map_.write();
    ViewRef& slot = (*map)[node];
    old = std::exchange(slot, std::move(view));
  }
}

ViewRef MountTable::remove(NodeId node) {
  auto map = map_.write();
  auto it = map->find(node);
  if (it == map->end()) return nullptr;
  ViewRef v = std::move(it->second);
  map->erase(it);
  return v;
}

ViewMap MountTable::take_all() { return std::exchange(*map_.write(), ViewMap{}); }

size_t MountTable::size() const { return map_.read()->size(); }

void apply(MountState& state, surface::Surface& surface, const PlatformMessage& message) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (moves_selection<T>) t_selection_recheck = true;
        Apply{state, surface}(o);
      },
      message);
}

ViewRef anchor_in_parent(ViewRef anchor, const view::View& parent) {
  if (!anchor) return nullptr;
  ViewRef p = View::parent(*anchor);
  return p.get() == &parent ? anchor : nullptr;
}

void detach_view(surface::Surface&, const ViewRef& view) {
  // FIXME: presented containers (7) and navigation hosts (8) detach through
  // the navigation bookkeeping once it exists.
  View::remove_from_parent(view);
}

void set_text_content(const ViewRef& view, const op::SetText& o) {
  std::shared_ptr<view::TextContent> old;
  {
    auto s = view->state_mut();
    old = std::exchange(s->text_content, nullptr);
    const bool selectable = o.text && o.text->selectable;
    std::shared_ptr<view::TextSelection> selection;
    if (old && selectable) {
      selection = old->selection;
      const bool same = old->text && o.text && old->text->text == o.text->text;
      if (selection && !same) *selection = view::TextSelection{};
    }
    // FIXME: clear the thread's selection owner when this view owned it.
    if (!selection && selectable) selection = std::make_shared<view::TextSelection>();
    auto next = std::make_shared<view::TextContent>();
    next->text = o.text;
    next->style = o.style;
    next->style_word = o.style_word;
    next->selection = std::move(selection);
    next->layout_input = o.layout;
    // The engine's text engine sends the layout it prepared for this text.
    if (o.style && o.style->layout && o.style->layout->is<text::TextLayout>()) {
      next->layout = std::make_shared<text::CachedLayout>(text::CachedLayout{
          o.style->layout->get_shared<text::TextLayout>(), o.layout.max_width});
    }
    if (old) {
      next->cache_key = old->cache_key;
      next->cache_word = old->cache_word;
    }
    s->text_content = std::move(next);
  }
  old.reset();
  View::mark_ancestors(view);
}

void set_scroll_props(surface::Surface& surface, const ViewRef& view,
                      const scroll::ScrollPropsRecord& props) {
  const std::optional<scroll::PropsChange> change = scroll::ScrollView::apply_props(view, props);
  if (!change) return;
  if (change->insets_changed || change->indicator_changed) View::mark_ancestors(view);
  if (change->resettle) {
    scroll::ScrollView::scroll_to_offset(surface, view, -change->rest_offset, 300.0, false, false);
  }
}

scroll::ScrollPropsRecord scroll_props_of(const kiz_core::core::ScrollState& state) {
  namespace sv = kiz_core::element::style_value;
  scroll::ScrollPropsRecord r;
  for (const kiz_core::element::StyleValue& value : state.values) {
    if (value.kind != scroll_option::kStyleKind) continue;
    if (const auto* list = std::get_if<sv::Numbers>(&value.payload)) {
      r.snap_offsets = list->values;
      continue;
    }
    const auto* t = std::get_if<sv::Tagged>(&value.payload);
    if (t == nullptr) continue;
    const float number = std::bit_cast<float>(t->value);
    const uint8_t byte = static_cast<uint8_t>(t->value & 0xFFu);
    switch (t->tag) {
      case scroll_option::kRefreshIndicatorExtent:
        if (t->value != 0) {
          r.refresh_indicator_extent = number;
        } else {
          r.refresh_indicator_extent.reset();
        }
        break;
      case scroll_option::kSnapInterval: r.snap_interval = number; break;
      case scroll_option::kDecelerationRate: r.deceleration_rate = number; break;
      case scroll_option::kBounces: r.bounces = byte != 0; break;
      case scroll_option::kPaging: r.paging = byte != 0; break;
      case scroll_option::kScrollable: r.scrollable = byte != 0; break;
      case scroll_option::kSnapAlignment: r.snap_alignment = byte; break;
      case scroll_option::kDisableIntervalMomentum: r.disable_interval_momentum = byte != 0; break;
      case scroll_option::kInsetTop:
      case scroll_option::kInsetTop + 1:
      case scroll_option::kInsetTop + 2:
      case scroll_option::kInsetTop + 3:
        r.content_inset[t->tag - scroll_option::kInsetTop] = number;
        break;
      default: break;  // the unset form and options the platform does not read
    }
  }
  return r;
}

input::GestureOptions gesture_options(const std::optional<uint32_t> (&values)[4]) noexcept {
  const auto as_float = [](const std::optional<uint32_t>& v) -> std::optional<float> {
    if (!v) return std::nullopt;
    return std::bit_cast<float>(*v);
  };
  return input::GestureOptions{as_float(values[0]), as_float(values[1]), as_float(values[2]),
                               as_float(values[3])};
}

bool take_selection_recheck() noexcept { return std::exchange(t_selection_recheck, false); }

}  // namespace kiz_platform_windows::mount
