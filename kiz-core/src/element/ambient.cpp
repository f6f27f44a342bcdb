// Ambient slots of the reactive runtime: the core's entry points, the
// getters, and the two helpers they use (font shorthand, placement check).
#include <kiz_core/element/ambient.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/reactive/current_runtime.hpp>

namespace kiz_core::element::ambient {

using base::AnyRc;
using base::type_id;
using reactive::Comparator;
using reactive::EqualityMode;
using reactive::kNoneIndex;
using reactive::ObserverGuard;
using reactive::OwnerObserverGuard;

namespace {

constexpr std::string_view kSignalNoun = "a signal";

using InstallRuntime = reactive::CurrentRuntime;

// Slot creation: a signal that no component owns, made untracked and, when
// no batch is open, inside a batch of its own.
NodeHandle make_slot_signal(ReactiveRuntime& runtime, AnyRc initial, EqualityMode mode,
                            Comparator comparator) {
  OwnerObserverGuard restore(runtime);
  runtime.owner = kNoneIndex;
  runtime.observer = kNoneIndex;
  if (runtime.pending.has_value()) return runtime.create_signal(std::move(initial), mode, comparator);
  const bool nested = runtime.open_batch();
  const NodeHandle handle = runtime.create_signal(std::move(initial), mode, comparator);
  runtime.end_batch(nested);
  return handle;
}

bool same_screens(const ScreenList& a, const ScreenList& b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return *a == *b;
}

bool screens_equal(const AnyRc& a, const AnyRc& b) {
  const ScreenList* x = a.try_get<ScreenList>();
  const ScreenList* y = b.try_get<ScreenList>();
  if (x == nullptr || y == nullptr) return (x == nullptr) == (y == nullptr);
  return same_screens(*x, *y);
}

NodeHandle lazy_signal(ReactiveRuntime& runtime, LazySignal which) {
  std::optional<NodeHandle>& slot = runtime.lazy_signals[static_cast<std::size_t>(which)];
  if (slot) return *slot;
  NodeHandle made;
  switch (which) {
    case LazySignal::Screens:
      made = make_slot_signal(runtime,
                              AnyRc(std::in_place_type<ScreenList>,
                                    std::make_shared<const std::vector<ScreenInfo>>()),
                              EqualityMode::Comparator, &screens_equal);
      break;
    case LazySignal::FrameStats:
      made = make_slot_signal(runtime, AnyRc(std::in_place_type<uint8_t>, uint8_t{0}),
                              EqualityMode::Comparator, &reactive::compare_as<uint8_t>);
      break;
    case LazySignal::HostPulse:
      made = make_slot_signal(runtime, AnyRc(HostPulse{}), EqualityMode::Comparator,
                              &reactive::compare_as<HostPulse>);
      break;
  }
  // The runtime is read again: making the signal may have grown its arena.
  runtime.lazy_signals[static_cast<std::size_t>(which)] = made;
  return made;
}

// read_untracked: the value of the slot signal `handle` as T.
template <class T>
T read_untracked(ReactiveRuntime& runtime, NodeHandle handle) {
  ObserverGuard untracked(runtime);
  const uint32_t index = runtime.checked_index(handle, kSignalNoun);
  return runtime.read_value(index, true, type_id<T>()).template get<T>();
}

template <class T>
void write(ReactiveRuntime& runtime, NodeHandle handle, T value) {
  const uint32_t index = runtime.checked_index(handle, kSignalNoun);
  runtime.set_value(index, AnyRc(std::in_place_type<T>, std::move(value)));
}

}  // namespace

// --- Entry points ---

void set_tokens(ReactiveRuntime& runtime, SharedTokens tokens) {
  InstallRuntime installed(runtime);
  if (runtime.tokens) {
    write(runtime, *runtime.tokens, std::move(tokens));
    return;
  }
  const NodeHandle made = make_slot_signal(
      runtime, AnyRc(std::in_place_type<SharedTokens>, std::move(tokens)), EqualityMode::Always,
      nullptr);
  runtime.tokens = made;
}

void set_screens(ReactiveRuntime& runtime, ScreenList screens) {
  InstallRuntime installed(runtime);
  const NodeHandle signal = lazy_signal(runtime, LazySignal::Screens);
  const ScreenList current = read_untracked<ScreenList>(runtime, signal);
  if (same_screens(current, screens)) return;
  write(runtime, signal, std::move(screens));
}

void set_frame_stats(ReactiveRuntime& runtime, bool recording) {
  InstallRuntime installed(runtime);
  const NodeHandle signal = lazy_signal(runtime, LazySignal::FrameStats);
  const auto byte = static_cast<uint8_t>(recording ? 1 : 0);
  if (read_untracked<uint8_t>(runtime, signal) == byte) return;
  write(runtime, signal, byte);
}

void pulse(ReactiveRuntime& runtime, uint8_t byte) {
  InstallRuntime installed(runtime);
  const NodeHandle signal = lazy_signal(runtime, LazySignal::HostPulse);
  const uint32_t index = runtime.checked_index(signal, kSignalNoun);
  const std::optional<AnyRc>& value = runtime.nodes[index].value;
  if (!value || !value->is<HostPulse>()) base::panic(std::string(kSignalType));
  const uint64_t counter = value->get<HostPulse>().counter;
  write(runtime, signal, HostPulse{counter + 1, byte});
}

// --- Getters ---

std::shared_ptr<task::ComponentExecutor> executor() {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (runtime.executor == nullptr) base::panic(std::string(kNoExecutor));
  return runtime.executor;
}

void post_command(task::CoreCommand command) { executor()->post_command(std::move(command)); }

std::shared_ptr<TextEngine> text_engine() {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (runtime.text_engine == nullptr) base::panic(std::string(kNoTextEngine));
  return runtime.text_engine;
}

TextMetrics text_metrics(std::string_view font, std::string_view text) {
  const FontSpec spec = parse_font(font).value_or(FontSpec{});
  const std::shared_ptr<TextEngine> engine = text_engine();
  return engine->measure(spec, text);
}

float measure_text(std::string_view font, std::string_view text) {
  return text_metrics(font, text).width;
}

SharedTokens tokens() {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (!runtime.tokens) base::panic(std::string(kNoTokens));
  const uint32_t index = runtime.checked_index(*runtime.tokens, kSignalNoun);
  return runtime.read_value(index, true, type_id<SharedTokens>()).get<SharedTokens>();
}

Rect4 fit_to_screens(Rect4 rect) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const NodeHandle signal = lazy_signal(runtime, LazySignal::Screens);
  const ScreenList screens = read_untracked<ScreenList>(runtime, signal);
  if (screens == nullptr) return rect;
  return fit_rect_to_screens(rect, *screens);
}

