#include <kiz_base/lib/widget_schemas.hpp>

#include <cmath>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/prop_values.hpp>
#include <kiz_base/lib/schema.hpp>
#include <kiz_base/scrollbar/scroll_target.hpp>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostValueKind;

constexpr std::string_view kScrollbarModes[] = {"scrolling", "hover", "always"};
const std::string kScrollbarModeText = R"(one of "scrolling" | "hover" | "always")";
const WordList kScrollbarModeWords{kScrollbarModes, kScrollbarModeText};

Decoded<float> to_f32(const HostValue& v) { return v.to_f32(); }
Decoded<bool> to_bool(const HostValue& v) { return v.to_bool(); }
Decoded<kiz_core::base::SharedStr> to_text(const HostValue& v) { return v.to_shared_str(); }
Decoded<double> to_f64(const HostValue& v) { return v.to_f64(); }
Decoded<uint64_t> to_u64(const HostValue& v) { return v.to_u64(); }

// A number of milliseconds; a number that is not finite or does not fit
// gives the default.
std::chrono::nanoseconds millis_or(std::optional<double> ms, std::chrono::nanoseconds fallback) {
  if (!ms || !std::isfinite(*ms) || *ms < 0.0 || *ms > 9.2e15) return fallback;
  return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(*ms * 1e6)));
}

}  // namespace

Decoded<StyleObject> to_style_object(const HostValue& value) {
  if (value.is_nullish()) return StyleObject{nullptr};
  return StyleObject{value.to_json()};
}

Decoded<kiz_core::element::ScrollbarMode> to_scrollbar_mode(const HostValue& value) {
  Decoded<uint8_t> code = decode_word(value, kScrollbarModeWords);
  if (!code) return std::unexpected(std::move(code.error()));
  return static_cast<kiz_core::element::ScrollbarMode>(*code);
}

Decoded<ToastMotion> ToastMotion::from_host(const HostValue& value) {
  ToastMotion out;
  if (value.is_nullish()) return out;
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error("an object"));
  auto duration = value.optional_property("duration", &to_f64);
  if (!duration) return std::unexpected(std::move(duration.error()));
  out.duration = millis_or(*duration, out.duration);
  auto exit = value.optional_property("exitDuration", &to_f64);
  if (!exit) return std::unexpected(std::move(exit.error()));
  out.exit_duration = millis_or(*exit, out.exit_duration);
  auto peek = value.optional_property("collapsedPeek", &to_f32);
  if (!peek) return std::unexpected(std::move(peek.error()));
  if (*peek) out.collapsed_peek = **peek;
  auto gap = value.optional_property("expandedGap", &to_f32);
  if (!gap) return std::unexpected(std::move(gap.error()));
  if (*gap) out.expanded_gap = **gap;
  auto step = value.optional_property("collapsedScaleStep", &to_f32);
  if (!step) return std::unexpected(std::move(step.error()));
  if (*step) out.collapsed_scale_step = **step;
  auto visible = value.optional_property("collapsedVisible", &to_u64);
  if (!visible) return std::unexpected(std::move(visible.error()));
  if (*visible) out.collapsed_visible = **visible;
  return out;
}

std::vector<PropSpec> scrollbar_prop_names(TypeCollector&) {
  std::vector<PropSpec> out;
  out.reserve(8);
  out.push_back(value_prop("scroll", &decode_plain<&scrollbar::to_scroll_target>));
  out.push_back(value_prop("axis", &decode_plain<&to_orientation>));
  out.push_back(value_prop("mode", &decode_plain<&to_scrollbar_mode>));
  out.push_back(value_prop("motion", &decode_plain<&kiz_core::element::read_scrollbar_motion>));
  out.push_back(value_prop("minThumbLength", &decode_plain<&to_f32>));
  out.push_back(value_prop("thumbClass", &decode_optional<&to_text>));
  out.push_back(value_prop("thumbStyle", &decode_plain<&to_element_style>));
  out.push_back(value_prop("accessibilityLabel", &decode_optional<&to_text>));
  return out;
}

std::vector<PropSpec> toast_stack_prop_names(TypeCollector&) {
  std::vector<PropSpec> out;
  out.reserve(4);
  out.push_back(value_prop("motion", &decode_plain<&ToastMotion::from_host>));
  out.push_back(value_prop("placement", &decode_plain<&to_toast_placement>));
  out.push_back(value_prop("closeOnEscape", &decode_plain<&to_bool>));
  out.push_back(children_prop());
  return out;
}

std::vector<EventSpec> toast_stack_event_names(TypeCollector&) {
  std::vector<EventSpec> out;
  out.reserve(2);
  out.push_back(payload_event("expandedChange"));
  out.push_back(void_event("cancel"));
  return out;
}

PropSpec render_prop(std::string_view name, PropDecoder decode, uint8_t optional) {
  return PropSpec{fmt::format(kRenderTemplate, ""), name, {}, decode, optional, PropKind::Render};
}

}  // namespace kiz_base::lib
