#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine, with its app directory
# (build/win/app/kiz: app.json, icon.ico, assets/) next to the executable.
# Uses $DISPLAY, or starts Xvfb on a free display and says which.
# KIZ_SMOKE_TREE=1 shows the smoke scene (a box and a text made with tree
# operations alone) instead of the reader.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/wine-env.sh"
cd "$ROOT"
cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win --target dovra-reader -j"$(nproc)"
kiz_wine_prefix
trap kiz_stop_display EXIT
if [[ -z ${DISPLAY:-} ]]; then
  kiz_display
  echo "run: started Xvfb on DISPLAY=$DISPLAY (screenshot: import -window root -display $DISPLAY shot.png)"
fi
cd build/win/app
"$WINE64" ./dovra-reader.exe "$@"
