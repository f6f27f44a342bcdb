// A component object that does nothing: its view is an empty text, it binds
// no prop and holds no instance. Tests give it a type name and a view scope,
// and override what they look at.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <kiz_core/element/element.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core::testing {

class StubComponent : public element::ComponentObject {
 public:
  explicit StubComponent(std::string type = "Stub", std::optional<reactive::Owner> scope = std::nullopt)
      : type_(std::move(type)), scope_(scope) {}

  element::HostResult<bool> bind_prop(std::string_view, std::optional<element::HostValue>) override {
    return false;
  }
  void set_props(base::AnyBox) override {}
  void slot_changed(std::string_view, bool) override {}
  void children_changed(bool) override {}
  void dispose() override {}
  element::Element view() override { return element::Element::text_node(""); }
  std::string_view type_name() const override { return type_; }
  bool with_instance(std::move_only_function<void(const base::AnyRc&)>) override { return false; }
  std::optional<reactive::Owner> view_scope() const override { return scope_; }
  reactive::Owner child_owner() const override { return scope_.value_or(reactive::Owner::none()); }
  void adopt_owner(reactive::Owner) override {}
  void attach(uint32_t, reactive::Owner) override {}

 private:
  std::string type_;
  std::optional<reactive::Owner> scope_;
};

}  // namespace kiz_core::core::testing
