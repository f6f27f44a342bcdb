#include <kiz_platform_windows/native.hpp>

#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/tree_outputs.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::native {

namespace {

using kiz_core::core::EventKind;
namespace payload = kiz_core::element::payload;
namespace rq = kiz_core::core::request;

// record_of: a copy of the view's native record; none for other kinds.
std::optional<view::NativeChild> record_of(const ViewRef& view) {
  const auto s = view->state();
  if (!s->native) return std::nullopt;
  return *s->native;
}

// send_error: an Error event {"message", "code"} when the node listens for
// errors; true when it was sent.
bool send_error(const Surface& surface, const ViewRef& view, std::string message) {
  uint32_t node = 0;
  {
    const auto s = view->state();
    if (!s->events.has(static_cast<uint8_t>(EventKind::Error))) return false;
    node = s->node_id;
  }
  if (!input::has_engine_link(surface)) return false;
  payload::Fields fields;
  fields.fields.push_back({"message", payload::field::Text{std::move(message)}});
  fields.fields.push_back(
      {"code", payload::field::Text{std::string(kUnavailableCode)}});
  input::dispatch_node_event(surface, node, EventKind::Error, std::move(fields));
  return true;
}

// report_once: tells the node once that its feature is unavailable.
void report_once(const Surface& surface, const ViewRef& view) {
  uint8_t kind = 0;
  {
    const auto s = view->state();
    if (!s->native || s->native->reported) return;
    kind = s->native->kind;
  }
  if (!send_error(surface, view, std::string(unavailable_message(kind)))) return;
  if (auto s = view->state_mut(); s->native) s->native->reported = true;
}

// answers: the requests after which the node waits for events (page loads,
// media positions, component calls).
bool answers(const kiz_core::core::PlatformRequest& r) noexcept {
  return std::holds_alternative<rq::Load>(r) || std::holds_alternative<rq::Reload>(r) ||
         std::holds_alternative<rq::GoBack>(r) || std::holds_alternative<rq::GoForward>(r) ||
         std::holds_alternative<rq::Seek>(r) || std::holds_alternative<rq::Native>(r);
}

// component_name: the name a component record carries.
std::optional<std::string> component_name(const kiz_core::base::AnyRc& record) {
  if (const auto* s = record.try_get<kiz_core::base::SharedStr>()) return std::string(s->view());
  if (const auto* s = record.try_get<std::string>()) return *s;
  return std::nullopt;
}

}  // namespace

std::string_view unavailable_message(uint8_t kind) noexcept {
  switch (kind) {
    case view::kind::kWebView: return "web views are not available on this platform";
    case view::kind::kVideo: return "videos are not available on this platform";
    default: return "native components are not available on this platform";
  }
}

void reset_components(ComponentTable& table) {
  ComponentTable live = std::exchange(table, {});
  for (auto& [node, instance] : live) {
    if (instance) instance->close();
  }
}

void NativeView::attach(Surface&, const ViewRef& view) {
  const uint8_t kind = view->kind();
  if (!is_native_kind(kind)) return;
  auto record = std::make_shared<view::NativeChild>();
  record->kind = kind;
  // The core tells a web-view node itself when it makes the node.
  record->reported = kind == view::kind::kWebView;
  view->state_mut()->native = std::move(record);
  KIZ_WARN(kTarget, "native: {}; node {} gets no native view",
           unavailable_message(kind), view->node_id());
}

void NativeView::destroy(Surface& surface, const ViewRef& view) {
  std::shared_ptr<view::NativeChild> record = std::exchange(view->state_mut()->native, nullptr);
  if (!record || record->kind != view::kind::kNativeComponent) return;
  std::shared_ptr<ComponentInstance> instance;
  {
    auto table = surface.native_components.write();
    auto it = table->find(view->node_id());
    if (it == table->end()) return;
    instance = std::move(it->second);
    table->erase(it);
  }
  if (instance) instance->close();
}

void NativeView::reposition(const ViewRef&) {}

void NativeView::handle_request(Surface& surface, const ViewRef& view,
                                const kiz_core::core::PlatformRequest& request) {
  const std::optional<view::NativeChild> record = record_of(view);
  if (!record) {
    KIZ_DEBUG(kTarget, "native: {} for node {}, which is not a native view",
              kiz_core::core::request_name(request), view->node_id());
    return;
  }
  const std::string_view why = unavailable_message(record->kind);
  KIZ_WARN(kTarget, "native: {} for node {} not done: {}",
           kiz_core::core::request_name(request), view->node_id(), why);
  if (answers(request)) {
    if (send_error(surface, view, std::string(why))) {
      if (auto s = view->state_mut(); s->native) s->native->reported = true;
    }
  }
}

void NativeView::set_props(Surface& surface, const ViewRef& view,
                           const std::optional<kiz_core::base::AnyRc>& record) {
  const std::optional<view::NativeChild> native = record_of(view);
  const auto* media = record ? record->try_get<kiz_core::core::MediaOutput>() : nullptr;
  const uint8_t wanted = media == nullptr ? 0
                         : media->video   ? view::kind::kVideo
                                          : view::kind::kWebView;
  if (!native || native->kind != wanted) {
    KIZ_DEBUG(kTarget, "native: props for a view of another kind");
    return;
  }
  KIZ_DEBUG(kTarget, "native: props for node {} not applied: {}", view->node_id(),
            unavailable_message(native->kind));
  report_once(surface, view);
}

void NativeView::set_component(Surface& surface, const ViewRef& view,
                               const std::optional<kiz_core::base::AnyRc>& record) {
  const std::optional<view::NativeChild> native = record_of(view);
  if (!native || native->kind != view::kind::kNativeComponent) {
    KIZ_DEBUG(kTarget, "native: a component for a view of another kind");
    return;
  }
  const std::optional<std::string> name = record ? component_name(*record) : std::nullopt;
  if (!name) {
    KIZ_DEBUG(kTarget, "native: a component record without a name for node {}",
              view->node_id());
    return;
  }
  // No component is registered on this platform.
  std::string message = "no native component is registered as `" + *name + "`";
  KIZ_WARN(kTarget, "native: {} (node {})", message, view->node_id());
  if (send_error(surface, view, std::move(message))) {
    if (auto s = view->state_mut(); s->native) s->native->reported = true;
  }
}

void NativeView::set_source(Surface& surface, const ViewRef& view, std::string_view source) {
  const std::optional<view::NativeChild> native = record_of(view);
  if (!native || native->kind == view::kind::kNativeComponent) {
    KIZ_DEBUG(kTarget, "native: a source for a view of another kind");
    return;
  }
  KIZ_DEBUG(kTarget, "native: source of {} bytes for node {} not shown: {}",
            source.size(), view->node_id(), unavailable_message(native->kind));
  report_once(surface, view);
}

}  // namespace kiz_platform_windows::native
