// Element: the value that a component's view code builds and hands to the
// node tree. One element describes one node: its key, text, attributes,
// style, event handlers, children, prop bindings and kind.
//
// Elements are built by value: every builder method takes the element as an
// rvalue, changes one part and returns it, so a view is one chain of calls
// (`Element::text_node("x").set_four_sides_zero().on_press(...)`). An
// element owns its parts and its whole subtree; shared parts (closures,
// shared texts, rule lists) are counted and may be shared between elements.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/base/any.hpp>
#include <kiz_core/core/components/native_props.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/style.hpp>
#include <kiz_core/element/style_value.hpp>
#include <kiz_core/element/window_options.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::element {

using base::SharedStr;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::Owner;

class Element;
struct ElementAttrs;
class ComponentObject;     // element/once
struct VirtualListElement;  // element/virtual_list

// SharedFn: a shared closure; its identity is the shared object's.
template <class Sig>
using SharedFn = std::shared_ptr<std::move_only_function<Sig>>;

template <class Sig, class F>
SharedFn<Sig> make_shared_fn(F f) {
  return std::make_shared<std::move_only_function<Sig>>(std::move(f));
}

// PropApplier: reads one prop and writes it into a copy of the element's
// attributes; the tree runs the element's appliers inside one computation.
using PropApplier = SharedFn<void(ElementAttrs&)>;

// --- Event handlers ---

// HandlerFn: what the tree calls with each event of a handler's kind.
using HandlerFn = SharedFn<void(const NodeEventPayload&)>;

// ElementHandler: one handler entry: the event kind, the function and the
// owner that was current when the builder added it.
struct ElementHandler {
  uint8_t kind = 0;
  HandlerFn handler;
  Owner owner;

  // call: delivers one event: directly without an owner; with a live owner
  // made current for the call (and put back, also when the handler stops);
  // not at all when the owner is disposed or dead.
  void call(const NodeEventPayload& payload) const;
};

// EventArg: what a decoder makes of a payload: nothing (the handler is not
// called), a reference into the payload, or a value of its own.
namespace event_arg {
struct Skip {};
template <class A>
struct Borrowed {
  const A* value;
};
template <class A>
struct Owned {
  A value;
};
}  // namespace event_arg
template <class A>
using EventArg = std::variant<event_arg::Skip, event_arg::Borrowed<A>, event_arg::Owned<A>>;
template <class A>
using EventDecoder = EventArg<A> (*)(const NodeEventPayload& payload);

// ScrollInfo: the argument of `Scroll` handlers.
struct ScrollInfo {
  PointF offset;
  SizeF content_size;
  SizeF size;
  float zoom_scale = 1.0f;

  friend bool operator==(const ScrollInfo&, const ScrollInfo&) = default;
};

// The decoders. Each is total: a payload of another kind gives nothing or
// the documented default.
EventArg<payload::PointerEvent> decode_pointer(const NodeEventPayload& payload);
EventArg<payload::PressEvent> decode_press(const NodeEventPayload& payload);
EventArg<std::string_view> decode_text(const NodeEventPayload& payload);
EventArg<payload::TouchRecord> decode_touch(const NodeEventPayload& payload);
EventArg<payload::NativeEvent> decode_native_event(const NodeEventPayload& payload);
EventArg<ScrollInfo> decode_scroll(const NodeEventPayload& payload);

// HandlerAdapter: the stored function of a handler entry: decodes the
// payload into the widget's argument type and calls the widget's function.
template <class A>
struct HandlerAdapter {
  EventDecoder<A> decode;
  SharedFn<void(const A&)> callback;

  void operator()(const NodeEventPayload& payload) const {
    EventArg<A> arg = decode(payload);
    const SharedFn<void(const A&)> function = callback;
    if (auto* borrowed = std::get_if<event_arg::Borrowed<A>>(&arg)) {
      (*function)(*borrowed->value);
    } else if (auto* owned = std::get_if<event_arg::Owned<A>>(&arg)) {
      (*function)(owned->value);
    }
  }
};

// OwnedHandler: a widget's function with the owner current when it was made.
template <class A>
struct OwnedHandler {
  SharedFn<void(const A&)> function;
  Owner owner;

  template <class F>
  static OwnedHandler make(F f) {
    return OwnedHandler{make_shared_fn<void(const A&)>(std::move(f)), Owner::current()};
  }
};

// --- Attributes ---

