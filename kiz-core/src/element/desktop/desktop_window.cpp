#include <kiz_core/element/desktop/desktop_window.hpp>

#include <memory>
#include <utility>

#include <kiz_core/element/node_event.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::element::desktop::desktop_window {

namespace {

// WindowEventHandler: the `Window` handler: stores what the platform
// reports in the window's signals, forwards close requests and closes the
// window when the platform closed it. A signal whose owner went meanwhile
// is skipped, not written.
struct WindowEventHandler {
  WindowSignals signals;
  SharedFn<void(uint8_t)> on_close_request;
  CloseHandler close;

  void operator()(const NodeEventPayload& payload) const {
    const auto* event = std::get_if<payload::Window>(&payload);
    if (event == nullptr) return;
    switch (event->code) {
      case 0:  // the state settled after moves and resizes
        if (signal_exists(signals.state.handle)) {
          signals.state.set(event->state ? std::optional<WindowStateRecord>(*event->state)
                                         : std::nullopt);
        }
        return;
      case 1:
        if (signal_exists(signals.metrics.handle)) signals.metrics.set(event->metrics);
        return;
      case 2: {  // a close request
        const uint8_t reason = event->reason;
        if (const SharedFn<void(uint8_t)> call = on_close_request) (*call)(reason);
        // The callback may have disposed the window's owner.
        if (signal_exists(signals.close_request.handle)) {
          const CloseRequest last = signals.close_request.get_untracked();
          signals.close_request.set(CloseRequest{last.count + 1, reason});
        }
        return;
      }
      case 3:  // closed by the platform
        if (const CloseHandler call = close) (*call)(event->reason);
        return;
      default:
        return;
    }
  }
};

// IdCarrier: the deleter of the descriptions a window element makes; it
// carries the window's id signal, so that the tree finds the signal of the
// window a node's description belongs to.
struct IdCarrier {
  Signal<WindowId> id;
  void operator()(const WindowOptions* options) const noexcept { delete options; }
};

// describe_with_id: `set_description` with a source whose descriptions
// carry `id`.
Element describe_with_id(Element element, SharedFn<WindowOptions()> source, Signal<WindowId> id) {
  element.bindings.push_back(make_shared_fn<void(ElementAttrs&)>([source, id](ElementAttrs& attrs) {
    const SharedFn<WindowOptions()> call = source;
    attrs.window = WindowDescription{
        std::shared_ptr<const WindowOptions>(new WindowOptions((*call)()), IdCarrier{id})};
  }));
  return element;
}

}  // namespace

std::optional<Signal<WindowId>> window_id_signal(const WindowDescription& description) {
  if (const IdCarrier* carrier = std::get_deleter<IdCarrier>(description.options)) return carrier->id;
  return std::nullopt;
}

std::vector<Element> build(DesktopWindowDescription description) {
  // 1.
  const WindowSignals signals =
      description.existing ? description.existing->signals : WindowSignals::make();
  // 2.
  signals.attributes.set(WindowAttributes{});
  // 3.
  const Signal<bool> closed = description.closed;
  const CloseHandler close = make_shared_fn<void(uint8_t)>(
      [closed, on_close = description.on_close](uint8_t reason) { on_closed(closed, on_close, reason); });
  std::shared_ptr<const WindowOptions> base = description.base;
  if (base == nullptr) base = std::make_shared<const WindowOptions>();
  const base::SharedStr label = base::SharedStr::from_string(base->id);
  // 4.
  OpenedWindows::register_(close, label, signals);
  (void)Owner::provide_context(DesktopWindowContext{close, label, signals.id, signals.state,
                                                    signals.metrics, signals.close_request,
                                                    signals.attributes});
  // 5.
  Element element;
  element.builtin = builtin::kDesktopWindow;
  auto modifiers = description.modifiers;
  auto sources = description.sources;
  element = describe_with_id(
      std::move(element),
      make_shared_fn<WindowOptions()>([base, modifiers, sources, attributes = signals.attributes] {
        return effective_options(*base,
                                 modifiers ? std::span<const WindowModifier>(*modifiers)
                                           : std::span<const WindowModifier>(),
                                 sources ? std::span<const AttributeSource>(*sources)
                                         : std::span<const AttributeSource>(),
                                 attributes);
      }),
      signals.id);
  const Owner owner = Owner::current();
  element.handlers.push_back(ElementHandler{
      event_kind::kWindow,
      make_shared_fn<void(const NodeEventPayload&)>(
          WindowEventHandler{signals, description.on_close_request, close}),
      owner});
  element.handlers.push_back(ElementHandler{
      event_kind::kDismiss,
      make_shared_fn<void(const NodeEventPayload&)>([close](const NodeEventPayload&) { (*close)(0); }),
      owner});
  if (const SharedFn<std::vector<Element>()> children = description.children) {
    std::vector<Element> made = (*children)();
    for (Element& child : made) element.children.push_back(std::move(child));
  }
  // 6.
  std::vector<Element> out;
  out.push_back(std::move(element));
  return out;
}

Element set_description(Element element, WindowOptions options) {
  element.attrs.window = WindowDescription{std::make_shared<const WindowOptions>(std::move(options))};
  return element;
}

Element set_description(Element element, SharedFn<WindowOptions()> source) {
  element.bindings.push_back(make_shared_fn<void(ElementAttrs&)>([source](ElementAttrs& attrs) {
    const SharedFn<WindowOptions()> call = source;
    attrs.window = WindowDescription{std::make_shared<const WindowOptions>((*call)())};
  }));
  return element;
}

WindowOptions effective_options(const WindowOptions& base, std::span<const WindowModifier> modifiers,
                                std::span<const AttributeSource> sources,
                                Signal<WindowAttributes> attributes) {
  // 1.
  WindowOptions options = base;
  // 2.
  for (const WindowModifier& modifier : modifiers) {
    if (const WindowModifier call = modifier) (*call)(options.attributes);
  }
  // 3.
  for (const AttributeSource& source : sources) {
    if (const auto* patch = std::get_if<WindowAttributes>(&source)) {
      options.attributes.apply(*patch);
    } else if (const auto* function = std::get_if<SharedFn<WindowAttributes()>>(&source)) {
      if (const SharedFn<WindowAttributes()> call = *function) options.attributes.apply((*call)());
    }
  }
  // 4.
  options.attributes.apply(attributes.get());
  return options;
}

bool open_state(const OpenCondition& condition, Signal<bool> closed) {
  bool holds = false;
  if (const bool* constant = std::get_if<bool>(&condition)) {
    holds = *constant;
  } else if (const auto* function = std::get_if<SharedFn<bool()>>(&condition)) {
    if (const SharedFn<bool()> call = *function) holds = (*call)();
  }
  if (holds) return !closed.get();
  element::reactive::untrack([closed] { closed.set(false); });
  return false;
}

void on_closed(Signal<bool> closed, const SharedFn<void(WindowClosed)>& on_close, uint8_t reason) {
  closed.set(true);
  if (const SharedFn<void(WindowClosed)> call = on_close) (*call)(WindowClosed{0, reason});
}

}  // namespace kiz_core::element::desktop::desktop_window
