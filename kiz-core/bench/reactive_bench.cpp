// The usual reactive-library cases on the engine thread's runtime: deep and
// broad propagation, diamond, triangle, mux, repeated observers, unstable
// dependencies, avoidable propagation, the layered cellx graph, and making and
// disposing signals with effects. bench/js/bench.mjs runs the same cases with
// the same sizes; bench/run.sh compares the two.
//
// One iteration of a case is one call of its "run" step over a graph made
// beforehand (cellx and create/dispose make and dispose their graph inside
// the iteration).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <kiz_core/element/reactive.hpp>
#include <kiz_core/reactive.hpp>

namespace {

using kiz_core::base::AnyRc;
using kiz_core::element::reactive::Memo;
using kiz_core::element::reactive::Signal;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::NodeKind;
using kiz_core::reactive::ReactiveRuntime;

// check: the case computed what it should; a wrong result ends the run.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "reactive_bench: wrong result: %s\n", what);
    std::abort();
  }
}

// Installs a fresh runtime for one case.
class Installed {
 public:
  Installed() : previous_(ReactiveRuntime::swap_current(&runtime_)) {}
  ~Installed() { ReactiveRuntime::set_current(previous_); }
  ReactiveRuntime& runtime() { return runtime_; }

 private:
  ReactiveRuntime runtime_;
  ReactiveRuntime* previous_;
};

template <class F>
void effect(F f) {
  ReactiveRuntime::current().create_computation(
      NodeKind::Effect,
      kiz_core::reactive::make_compute([f = std::move(f)](const std::optional<AnyRc>&) mutable {
        f();
        return std::optional<AnyRc>{};
      }));
}

// batch: runs `f` inside one batch (a lone write is a batch of its own).
template <class F>
void batch(F f) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const bool nested = runtime.open_batch();
  f();
  runtime.end_batch(nested);
}

volatile int g_seed = 1;

// busy: a little work that the compiler cannot drop.
int busy() {
  int a = g_seed;
  for (int i = 0; i < 100; ++i) a = a * 31 + i;
  benchmark::DoNotOptimize(a);
  return a;
}

void deep_propagation(benchmark::State& state) {
  Installed installed;
  constexpr int kLength = 50;
  constexpr int kIterations = 50;
  const Signal<int> head = Signal<int>::new_(0);
  Memo<int> current(head.handle);
  for (int i = 0; i < kLength; ++i) {
    const Memo<int> c = current;
    current = Memo<int>::new_([c] { return c.get() + 1; });
  }
  int calls = 0;
  effect([current, &calls] {
    current.get();
    ++calls;
  });
  for (auto _ : state) {
    head.set(1);
    calls = 0;
    for (int i = 0; i < kIterations; ++i) {
      head.set(i);
      check(current.get() == kLength + i, "deep propagation");
    }
    check(calls == kIterations, "deep propagation calls");
  }
}

void broad_propagation(benchmark::State& state) {
  Installed installed;
  const Signal<int> head = Signal<int>::new_(0);
  Memo<int> last(head.handle);
  int calls = 0;
  for (int i = 0; i < 50; ++i) {
    const Memo<int> current = Memo<int>::new_([head, i] { return head.get() + i; });
    const Memo<int> current2 = Memo<int>::new_([current] { return current.get() + 1; });
    effect([current2, &calls] {
      current2.get();
      ++calls;
    });
    last = current2;
  }
  for (auto _ : state) {
    head.set(1);
    calls = 0;
    for (int i = 0; i < 50; ++i) {
      head.set(i);
      check(last.get() == i + 50, "broad propagation");
    }
    check(calls == 50 * 50, "broad propagation calls");
  }
}

void diamond(benchmark::State& state) {
  Installed installed;
  constexpr int kWidth = 5;
  const Signal<int> head = Signal<int>::new_(0);
  std::vector<Memo<int>> current;
  for (int i = 0; i < kWidth; ++i) current.push_back(Memo<int>::new_([head] { return head.get() + 1; }));
  const Memo<int> sum = Memo<int>::new_([current] {
    int total = 0;
    for (const Memo<int>& x : current) total += x.get();
    return total;
  });
  int calls = 0;
  effect([sum, &calls] {
    sum.get();
    ++calls;
  });
  for (auto _ : state) {
    head.set(1);
    check(sum.get() == 2 * kWidth, "diamond");
    calls = 0;
    for (int i = 0; i < 500; ++i) {
      head.set(i);
      check(sum.get() == (i + 1) * kWidth, "diamond sum");
    }
    check(calls == 500, "diamond calls");
  }
}

