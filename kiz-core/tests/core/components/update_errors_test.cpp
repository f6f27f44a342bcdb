// Failed bindings and component errors in the update pass: error signals on
// the owner chain catch them first, then the component that owns the
// binding, then the log.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/component_pass.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/once.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_testing/log_capture.hpp>

#include "core/components/stub_component.hpp"

namespace kiz_core::core {
namespace {

using kiz_core::reactive::EqualityMode;
using kiz_core::reactive::Failure;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::Owner;
using kiz_core::reactive::ReactiveRuntime;

// UpdateErrors: outer scope P, a component's view scope C under it, a
// binding's scope B under C, and an unrelated scope S.
class UpdateErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ReactiveRuntime::swap_current(&rt_);
    tree.runtime = &rt_;
    p_ = scope_under(kiz_core::reactive::kNoneIndex);
    c_ = scope_under(p_);
    b_ = scope_under(c_);
    s_ = scope_under(kiz_core::reactive::kNoneIndex);
  }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  uint32_t scope_under(uint32_t parent) {
    rt_.owner = parent;
    const uint32_t index = rt_.create_scope();
    rt_.owner = kiz_core::reactive::kNoneIndex;
    return index;
  }
  Owner owner(uint32_t index) { return Owner::from_index(index); }
  NodeHandle error_signal_on(uint32_t index) {
    const NodeHandle signal = rt_.create_signal(kiz_core::reactive::make_value<ComponentError>(),
                                                EqualityMode::Always, nullptr);
    rt_.error_signals[*owner(index).node] = signal;
    return signal;
  }
  void add_instance(uint32_t id, std::string_view type, std::optional<Owner> view_scope,
                    Owner scope) {
    components::InstanceEntry entry;
    entry.scope = scope;
    entry.object = std::make_shared<testing::StubComponent>(std::string(type), view_scope);
    tree.view_state().instances.emplace(id, std::move(entry));
  }
  ComponentError error_in(NodeHandle signal) {
    return rt_.read_value(signal.index, false, base::type_id<ComponentError>()).get<ComponentError>();
  }
  std::vector<std::string> error_lines(const kiz_testing::LogCapture& capture) {
    std::vector<std::string> lines;
    for (const kiz_testing::CapturedRecord& record : capture.records()) {
      if (record.level != base::Level::Error) continue;
      EXPECT_EQ(record.target, "js");
      EXPECT_EQ(record.module_path, "kiz_core::core::components");
      lines.push_back(record.message);
    }
    return lines;
  }

  ReactiveRuntime rt_;  // outlives the tree
  ComponentTree tree;
  uint32_t p_ = 0, c_ = 0, b_ = 0, s_ = 0;

 private:
  ReactiveRuntime* previous_ = nullptr;
};

TEST_F(UpdateErrors, a_failed_binding_goes_to_the_nearest_signal_else_its_component_else_the_log) {
  enum class Where { None, Outer, Component };
  struct Case {
    const char* name;
    Where signal;
    std::optional<std::string_view> component;  // type name; none: no instance
    bool under_unrelated_scope;
    std::optional<ComponentError> caught;
    std::vector<std::string> logged;
  };
  const std::vector<Case> cases = {
      {"signal on the component's scope", Where::Component, "app::Feed", false,
       ComponentError{"boom", "app::Feed"}, {}},
      {"signal above the component", Where::Outer, "app::Feed", false,
       ComponentError{"boom", "app::Feed"}, {}},
      {"signal without a component", Where::Outer, std::nullopt, false,
       ComponentError{"boom", "a binding"}, {}},
      {"component without a type name", Where::Component, "", false,
       ComponentError{"boom", "a binding"}, {}},
      {"component without a signal", Where::None, "app::Feed", false, std::nullopt,
       {"app::Feed failed: boom"}},
      {"nothing above", Where::None, std::nullopt, false, std::nullopt, {"a binding failed: boom"}},
      {"a signal elsewhere", Where::Outer, "app::Feed", true, std::nullopt,
       {"a binding failed: boom"}},
  };
  base::set_logger(&kiz_testing::test_logger());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt_.error_signals.clear();
    tree.view_state().instances.clear();
    std::optional<NodeHandle> signal;
    if (c.signal == Where::Outer) signal = error_signal_on(p_);
    if (c.signal == Where::Component) signal = error_signal_on(c_);
    if (c.component) add_instance(7, *c.component, owner(c_), owner(p_));
    rt_.failures.push_back(Failure{c.under_unrelated_scope ? s_ : b_, "boom"});

    kiz_testing::LogCapture capture;
    tree.update_components();

    EXPECT_TRUE(rt_.failures.empty());
    EXPECT_EQ(error_lines(capture), c.logged);
    if (signal) {
      const ComponentError expected = c.caught.value_or(ComponentError{});
      EXPECT_EQ(error_in(*signal), expected);
    }
  }
}

