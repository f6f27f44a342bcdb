#include <kiz_core/element/desktop/window_ref.hpp>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/ambient.hpp>

#include "desktop/desktop_fixture.hpp"

namespace kiz_core::element::desktop {
namespace {

using testing::DesktopTest;
using testing::panic_message;

using WindowRefReaders = DesktopTest;

// The three states a referred window can be in.
enum class Other { Open, NotOpenYet, Gone };

TEST_F(WindowRefReaders, read_open_windows_and_treat_id_0_and_gone_signals_as_none) {
  struct Case {
    Other first;
    Other second;
    std::optional<uint32_t> id;
    WindowRef tagged;
    WindowRef pair;
  };
  const Case cases[] = {
      {Other::Open, Other::Open, 11, {WindowRef::kWindow, 11, 0}, {WindowRef::kBoth, 11, 22}},
      {Other::Open, Other::NotOpenYet, 11, {WindowRef::kWindow, 11, 0}, {WindowRef::kFirstOnly, 11, 0}},
      {Other::Open, Other::Gone, 11, {WindowRef::kWindow, 11, 0}, {WindowRef::kFirstOnly, 11, 0}},
      {Other::NotOpenYet, Other::Open, std::nullopt, {}, {}},
      {Other::Gone, Other::Open, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.first) << " " << int(c.second));
    // A gone window's signal is made under a scope that is then disposed.
    const Owner gone = new_scope();
    const auto id_signal = [&](Other state, uint32_t id) {
      const auto make = [&] {
        return Signal<WindowId>::new_(WindowId{rt.executor, state == Other::Open ? id : 0}).handle;
      };
      return state == Other::Gone ? under(gone, make) : make();
    };
    const NodeHandle first = id_signal(c.first, 11);
    const NodeHandle second = id_signal(c.second, 22);
    NodeHandle::dispose(gone.node);

    EXPECT_EQ(window_ref::id(first)(), c.id);
    EXPECT_EQ(window_ref::tagged(first)(), c.tagged);
    EXPECT_EQ(window_ref::pair(first, second)(), c.pair);
  }
}

TEST_F(WindowRefReaders, a_reader_reruns_its_reader_when_the_window_opens) {
  const Signal<WindowId> parent = Signal<WindowId>::new_(WindowId{rt.executor, 0});
  std::vector<WindowRef> seen;
  const auto reader = window_ref::tagged(parent.handle);
  effect([&] { seen.push_back(reader()); });
  parent.set(WindowId{rt.executor, 5});
  EXPECT_EQ(seen, (std::vector<WindowRef>{{}, {WindowRef::kWindow, 5, 0}}));
}

TEST_F(WindowRefReaders, a_signal_of_another_type_stops_the_program) {
  const NodeHandle other = Signal<int>::new_(3).handle;
  EXPECT_EQ(panic_message([&] { (void)window_ref::id(other)(); }), std::string(ambient::kSignalType));
}

}  // namespace
}  // namespace kiz_core::element::desktop
