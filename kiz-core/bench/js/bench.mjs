// The cases of kiz-core/bench/reactive_bench.cpp, same sizes, in alien-signals
// under node. Prints one JSON object: case name -> nanoseconds per iteration.
//
//   node bench.mjs [--min-time=SECONDS] [--repeat=N] [--filter=REGEX] [--time=real|cpu]
// With --repeat, each case answers the best of N timings.
import { computed, effect, effectScope, endBatch, signal, startBatch } from 'alien-signals';

function check(ok, what) {
  if (!ok) throw new Error(`wrong result: ${what}`);
}

function batch(f) {
  startBatch();
  try {
    f();
  } finally {
    endBatch();
  }
}

let seed = Number(process.env.KIZ_BENCH_SEED ?? 1);
let sink = 0;

// busy: the same little work as the C++ side.
function busy() {
  let a = seed;
  for (let i = 0; i < 100; i++) a = (Math.imul(a, 31) + i) | 0;
  sink ^= a;
  return a;
}

const cases = {
  deep_propagation() {
    const len = 50;
    const iter = 50;
    const head = signal(0);
    let current = head;
    for (let i = 0; i < len; i++) {
      const c = current;
      current = computed(() => c() + 1);
    }
    const last = current;
    let calls = 0;
    effect(() => {
      last();
      calls++;
    });
    return () => {
      batch(() => head(1));
      calls = 0;
      for (let i = 0; i < iter; i++) {
        batch(() => head(i));
        check(last() === len + i, 'deep propagation');
      }
      check(calls === iter, 'deep propagation calls');
    };
  },

  broad_propagation() {
    const head = signal(0);
    let last = head;
    let calls = 0;
    for (let i = 0; i < 50; i++) {
      const current = computed(() => head() + i);
      const current2 = computed(() => current() + 1);
      effect(() => {
        current2();
        calls++;
      });
      last = current2;
    }
    return () => {
      batch(() => head(1));
      calls = 0;
      for (let i = 0; i < 50; i++) {
        batch(() => head(i));
        check(last() === i + 50, 'broad propagation');
      }
      check(calls === 50 * 50, 'broad propagation calls');
    };
  },

  diamond() {
    const width = 5;
    const head = signal(0);
    const current = [];
    for (let i = 0; i < width; i++) current.push(computed(() => head() + 1));
    const sum = computed(() => current.map((x) => x()).reduce((a, b) => a + b, 0));
    let calls = 0;
    effect(() => {
      sum();
      calls++;
    });
    return () => {
      batch(() => head(1));
      check(sum() === 2 * width, 'diamond');
      calls = 0;
      for (let i = 0; i < 500; i++) {
        batch(() => head(i));
        check(sum() === (i + 1) * width, 'diamond sum');
      }
      check(calls === 500, 'diamond calls');
    };
  },

  triangle() {
    const width = 10;
    const head = signal(0);
    let current = head;
    const list = [];
    for (let i = 0; i < width; i++) {
      const c = current;
      list.push(current);
      current = computed(() => c() + 1);
    }
    const sum = computed(() => list.map((x) => x()).reduce((a, b) => a + b, 0));
    let calls = 0;
    effect(() => {
      sum();
      calls++;
    });
    const constant = (width * (width + 1)) / 2;
    return () => {
      batch(() => head(1));
      check(sum() === constant, 'triangle');
      calls = 0;
      for (let i = 0; i < 100; i++) {
        batch(() => head(i));
        check(sum() === constant - width + i * width, 'triangle sum');
      }
      check(calls === 100, 'triangle calls');
    };
  },

  mux() {
    const heads = new Array(100).fill(null).map(() => signal(0));
    const muxed = computed(() => Object.fromEntries(heads.map((h) => h()).entries()));
    const split = heads
      .map((_, index) => computed(() => muxed()[index]))
      .map((x) => computed(() => x() + 1));
    split.forEach((x) => {
      effect(() => {
        x();
      });
    });
    return () => {
      for (let i = 0; i < 10; i++) {
        batch(() => heads[i](i));
        check(split[i]() === i + 1, 'mux');
      }
      for (let i = 0; i < 10; i++) {
        batch(() => heads[i](i * 2));
        check(split[i]() === i * 2 + 1, 'mux twice');
      }
    };
  },

  repeated_observers() {
    const size = 30;
    const head = signal(0);
    const current = computed(() => {
      let result = 0;
      for (let i = 0; i < size; i++) result += head();
      return result;
    });
    let calls = 0;
    effect(() => {
      current();
      calls++;
    });
    return () => {
      batch(() => head(1));
      check(current() === size, 'repeated observers');
      calls = 0;
      for (let i = 0; i < 100; i++) {
        batch(() => head(i));
        check(current() === i * size, 'repeated observers sum');
      }
      check(calls === 100, 'repeated observers calls');
    };
  },

  unstable() {
    const head = signal(0);
    const doubled = computed(() => head() * 2);
    const inverse = computed(() => -head());
    const current = computed(() => {
      let result = 0;
      for (let i = 0; i < 20; i++) result += head() % 2 ? doubled() : inverse();
      return result;
    });
    let calls = 0;
    effect(() => {
      current();
      calls++;
    });
    return () => {
      batch(() => head(1));
      check(current() === 40, 'unstable');
      calls = 0;
      for (let i = 0; i < 100; i++) {
        batch(() => head(i));
        check(current() === (i % 2 ? i * 2 * 20 : -i * 20), 'unstable sum');
      }
      check(calls === 100, 'unstable calls');
    };
  },

  avoidable_propagation() {
    const head = signal(0);
    const computed1 = computed(() => head());
    const computed2 = computed(() => (computed1(), 0));
    const computed3 = computed(() => (busy(), computed2() + 1));
    const computed4 = computed(() => computed3() + 2);
    const computed5 = computed(() => computed4() + 3);
    effect(() => {
      computed5();
      busy();
    });
    return () => {
      batch(() => head(1));
      check(computed5() === 6, 'avoidable propagation');
      for (let i = 0; i < 1000; i++) {
        batch(() => head(i));
        check(computed5() === 6, 'avoidable propagation result');
      }
    };
  },

  cellx_1000: () => cellx(1000),
  cellx_5000: () => cellx(5000),

  create_dispose_1000() {
    let runs = 0;
    return () => {
      const stop = effectScope(() => {
        for (let i = 0; i < 1000; i++) {
          const s = signal(i);
          effect(() => {
            s();
            runs++;
          });
        }
      });
      stop();
    };
  },
};