NodeHandle screens_signal() { return lazy_signal(ReactiveRuntime::current(), LazySignal::Screens); }
NodeHandle frame_stats_signal() {
  return lazy_signal(ReactiveRuntime::current(), LazySignal::FrameStats);
}
NodeHandle host_pulse_signal() {
  return lazy_signal(ReactiveRuntime::current(), LazySignal::HostPulse);
}

// --- Helpers ---

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<float> parse_number(std::string_view text) {
  float value = 0.0f;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A font size in px: a number with px, pt, em or rem.
std::optional<float> parse_size(std::string_view token) {
  struct Unit {
    std::string_view suffix;
    float px;
  };
  static constexpr Unit kUnits[] = {{"rem", 16.0f}, {"px", 1.0f}, {"pt", 4.0f / 3.0f}, {"em", 16.0f}};
  for (const Unit& unit : kUnits) {
    if (token.size() <= unit.suffix.size()) continue;
    if (!equals_ignoring_case(token.substr(token.size() - unit.suffix.size()), unit.suffix)) continue;
    const std::optional<float> number = parse_number(token.substr(0, token.size() - unit.suffix.size()));
    if (!number || *number < 0.0f) return std::nullopt;
    return *number * unit.px;
  }
  return std::nullopt;
}

// The first family of a family list, without its quotes.
std::optional<std::string_view> first_family(std::string_view list) {
  list = trim(list);
  if (list.empty()) return std::nullopt;
  if (list.front() == '"' || list.front() == '\'') {
    const std::size_t close = list.find(list.front(), 1);
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    return list.substr(1, close - 1);
  }
  const std::string_view family = trim(list.substr(0, list.find(',')));
  if (family.empty()) return std::nullopt;
  return family;
}

}  // namespace

std::optional<FontSpec> parse_font(std::string_view text) {
  FontSpec spec;
  std::string_view rest = trim(text);
  // The keywords before the size, in any order.
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.size(), rest.find_first_of(" \t\n\r\f"));
    const std::string_view token = rest.substr(0, end);
    if (equals_ignoring_case(token, "italic") || equals_ignoring_case(token, "oblique")) {
      spec.italic = true;
    } else if (equals_ignoring_case(token, "bold")) {
      spec.weight = 700;
    } else if (equals_ignoring_case(token, "bolder")) {
      spec.weight = 700;
    } else if (equals_ignoring_case(token, "lighter")) {
      spec.weight = 300;
    } else if (equals_ignoring_case(token, "normal") || equals_ignoring_case(token, "small-caps")) {
      // the defaults
    } else if (const std::optional<float> weight = parse_number(token);
               weight && *weight >= 1.0f && *weight <= 1000.0f) {
      spec.weight = static_cast<uint32_t>(*weight);
    } else {
      break;
    }
    rest = trim(rest.substr(end));
  }
  // The size, with an optional line height after a slash.
  const std::size_t end = std::min(rest.size(), rest.find_first_of(" \t\n\r\f"));
  std::string_view size_token = rest.substr(0, end);
  if (const std::size_t slash = size_token.find('/'); slash != std::string_view::npos) {
    size_token = size_token.substr(0, slash);
  }
  const std::optional<float> size = parse_size(size_token);
  if (!size) return std::nullopt;
  spec.size = *size;
  const std::optional<std::string_view> family = first_family(rest.substr(end));
  if (!family) return std::nullopt;
  spec.family = base::SharedStr::copy(*family);
  return spec;
}

Rect4 fit_rect_to_screens(Rect4 rect, std::span<const ScreenInfo> screens) {
  if (screens.empty()) return rect;
  const float band = std::min(40.0f, rect.height);
  const float need_across = std::min(100.0f, rect.width);
  const float need_down = std::min(20.0f, rect.height);
  for (const ScreenInfo& screen : screens) {
    const float across = std::min(rect.x + rect.width, screen.x + screen.width) - std::max(rect.x, screen.x);
    const float down = std::min(rect.y + band, screen.y + screen.height) - std::max(rect.y, screen.y);
    if (across >= need_across && down >= need_down) return rect;
  }
  const ScreenInfo* target = &screens.front();
  for (const ScreenInfo& screen : screens) {
    if (screen.primary) {
      target = &screen;
      break;
    }
  }
  Rect4 placed = rect;
  placed.width = std::min(rect.width, target->width);
  placed.height = std::min(rect.height, target->height);
  placed.x = target->x + (target->width - placed.width) / 2.0f;
  placed.y = target->y + (target->height - placed.height) / 2.0f;
  return placed;
}

}  // namespace kiz_core::element::ambient
