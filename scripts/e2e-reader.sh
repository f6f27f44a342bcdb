#!/usr/bin/env bash
# End-to-end test of the reader: starts the Windows program under Wine on the
# current X display, against the fixture feeds that the test servers of
# scripts/with-test-net.sh serve as www.v2ex.com and linux.do, and checks on
# screenshots what a user would see:
#   the window shows the posts of the fixture feed (their badges);
#   a click on the first post's row selects it: the row takes the selection
#   tint and the detail pane shows the post with its "open" button.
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

# The selected row's tint. A row of the list column is about 300 x 70 pixels;
# its badge and texts cover part of it.
readonly kSelectedTint='#E8F3FF'
readonly kSelectedPixels=3000
# The detail pane's "open" button shares the badges' blue; it adds about
# 2000 pixels of it.
readonly kButtonPixels=800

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

# The first row: the topmost badge right of the source rail (x >= 64), found
# in 60-pixel bands of the list column.
first_row_y=
for top in $(seq 0 60 740); do
  box=$(convert "$shot_dir/loaded.png" -alpha off -crop 400x60+64+$top +repage -fill black \
    +opaque "$kBadge" -fill white -opaque "$kBadge" -trim -format '%X %Y %w %h' info: 2>/dev/null | tr -d '+' || true)
  read -r bx by bw bh <<<"$box"
  if [[ -n ${bw:-} ]] && ((bw >= 20 && bh >= 20)); then
    first_row_y=$((top + by + bh / 2))
    first_row_x=$((64 + bx + bw / 2 + 120))  # on the row's title, right of its badge
    break
  fi
done
[[ -n $first_row_y ]] || fail "no row badge found in the list column"

tint_before=$(pixels_of "$shot_dir/loaded.png" "$kSelectedTint")
DISPLAY=$DISPLAY xdotool mousemove "$first_row_x" "$first_row_y"
sleep 1
DISPLAY=$DISPLAY xdotool click 1
tint=0
for i in $(seq 1 20); do
  sleep 0.5
  kill -0 "$reader" 2>/dev/null || fail "the program ended after the click"
  shot selected
  tint=$(pixels_of "$shot_dir/selected.png" "$kSelectedTint")
  ((tint >= tint_before + kSelectedPixels)) && break
done
((tint >= tint_before + kSelectedPixels)) ||
  fail "a click at ($first_row_x, $first_row_y) did not select the first post ($tint pixels of $kSelectedTint, $tint_before before)"
blue=$(pixels_of "$shot_dir/selected.png" "$kBadge")
((blue >= seen + kButtonPixels)) ||
  fail "the detail pane does not show the selected post's open button ($blue pixels of $kBadge, $seen before)"
echo "e2e-reader: the clicked post is selected ($tint tint pixels) and shown in the detail pane"
