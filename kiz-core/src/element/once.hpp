// The once-wrapper of widget components: the object a component node of the
// component tree holds for a widget placed by type path.
//
// `OnceComponent<C>` keeps the component's props until the tree asks for its
// view, builds the view exactly once inside a reactive scope of its own, and
// from then on only answers queries about that scope. Props given by name
// (`bind_prop`) still reach the made slots; whole props records given after
// the view exists are refused with an error record. What differs per
// component (its props record, how props are applied, bound by name and
// made, and its view function) comes from the component's hooks `C`.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/prop.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element {

inline constexpr std::string_view kViewAskedAgain = "a component's view was asked for again";

// ComponentObject: the operations a component node calls on its component.
class ComponentObject {
 public:
  virtual ~ComponentObject() = default;

  // bind_prop: sets one prop by name from a host value (none resets it to
  // its default); answers whether it changed, or the error message.
  virtual HostResult<bool> bind_prop(std::string_view name, std::optional<HostValue> value) = 0;
  // set_props: a whole props record, dynamically typed.
  virtual void set_props(base::AnyBox props) = 0;
  // slot_changed: content for the named slot appeared or went away.
  virtual void slot_changed(std::string_view name, bool present) = 0;
  // children_changed: whether the node has children.
  virtual void children_changed(bool present) = 0;
  // dispose: ends the view's scope and the props owner.
  virtual void dispose() = 0;
  // view: the component's element, built the first time.
  virtual Element view() = 0;
  virtual std::string_view type_name() const = 0;
  // with_instance: runs `action` with the value registered under the
  // component's node id; false (the action dropped unrun) when none is.
  virtual bool with_instance(std::move_only_function<void(const base::AnyRc&)> action) = 0;
  // view_scope: the view's scope; nothing while the view is not made.
  virtual std::optional<Owner> view_scope() const = 0;
  // child_owner: the owner under which the component's children are made.
  virtual Owner child_owner() const = 0;
  // adopt_owner: offers a new creation owner before the view is made.
  virtual void adopt_owner(Owner owner) = 0;
  // attach: binds the component to its node.
  virtual void attach(uint32_t node_id, Owner owner) = 0;
};

// NamedSlot: a named child slot of a component and the prop that records
// whether content for it is present (the slot's name, or nothing).
template <class Props>
struct NamedSlot {
  std::string_view name;
  prop::PropSlot<std::optional<std::string_view>> Props::*presence;
};

// ComponentHooks: what a component supplies to its wrapper.
//   Props                      its props record;
//   kTypeName                  its type path;
//   apply_props(stored, given) applies a given record onto the stored one
//                              (`PropSlot::take_from` per slot);
//   bind_prop_by_name(props, name, value)
//                              decodes and assigns a host prop (`prop::from_host`),
//                              or answers `unknown_prop(name)`;
//   make_props(props)          passes every slot through `PropSlot::from_input`;
//   build_view(props, node_id) builds the element.
// Optionally `kSlots` (a range of `NamedSlot<Props>`) and `kChildren` (the
// `PropSlot<bool>` member that records whether there are children).
template <class C>
concept ComponentHooks = requires(typename C::Props& props, typename C::Props given,
                                  std::string_view name, std::optional<HostValue> value,
                                  uint32_t node_id) {
  { C::kTypeName } -> std::convertible_to<std::string_view>;
  C::apply_props(props, std::move(given));
  { C::bind_prop_by_name(props, name, std::move(value)) } -> std::same_as<HostResult<bool>>;
  C::make_props(props);
  { C::build_view(props, node_id) } -> std::same_as<Element>;
};

// unknown_prop: the answer for a prop name that the component does not have.
inline HostResult<bool> unknown_prop(std::string_view name) {
  return std::unexpected(fmt::format("unknown prop `{}`", name));
}

template <ComponentHooks C>
class OnceComponent final : public ComponentObject {
 public:
  using Props = typename C::Props;

  // A wrapper as a factory makes it: no owners, the view not made, node id
  // 0; `props_owner` is the scope in which the factory made the props'
  // nodes (none: they belong to the caller's owner).
  explicit OnceComponent(Props props, std::optional<Owner> props_owner = std::nullopt)
      : props_owner_(props_owner), props_(std::move(props)) {}

  HostResult<bool> bind_prop(std::string_view name, std::optional<HostValue> value) override {
    if (!props_owner_) return C::bind_prop_by_name(props_, name, std::move(value));
    return runtime().with_owner_batched(*props_owner_, [&] {
      return C::bind_prop_by_name(props_, name, std::move(value));
    });
  }