// AccessibilityRole: the roles of an element, numbered from 0.
enum class AccessibilityRole : uint8_t {
  None, Button, Link, Search, Image, ImageButton, KeyboardKey, Text, Adjustable, Header, Summary,
  Alert, Checkbox, Combobox, Menu, Menubar, MenuItem, ProgressBar, Radio, RadioGroup, Scrollbar,
  SpinButton, Switch, Tab, TabList, Timer, Toolbar, List, Grid, Table, Row, Cell, ColumnHeader,
  RowGroup, Listbox, Option, Group, Region, Navigation, Tree, TreeItem, MenuItemCheckbox,
  MenuItemRadio, Dialog, AlertDialog,
};

// WindowDescription: the window a desktop window element describes: a
// shared, immutable `WindowOptions`, or none. Two descriptions are equal
// when both are none or their options are equal field by field.
struct WindowDescription {
  std::shared_ptr<const WindowOptions> options;

  friend bool operator==(const WindowDescription& a, const WindowDescription& b) noexcept {
    if (a.options == b.options) return true;
    if (a.options == nullptr || b.options == nullptr) return false;
    return *a.options == *b.options;
  }
};

// ElementAttrs: the attribute slots that the node code reads and builders
// and prop appliers write.
// FIXME: the remaining slots (node reference, tree records, insets groups
// and the other scalar options) join with the node code that reads them.
struct ElementAttrs {
  std::optional<SharedStr> accessibility_label;
  std::optional<SharedStr> class_text;
  // Declarations that a shared style prop writes.
  std::shared_ptr<const std::vector<StyleDecl>> style_rules;
  // At most one value per slot (`StyleValueList::upsert`).
  std::vector<StyleValue> style_values;
  // Static class names, sorted by bytes, each once (`set_class`).
  std::vector<std::string_view> classes;
  // Two bytes always written together by the disabled-prop applier.
  std::array<uint8_t, 2> disabled{0, 0};
  // Four bytes, an option byte (2 unset) and three option bytes (255 unset).
  std::array<uint8_t, 8> state_bytes{0, 0, 0, 0, 2, 255, 255, 255};
  AccessibilityRole role = AccessibilityRole::None;
  // The description of a desktop window element (`desktop_window::set_description`).
  WindowDescription window;
  // The two four-number groups (top, right, bottom, left) that props 93
  // and 94 set: the extra padding and the extra margin.
  std::optional<std::array<float, 4>> extra_padding;
  std::optional<std::array<float, 4>> extra_margin;

  // set_class: adds (`on`) or removes one class name, keeping `classes`
  // sorted. Answers 1 when it inserted, -1 when it removed, else the last
  // comparison's sign.
  static int set_class(std::vector<std::string_view>& classes, std::string_view name, bool on);

  // is_plain: every slot holds its empty value.
  bool is_plain() const noexcept;

  // apply_style_value: stores one value in its slot; false (and nothing
  // changed) for a kind that is not a settable property.
  static bool apply_style_value(ElementAttrs& attrs, const StyleValue& value);

  // Equality slot by slot: the shared declaration lists by their entries,
  // the number groups numerically (a NaN equals nothing).
  friend bool operator==(const ElementAttrs& a, const ElementAttrs& b) noexcept;
};

// --- Kinds ---

// LazyBuilder: the builder of a kind-6 child, which the tree calls with
// the child's position signal to make the child's element.
using LazyBuilder = SharedFn<Element(NodeHandle position)>;

struct ComponentObjectDeleter {
  void operator()(ComponentObject* object) const noexcept;
};
using BoxedComponent = std::unique_ptr<ComponentObject, ComponentObjectDeleter>;

// ClosurePair: conditional component content: the condition reads reactive
// values and answers a byte (0 false), `build` makes the content while it
// holds and the optional `fallback` while it does not.
struct ClosurePair {
  SharedFn<uint8_t()> condition;
  SharedFn<Element()> build;
  std::optional<uint64_t> extra;
  SharedFn<Element()> fallback;
};

struct KeyedElement;

// KeyedList: a keyed flow for the tree to mount; `mount` starts the flow
// with the sink that takes the node's keyed children (see flow.hpp).
struct KeyedList {
  SharedFn<void(SharedFn<void(std::vector<KeyedElement>)>)> mount;
};

using ComponentContent = std::variant<BoxedComponent, ClosurePair, KeyedList>;

