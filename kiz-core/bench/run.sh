#!/usr/bin/env bash
# Runs the reactive benchmark cases on kiz's runtime (C++) and on alien-signals
# (node), and prints per case the best and median time of each side, their
# spread over the rounds, and the ratios kiz / alien (below 1: kiz is faster).
#
#   kiz-core/bench/run.sh [path/to/reactive_bench]
#   CPU=3 ROUNDS=7 MIN_TIME=0.5 FILTER=regex TIME=real|cpu INSTRUCTIONS=1 kiz-core/bench/run.sh
#
# Each round of a case starts one kiz process and one node process, one
# after the other, so both sides see the same phase of a busy machine. Both
# are pinned to one CPU: CPU=N, or by default the CPU that was idlest over
# the last second (CPU=none: not pinned). Node's compiler and collector
# threads then share that CPU with its main thread, as the kiz side has one.
# TIME=cpu (the default) compares CPU times: on the pinned CPU they equal the
# wall-clock times of an idle machine, and leave out the time a busy machine
# gives other processes. TIME=real compares wall-clock times. INSTRUCTIONS=1
# adds the instructions per iteration of each kiz case (valgrind), a measure
# that other processes do not disturb.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-$here/../../build/b-reactive/kiz-core/bench/reactive_bench}"
if [ ! -x "$bench" ]; then
  echo "no benchmark program at $bench; build it with:" >&2
  echo "  cmake -S . -B build/b-reactive -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIZ_BENCHMARKS=ON" >&2
  echo "  cmake --build build/b-reactive --target reactive_bench" >&2
  exit 1
fi
if [ ! -d "$here/js/node_modules/alien-signals" ]; then
  (cd "$here/js" && npm install --no-audit --no-fund >&2)
fi

# idlest_cpu: the CPU with the most idle time over one second (/proc/stat).
idlest_cpu() {
  local before after
  before="$(grep '^cpu[0-9]' /proc/stat)"
  sleep 1
  after="$(grep '^cpu[0-9]' /proc/stat)"
  paste <(echo "$before") <(echo "$after") |
    awk '{ n = NF / 2; idle = ($(n + 5) + $(n + 6)) - ($5 + $6); print idle, substr($1, 4) }' |
    sort -rn | head -1 | cut -d' ' -f2
}

cpu="${CPU:-auto}"
[ "$cpu" = auto ] && cpu="$(idlest_cpu)"
pin=()
[ "$cpu" != none ] && pin=(--cpu="$cpu")
echo "load: $(uptime | sed 's/.*load average/load average/')${pin:+; pinned to CPU $cpu}"
node "$here/js/compare.mjs" --bench="$bench" "${pin[@]}" --rounds="${ROUNDS:-5}" \
  --min-time="${MIN_TIME:-0.5}" --filter="${FILTER:-.}" --time="${TIME:-cpu}" \
  ${INSTRUCTIONS:+--instructions}
echo "load: $(uptime | sed 's/.*load average/load average/')"
