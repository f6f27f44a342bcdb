#!/usr/bin/env bash
# Builds both trees and runs every test: the host tests natively under
# AddressSanitizer and UBSan, the Windows tests through Wine on an Xvfb display.
# Ends with ctest's summary; exits non-zero when any test fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/wine-env.sh"
JOBS=${KIZ_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths relative to the checkout, so that other checkouts share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
# The host tree has line tables (-g1), for which ccache hashes the working
# folder by default: without this, no other checkout would hit the cache.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cd "$ROOT"
# Line tables are enough for the sanitizers' reports and build a third faster
# than full debug information.
cmake -S . -B build/host -G Ninja -DKIZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
# The Windows tests build at -O1: a fifth faster to compile than -O3, and
# mingw cannot link the large test executables at -O0.
cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" >/dev/null
kiz_wine_prefix &   # the prefix is made while the trees build
prefix_job=$!
cmake --build build/host -j"$JOBS"
cmake --build build/win -j"$JOBS"
wait "$prefix_job"

# One ctest run over both trees, so that one summary closes the output.
cat > build/CTestTestfile.cmake <<EOT
subdirs("host" "win")
EOT

cleanup() { wineserver -k 2>/dev/null || true; kiz_stop_display; }
trap cleanup EXIT
kiz_display

run_tests() {
  ctest --test-dir "$ROOT/build" --output-on-failure --timeout 900 -j"$JOBS"
}

# Tests that need the network run inside a private network namespace with
# local test servers and a test CA (scripts/with-test-net.sh, which also gives
# Wine a wineserver of its own there); without the namespace they skip.
if unshare --net --mount true 2>/dev/null; then
  export -f run_tests
  export ROOT JOBS
  # The reader's end-to-end test fetches its fixture feeds from the two
  # forums' addresses, served here on port 443.
  "$ROOT/scripts/with-test-net.sh" --host www.v2ex.com --host linux.do --https-port 443 \
    --files "$ROOT/dovra-reader/tests/data/feeds" bash -c run_tests
else
  # A persistent wineserver with a started session: tests start in ~0.1 s
  # instead of ending ~3 s after their exe exits.
  wineserver -p
  "$WINE64" cmd /c exit >/dev/null 2>&1 || true
  run_tests
fi
