#include <kiz_core/style/value.hpp>

#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::style {

namespace {

struct InternerState {
  std::mutex mutex;
  std::vector<base::SharedStr> texts;
};

// Never destroyed: texts stay valid for threads that outlive static teardown.
InternerState& interner() {
  static InternerState* const state = new InternerState();
  return *state;
}

}  // namespace

std::uint32_t StrInterner::intern(std::string_view text) {
  InternerState& state = interner();
  const std::lock_guard lock(state.mutex);
  for (std::size_t i = 0; i < state.texts.size(); ++i) {
    if (state.texts[i].size() == text.size() && state.texts[i].view() == text) {
      return static_cast<std::uint32_t>(i);
    }
  }
  KIZ_ASSERT(state.texts.size() < 0xFFFFFFFFu, "the string interner is full");
  // The empty text needs no record of its own; the static empty text serves.
  state.texts.push_back(text.empty() ? base::SharedStr() : base::SharedStr::copy(text));
  return static_cast<std::uint32_t>(state.texts.size() - 1);
}

base::SharedStr StrInterner::get(std::uint32_t index) {
  InternerState& state = interner();
  const std::lock_guard lock(state.mutex);
  if (index >= state.texts.size()) {
    base::panic(fmt::format("index out of range: the interner holds {} texts but the index is {}",
                            state.texts.size(), index));
  }
  return state.texts[index];
}

}  // namespace kiz_core::style
