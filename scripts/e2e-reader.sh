#!/usr/bin/env bash
# End-to-end test of the reader: starts the Windows program under Wine on the
# current X display, against the fixture feeds that the test servers of
# scripts/with-test-net.sh serve as www.v2ex.com and linux.do, and checks on
# screenshots what a user would see:
#   the window shows the posts of the fixture feed (their badges).
#
#   scripts/e2e-reader.sh PROGRAM_DIR [SHOT_DIR]
#
# PROGRAM_DIR holds dovra-reader.exe and its kiz/ folder. Screenshots go to
# SHOT_DIR (default: a temporary folder). Exits 77 (skipped) outside the test
# network or without a display.
set -euo pipefail
program_dir=$1
shot_dir=${2:-$(mktemp -d)}
mkdir -p "$shot_dir"
: "${WINE64:=/usr/lib/wine/wine64}"

case " ${KIZ_TEST_HOSTS:-} " in
  *" www.v2ex.com "*) ;;
  *) echo "e2e-reader: skipped: not inside the test network with the feed hosts"; exit 77 ;;
esac
[[ -n ${DISPLAY:-} ]] || { echo "e2e-reader: skipped: no X display"; exit 77; }

# The accent blue of the V2EX badges. One 36 x 36 badge is about 1200
# pixels of its colour; two make sure that more than the blue texts of the
# header are seen.
readonly kBadge='#2E7BE6'
readonly kBadgePixels=2000

pixels_of() {  # FILE COLOUR: how many pixels of FILE have exactly COLOUR
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}


log=$shot_dir/reader.log
cd "$program_dir"
WINEDEBUG=-all "$WINE64" ./dovra-reader.exe >"$log" 2>&1 &
reader=$!
stop() { kill "$reader" 2>/dev/null || true; wait "$reader" 2>/dev/null || true; }
trap stop EXIT

fail() {
  echo "e2e-reader: FAILED: $1 (screenshots and log in $shot_dir)"
  tail -n 40 "$log" || true
  exit 1
}

shot() { import -window root "$shot_dir/$1.png"; }

seen=0
for i in $(seq 1 60); do
  sleep 1
  kill -0 "$reader" 2>/dev/null || fail "the program ended early"
  shot loaded
  seen=$(pixels_of "$shot_dir/loaded.png" "$kBadge")
  ((seen >= kBadgePixels)) && break
done
((seen >= kBadgePixels)) || fail "no post badges on screen ($seen pixels of $kBadge)"
echo "e2e-reader: posts shown ($seen badge pixels)"
