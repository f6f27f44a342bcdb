#!/usr/bin/env bash
# Runs the reactive benchmark cases on kiz's runtime (C++) and on alien-signals
# (node), and prints for each case both times and their ratio kiz / alien
# (below 1: kiz is faster). Each side takes the best of REPEAT runs.
#
#   kiz-core/bench/run.sh [path/to/reactive_bench]
#   MIN_TIME=1 REPEAT=3 FILTER=regex TIME=real|cpu kiz-core/bench/run.sh
#
# TIME=real (the default) compares wall-clock times, the measure on an idle
# machine. On a busy machine TIME=cpu compares CPU times instead; node's CPU
# time then includes its compiler and collector threads.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-$here/../../build/b-reactive/kiz-core/bench/reactive_bench}"
min_time="${MIN_TIME:-1}"
repeat="${REPEAT:-3}"
filter="${FILTER:-.}"
time_kind="${TIME:-real}"
if [ ! -x "$bench" ]; then
  echo "no benchmark program at $bench; build it with:" >&2
  echo "  cmake -S . -B build/b-reactive -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIZ_BENCHMARKS=ON" >&2
  echo "  cmake --build build/b-reactive --target reactive_bench" >&2
  exit 1
fi
if [ ! -d "$here/js/node_modules/alien-signals" ]; then
  (cd "$here/js" && npm install --no-audit --no-fund >&2)
fi
cpp_json="$(mktemp)"
js_json="$(mktemp)"
trap 'rm -f "$cpp_json" "$js_json"' EXIT
"$bench" --benchmark_min_time="$min_time" --benchmark_repetitions="$repeat" \
  --benchmark_filter="$filter" --benchmark_format=json >"$cpp_json"
node "$here/js/bench.mjs" --min-time="$min_time" --repeat="$repeat" --filter="$filter" \
  --time="$time_kind" >"$js_json"
node "$here/js/compare.mjs" "$cpp_json" "$js_json" "$time_kind"