  void set_props(base::AnyBox props) override {
    if (!props.is<Props>()) return;
    if (view_scope_) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::element::once",
                     "{}: props given after its view was made", C::kTypeName);
      return;
    }
    Props given = std::move(props.get<Props>());
    if (!props_owner_) {
      C::apply_props(props_, std::move(given));
      return;
    }
    runtime().with_owner_batched(*props_owner_, [&] { C::apply_props(props_, std::move(given)); });
  }

  void slot_changed(std::string_view name, bool present) override {
    if constexpr (requires { C::kSlots; }) {
      for (const NamedSlot<Props>& slot : C::kSlots) {
        if (slot.name != name) continue;
        (props_.*slot.presence)
            .assign(prop::prop_value(present ? std::optional<std::string_view>(slot.name)
                                             : std::optional<std::string_view>()));
        return;
      }
    }
  }

  void children_changed(bool present) override {
    if constexpr (requires { C::kChildren; }) {
      (props_.*C::kChildren).assign(prop::prop_value(present));
    }
  }

  void dispose() override {
    const std::optional<Owner> view = std::exchange(view_scope_, std::nullopt);
    const std::optional<Owner> props = std::exchange(props_owner_, std::nullopt);
    if (view) NodeHandle::dispose(view->node);
    if (props) NodeHandle::dispose(props->node);
  }

  Element view() override;

  std::string_view type_name() const override { return C::kTypeName; }

  bool with_instance(std::move_only_function<void(const base::AnyRc&)> action) override {
    bool ran = false;
    runtime().with_registered(node_id_, [&](const base::AnyRc& value) {
      ran = true;
      action(value);
    });
    return ran;
  }

  std::optional<Owner> view_scope() const override { return view_scope_; }
  Owner child_owner() const override { return view_scope_ ? *view_scope_ : creation_owner_; }

  void adopt_owner(Owner owner) override {
    if (view_scope_ || !owner.is_live()) return;
    // An owner that the current creation owner already lies under changes
    // nothing.
    std::optional<Owner> at = creation_owner_;
    while (at && !at->is_none()) {
      if (*at == owner) return;
      at = at->parent();
    }
    creation_owner_ = owner;
  }

  void attach(uint32_t node_id, Owner owner) override {
    node_id_ = node_id;
    creation_owner_ = owner;
    cleanup_owner_ = owner;
  }

  // For the component's own code and tests.
  const Props& props() const noexcept { return props_; }
  Owner creation_owner() const noexcept { return creation_owner_; }

 private:
  static kiz_core::reactive::ReactiveRuntime& runtime() {
    return kiz_core::reactive::ReactiveRuntime::current();
  }

  Owner creation_owner_;
  Owner cleanup_owner_;
  std::optional<Owner> props_owner_;
  std::optional<Owner> view_scope_;
  Props props_;
  uint32_t node_id_ = 0;
};

template <ComponentHooks C>
Element OnceComponent<C>::view() {
  if (view_scope_) {
    KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::element::once", "{}", kViewAskedAgain);
    return Element();
  }
  const uint32_t node_id = node_id_;
  // Two guarded runs: the outer one in the creation owner makes the view's
  // scope and opens the batch; the inner one in the scope makes the props
  // and builds the element, so that everything the view makes is owned by
  // the scope, untracked, and inside one batch.
  std::pair<Owner, Element> made = runtime().with_owner_batched(
      creation_owner_, [this, node_id]() -> std::pair<Owner, Element> {
        const uint32_t index = runtime().create_scope();
        const Owner scope = Owner::from_index(index);
        try {
          Element element = runtime().with_owner_batched(scope, [this, node_id] {
            C::make_props(props_);
            return C::build_view(props_, node_id);
          });
          return {Owner::from_index(index), std::move(element)};
        } catch (...) {
          NodeHandle::dispose_and_resume_unwind(scope.node, std::current_exception());
        }
      });
  const Owner scope = made.first;
  runtime().with_owner_batched(cleanup_owner_, [scope] {
    kiz_core::reactive::ReactiveRuntime::current().on_cleanup(
        [scope] { NodeHandle::dispose(scope.node); });
  });
  view_scope_ = scope;
  return std::move(made.second);
}

// make_once_component: the boxed wrapper of component `C`.
template <ComponentHooks C>
BoxedComponent make_once_component(typename C::Props props,
                                   std::optional<Owner> props_owner = std::nullopt) {
  return BoxedComponent(new OnceComponent<C>(std::move(props), props_owner));
}

}  // namespace kiz_core::element