const expected = {
  1000: { before: [-3, -6, -2, 2], after: [-2, -4, 2, 3] },
  5000: { before: [2, 4, -1, -6], after: [-2, 1, -4, -4] },
};

// One iteration makes the layered graph, updates it in one batch and disposes it.
function cellx(layers) {
  return () => {
    const stop = effectScope(() => {
      const start = { prop1: signal(1), prop2: signal(2), prop3: signal(3), prop4: signal(4) };
      let layer = start;
      for (let i = layers; i > 0; i--) {
        const m = layer;
        const s = {
          prop1: computed(() => m.prop2()),
          prop2: computed(() => m.prop1() - m.prop3()),
          prop3: computed(() => m.prop2() + m.prop4()),
          prop4: computed(() => m.prop3()),
        };
        effect(() => {
          s.prop1();
        });
        effect(() => {
          s.prop2();
        });
        effect(() => {
          s.prop3();
        });
        effect(() => {
          s.prop4();
        });
        s.prop1();
        s.prop2();
        s.prop3();
        s.prop4();
        layer = s;
      }
      const end = layer;
      const before = [end.prop1(), end.prop2(), end.prop3(), end.prop4()];
      batch(() => {
        start.prop1(4);
        start.prop2(3);
        start.prop3(2);
        start.prop4(1);
      });
      const after = [end.prop1(), end.prop2(), end.prop3(), end.prop4()];
      const want = expected[layers];
      check(JSON.stringify(before) === JSON.stringify(want.before), `cellx ${layers} before`);
      check(JSON.stringify(after) === JSON.stringify(want.after), `cellx ${layers} after`);
    });
    stop();
  };
}

// clock: milliseconds of wall time, or with --time=cpu of the process's CPU
// time (user and system, all of node's threads).
let clock = () => performance.now();

// measure: warms the case up (at least 0.3 s, so that the JIT has compiled
// it when a fresh process runs one case), then times batches of iterations until
// `minTime` seconds have passed; answers nanoseconds per iteration.
function measure(run, minTime) {
  const warmUntil = performance.now() + Math.max(300, minTime * 300);
  let warm = 0;
  while (performance.now() < warmUntil || warm < 10) {
    run();
    warm++;
  }
  let iterations = 0;
  let batchSize = 1;
  const start = clock();
  let elapsed = 0;
  while (elapsed < minTime * 1000) {
    for (let i = 0; i < batchSize; i++) run();
    iterations += batchSize;
    elapsed = clock() - start;
    if (elapsed < 10) batchSize *= 2;
  }
  return (elapsed * 1e6) / iterations;
}

const args = Object.fromEntries(
  process.argv.slice(2).map((a) => {
    const [k, v] = a.replace(/^--/, '').split('=');
    return [k, v ?? 'true'];
  }),
);
const minTime = Number(args['min-time'] ?? 1);
if (args.time === 'cpu') {
  clock = () => {
    const usage = process.cpuUsage();
    return (usage.user + usage.system) / 1000;
  };
}
const filter = args.filter ? new RegExp(args.filter) : null;

const repeat = Math.max(1, Number(args.repeat ?? 1));
const results = {};
for (const [name, make] of Object.entries(cases)) {
  if (filter && !filter.test(name)) continue;
  const run = make();
  for (let r = 0; r < repeat; r++) {
    results[name] = Math.min(results[name] ?? Infinity, measure(run, minTime));
  }
}
if (sink === 0.5) console.error(sink);
console.log(JSON.stringify(results, null, 2));
