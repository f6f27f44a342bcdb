#include <dovra_reader/lib.hpp>

#include <cmath>

#include <kiz_core/element/environment.hpp>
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

}  // namespace dovra_reader
