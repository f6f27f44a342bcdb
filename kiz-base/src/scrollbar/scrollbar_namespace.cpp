// The script namespace `Scrollbar`: `Scrollbar.setTheme(theme?)` sets the
// look of the scroll bars the framework makes for scrollable nodes.
#include <memory>

#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/script/request_list.hpp>

#include <kiz_base/scrollbar/scrollbar.hpp>
#include <kiz_base/scrollbar/view_scrollbar.hpp>

namespace kiz_base::scrollbar {

namespace {

namespace script = kiz_core::element::script;
using kiz_core::element::ScriptHost;
using script::HostError;
using script::PlatformAction;

// set_theme: decodes `theme` (nullish: no theme) and answers the action
// that appends the request handing the framework `ViewScrollbar::for_node`
// with that theme, shared (no theme: the factory makes no bars).
std::expected<PlatformAction, HostError> set_theme(ScriptHost& host) {
  HostValue argument(host, host.argument(0));
  std::optional<ScrollbarTheme> theme;
  if (!argument.is_nullish()) {
    Decoded<ScrollbarTheme> decoded = to_scrollbar_theme(argument);
    if (!decoded) return std::unexpected(HostError::argument(decoded.error(), "Scrollbar.setTheme", "theme"));
    theme = std::move(*decoded);
  }
  return PlatformAction([theme = std::move(theme)](script::PlatformRequestList* requests) mutable {
    std::shared_ptr<const ScrollbarTheme> shared;
    if (theme) shared = std::make_shared<const ScrollbarTheme>(std::move(*theme));
    auto factory = std::make_shared<script::ScrollbarFactory>();
    factory->make = [shared](const std::shared_ptr<const kiz_core::element::ScrollbarSettings>&,
                             uint32_t node, bool horizontal) {
      return ViewScrollbar::for_node(ThemeSource{nullptr, nullptr, shared}, node, horizontal);
    };
    requests->push_scrollbar_factory(std::move(factory));
  });
}

constexpr script::ScriptParam kThemeParams[] = {{"theme", &script::no_type_text, true}};

constexpr script::ScriptMember kMembers[] = {
    {script::CallMode::Request, &set_theme, "setTheme", "", kThemeParams,
     &script::collects_nothing, {}, nullptr, script::MemberKind::Function},
};

constexpr script::NamespaceDescriptor kNamespace{"Scrollbar", Scrollbar::kTypePath, kMembers, {}};

}  // namespace

script::ScriptModule& Scrollbar::register_namespace(script::ScriptModule& module) {
  return script::Registry::register_namespace(module, kNamespace);
}

}  // namespace kiz_base::scrollbar
