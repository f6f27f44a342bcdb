#include <kiz_core/element/desktop/desktop_window.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/reactive/runtime.hpp>

#include "desktop/desktop_fixture.hpp"

namespace kiz_core::element::desktop {
namespace {

using testing::DesktopTest;
using testing::panic_message;

WindowAttributes titled(std::string title) {
  WindowAttributes patch;
  patch.title = std::move(title);
  return patch;
}

WindowModifier append_to_title(std::string suffix) {
  return make_shared_fn<void(WindowAttributes&)>([suffix](WindowAttributes& attributes) {
    attributes.title = attributes.title.value_or("") + suffix;
  });
}

AttributeSource source_of(std::function<WindowAttributes()> f) {
  return make_shared_fn<WindowAttributes()>(std::move(f));
}

using DesktopWindow = DesktopTest;

TEST_F(DesktopWindow, effective_options_layer_base_modifiers_sources_and_the_runtime_patch) {
  WindowOptions base;
  base.id = "prefs";
  base.kind = WindowKind::Dialog;
  base.attributes.title = "Base";
  base.attributes.min_size = Size{100, 50};
  base.attributes.resizable = false;

  WindowAttributes clears_min;
  clears_min.min_size = Nullable<Size>::null();
  WindowAttributes empty;

  struct Case {
    const char* name;
    std::vector<WindowModifier> modifiers;
    std::vector<AttributeSource> sources;
    WindowAttributes runtime;
    std::optional<std::string> title;
    bool min_size_cleared;
  };
  const std::vector<Case> cases = {
      {"base only", {}, {}, empty, "Base", false},
      {"modifiers in order", {append_to_title(" 1"), append_to_title(" 2")}, {}, empty, "Base 1 2", false},
      {"a literal source over the modifiers", {append_to_title(" 1")}, {titled("Literal")}, empty,
       "Literal", false},
      {"sources in order, a function last",
       {},
       {titled("Literal"), source_of([] { return titled("Computed"); })},
       empty,
       "Computed",
       false},
      {"an unset title leaves the earlier one", {}, {titled("Literal"), clears_min}, empty, "Literal", true},
      {"the runtime patch wins", {append_to_title(" 1")}, {titled("Literal")}, titled("Run time"),
       "Run time", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Signal<WindowAttributes> attributes = Signal<WindowAttributes>::new_(c.runtime);
    const WindowOptions options = desktop_window::effective_options(base, c.modifiers, c.sources, attributes);
    EXPECT_EQ(options.attributes.title, c.title);
    EXPECT_EQ(options.attributes.min_size.is_null(), c.min_size_cleared);
    if (!c.min_size_cleared) {
      EXPECT_EQ(options.attributes.min_size, Nullable<Size>(Size{100, 50}));
    }
    // What no layer sets comes from the base.
    EXPECT_EQ(options.id, "prefs");
    EXPECT_EQ(options.kind, WindowKind::Dialog);
    EXPECT_EQ(options.attributes.resizable, false);
  }
  // The base itself is left as it was.
  EXPECT_EQ(base.attributes.title, "Base");
}

// every_field: a patch that sets every attribute to a value other than
// its default.
WindowAttributes every_field() {
  WindowAttributes all;
  all.title = "All";
  all.title_bar = TitleBarOptions{TitleBarStyle::Hidden, 30.0f, Point{4, 5}};
  all.frame = FrameStyle::None;
  all.min_size = Size{10, 20};
  all.max_size = Size{800, 600};
  all.size_to_content = SizeToContent::Height;
  all.resizable = false;
  all.movable = false;
  all.minimizable = false;
  all.maximizable = false;
  all.closable = false;
  all.focusable = false;
  all.activate = false;
  all.close_on_press = true;
  all.close_on_escape = true;
  all.close_on_blur = true;
  all.level = WindowLevel::Floating;
  all.taskbar = false;
  all.workspaces = WindowWorkspaces::All;
  all.pointer_events = WindowPointerEvents::None;
  all.transparent = true;
  all.backdrop = WindowBackdrop::Hud;
  all.shadow = false;
  all.progress = WindowProgress{0.5f, ProgressState::Paused};
  return all;
}

TEST_F(DesktopWindow, applying_a_patch_overwrites_exactly_the_fields_it_sets) {
  WindowAttributes onto_empty;
  onto_empty.apply(every_field());
  EXPECT_EQ(onto_empty, every_field());

  WindowAttributes kept = every_field();
  kept.apply(WindowAttributes{});
  EXPECT_EQ(kept, every_field());

  // A null clears what can be cleared; an unset field next to it stays.
  WindowAttributes clearing;
  clearing.min_size = Nullable<Size>::null();
  clearing.progress = Nullable<WindowProgress>::null();
  clearing.resizable = true;
  WindowAttributes cleared = every_field();
  cleared.apply(clearing);
  EXPECT_TRUE(cleared.min_size.is_null());
  EXPECT_TRUE(cleared.progress.is_null());
  EXPECT_EQ(cleared.resizable, true);
  EXPECT_EQ(cleared.max_size, every_field().max_size);
  EXPECT_EQ(cleared.title, "All");
}

TEST_F(DesktopWindow, the_description_follows_its_reactive_inputs) {
  const Signal<std::string> subtitle = Signal<std::string>::new_("a");
  const Signal<WindowAttributes> attributes = Signal<WindowAttributes>::new_(WindowAttributes{});
  const std::vector<AttributeSource> sources = {
      source_of([subtitle] { return titled("Feed " + subtitle.get()); })};
  std::vector<std::string> seen;
  effect([&] {
    const WindowOptions options = desktop_window::effective_options(WindowOptions{}, {}, sources, attributes);
    seen.push_back(options.attributes.title.value_or("-"));
  });
  subtitle.set("b");
  attributes.set(titled("Pinned"));
  attributes.set(titled("Pinned"));  // equal: nobody runs again
  subtitle.set("c");                 // still read; the patch still wins
  EXPECT_EQ(seen, (std::vector<std::string>{"Feed a", "Feed b", "Pinned", "Pinned"}));
}

TEST_F(DesktopWindow, building_makes_one_window_node_with_its_handlers_children_and_description) {
  DesktopWindowDescription made = description("reader");
  made.children = make_shared_fn<std::vector<Element>()>([] {
    std::vector<Element> out;
    out.push_back(Element::text_node("one"));
    out.push_back(Element::text_node("two"));
    return out;
  });
  made.sources = std::make_shared<const std::vector<AttributeSource>>(
      std::vector<AttributeSource>{titled("Reader")});
  std::vector<Element> built = desktop_window::build(std::move(made));

  ASSERT_EQ(built.size(), 1u);
  const Element& window = built[0];
  EXPECT_EQ(window.builtin, builtin::kDesktopWindow);
  ASSERT_EQ(window.handlers.size(), 2u);
  EXPECT_EQ(window.handlers[0].kind, event_kind::kWindow);
  EXPECT_EQ(window.handlers[1].kind, event_kind::kDismiss);
  EXPECT_EQ(window.handlers[0].owner, scope);
  ASSERT_EQ(window.children.size(), 2u);
  EXPECT_EQ(*window.children[0].text, "one");
  EXPECT_EQ(*window.children[1].text, "two");
  // The description is a binding: the static slot stays empty.
  EXPECT_EQ(window.attrs.window.options, nullptr);
  const ElementAttrs resolved = Element::resolved_attrs(window);
  ASSERT_NE(resolved.window.options, nullptr);
  EXPECT_EQ(resolved.window.options->id, "reader");
  EXPECT_EQ(resolved.window.options->attributes.title, "Reader");
}

TEST_F(DesktopWindow, the_context_reaches_the_content_and_an_inner_window_shadows_it) {
  std::vector<std::string> seen;
  DesktopWindowDescription outer = description("outer");
  outer.children = make_shared_fn<std::vector<Element>()>([&] {
    seen.emplace_back(Owner::context<DesktopWindowContext>()->label.view());
    std::vector<Element> inner = desktop_window::build(description("inner"));
    seen.emplace_back(Owner::context<DesktopWindowContext>()->label.view());
    return inner;
  });
  EXPECT_FALSE(Owner::context<DesktopWindowContext>().has_value());
  (void)desktop_window::build(std::move(outer));
  EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));

