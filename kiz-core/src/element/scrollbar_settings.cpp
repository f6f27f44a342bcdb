#include <kiz_core/element/scrollbar_settings.hpp>

#include <array>
#include <string_view>

#include <kiz_core/base/log.hpp>
#include <kiz_core/element/json_host.hpp>

namespace kiz_core::element {

namespace {

Decoded<ScrollbarMode> read_mode(const HostValue& value) {
  if (std::optional<std::string> text = value.as_string()) {
    if (*text == "scrolling") return ScrollbarMode::Scrolling;
    if (*text == "hover") return ScrollbarMode::Hover;
    if (*text == "always") return ScrollbarMode::Always;
  }
  return std::unexpected(value.type_error(R"(one of "scrolling" | "hover" | "always")"));
}

Decoded<ScrollbarEntrance> read_entrance(const HostValue& value) {
  if (std::optional<std::string> text = value.as_string()) {
    if (*text == "fade") return ScrollbarEntrance::Fade;
    if (*text == "slideAndFade") return ScrollbarEntrance::SlideAndFade;
  }
  return std::unexpected(value.type_error(R"(one of "fade" | "slideAndFade")"));
}

Decoded<double> read_f64(const HostValue& value) { return value.to_f64(); }
Decoded<float> read_f32(const HostValue& value) { return value.to_f32(); }
Decoded<base::SharedStr> read_text(const HostValue& value) { return value.to_shared_str(); }

// Reads optional member `key` of `object` into `slot` (left as it is when the
// member is missing or null). Returns false with `error` set on failure.
template <class Slot, class F>
bool read_member(const HostValue& object, std::string_view key, F&& decode, Slot& slot,
                 std::string& error) {
  auto member = object.optional_property(key, std::forward<F>(decode));
  if (!member) {
    error = std::move(member.error());
    return false;
  }
  if (*member) slot = std::move(**member);
  return true;
}

constexpr std::string_view kExpectObject = "an object";

}  // namespace

Decoded<ScrollbarMotion> read_scrollbar_motion(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  ScrollbarMotion out;
  std::string error;
  const bool read = read_member(value, "idle", read_f64, out.idle, error) &&
                    read_member(value, "enter", read_f64, out.enter, error) &&
                    read_member(value, "exit", read_f64, out.exit, error) &&
                    read_member(value, "entrance", read_entrance, out.entrance, error) &&
                    read_member(value, "thumbHoverEntrance", read_entrance,
                                out.thumb_hover_entrance, error);
  if (!read) return std::unexpected(std::move(error));
  return out;
}

Decoded<ScrollbarPart> read_scrollbar_part(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  ScrollbarPart out;
  std::string error;
  // FIXME: `style` and `thumbStyle` are read (after `class` and after
  // `thumbClass`) once element styles exist; reading them cannot fail with
  // the JSON host, so their absence changes no message.
  const bool read = read_member(value, "class", read_text, out.class_, error) &&
                    read_member(value, "thumbClass", read_text, out.thumb_class, error) &&
                    read_member(value, "accessibilityLabel", read_text, out.accessibility_label,
                                error);
  if (!read) return std::unexpected(std::move(error));
  return out;
}

Decoded<ScrollbarSettings> read_scrollbar_settings(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error(kExpectObject));
  ScrollbarSettings out;
  std::string error;
  const bool read = read_member(value, "mode", read_mode, out.mode, error) &&
                    read_member(value, "motion", read_scrollbar_motion, out.motion, error) &&
                    read_member(value, "minThumbLength", read_f32, out.min_thumb_length, error) &&
                    read_member(value, "vertical", read_scrollbar_part, out.vertical, error) &&
                    read_member(value, "horizontal", read_scrollbar_part, out.horizontal, error);
  if (!read) return std::unexpected(std::move(error));
  return out;
}

Decoded<ScrollbarSettings> scrollbar_settings_from_json(const nlohmann::json& value) {
  JsonHost host;
  HostValue settings = host.push_copy(value);
  return read_scrollbar_settings(settings);
}

std::shared_ptr<const ScrollbarSettings> resolve_scrollbar_prop(const ScrollbarProp& prop) {
  struct Visitor {
    std::shared_ptr<const ScrollbarSettings> operator()(const nlohmann::json& json) const {
      Decoded<ScrollbarSettings> settings = scrollbar_settings_from_json(json);
      if (!settings) {
        KIZ_LOG_MODULE(base::Level::Warn, "js", "kiz_base::scrollbar", "`scrollbar`: {}",
                       settings.error());
        return nullptr;
      }
      return std::make_shared<const ScrollbarSettings>(std::move(*settings));
    }
    std::shared_ptr<const ScrollbarSettings> operator()(
        const std::shared_ptr<const ScrollbarSettings>& native) const {
      return native;
    }
  };
  return std::visit(Visitor{}, prop);
}

}  // namespace kiz_core::element
