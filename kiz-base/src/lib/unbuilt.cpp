#include <kiz_base/lib/unbuilt.hpp>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>

namespace kiz_base::lib {

namespace {

using kiz_core::base::AnyBox;
using kiz_core::base::AnyRc;
using kiz_core::element::Element;
using kiz_core::reactive::Owner;

class UnbuiltComponent final : public HostedComponent {
 public:
  explicit UnbuiltComponent(std::string_view type_path) : type_path_(type_path) {}

  std::expected<void, std::string> set_prop(std::string_view name,
                                            std::optional<AnyRc> value) override {
    { std::optional<AnyRc> released = std::move(value); }
    return std::unexpected(
        fmt::format("`{}`: `{}` is not built in this build", name, type_path_));
  }
  void once_set_props(const AnyBox&) override {}
  void set_slot(std::string_view, bool) override {}
  void set_has_children(bool) override {}
  void dispose() override {}
  Element once_view() override {
    if (!viewed_) {
      viewed_ = true;
      KIZ_WARN(kUnbuiltTarget, "{}: this widget is not built in this build; it renders nothing",
                   type_path_);
    }
    return Element();
  }
  std::string_view component_type_name() const override { return type_path_; }
  std::optional<AnyBox> with_handle(std::move_only_function<AnyBox(const AnyRc&)>) override {
    return std::nullopt;
  }
  std::optional<Owner> view_owner() const override { return std::nullopt; }
  Owner content_owner() const override { return parent_owner_; }
  void adopt_owner(Owner owner) override {
    if (viewed_ || !owner.is_live()) return;
    for (std::optional<Owner> walk = parent_owner_; walk && !walk->is_none(); walk = walk->parent()) {
      if (*walk == owner) return;
    }
    parent_owner_ = owner;
  }
  void attach(uint32_t component_id, Owner owner) override {
    component_id_ = component_id;
    parent_owner_ = owner;
  }

 private:
  std::string_view type_path_;
  Owner parent_owner_ = Owner::none();
  uint32_t component_id_ = 0;
  bool viewed_ = false;
};

}  // namespace

std::unique_ptr<HostedComponent> make_unbuilt(std::string_view type_path) {
  return std::make_unique<UnbuiltComponent>(type_path);
}

}  // namespace kiz_base::lib
