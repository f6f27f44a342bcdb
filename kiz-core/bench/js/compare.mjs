// Prints the per-case comparison of a Google Benchmark JSON report (kiz) and
// the JSON of bench.mjs (alien-signals): best times and their ratio.
import { readFileSync } from 'node:fs';

const [cppPath, jsPath, timeKind = 'real'] = process.argv.slice(2);
const cpp = JSON.parse(readFileSync(cppPath, 'utf8'));
const js = JSON.parse(readFileSync(jsPath, 'utf8'));

const scale = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 };
const best = {};
for (const run of cpp.benchmarks) {
  if (run.run_type && run.run_type !== 'iteration') continue;
  const name = run.name.split('/')[0];
  const ns = (timeKind === 'cpu' ? run.cpu_time : run.real_time) * scale[run.time_unit ?? 'ns'];
  best[name] = Math.min(best[name] ?? Infinity, ns);
}

const fmt = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : `${(ns / 1e3).toFixed(1)} us`);
const rows = [['case', 'kiz', 'alien-signals', 'kiz / alien']];
let worst = 0;
for (const [name, ns] of Object.entries(best)) {
  const other = js[name];
  if (other === undefined) continue;
  const ratio = ns / other;
  worst = Math.max(worst, ratio);
  rows.push([name, fmt(ns), fmt(other), ratio.toFixed(2)]);
}
const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => r[i].length)));
for (const r of rows) console.log(r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
console.log(`slowest ratio: ${worst.toFixed(2)} (${timeKind} time)`);
