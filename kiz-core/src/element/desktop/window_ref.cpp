#include <kiz_core/element/desktop/window_ref.hpp>

#include <string>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/ambient.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::element::desktop::window_ref {

std::optional<uint32_t> read_id(NodeHandle signal) {
  if (!signal_exists(signal)) return std::nullopt;
  kiz_core::reactive::ReactiveRuntime& runtime = kiz_core::reactive::ReactiveRuntime::current();
  runtime.record_read(signal.index);
  const std::optional<base::AnyRc>& value = runtime.nodes[signal.index].value;
  const WindowId* held = value ? value->try_get<WindowId>() : nullptr;
  if (held == nullptr) base::panic(std::string(ambient::kSignalType));
  if (held->id == 0) return std::nullopt;
  return held->id;
}

WindowRef TaggedReader::operator()() const {
  const std::optional<uint32_t> window = read_id(signal);
  if (!window) return WindowRef{};
  return WindowRef{WindowRef::kWindow, *window, 0};
}

WindowRef PairReader::operator()() const {
  const std::optional<uint32_t> one = read_id(first);
  if (!one) return WindowRef{};
  const std::optional<uint32_t> two = read_id(second);
  if (!two) return WindowRef{WindowRef::kFirstOnly, *one, 0};
  return WindowRef{WindowRef::kBoth, *one, *two};
}

}  // namespace kiz_core::element::desktop::window_ref
