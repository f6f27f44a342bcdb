// Runs every case of reactive_bench (kiz) and of bench.mjs (alien-signals)
// in rounds and prints, per case, the best and the median time of each side,
// their spread and the ratios kiz / alien.
//
//   node compare.mjs --bench=PATH [--cpu=N] [--rounds=N] [--min-time=SECONDS]
//                    [--filter=REGEX] [--time=cpu|real] [--instructions]
//
// Each round of a case runs one fresh kiz process and one fresh node process,
// one after the other (the side that starts alternates by round), both pinned
// to CPU N with taskset when --cpu is given; so a slow phase of the machine
// hits both sides of a round, and no case runs after another case in the same
// process. With --instructions the kiz side of each case is also run under
// valgrind (callgrind) for the instructions one iteration takes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).map((a) => {
    const [k, ...v] = a.replace(/^--/, '').split('=');
    return [k, v.length ? v.join('=') : 'true'];
  }),
);
const bench = args.bench;
const cpu = args.cpu;
const rounds = Math.max(1, Number(args.rounds ?? 5));
const minTime = Number(args['min-time'] ?? 0.5);
const timeKind = args.time === 'real' ? 'real' : 'cpu';
const filter = args.filter ? new RegExp(args.filter) : null;
if (!bench) throw new Error('--bench=PATH of reactive_bench is needed');

const pinned = (argv) => (cpu !== undefined ? ['taskset', ['-c', String(cpu), ...argv]] : [argv[0], argv.slice(1)]);
const run = (argv) => {
  const [file, rest] = pinned(argv);
  return execFileSync(file, rest, { encoding: 'utf8', maxBuffer: 1 << 26 });
};

const scale = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 };
const exact = (name) => `^${name}(/.*)?$`;

// kizOnce: ns per iteration of one case in a fresh kiz process.
function kizOnce(name) {
  const out = run([bench, `--benchmark_filter=${exact(name)}`, `--benchmark_min_time=${minTime}`,
    '--benchmark_format=json']);
  const found = JSON.parse(out).benchmarks.find((b) => b.name === name);
  if (!found) throw new Error(`reactive_bench has no case ${name}`);
  return (timeKind === 'cpu' ? found.cpu_time : found.real_time) * scale[found.time_unit ?? 'ns'];
}

// alienOnce: the same in a fresh node process.
function alienOnce(name) {
  const out = run([process.execPath, join(here, 'bench.mjs'), `--filter=${exact(name)}`,
    `--min-time=${minTime}`, `--time=${timeKind}`]);
  const value = JSON.parse(out)[name];
  if (value === undefined) throw new Error(`bench.mjs has no case ${name}`);
  return value;
}

// instructionsPerIteration: callgrind's instruction count of the case's
// function for 2N iterations minus that for N, divided by N (the graph made
// before the loop cancels out).
function instructionsPerIteration(name) {
  const count = (iterations) => {
    const dir = mkdtempSync(join(tmpdir(), 'kiz-callgrind-'));
    try {
      execFileSync('valgrind', ['--tool=callgrind', `--callgrind-out-file=${join(dir, 'out')}`,
        bench, `--benchmark_filter=${exact(name)}`, `--iterations=${iterations}`],
      { stdio: ['ignore', 'ignore', 'ignore'] });
      const text = readFileSync(join(dir, readdirSync(dir)[0]), 'utf8');
      const summary = text.match(/^summary:\s+(\d+)/m) ?? text.match(/^totals:\s+(\d+)/m);
      return Number(summary[1]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  };
  const n = name.startsWith('cellx') ? 4 : 40;
  return (count(2 * n) - count(n)) / n;
}

const listed = run([bench, '--benchmark_list_tests=true']).trim().split('\n').map((s) => s.trim());
const cases = listed.filter((n) => n && (!filter || filter.test(n)));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const spread = (xs) => (Math.max(...xs) / Math.min(...xs) - 1) * 100;
const fmt = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : `${(ns / 1e3).toFixed(1)} us`);

const rows = [['case', 'kiz best', 'kiz med', 'spread', 'alien best', 'alien med', 'spread',
  'ratio best', 'ratio med', ...(args.instructions ? ['kiz instr/iter'] : [])]];
let worstBest = 0;
let worstMedian = 0;
for (const name of cases) {
  const kiz = [];
  const alien = [];
  for (let r = 0; r < rounds; r++) {
    if (r % 2 === 0) {
      kiz.push(kizOnce(name));
      alien.push(alienOnce(name));
    } else {
      alien.push(alienOnce(name));
      kiz.push(kizOnce(name));
    }
  }
  const ratioBest = Math.min(...kiz) / Math.min(...alien);
  const ratioMedian = median(kiz) / median(alien);
  worstBest = Math.max(worstBest, ratioBest);
  worstMedian = Math.max(worstMedian, ratioMedian);
  const row = [name, fmt(Math.min(...kiz)), fmt(median(kiz)), `${spread(kiz).toFixed(0)}%`,
    fmt(Math.min(...alien)), fmt(median(alien)), `${spread(alien).toFixed(0)}%`,
    ratioBest.toFixed(2), ratioMedian.toFixed(2)];
  if (args.instructions) row.push(Math.round(instructionsPerIteration(name)).toLocaleString('en'));
  rows.push(row);
  process.stderr.write(`${name} done\n`);
}
const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => r[i].length)));
for (const r of rows) {
  console.log(r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
}
console.log(`slowest ratio: ${worstBest.toFixed(2)} best, ${worstMedian.toFixed(2)} median ` +
  `(${timeKind} time, ${rounds} rounds of ${minTime} s per side and case` +
  `${cpu !== undefined ? `, both pinned to CPU ${cpu}` : ', not pinned'})`);