  const std::optional<DesktopWindowContext> context = Owner::context<DesktopWindowContext>();
  ASSERT_TRUE(context.has_value());
  ASSERT_TRUE(context->id && context->state && context->metrics && context->close_request &&
              context->attributes);
  EXPECT_EQ(context->id->get_untracked().id, 0u);
  EXPECT_EQ(context->id->get_untracked().executor.lock(), rt.executor);
  EXPECT_FALSE(context->state->get_untracked().has_value());
  EXPECT_EQ(context->close_request->get_untracked(), CloseRequest{});
  // Its close handler closes the inner window.
  (*context->close)(4);
  ASSERT_EQ(closes->size(), 1u);
  EXPECT_EQ(closes->back(), (WindowClosed{0, 4}));
}

TEST_F(DesktopWindow, an_existing_entry_keeps_its_signals_and_its_patch_is_reset) {
  (void)desktop_window::build(description("kept"));
  const OpenedWindowEntry first = OpenedWindows::signal().get_untracked()->front();
  first.signals.attributes.set(titled("Changed at run time"));
  first.signals.metrics.set(WindowMetrics{{1, 2, 3}, 4});

  DesktopWindowDescription again = description("kept");
  again.existing = first;
  std::vector<Element> built = desktop_window::build(std::move(again));
  const OpenedWindowEntry second = OpenedWindows::signal().get_untracked()->back();
  EXPECT_EQ(second.signals.id, first.signals.id);
  EXPECT_EQ(second.signals.metrics, first.signals.metrics);
  EXPECT_EQ(first.signals.metrics.get_untracked(), (WindowMetrics{{1, 2, 3}, 4}));
  EXPECT_EQ(first.signals.attributes.get_untracked(), WindowAttributes{});
  // A new build is a new registration with a new label.
  EXPECT_NE(second.label.data(), first.label.data());
  EXPECT_EQ(Element::resolved_attrs(built[0]).window.options->attributes.title, std::nullopt);
}

TEST_F(DesktopWindow, window_events_go_to_their_signals_by_sub_kind) {
  struct Case {
    const char* name;
    NodeEventPayload payload;
    bool state = false;
    bool metrics = false;
    std::optional<CloseRequest> close_request;
    std::vector<uint8_t> requests;
    std::vector<WindowClosed> closes;
  };
  auto state_event = [] {
    payload::Window event;
    event.code = 0;
    event.state = std::make_unique<WindowStateRecord>();
    event.state->frame = payload::WindowBounds{{10, 20}, {300, 200}};
    event.state->screen = 7;
    return NodeEventPayload(std::in_place_type<payload::Window>, std::move(event));
  };
  auto metrics_event = [] {
    payload::Window event;
    event.code = 1;
    event.metrics = WindowMetrics{{28, 0, 8}, 3};
    return NodeEventPayload(std::in_place_type<payload::Window>, std::move(event));
  };
  std::vector<Case> cases;
  cases.push_back({"state", state_event(), true});
  cases.push_back({"metrics", metrics_event(), false, true});
  cases.push_back({"close request", window_event(2, 3), false, false, CloseRequest{1, 3}, {3}});
  cases.push_back({"closed", window_event(3, 2), false, false, std::nullopt, {}, {WindowClosed{0, 2}}});
  cases.push_back({"sub-kind 5", window_event(5, 1)});
  cases.push_back({"not a window payload", NodeEventPayload(std::in_place_type<payload::Text>)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    closes->clear();
    close_requests->clear();
    DesktopWindowDescription made = description("events");
    const Signal<bool> closed = made.closed;
    std::vector<Element> built = desktop_window::build(std::move(made));
    const OpenedWindowEntry entry = OpenedWindows::signal().get_untracked()->back();

    handler(built[0], event_kind::kWindow).call(c.payload);

    const std::optional<WindowStateRecord> state = entry.signals.state.get_untracked();
    EXPECT_EQ(state.has_value(), c.state);
    if (c.state && state) {
      EXPECT_EQ(state->screen, 7u);
      EXPECT_EQ(state->frame.size.width, 300.0f);
    }
    EXPECT_EQ(entry.signals.metrics.get_untracked() != WindowMetrics{}, c.metrics);
    EXPECT_EQ(entry.signals.close_request.get_untracked(), c.close_request.value_or(CloseRequest{}));
    EXPECT_EQ(*close_requests, c.requests);
    EXPECT_EQ(*closes, c.closes);
    EXPECT_EQ(closed.get_untracked(), !c.closes.empty());
  }
}

TEST_F(DesktopWindow, close_requests_count_up_and_keep_the_last_reason) {
  std::vector<Element> built = desktop_window::build(description("requests"));
  const OpenedWindowEntry entry = OpenedWindows::signal().get_untracked()->back();
  handler(built[0], event_kind::kWindow).call(window_event(2, 1));
  handler(built[0], event_kind::kWindow).call(window_event(2, 1));
  handler(built[0], event_kind::kWindow).call(window_event(2, 4));
  EXPECT_EQ(entry.signals.close_request.get_untracked(), (CloseRequest{3, 4}));
  EXPECT_EQ(*close_requests, (std::vector<uint8_t>{1, 1, 4}));
}

TEST_F(DesktopWindow, a_close_request_after_the_owner_went_calls_back_but_writes_nothing) {
  const Owner window_scope = new_scope();
  std::vector<Element> built = under(window_scope, [&] { return desktop_window::build(description("gone")); });
  const OpenedWindowEntry entry = OpenedWindows::signal().get_untracked()->back();
  const HandlerFn function = handler(built[0], event_kind::kWindow).handler;
  NodeHandle::dispose(window_scope.node);
  ASSERT_FALSE(entry.signals.close_request.is_alive());

  (*function)(window_event(2, 3));
  (*function)(window_event(0));
  (*function)(window_event(1));
  EXPECT_EQ(*close_requests, std::vector<uint8_t>{3});
  // The signals themselves stop the program once their owner is gone.
  EXPECT_EQ(panic_message([&] { (void)entry.signals.close_request.get_untracked(); }),
            "a signal read or written after its owner was disposed");
}

TEST_F(DesktopWindow, a_dismissal_and_a_closed_event_close_with_their_reasons) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t reason;
    WindowClosed expected;
  };
  const Case cases[] = {
      {"dismissal", event_kind::kDismiss, 9, WindowClosed{0, 0}},
      {"closed by the platform", event_kind::kWindow, 2, WindowClosed{0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closes->clear();
    DesktopWindowDescription made = description("closing");
    const Signal<bool> closed = made.closed;
    std::vector<Element> built = desktop_window::build(std::move(made));
    handler(built[0], c.kind).call(window_event(3, c.reason));
    EXPECT_TRUE(closed.get_untracked());
    EXPECT_EQ(*closes, std::vector<WindowClosed>{c.expected});
  }
  // Without a close callback the flag is still set.
  DesktopWindowDescription quiet = description("quiet");
  quiet.on_close = nullptr;
  const Signal<bool> closed = quiet.closed;
  std::vector<Element> built = desktop_window::build(std::move(quiet));
  handler(built[0], event_kind::kDismiss).call(NodeEventPayload{});
  EXPECT_TRUE(closed.get_untracked());
}

TEST_F(DesktopWindow, a_closed_conditional_window_stays_closed_until_its_condition_returns) {
  const Signal<bool> wanted = Signal<bool>::new_(true);
  const Signal<bool> closed = Signal<bool>::new_(false);
  const Signal<int> tick = Signal<int>::new_(0);
  const OpenCondition condition = make_shared_fn<bool()>([wanted, tick] {
    (void)tick.get();
    return wanted.get();
  });
  std::vector<bool> open;
  effect([&] { open.push_back(desktop_window::open_state(condition, closed)); });

  ASSERT_EQ(open, std::vector<bool>{true});
  desktop_window::on_closed(closed, nullptr, 0);  // the user closes it
  EXPECT_TRUE(closed.get_untracked());
  EXPECT_FALSE(open.back());
  tick.set(1);  // asked again while the condition holds: it stays closed
  EXPECT_EQ(open.size(), 3u);
  EXPECT_FALSE(open.back());
  wanted.set(false);  // the condition ends: the flag is cleared
  EXPECT_FALSE(closed.get_untracked());
  EXPECT_FALSE(open.back());
  wanted.set(true);  // and the window opens again
  EXPECT_TRUE(open.back());
}

TEST_F(DesktopWindow, open_state_of_constant_conditions) {
  const Signal<bool> closed = Signal<bool>::new_(true);
  EXPECT_FALSE(desktop_window::open_state(OpenCondition{true}, closed));
  EXPECT_TRUE(closed.get_untracked());
  EXPECT_FALSE(desktop_window::open_state(OpenCondition{false}, closed));
  EXPECT_FALSE(closed.get_untracked());
  EXPECT_TRUE(desktop_window::open_state(OpenCondition{true}, closed));
}

TEST_F(DesktopWindow, signals_notify_only_on_changes_and_a_nan_always_changes) {
  const WindowSignals signals = WindowSignals::make();
  int state_runs = 0, metrics_runs = 0, request_runs = 0, id_runs = 0;
  effect([&] {
    (void)signals.state.get();
    ++state_runs;
  });
  effect([&] {
    (void)signals.metrics.get();
    ++metrics_runs;
  });
  effect([&] {
    (void)signals.close_request.get();
    ++request_runs;
  });
  effect([&] {
    (void)signals.id.get();
    ++id_runs;
  });

  signals.state.set(std::nullopt);                         // absent again
  signals.state.set(WindowStateRecord{});                  // present
  signals.state.set(WindowStateRecord{});                  // equal
  signals.metrics.set(WindowMetrics{});                    // equal
  const float nan = std::numeric_limits<float>::quiet_NaN();
  signals.metrics.set(WindowMetrics{{nan, 0, 0}, 0});
  signals.metrics.set(WindowMetrics{{nan, 0, 0}, 0});      // NaN equals nothing
  signals.close_request.set(CloseRequest{0, 0});           // equal
  signals.close_request.set(CloseRequest{0, 1});           // the reason alone
  signals.id.set(WindowId{rt.executor, 0});                // ids always notify
  EXPECT_EQ(state_runs, 2);
  EXPECT_EQ(metrics_runs, 3);
  EXPECT_EQ(request_runs, 2);
  EXPECT_EQ(id_runs, 2);
}

TEST_F(DesktopWindow, plain_descriptions_replace_the_slot_and_compare_by_value) {
  WindowOptions first;
  first.id = "a";
  Element element = desktop_window::set_description(Element{}, first);
  const std::shared_ptr<const WindowOptions> held = element.attrs.window.options;
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(element.attrs.is_plain());
  // A second description replaces the first: a new box with equal options.
  element = desktop_window::set_description(std::move(element), first);
  EXPECT_NE(element.attrs.window.options, held);
  EXPECT_EQ(element.attrs.window, WindowDescription{held});

  struct Case {
    const char* name;
    WindowDescription a, b;
    bool equal;
  };
  const auto of = [](std::string id) {
    WindowOptions options;
    options.id = std::move(id);
    return WindowDescription{std::make_shared<const WindowOptions>(std::move(options))};
  };
  const Case cases[] = {
      {"none and none", {}, {}, true},
      {"none and some", {}, of("a"), false},
      {"equal options in two boxes", of("a"), of("a"), true},
      {"other options", of("a"), of("b"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST_F(DesktopWindow, building_without_a_runtime_stops_the_program) {
  DesktopWindowDescription made = description("orphan");
  kiz_core::reactive::ReactiveRuntime* saved = kiz_core::reactive::ReactiveRuntime::swap_current(nullptr);
  const std::optional<std::string> message = panic_message([&] { (void)desktop_window::build(made); });
  kiz_core::reactive::ReactiveRuntime::set_current(saved);
  EXPECT_EQ(message, std::string(kiz_core::reactive::kNoRuntime));
}

}  // namespace
}  // namespace kiz_core::element::desktop
