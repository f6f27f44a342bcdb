#include <dovra_reader/lib.hpp>

#include <cmath>

#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace dovra_reader {

namespace ambient = kiz_core::element::ambient;
namespace task = kiz_core::element::task;
using kiz_core::element::make_shared_fn;
using kiz_core::style::StyleInput;
using kiz_core::style::StyleProperty;

namespace {

// with_style: `element` with `property` set from a raw value; a value the
// property refuses is a programming error of the view.
Element with_style(Element element, uint8_t property, StyleInput input) {
  kiz_core::style::StyleParseResult value = kiz_core::style::parse_property_value(property, input);
  KIZ_ASSERT(value.has_value(), "a view sets a valid style value");
  return std::move(element).set_style(property, std::move(*value));
}

Element plain_box() { return Element{}; }

}  // namespace

AppState AppState::make() {
  return AppState{
      Signal<PostList>::new_({}),
      Signal<PostList>::new_({}),
      Signal<FeedSource>::new_(FeedSource::V2ex),
      Signal<std::optional<FeedItem>>::new_(std::nullopt),
      Signal<std::string>::new_(std::string(kStatusConnecting)),
      Signal<std::string>::new_(std::string(kUpdatedNever)),
      Signal<bool>::new_(false),
  };
}

bool shows_wide(bool environment_check, float width) {
  return environment_check && !(width < kWideBreakpoint);
}

Element App::view() {
  const AppState state = AppState::make();
  state_ = state;
  refresh(state.refresh_signals());
  (void)ambient::interval(task::Duration{kRefreshPeriodSeconds, 0},
                          [signals = state.refresh_signals()] { refresh(signals); });
  (void)ambient::on_back([selected = state.selected] {
    if (!selected.get_untracked().has_value()) return false;
    selected.set(std::nullopt);
    return true;
  });

  Element root = plain_box();
  root = with_style(std::move(root), StyleProperty::FlexGrow, StyleInput::number(1));
  root = with_style(std::move(root), StyleProperty::FlexShrink, StyleInput::number(1));
  root = with_style(std::move(root), StyleProperty::FlexBasis, StyleInput::number(0));
  root = with_style(std::move(root), StyleProperty::FlexDirection, StyleInput::text("column"));
  root = with_style(std::move(root), StyleProperty::BackgroundColor, StyleInput::text("#F5F6F7"));
  root = with_style(std::move(root), StyleProperty::Color, StyleInput::text("#1F2329"));

  // The two regions' conditions are exact complements: the width read is
  // tracked, the environment check is not.
  auto wide_now = [] {
    const bool check = ambient::environment_check();
    return shows_wide(check, ambient::environment_size().first);
  };
  root = std::move(root).push_child(Element::from_closures(
      make_shared_fn<uint8_t()>([wide_now] { return static_cast<uint8_t>(wide_now() ? 0 : 1); }),
      make_shared_fn<Element()>([state] { return narrow_shell(state); })));
  root = std::move(root).push_child(Element::from_closures(
      make_shared_fn<uint8_t()>([wide_now] { return static_cast<uint8_t>(wide_now() ? 1 : 0); }),
      make_shared_fn<Element()>([state] { return wide_shell(state); })));
  return root;
}

// --- Registration ---------------------------------------------------------------

namespace {

namespace script = kiz_core::element::script;
using kiz_core::element::HostResult;
using kiz_core::element::HostValue;

// AppComponent: the hooks of the App's once-wrapper. The App has no props.
struct AppComponent {
  struct Props {};
  static constexpr std::string_view kTypeName = kAppTypePath;
  static void apply_props(Props&, Props) {}
  static HostResult<bool> bind_prop_by_name(Props&, std::string_view name,
                                            std::optional<HostValue>) {
    return kiz_core::element::unknown_prop(name);
  }
  static void make_props(Props&) {}
  static Element build_view(Props&, uint32_t) {
    App app;
    return app.view();
  }
};

// HostedApp: the App as a host instantiates it by its type path.
class HostedApp final : public script::HostedComponent {
 public:
  std::expected<void, std::string> set_prop(std::string_view name,
                                            std::optional<kiz_core::base::AnyRc>) override {
    return std::unexpected(std::string(kiz_core::element::unknown_prop(name).error()));
  }
  void once_set_props(const kiz_core::base::AnyBox&) override {}
  void set_slot(std::string_view name, bool present) override {
    wrapper_.slot_changed(name, present);
  }
  void set_has_children(bool present) override { wrapper_.children_changed(present); }
  void dispose() override { wrapper_.dispose(); }
  Element once_view() override { return wrapper_.view(); }
  std::string_view component_type_name() const override { return kAppTypePath; }
  std::optional<kiz_core::base::AnyBox> with_handle(
      std::move_only_function<kiz_core::base::AnyBox(const kiz_core::base::AnyRc&)> f) override {
    std::optional<kiz_core::base::AnyBox> out;
    (void)wrapper_.with_instance(
        [&](const kiz_core::base::AnyRc& handle) { out.emplace(f(handle)); });
    return out;
  }
  std::optional<kiz_core::reactive::Owner> view_owner() const override {
    return wrapper_.view_scope();
  }
  kiz_core::reactive::Owner content_owner() const override { return wrapper_.child_owner(); }
  void adopt_owner(kiz_core::reactive::Owner owner) override { wrapper_.adopt_owner(owner); }
  void attach(uint32_t id, kiz_core::reactive::Owner owner) override {
    wrapper_.attach(id, owner);
  }

 private:
  kiz_core::element::OnceComponent<AppComponent> wrapper_{AppComponent::Props{}};
};

std::unique_ptr<script::HostedComponent> make_hosted_app() {
  return std::make_unique<HostedApp>();
}

}  // namespace

script::ScriptModule App::register_() {
  script::ScriptModule module = script::ScriptModule::new_();
  module.specifier = kNativeSetSpecifier;
  script::Registry::register_component(
      module,
      script::Registry::register_type(
          kAppTypePath, "The reader's root component.", &script::empty_schema<script::PropSpec>,
          &script::empty_schema<script::EventSpec>, &script::empty_schema<script::RuntimeMethod>,
          0, 0),
      &make_hosted_app, kiz_core::base::type_id<App>(),
      std::span<const script::ScriptClass* const>());
  return module;
}

Element App::root() {
  return Element::new_(kiz_core::element::make_once_component<AppComponent>(AppComponent::Props{}));
}

}  // namespace dovra_reader
