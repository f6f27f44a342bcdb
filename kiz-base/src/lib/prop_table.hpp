// Props records described by one table per record: each entry names a
// prop, its kind, its decoder and the record's slot for it, so that the
// props schema, the constructor, the setter by name, the merge and the slot
// and children operations all follow one order.
//
// A widget's record is a struct of `PropSlot`s, one per schema entry and in
// schema order; its table is a constant array of `PropField`s built with
// `value_field`, `render_field`, `element_field` and `children_field`.
#pragma once

#include <algorithm>
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/prop.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/script/stubs.hpp>

#include <kiz_base/lib/hosted.hpp>
#include <kiz_base/lib/prop_decoders.hpp>
#include <kiz_base/lib/prop_values.hpp>
#include <kiz_base/lib/schema.hpp>

namespace kiz_base::lib {

using kiz_core::base::SharedStr;
using kiz_core::element::prop::PropInput;

// SlotName: the value of an element slot prop: the slot's name while the
// host fills it.
using SlotName = std::optional<SharedStr>;

namespace detail {
template <class M>
struct slot_member;
template <class P, class T>
struct slot_member<PropSlot<T> P::*> {
  using Props = P;
  using Value = T;
};
}  // namespace detail

template <auto Member>
using field_props_t = typename detail::slot_member<decltype(Member)>::Props;
template <auto Member>
using field_value_t = typename detail::slot_member<decltype(Member)>::Value;

// PropField: one entry of a props table.
template <class Props>
struct PropField {
  std::string_view name;
  PropKind kind = PropKind::Value;
  PropDecoder decode = nullptr;  // Value and Render
  // make: the slot signal-backed at the prop's default.
  void (*make)(Props& props) = nullptr;
  // assign: a decoded value, or the default for none.
  std::expected<bool, std::string> (*assign)(Props& props, std::string_view name,
                                             std::optional<AnyRc> value) = nullptr;
  // take: the other record's slot over this one's.
  bool (*take)(Props& props, const Props& other) = nullptr;
  // give_slot: an element slot's value or binding (Element kind only).
  bool (*give_slot)(Props& props, PropInput<SlotName> input) = nullptr;
  // give_children: the children flag (Children kind only).
  bool (*give_children)(Props& props, bool present) = nullptr;
};

// The helpers take the record type `P` apart from the member, so that a
// member of a base record (a group of props that several records share)
// serves in the table of each derived record.
namespace detail {
template <class P, auto Member, auto Default>
void make_slot(P& props) {
  props.*Member = PropSlot<field_value_t<Member>>::with_default(Default());
}
template <class P, auto Member, auto Default>
std::expected<bool, std::string> assign_slot(P& props, std::string_view name,
                                             std::optional<AnyRc> value) {
  return assign_boxed(props.*Member, name, std::move(value), Default);
}
template <class P, auto Member>
bool take_slot(P& props, const P& other) {
  return (props.*Member).take_from(other.*Member);
}
template <class P, auto Member>
bool give_slot_input(P& props, PropInput<SlotName> input) {
  return (props.*Member).assign(std::move(input));
}
template <class P, auto Member>
bool give_children_flag(P& props, bool present) {
  return (props.*Member).assign(kiz_core::element::prop::prop_value(present));
}
}  // namespace detail

// value_field: a Value prop decoded by `decode`, at `Default()` by default.
// The first form is for a member of `P` or of a base of `P`.
template <class P, auto Member, auto Default = &defaults::value_of<field_value_t<Member>>>
constexpr PropField<P> value_field(std::string_view name, PropDecoder decode) {
  return {name,
          PropKind::Value,
          decode,
          &detail::make_slot<P, Member, Default>,
          &detail::assign_slot<P, Member, Default>,
          &detail::take_slot<P, Member>,
          nullptr,
          nullptr};
}
template <auto Member, auto Default = &defaults::value_of<field_value_t<Member>>>
constexpr PropField<field_props_t<Member>> value_field(std::string_view name, PropDecoder decode) {
  return value_field<field_props_t<Member>, Member, Default>(name, decode);
}

// render_field: a Render prop named `Name`, none by default.
template <class P, auto Member, FixedString Name>
constexpr PropField<P> render_field() {
  return {Name.view(),
          PropKind::Render,
          &decode_render<Name>,
          &detail::make_slot<P, Member, &defaults::value_of<RenderFn>>,
          &detail::assign_slot<P, Member, &defaults::value_of<RenderFn>>,
          &detail::take_slot<P, Member>,
          nullptr,
          nullptr};
}
template <auto Member, FixedString Name>
constexpr PropField<field_props_t<Member>> render_field() {
  return render_field<field_props_t<Member>, Member, Name>();
}

// element_field: a named element slot, absent by default.
template <auto Member>
constexpr PropField<field_props_t<Member>> element_field(std::string_view name) {
  using P = field_props_t<Member>;
  return {name,
          PropKind::Element,
          nullptr,
          &detail::make_slot<P, Member, &defaults::value_of<SlotName>>,
          nullptr,
          &detail::take_slot<P, Member>,
          &detail::give_slot_input<P, Member>,
          nullptr};
}

// children_field: the `children` flag, false by default.
template <auto Member>
constexpr PropField<field_props_t<Member>> children_field() {
  using P = field_props_t<Member>;
  return {"children",
          PropKind::Children,
          nullptr,
          &detail::make_slot<P, Member, &defaults::value_of<bool>>,
          nullptr,
          &detail::take_slot<P, Member>,
          nullptr,
          &detail::give_children_flag<P, Member>};
}

// join_fields: the entries of `parts` one after the other, for a table
// assembled from groups of entries.
template <class P, std::size_t... N>
constexpr std::array<PropField<P>, (N + ...)> join_fields(const std::array<PropField<P>, N>&... parts) {
  std::array<PropField<P>, (N + ...)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// schema_of: the props schema of a table, in table order.
template <class Props>
std::vector<PropSpec> schema_of(std::span<const PropField<Props>> table) {
  std::vector<PropSpec> out;
  out.reserve(table.size());
  for (const PropField<Props>& f : table) {
    switch (f.kind) {
      case PropKind::Value:
        out.push_back(value_prop(f.name, f.decode));
        break;
      case PropKind::Render:
        out.push_back(render_prop(f.name, f.decode));
        break;
      case PropKind::Element:
        out.push_back(element_prop(f.name));
        break;
      case PropKind::Children:
        out.push_back(children_prop());
        break;
    }
  }
  return out;
}

// make_props: every slot signal-backed at its default, made in table order
// under the current owner.
template <class Props>
Props make_props(std::span<const PropField<Props>> table) {
  Props props{};
  for (const PropField<Props>& f : table) f.make(props);
  return props;
}

// set_by_name: the Value or Render prop `name` from a decoded value, or its
// default for none. Slots and `children` are not set by name. Answers
// whether it changed; "unknown prop `{}`" releases the value.
template <class Props>
std::expected<bool, std::string> set_by_name(std::span<const PropField<Props>> table,
                                             Props& props, std::string_view name,
                                             std::optional<AnyRc> value) {
  for (const PropField<Props>& f : table) {
    if (f.assign != nullptr && f.name.size() == name.size() && f.name == name) {
      return f.assign(props, f.name, std::move(value));
    }
  }
  { std::optional<AnyRc> released = std::move(value); }
  return std::unexpected(unknown_prop(name));
}

// take_all: every slot of `other` over `props`'s.
template <class Props>
void take_all(std::span<const PropField<Props>> table, Props& props, const Props& other) {
  for (const PropField<Props>& f : table) f.take(props, other);
}

// set_slot_by_name: the element slot `name` holds its name while present
// and nothing otherwise; other names are ignored.
template <class Props>
void set_slot_by_name(std::span<const PropField<Props>> table, Props& props,
                      std::string_view name, bool present) {
  for (const PropField<Props>& f : table) {
    if (f.give_slot != nullptr && f.name == name) {
      f.give_slot(props, kiz_core::element::prop::prop_value<SlotName>(
                             present ? SlotName(SharedStr::from_static(f.name)) : SlotName()));
      return;
    }
  }
}

// assign_slot_by_name: gives the element slot `name` a value or binding.
// False (and nothing written) when no element slot has that name.
template <class Props>
bool assign_slot_by_name(std::span<const PropField<Props>> table, Props& props,
                         std::string_view name, PropInput<SlotName> input) {
  for (const PropField<Props>& f : table) {
    if (f.give_slot != nullptr && f.name.size() == name.size() && f.name == name) {
      f.give_slot(props, std::move(input));
      return true;
    }
  }
  return false;
}

// set_children_flag: the `children` slot, when the record has one.
template <class Props>
void set_children_flag(std::span<const PropField<Props>> table, Props& props, bool present) {
  for (const PropField<Props>& f : table) {
    if (f.give_children != nullptr) {
      f.give_children(props, present);
      return;
    }
  }
}

// unbuilt_view: the view of a widget whose drawing is not part of this
// build: a warning naming it and an empty element.
kiz_core::element::Element unbuilt_view(std::string_view type_path);

}  // namespace kiz_base::lib