TEST_F(UpdateErrors, a_binding_at_the_root_belongs_to_a_component_whose_scope_is_the_root) {
  base::set_logger(&kiz_testing::test_logger());
  add_instance(3, "app::Other", owner(c_), owner(p_));
  add_instance(4, "app::Root", Owner::none(), Owner::none());
  rt_.failures.push_back(Failure{kiz_core::reactive::kNoneIndex, "late"});
  kiz_testing::LogCapture capture;
  tree.update_components();
  EXPECT_EQ(error_lines(capture), (std::vector<std::string>{"app::Root failed: late"}));
}

TEST_F(UpdateErrors, failures_of_one_cycle_are_reported_in_recorded_order) {
  base::set_logger(&kiz_testing::test_logger());
  rt_.failures.push_back(Failure{b_, "first"});
  rt_.failures.push_back(Failure{s_, "second"});
  kiz_testing::LogCapture capture;
  tree.update_components();
  EXPECT_EQ(error_lines(capture),
            (std::vector<std::string>{"a binding failed: first", "a binding failed: second"}));
}

TEST_F(UpdateErrors, what_the_readers_of_an_error_signal_cause_is_handled_by_the_next_cycle) {
  base::set_logger(&kiz_testing::test_logger());
  add_instance(7, "app::Feed", owner(c_), owner(p_));
  const NodeHandle signal = error_signal_on(c_);
  // A reader that fails in its turn once it sees the error.
  rt_.create_computation(
      kiz_core::reactive::NodeKind::Effect,
      kiz_core::reactive::make_compute([this, signal]() -> std::optional<base::AnyRc> {
        const ComponentError error =
            rt_.read_value(signal.index, true, base::type_id<ComponentError>()).get<ComponentError>();
        if (!error.message.empty()) rt_.failures.push_back(Failure{s_, "again"});
        return std::nullopt;
      }));
  rt_.failures.push_back(Failure{b_, "boom"});
  kiz_testing::LogCapture capture;
  tree.update_components();
  EXPECT_EQ(error_in(signal), (ComponentError{"boom", "app::Feed"}));
  EXPECT_EQ(error_lines(capture), (std::vector<std::string>{"a binding failed: again"}));
  EXPECT_TRUE(rt_.failures.empty());
}

TEST_F(UpdateErrors, a_component_error_is_named_by_its_instance_and_searched_from_its_owner) {
  struct Case {
    const char* name;
    bool object;  // a component object, else a closure instance
    std::optional<Owner> view_scope;
    bool signal;
    std::optional<ComponentError> caught;
    std::vector<std::string> logged;
  };
  const std::vector<Case> cases = {
      {"component object, signal on its view scope", true, owner(c_), true,
       ComponentError{"bad", "app::Feed"}, {}},
      {"component object without a view yet: its start scope", true, std::nullopt, true,
       ComponentError{"bad", "app::Feed"}, {}},
      {"closure instance", false, std::nullopt, true, ComponentError{"bad", "a list row"}, {}},
      {"no signal", true, owner(c_), false, std::nullopt, {"app::Feed failed: bad"}},
  };
  base::set_logger(&kiz_testing::test_logger());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt_.error_signals.clear();
    tree.view_state().instances.clear();
    // The signal sits on the view scope, or on the start scope when there is none.
    std::optional<NodeHandle> signal;
    if (c.signal) signal = error_signal_on(c.view_scope ? c_ : p_);
    if (c.object) {
      add_instance(9, "app::Feed", c.view_scope, owner(p_));
    } else {
      components::InstanceEntry entry;
      entry.scope = owner(p_);
      tree.view_state().instances.emplace(9, std::move(entry));
    }
    kiz_testing::LogCapture capture;
    tree.report_component_error(9, "bad");
    EXPECT_EQ(error_lines(capture), c.logged);
    if (signal) {
      EXPECT_EQ(error_in(*signal), c.caught.value_or(ComponentError{}));
    }
  }
  // An instance that is gone is reported as a list row, to the log.
  tree.view_state().instances.clear();
  kiz_testing::LogCapture capture;
  tree.report_component_error(9, "gone");
  EXPECT_EQ(error_lines(capture), (std::vector<std::string>{"a list row failed: gone"}));
}

TEST_F(UpdateErrors, an_error_signal_that_outlived_its_node_stops_the_program) {
  const uint32_t doomed = scope_under(kiz_core::reactive::kNoneIndex);
  rt_.owner = doomed;
  const NodeHandle signal = rt_.create_signal(kiz_core::reactive::make_value<ComponentError>(),
                                              EqualityMode::Always, nullptr);
  rt_.owner = kiz_core::reactive::kNoneIndex;
  rt_.dispose_node(doomed);
  rt_.error_signals[*owner(c_).node] = signal;
  rt_.failures.push_back(Failure{b_, "boom"});
  try {
    tree.update_components();
    FAIL() << "no panic";
  } catch (const base::Panic& panic) {
    EXPECT_EQ(panic.message(), "a signal read or written after its owner was disposed");
  }
}

TEST(ComponentErrorTest, displays_its_name_then_failed_then_the_message) {
  EXPECT_EQ((ComponentError{"the feed is empty", "app::Feed"}).display(),
            "app::Feed failed: the feed is empty");
}

}  // namespace
}  // namespace kiz_core::core
