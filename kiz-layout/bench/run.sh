#!/usr/bin/env bash
# Builds the layout benchmark (host, Release), runs it and the same flex
# trees through yoga-layout under node, and prints the times side by side.
#   kiz-layout/bench/run.sh            (from the repository root or anywhere)
# YOGA_TIMEOUT (seconds, default 300) bounds each yoga run; KIZ_BENCH_BUILD
# names the build tree (default build/b-layout).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KIZ_BENCH_BUILD:-$root/build/b-layout}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIZ_BENCHMARKS=ON > /dev/null
cmake --build "$build" --target kiz_layout_bench -j3 > /dev/null
ours="$(mktemp)"
theirs="$(mktemp)"
trap 'rm -f "$ours" "$theirs"' EXIT
"$build/kiz-layout/bench/kiz_layout_bench" > "$ours"

if [ ! -d "$here/yoga/node_modules/yoga-layout" ]; then
  (cd "$here/yoga" && npm install --no-audit --no-fund > /dev/null)
fi
for tree in wide deep app; do
  for count in 1000 10000 100000; do
    if ! timeout "${YOGA_TIMEOUT:-300}" node "$here/yoga/bench.mjs" "$tree" "$count" >> "$theirs"; then
      echo "{\"tree\":\"$tree\",\"nodes\":$count,\"timeout\":true}" >> "$theirs"
    fi
  done
done

node - "$ours" "$theirs" <<'JS'
const fs = require('fs');
const read = f => fs.readFileSync(f, 'utf8').trim().split('\n').filter(Boolean).map(l => JSON.parse(l));
const ours = read(process.argv[2]);
const theirs = read(process.argv[3]);
const key = r => r.tree + '/' + (r.tree === 'grid' ? '' : r.nodes);
const yoga = new Map(theirs.map(r => [key(r), r]));
const pad = (s, n) => String(s).padStart(n);
console.log(['tree', 'nodes', 'first ms', 'yoga', 'ratio', 'relayout ms', 'yoga', 'ratio', 'same layout'].map((h, i) => pad(h, i < 2 ? 7 : 12)).join(''));
for (const r of ours) {
  const y = r.tree === 'grid' ? undefined : yoga.get(key(r));
  const cell = (v) => v === undefined ? '-' : v.toFixed(3);
  const ratio = (a, b) => (b === undefined || a === undefined) ? '-' : (b / a).toFixed(1) + 'x';
  const yf = y && !y.timeout ? y.first_ms : undefined;
  const yr = y && !y.timeout ? y.relayout_ms : undefined;
  const same = !y ? '-' : y.timeout ? 'timeout' : (Math.abs(y.check - r.check) < 0.5 ? 'yes' : `no (${y.check})`);
  console.log([r.tree, r.nodes, cell(r.first_ms), cell(yf), ratio(r.first_ms, yf), cell(r.relayout_ms), cell(yr), ratio(r.relayout_ms, yr), same]
    .map((c, i) => pad(c, i < 2 ? 7 : 12)).join(''));
}
console.log('ratio: yoga time / kiz-layout time (above 1: kiz-layout is faster). Grid trees: kiz-layout only.');
JS