void triangle(benchmark::State& state) {
  Installed installed;
  constexpr int kWidth = 10;
  const Signal<int> head = Signal<int>::new_(0);
  Memo<int> current(head.handle);
  std::vector<Memo<int>> list;
  for (int i = 0; i < kWidth; ++i) {
    const Memo<int> c = current;
    list.push_back(current);
    current = Memo<int>::new_([c] { return c.get() + 1; });
  }
  const Memo<int> sum = Memo<int>::new_([list] {
    int total = 0;
    for (const Memo<int>& x : list) total += x.get();
    return total;
  });
  int calls = 0;
  effect([sum, &calls] {
    sum.get();
    ++calls;
  });
  const int constant = kWidth * (kWidth + 1) / 2;
  for (auto _ : state) {
    head.set(1);
    check(sum.get() == constant, "triangle");
    calls = 0;
    for (int i = 0; i < 100; ++i) {
      head.set(i);
      check(sum.get() == constant - kWidth + i * kWidth, "triangle sum");
    }
    check(calls == 100, "triangle calls");
  }
}

void mux(benchmark::State& state) {
  Installed installed;
  std::vector<Signal<int>> heads;
  for (int i = 0; i < 100; ++i) heads.push_back(Signal<int>::new_(0));
  const Memo<std::vector<int>> muxed = Memo<std::vector<int>>::new_([heads] {
    std::vector<int> values;
    values.reserve(heads.size());
    for (const Signal<int>& h : heads) values.push_back(h.get());
    return values;
  });
  std::vector<Memo<int>> split;
  for (std::size_t index = 0; index < heads.size(); ++index) {
    const Memo<int> picked = Memo<int>::new_([muxed, index] {
      // A tracked read of the shared list without copying it.
      ReactiveRuntime& runtime = ReactiveRuntime::current();
      const AnyRc list = runtime.read_value(muxed.handle.checked_index(Memo<int>::kNoun), true,
                                            kiz_core::base::type_id<std::vector<int>>());
      return list.get<std::vector<int>>()[index];
    });
    split.push_back(Memo<int>::new_([picked] { return picked.get() + 1; }));
  }
  for (const Memo<int>& x : split) effect([x] { x.get(); });
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      heads[i].set(i);
      check(split[i].get() == i + 1, "mux");
    }
    for (int i = 0; i < 10; ++i) {
      heads[i].set(i * 2);
      check(split[i].get() == i * 2 + 1, "mux twice");
    }
  }
}

void repeated_observers(benchmark::State& state) {
  Installed installed;
  constexpr int kSize = 30;
  const Signal<int> head = Signal<int>::new_(0);
  const Memo<int> current = Memo<int>::new_([head] {
    int result = 0;
    for (int i = 0; i < kSize; ++i) result += head.get();
    return result;
  });
  int calls = 0;
  effect([current, &calls] {
    current.get();
    ++calls;
  });
  for (auto _ : state) {
    head.set(1);
    check(current.get() == kSize, "repeated observers");
    calls = 0;
    for (int i = 0; i < 100; ++i) {
      head.set(i);
      check(current.get() == i * kSize, "repeated observers sum");
    }
    check(calls == 100, "repeated observers calls");
  }
}

void unstable(benchmark::State& state) {
  Installed installed;
  const Signal<int> head = Signal<int>::new_(0);
  const Memo<int> doubled = Memo<int>::new_([head] { return head.get() * 2; });
  const Memo<int> inverse = Memo<int>::new_([head] { return -head.get(); });
  const Memo<int> current = Memo<int>::new_([head, doubled, inverse] {
    int result = 0;
    for (int i = 0; i < 20; ++i) result += head.get() % 2 ? doubled.get() : inverse.get();
    return result;
  });
  int calls = 0;
  effect([current, &calls] {
    current.get();
    ++calls;
  });
  for (auto _ : state) {
    head.set(1);
    check(current.get() == 40, "unstable");
    calls = 0;
    for (int i = 0; i < 100; ++i) {
      head.set(i);
      check(current.get() == (i % 2 ? i * 2 * 20 : -i * 20), "unstable sum");
    }
    check(calls == 100, "unstable calls");
  }
}

void avoidable_propagation(benchmark::State& state) {
  Installed installed;
  const Signal<int> head = Signal<int>::new_(0);
  const Memo<int> computed1 = Memo<int>::new_([head] { return head.get(); });
  const Memo<int> computed2 = Memo<int>::new_([computed1] { return computed1.get(), 0; });
  const Memo<int> computed3 = Memo<int>::new_([computed2] {
    busy();
    return computed2.get() + 1;
  });
  const Memo<int> computed4 = Memo<int>::new_([computed3] { return computed3.get() + 2; });
  const Memo<int> computed5 = Memo<int>::new_([computed4] { return computed4.get() + 3; });
  effect([computed5] {
    computed5.get();
    busy();
  });
  for (auto _ : state) {
    head.set(1);
    check(computed5.get() == 6, "avoidable propagation");
    for (int i = 0; i < 1000; ++i) {
      head.set(i);
      check(computed5.get() == 6, "avoidable propagation result");
    }
  }
}

