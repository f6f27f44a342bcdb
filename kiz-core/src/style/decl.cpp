#include <kiz_core/style/decl.hpp>

#include <kiz_core/transform/transform.hpp>

namespace kiz_core::style {

ApplyResult StyleDecl::apply(ComputedStyle& style) const {
  struct Visitor {
    ComputedStyle& style;
    ApplyResult operator()(const decl::Value& d) const { return style.apply(d.property, d.value); }
    ApplyResult operator()(const decl::TransformSection& d) const {
      return transform::apply_section(style, d.section, d.entries);
    }
    ApplyResult operator()(const decl::AppendedComponent& d) const {
      return transform::append_component(style, {d.value, d.kind}, d.binding);
    }
    ApplyResult operator()(const decl::BindingEntry& d) const {
      style.bindings.push_back((std::uint64_t{d.id} << 32) | d.descriptor);
      return ApplyResult::Applied;
    }
    ApplyResult operator()(const decl::DefaultValue&) const { return ApplyResult::Applied; }
    ApplyResult operator()(const decl::ResetMarker&) const { return ApplyResult::Applied; }
  };
  return std::visit(Visitor{style}, static_cast<const variant&>(*this));
}

}  // namespace kiz_core::style
