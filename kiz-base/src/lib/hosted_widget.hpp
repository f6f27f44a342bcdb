// The hosted form of a widget whose props record is described by a props
// table (lib/prop_table): one template serves every widget of such a
// record, including the widgets that share one record under their own type
// paths.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_base/lib/prop_table.hpp>

namespace kiz_base::lib {

// PropsRecord<Derived>: the operations of a record whose `Derived::table()`
// lists its slots.
template <class Derived>
struct PropsRecord {
  // new_: every prop at its default, made under the current owner.
  static Derived new_() { return make_props<Derived>(Derived::table()); }
  // set_prop: prop `name` from a decoded value, or its default for none.
  std::expected<bool, std::string> set_prop(std::string_view name, std::optional<AnyRc> value) {
    return set_by_name<Derived>(Derived::table(), self(), name, std::move(value));
  }
  // take_from: every prop of `other` over this record's.
  void take_from(const Derived& other) { take_all<Derived>(Derived::table(), self(), other); }
  void set_slot(std::string_view name, bool present) {
    set_slot_by_name<Derived>(Derived::table(), self(), name, present);
  }
  void set_has_children(bool present) {
    set_children_flag<Derived>(Derived::table(), self(), present);
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

// HostedWidget<Props, Path>: the widget `*Path` over the record `Props`;
// its view is not part of this build.
template <class P, const std::string_view* Path>
struct HostedWidget {
  using Props = P;
  static constexpr std::string_view kTypePath = *Path;

  static std::vector<PropSpec> prop_names(TypeCollector&) { return schema_of<P>(P::table()); }
  static Props new_props() { return P::new_(); }
  static std::expected<void, std::string> set_prop(Props& props, std::string_view name,
                                                   std::optional<AnyRc> value) {
    return set_record_prop(props, name, std::move(value));
  }
  static void take_props(Props& props, const Props& other) { props.take_from(other); }
  static void set_slot(Props& props, std::string_view name, bool present) {
    props.set_slot(name, present);
  }
  static void set_has_children(Props& props, bool present) { props.set_has_children(present); }
  static kiz_core::element::Element view(const Props&, uint32_t) {
    // FIXME: the drawing of these widgets joins with their widget modules.
    return unbuilt_view(kTypePath);
  }
  static std::unique_ptr<HostedComponent> new_hosted() {
    return HostedInstance<HostedWidget>::new_hosted();
  }
};

}  // namespace kiz_base::lib