struct Layer {
  Memo<int> prop1, prop2, prop3, prop4;
};

void cellx(benchmark::State& state, int layers) {
  Installed installed;
  ReactiveRuntime& runtime = installed.runtime();
  for (auto _ : state) {
    const uint32_t root = runtime.create_scope();
    runtime.owner = root;
    const Signal<int> s1 = Signal<int>::new_(1);
    const Signal<int> s2 = Signal<int>::new_(2);
    const Signal<int> s3 = Signal<int>::new_(3);
    const Signal<int> s4 = Signal<int>::new_(4);
    Layer layer{Memo<int>(s1.handle), Memo<int>(s2.handle), Memo<int>(s3.handle),
                Memo<int>(s4.handle)};
    for (int i = layers; i > 0; --i) {
      const Layer m = layer;
      Layer next{Memo<int>::new_([m] { return m.prop2.get(); }),
                 Memo<int>::new_([m] { return m.prop1.get() - m.prop3.get(); }),
                 Memo<int>::new_([m] { return m.prop2.get() + m.prop4.get(); }),
                 Memo<int>::new_([m] { return m.prop3.get(); })};
      effect([p = next.prop1] { p.get(); });
      effect([p = next.prop2] { p.get(); });
      effect([p = next.prop3] { p.get(); });
      effect([p = next.prop4] { p.get(); });
      next.prop1.get();
      next.prop2.get();
      next.prop3.get();
      next.prop4.get();
      layer = next;
    }
    const int before[4] = {layer.prop1.get(), layer.prop2.get(), layer.prop3.get(),
                           layer.prop4.get()};
    batch([&] {
      s1.set(4);
      s2.set(3);
      s3.set(2);
      s4.set(1);
    });
    const int after[4] = {layer.prop1.get(), layer.prop2.get(), layer.prop3.get(),
                          layer.prop4.get()};
    if (layers == 1000) {
      check(before[0] == -3 && before[1] == -6 && before[2] == -2 && before[3] == 2,
            "cellx 1000 before");
      check(after[0] == -2 && after[1] == -4 && after[2] == 2 && after[3] == 3,
            "cellx 1000 after");
    } else if (layers == 5000) {
      check(before[0] == 2 && before[1] == 4 && before[2] == -1 && before[3] == -6,
            "cellx 5000 before");
      check(after[0] == -2 && after[1] == 1 && after[2] == -4 && after[3] == -4,
            "cellx 5000 after");
    }
    runtime.owner = kiz_core::reactive::kNoneIndex;
    NodeHandle::dispose(NodeHandle{root, runtime.nodes[root].generation});
  }
}

void create_dispose(benchmark::State& state) {
  Installed installed;
  ReactiveRuntime& runtime = installed.runtime();
  int runs = 0;
  for (auto _ : state) {
    const uint32_t root = runtime.create_scope();
    runtime.owner = root;
    for (int i = 0; i < 1000; ++i) {
      const Signal<int> s = Signal<int>::new_(i);
      effect([s, &runs] {
        s.get();
        ++runs;
      });
    }
    runtime.owner = kiz_core::reactive::kNoneIndex;
    NodeHandle::dispose(NodeHandle{root, runtime.nodes[root].generation});
  }
  check(runs == 1000 * static_cast<int>(state.iterations()), "create and dispose");
}

// Registers the cases; with `iterations`, each runs exactly that many
// iterations once (for instruction counts under valgrind).
void register_cases(std::optional<int64_t> iterations) {
  const auto add = [&](const char* name, auto run) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, run);
    if (iterations) b->Iterations(*iterations);
  };
  add("deep_propagation", deep_propagation);
  add("broad_propagation", broad_propagation);
  add("diamond", diamond);
  add("triangle", triangle);
  add("mux", mux);
  add("repeated_observers", repeated_observers);
  add("unstable", unstable);
  add("avoidable_propagation", avoidable_propagation);
  add("cellx_1000", [](benchmark::State& state) { cellx(state, 1000); });
  add("cellx_5000", [](benchmark::State& state) { cellx(state, 5000); });
  add("create_dispose_1000", create_dispose);
}

}  // namespace

// main: Google Benchmark's flags, and `--iterations=N`.
int main(int argc, char** argv) {
  std::optional<int64_t> iterations;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--iterations=")) {
      iterations = std::strtoll(argv[i] + 13, nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  register_cases(iterations);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