// ElementKind: what node an element makes; the variant's index is the kind.
namespace kind {
struct Empty {};
struct NamedRef {  // resolved by name by the node code (then ResolvedRef)
  std::string_view name;
};
struct Named {  // matched by name against the previous render's nodes
  std::string_view name;
};
struct ResolvedRef {
  std::string_view name;
};
struct ChildrenSlot {};  // stands for the children of a view
// Placed: one of the node ids handed to a view as its children, placed here.
struct Placed {
  uint32_t node = 0;
};
// NamedList: addressed to the view's named list node `name`, giving it a
// row wrapper and its native properties.
struct NamedList {
  std::string_view name;
  std::optional<base::AnyRc> row_wrapper;
  core::components::NativeProps props;
};
// List: a list node; the list layer's payload, then its native properties,
// then the virtual list's sources (shared with copies of the element; null
// for a list that has none).
struct List {
  std::optional<base::AnyRc> payload;
  core::components::NativeProps props;
  std::shared_ptr<const VirtualListElement> source;
};
// Text: a text node showing the element's text.
struct Text {};
// FIXME: kind 10 (the view element) carries its payload once the view
// layer that mounts it joins.
template <int K>
struct Reserved {};
struct Lazy {
  LazyBuilder builder;
};
struct Component {
  ComponentContent content;
};
struct Keep {};  // a child kept from the previous render, found by key
}  // namespace kind

using ElementKind =
    std::variant<kind::Empty, kind::NamedRef, kind::Named, kind::ResolvedRef, kind::ChildrenSlot,
                 kind::Placed, kind::Lazy, kind::NamedList, kind::List,
                 kind::Text, kind::Reserved<10>, kind::Component, kind::Keep>;
static_assert(std::variant_size_v<ElementKind> == 13);

// Built-in node types (`Element::builtin`).
namespace builtin {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kText = 1;
inline constexpr uint8_t kScroll = 3;  // a scrolling box
inline constexpr uint8_t kInsetsProbe = 9;
inline constexpr uint8_t kDesktopWindow = 9;  // makes a desktop window node
inline constexpr uint8_t kNativeComponent = 15;
inline constexpr uint8_t kBar = 16;
}  // namespace builtin

class Element {
 public:
  // Fields in their declared order.
  std::optional<SharedStr> key;
  // The text shown; the empty static text while `text_source` provides it.
  std::optional<SharedStr> text;
  ElementAttrs attrs;
  ElementStyle style;
  std::vector<ElementHandler> handlers;
  std::vector<Element> children;
  ElementKind kind;
  SharedFn<SharedStr()> text_source;
  std::vector<PropApplier> bindings;
  bool flag = false;
  uint8_t builtin = builtin::kNone;

  Element() = default;
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept = default;
  ~Element() = default;

  // --- Constructors ---

  // new_: a component element around `content`.
  static Element new_(ComponentContent content);
  static Element from_closures(SharedFn<uint8_t()> condition, SharedFn<Element()> build,
                               std::optional<uint64_t> extra = std::nullopt,
                               SharedFn<Element()> fallback = nullptr);
  // from_trait_object: a named reference (kind 1) to a named child slot.
  static Element from_trait_object(std::string_view name);
  // static_text: an element of kind 1 holding static text (not copied).
  static Element static_text(std::string_view text);
  // text_node: a built-in text node showing `text` (present even when empty).
  static Element text_node(std::string text);
  // native_component: a built-in native component element named `name`.
  static Element native_component(std::string_view name);
  // insets_probe: a node that listens to `Insets` and does nothing with it.
  static Element insets_probe();

  // --- Keyed lists ---

  // key_by_index: appends `elements` to `out`, each keyed for (row, its
  // position) and carrying `companion`.
  static void key_by_index(std::vector<KeyedElement>& out, uint64_t row,
                           std::optional<Owner> companion, std::vector<Element> elements);
  // list_by_index: appends `count` keep-placeholders keyed for (row, 0 ..
  // count - 1), without companion.
  static void list_by_index(std::vector<KeyedElement>& out, uint64_t row, uint64_t count);
  // row_key: U+0001, the row in decimal, a full stop, the position.
  static SharedStr row_key(uint64_t row, uint64_t position);

  // is_plain: every attribute slot empty, no style rules or bindings, no
  // handlers, children, prop bindings or text source, and no text. The key,
  // the kind, the built-in type and the style's group names are not read.
  bool is_plain() const noexcept;

