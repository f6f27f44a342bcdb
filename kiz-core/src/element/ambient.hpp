// Ambient values: the services and values that every component of a
// component tree shares, kept in slots of the engine thread's reactive
// runtime instead of being passed down as props.
//
// The core fills the slots (the executor and the text engine directly when
// it makes the tree; the theme tokens, screens, frame statistics and host
// pulse through the entry points below) and components read them through the
// getters. A getter that finds its slot empty stops the program with a fixed
// message: reading it before the core set it is a programming error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::core::components {
struct Tokens;
}

namespace kiz_core::element::ambient {

using reactive::NodeHandle;
using reactive::ReactiveRuntime;

// ThemeTokens: the theme in force, a shared, immutable record that the
// component tree owns; components only pass the reference on.
using ThemeTokens = core::components::Tokens;
using SharedTokens = std::shared_ptr<const ThemeTokens>;

inline constexpr std::string_view kNoExecutor = "the core sets the executor";
inline constexpr std::string_view kNoTextEngine = "the core sets the text engine";
inline constexpr std::string_view kNoTokens = "the core sets the tokens";
inline constexpr std::string_view kSignalType = "a signal holds its type";

// FontSpec: a parsed CSS font shorthand. The default (what a description
// that does not parse gives) has no family, size 10, weight 400, upright.
struct FontSpec {
  std::optional<base::SharedStr> family;
  float size = 10.0f;
  uint32_t weight = 400;
  bool italic = false;

  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// TextMetrics: the measurement of one text, in logical pixels.
struct TextMetrics {
  float width = 0.0f;
  float height = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
};

// TextEngine: the engine that measures text for components. Shared by the
// runtime's slot; `measure` runs with no borrow of the runtime held.
class TextEngine {
 public:
  virtual ~TextEngine() = default;
  virtual TextMetrics measure(const FontSpec& font, std::string_view text) = 0;
};

// ScreenInfo: one screen of the desktop: its usable area and whether it is
// the primary screen.
struct ScreenInfo {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool primary = false;

  friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};
using ScreenList = std::shared_ptr<const std::vector<ScreenInfo>>;

// HostPulse: bumped by the component tree while it handles host calls.
struct HostPulse {
  uint64_t counter = 0;
  uint8_t byte = 0;

  friend bool operator==(const HostPulse&, const HostPulse&) = default;
};

// Rect4: a rectangle (x, y, width, height).
struct Rect4 {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const Rect4&, const Rect4&) = default;
};

// The runtime's lazily made signals, by their place in `lazy_signals`.
enum class LazySignal : uint8_t { Screens = 0, FrameStats = 1, HostPulse = 2 };

// --- Core entry points. Each installs `runtime` as the thread's current
// runtime for the call and puts the previous one back, also on unwinding. ---

// set_tokens: writes the tokens into the tokens signal, which notifies on
// every write; the first call makes the signal.
void set_tokens(ReactiveRuntime& runtime, SharedTokens tokens);
// set_screens: writes the list unless it equals the current one.
void set_screens(ReactiveRuntime& runtime, ScreenList screens);
// set_frame_stats: whether the platform records frame statistics; written
// only when it changes.
void set_frame_stats(ReactiveRuntime& runtime, bool recording);
// pulse: counter + 1 and `byte`; every call notifies.
void pulse(ReactiveRuntime& runtime, uint8_t byte);
// FIXME: `set_node_rect` (runtime, node id, Rect4) joins when the runtime
// holds the map of node rectangle signals.

// --- Getters, for component code on the engine thread. ---

// executor: a new reference to the tree's executor; never tracked.
std::shared_ptr<task::ComponentExecutor> executor();
// post_command: posts `command` through the ambient executor.
void post_command(task::CoreCommand command);
// text_engine: a new reference to the text engine; never tracked.
std::shared_ptr<TextEngine> text_engine();
// text_metrics: the metrics of `text` in the font of the CSS font shorthand
// `font` (the default font when it does not parse).
TextMetrics text_metrics(std::string_view font, std::string_view text);
// measure_text: the width of `text_metrics`.
float measure_text(std::string_view font, std::string_view text);
// tokens: the theme tokens, read with tracking.
SharedTokens tokens();
// fit_to_screens: `rect` fitted to the screens (untracked).
Rect4 fit_to_screens(Rect4 rect);

// The lazily made signals: made with no owner on first use.
NodeHandle screens_signal();
NodeHandle frame_stats_signal();
NodeHandle host_pulse_signal();

// --- Helpers ---

// parse_font: the font of a CSS font shorthand
// ("[style] [variant] [weight] size[/line-height] family"), or nothing when
// it does not parse. Sizes in px, pt, em or rem (16 px).
std::optional<FontSpec> parse_font(std::string_view text);

// fit_rect_to_screens: the desktop placement check. `rect` is kept when its
// top band (at most 40 high) overlaps some screen's usable area by at least
// min(100, width) across and min(20, height) down; otherwise it is moved
// onto the primary screen (the first screen when none is primary), centred
// and no larger than its usable area. With no screens it is kept.
Rect4 fit_rect_to_screens(Rect4 rect, std::span<const ScreenInfo> screens);

}  // namespace kiz_core::element::ambient
