// A runtime installed for each test, and small helpers to make computations
// from lambdas and to check the arena's link invariants.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::reactive::testing {

using base::AnyRc;

// RuntimeTest: every test runs with its own runtime installed.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReactiveRuntime::swap_current(&rt); }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  // effect / binding: a computation running `f` for its effect.
  uint32_t effect(std::function<void()> f) {
    return rt.create_computation(NodeKind::Effect, make_compute([f = std::move(f)](const auto&) {
                                   f();
                                   return std::optional<AnyRc>{};
                                 }));
  }
  uint32_t binding(std::function<void()> f) {
    return rt.create_computation(NodeKind::Binding, make_compute([f = std::move(f)](const auto&) {
                                   f();
                                   return std::optional<AnyRc>{};
                                 }));
  }
  // memo: an int memo computing `f()` (mode 3).
  uint32_t memo(std::function<int()> f) {
    return rt.create_memo(make_compute([f = std::move(f)](const auto&) {
                            return std::optional<AnyRc>(AnyRc(f()));
                          }),
                          std::nullopt, EqualityMode::Comparator, &compare_as<int>);
  }
  NodeHandle signal(int value, EqualityMode mode = EqualityMode::Comparator) {
    return rt.create_signal(AnyRc(value), mode,
                            mode == EqualityMode::Comparator ? &compare_as<int> : nullptr);
  }
  int read(uint32_t index, bool track = true) {
    return rt.read_value(index, track, base::type_id<int>()).get<int>();
  }
  void write(uint32_t index, int value) { rt.set_value(index, AnyRc(value)); }
  NodeHandle handle(uint32_t index) const { return NodeHandle{index, rt.nodes[index].generation}; }

  // links_mirror: every source entry has its partner subscriber entry and
  // back, with correct back indexes.
  ::testing::AssertionResult links_mirror() const {
    for (uint32_t n = 0; n < rt.nodes.size(); ++n) {
      const ReactiveNode& node = rt.nodes[n];
      for (uint32_t i = 0; i < node.sources.size(); ++i) {
        const Link link = node.sources[i];
        const auto& partner = rt.nodes[link.node].subscribers;
        if (link.back >= partner.size() || partner[link.back].node != n ||
            partner[link.back].back != i) {
          return ::testing::AssertionFailure() << "source " << i << " of node " << n;
        }
      }
      for (uint32_t i = 0; i < node.subscribers.size(); ++i) {
        const Link link = node.subscribers[i];
        const auto& partner = rt.nodes[link.node].sources;
        if (link.back >= partner.size() || partner[link.back].node != n ||
            partner[link.back].back != i) {
          return ::testing::AssertionFailure() << "subscriber " << i << " of node " << n;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  ReactiveRuntime rt;

 private:
  ReactiveRuntime* previous_ = nullptr;
};

// panic_message: the message of the panic `f` raises, or nothing.
template <class F>
std::optional<std::string> panic_message(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const base::Panic& p) {
    return p.message();
  }
  return std::nullopt;
}

}  // namespace kiz_core::reactive::testing