  // resolved_attrs: a copy of the attributes with every prop binding
  // applied to it, in list order; the element is not changed.
  static ElementAttrs resolved_attrs(const Element& element);

  // --- Builders ---

  Element push_child(Element child) &&;
  Element set_role(AccessibilityRole role) &&;
  Element set_style_value(StyleValue value) &&;
  Element push_style(StyleDecl declaration) &&;
  Element set_style(uint8_t property, style::StyleValue value) &&;
  Element set_style_opt(uint8_t property, std::optional<style::StyleValue> value) &&;
  // set_style_length: the property's value for the number `length`, when
  // the property takes one.
  Element set_style_length(uint8_t property, float length) &&;
  Element set_style_many(std::span<const uint8_t> properties, ColorPair colors) &&;
  Element set_four_sides_zero() &&;
  Element set_four_sides_f32(float length) &&;

  // push_lazy_child: appends a kind-6 child made by `builder`. `handle` (a
  // one-byte prop) is read once, untracked, before anything else.
  template <class T>
  Element push_lazy_child(element::reactive::Prop<T> handle, LazyBuilder builder) &&;

  // on: appends a handler for `kind` whose argument `decode` makes from the
  // payload; it carries the current owner.
  template <class A, class F>
  Element on(uint8_t kind, EventDecoder<A> decode, F callback) &&;
  template <class F>
  Element on_press(F callback) && {
    return std::move(*this).on<payload::PressEvent>(event_kind::kPress, &decode_press, std::move(callback));
  }
  template <class F>
  Element on_mouse_enter(F callback) && {
    return std::move(*this).on<payload::PointerEvent>(event_kind::kMouseEnter, &decode_pointer,
                                                      std::move(callback));
  }
  template <class F>
  Element on_mouse_leave(F callback) && {
    return std::move(*this).on<payload::PointerEvent>(event_kind::kMouseLeave, &decode_pointer,
                                                      std::move(callback));
  }
  template <class F>
  Element on_touch(F callback) && {
    return std::move(*this).on<payload::TouchRecord>(event_kind::kTouch, &decode_touch, std::move(callback));
  }
  template <class F>
  Element on_native_event(F callback) && {
    return std::move(*this).on<payload::NativeEvent>(event_kind::kNativeEvent, &decode_native_event,
                                                     std::move(callback));
  }
  // on_text_input / on_scroll: the same with a function that carries its
  // owner already.
  template <class A>
  Element on_text_input(uint8_t kind, EventDecoder<A> decode, OwnedHandler<A> callback) &&;
  Element on_scroll(OwnedHandler<ScrollInfo> callback) &&;
};

// KeyedElement: an element with its companion: the owner of the row it
// belongs to (`Owner::none()` when the row has no scope), or nothing for a
// keep-placeholder.
struct KeyedElement {
  Element element;
  std::optional<Owner> companion;

  // from_elements: `elements` with their keys unchanged and `companion` on each.
  static std::vector<KeyedElement> from_elements(std::vector<Element> elements,
                                                 std::optional<Owner> companion);
};

// from_prop_kind: the element that a slot-presence prop describes: a named
// reference to the slot while the prop holds its name, else none. Read with
// tracking.
std::optional<Element> from_prop_kind(element::reactive::Prop<std::optional<std::string_view>> slot);

// --- Template definitions ---

template <class T>
Element Element::push_lazy_child(element::reactive::Prop<T> handle, LazyBuilder builder) && {
  (void)handle.get_untracked();
  Element child;
  child.kind = kind::Lazy{std::move(builder)};
  children.push_back(std::move(child));
  return std::move(*this);
}

template <class A, class F>
Element Element::on(uint8_t kind, EventDecoder<A> decode, F callback) && {
  SharedFn<void(const A&)> function = make_shared_fn<void(const A&)>(std::move(callback));
  const Owner owner = Owner::current();
  handlers.push_back(ElementHandler{
      kind, make_shared_fn<void(const NodeEventPayload&)>(HandlerAdapter<A>{decode, std::move(function)}),
      owner});
  return std::move(*this);
}

template <class A>
Element Element::on_text_input(uint8_t kind, EventDecoder<A> decode, OwnedHandler<A> callback) && {
  handlers.push_back(ElementHandler{
      kind,
      make_shared_fn<void(const NodeEventPayload&)>(HandlerAdapter<A>{decode, std::move(callback.function)}),
      callback.owner});
  return std::move(*this);
}

}  // namespace kiz_core::element
