// The hosted instance of a widget: its props built in a Scope of their own,
// its owners, and the operations through which a host gives props and asks
// for the view once.
//
// A widget `W` supplies:
//   using Props;                          its props record (PropSlots)
//   static constexpr std::string_view kTypePath;
//   static Props new_props();             every prop signal-backed at its default
//   static std::expected<void, std::string> set_prop(Props&, std::string_view name,
//                                                    std::optional<AnyRc> value);
//   static Element view(const Props&, uint32_t component_id);
// and, when it has element slots or children:
//   static void set_slot(Props&, std::string_view name, bool present);
//   static void set_has_children(Props&, bool present);
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/element/prop.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_base::lib {

using kiz_core::base::AnyBox;
using kiz_core::base::AnyRc;
using kiz_core::element::Element;
using kiz_core::element::prop::PropSlot;
using kiz_core::element::script::HostedComponent;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::Owner;
using kiz_core::reactive::ReactiveRuntime;

inline constexpr std::string_view kOnceTarget = "kiz_core::element::once";

// prop_type_error: "`{}`: a value of another type".
std::string prop_type_error(std::string_view name);
// unknown_prop: "unknown prop `{}`".
std::string unknown_prop(std::string_view name);

// assign_boxed: gives `slot` the value in `value` (its default when none).
// A box of another type fails with `prop_type_error` and changes nothing.
template <class T, class MakeDefault>
std::expected<bool, std::string> assign_boxed(PropSlot<T>& slot, std::string_view name,
                                              std::optional<AnyRc> value,
                                              MakeDefault&& make_default) {
  using kiz_core::element::prop::prop_value;
  if (!value) return slot.assign(prop_value<T>(make_default()));
  if (!value->is<T>()) return std::unexpected(prop_type_error(name));
  T typed = std::move(*value).template unwrap_or_clone<T>();
  return slot.assign(prop_value<T>(std::move(typed)));
}

// set_record_prop: `props.set_prop(name, value)` without its changed flag,
// which is what a widget's hosted `set_prop` answers.
template <class Props>
std::expected<void, std::string> set_record_prop(Props& props, std::string_view name,
                                                 std::optional<AnyRc> value) {
  std::expected<bool, std::string> changed = props.set_prop(name, std::move(value));
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

// PropsBuild: the Scope made for the props and the built record.
template <class Props>
struct PropsBuild {
  uint32_t scope;
  std::optional<Props> props;
  std::exception_ptr failure;
};

// build_hosted_props: runs `make` in a new Scope under the current owner,
// with no observer and inside a batch of its own unless one is open; a
// failure is caught and handed back.
template <class Props, class Make>
PropsBuild<Props> build_hosted_props(Make&& make) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t scope = runtime.create_scope();
  PropsBuild<Props> out{scope, std::nullopt, nullptr};
  try {
    out.props.emplace(ReactiveRuntime::current().with_owner_batched(
        Owner::from_index(scope), [&]() -> Props { return make(); }));
  } catch (...) {
    out.failure = std::current_exception();
  }
  return out;
}

template <class W>
class HostedInstance final : public HostedComponent {
 public:
  using Props = typename W::Props;

  // new_hosted: the factory of `W`.
  static std::unique_ptr<HostedComponent> new_hosted() {
    PropsBuild<Props> built = build_hosted_props<Props>([] { return W::new_props(); });
    const Owner scope = Owner::from_index(built.scope);
    if (built.failure) NodeHandle::dispose_and_resume_unwind(scope.node, built.failure);
    return std::unique_ptr<HostedComponent>(new HostedInstance(scope, std::move(*built.props)));
  }

  const Props& props() const noexcept { return props_; }
  std::optional<Owner> props_scope() const noexcept { return props_scope_; }

  std::expected<void, std::string> set_prop(std::string_view name,
                                            std::optional<AnyRc> value) override {
    return in_props_scope([&] { return W::set_prop(props_, name, std::move(value)); });
  }
  void once_set_props(const AnyBox& given) override {
    const Props* other = given.try_get<Props>();
    if (other == nullptr) return;
    if (view_scope_) {
      KIZ_WARN(kOnceTarget, "{}: props given after its view was made", W::kTypePath);
      return;
    }
    in_props_scope([&] { W::take_props(props_, *other); });
  }
  void set_slot(std::string_view name, bool present) override {
    if constexpr (requires(Props& p) { W::set_slot(p, name, present); }) {
      in_props_scope([&] { W::set_slot(props_, name, present); });
    }
  }
  void set_has_children(bool present) override {
    if constexpr (requires(Props& p) { W::set_has_children(p, present); }) {
      in_props_scope([&] { W::set_has_children(props_, present); });
    }
  }
  void dispose() override {
    std::optional<Owner> view = std::exchange(view_scope_, std::nullopt);
    std::optional<Owner> props = std::exchange(props_scope_, std::nullopt);
    if (view) NodeHandle::dispose(view->node);
    if (props) NodeHandle::dispose(props->node);
  }
  Element once_view() override {
    if (view_scope_) {
      KIZ_WARN(kOnceTarget, "a component's view was asked for again");
      return Element();
    }
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    const uint32_t scope_index = [&] {
      return runtime.with_owner_batched(parent_owner_,
                                        [&] { return ReactiveRuntime::current().create_scope(); });
    }();
    const Owner scope = Owner::from_index(scope_index);
    Element view;
    try {
      view = ReactiveRuntime::current().with_owner_batched(
          scope, [&] { return W::view(props_, component_id_); });
    } catch (...) {
      NodeHandle::dispose_and_resume_unwind(scope.node, std::current_exception());
    }
    ReactiveRuntime::current().with_owner_batched(cleanup_owner_, [scope] {
      ReactiveRuntime::current().on_cleanup([scope] { NodeHandle::dispose(scope.node); });
    });
    view_scope_ = scope;
    return view;
  }
  std::string_view component_type_name() const override { return W::kTypePath; }
  std::optional<AnyBox> with_handle(std::move_only_function<AnyBox(const AnyRc&)> f) override {
    std::optional<AnyBox> out;
    ReactiveRuntime::current().with_registered(component_id_, [&](const AnyRc& handle) {
      out.emplace(f(handle));
    });
    return out;
  }
  std::optional<Owner> view_owner() const override { return view_scope_; }
  Owner content_owner() const override { return view_scope_ ? *view_scope_ : parent_owner_; }
  void adopt_owner(Owner owner) override {
    if (view_scope_ || !owner.is_live()) return;
    for (std::optional<Owner> walk = parent_owner_; walk && walk->node; walk = walk->parent()) {
      if (*walk == owner) return;
    }
    parent_owner_ = owner;
  }
  void attach(uint32_t component_id, Owner owner) override {
    component_id_ = component_id;
    parent_owner_ = owner;
    cleanup_owner_ = owner;
  }

 private:
  HostedInstance(Owner props_scope, Props props)
      : props_scope_(props_scope), props_(std::move(props)) {}

  // in_props_scope: `f` with the props Scope current (when present), no
  // observer, in a batch of its own unless one is open.
  template <class F>
  auto in_props_scope(F&& f) {
    if (!props_scope_) return f();
    return ReactiveRuntime::current().with_owner_batched(*props_scope_, std::forward<F>(f));
  }

  Owner parent_owner_ = Owner::none();
  Owner cleanup_owner_ = Owner::none();
  std::optional<Owner> props_scope_;
  std::optional<Owner> view_scope_;
  Props props_;
  uint32_t component_id_ = 0;
};

}  // namespace kiz_base::lib
