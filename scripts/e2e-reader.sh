#!/usr/bin/env bash
# End-to-end test of the reader: starts the Windows program under Wine on the
# current X display and checks on screenshots what a user would see.
#
#   scripts/e2e-reader.sh [--own-net] PROGRAM_DIR [SHOT_DIR [SCENARIO]]
#
# PROGRAM_DIR holds dovra-reader.exe and its kiz/ folder. Screenshots go to
# SHOT_DIR (default: a temporary folder). SCENARIO says what the test servers
# of scripts/with-test-net.sh serve as www.v2ex.com and linux.do:
#   main     both feeds (dovra-reader/tests/data/feeds): the window opens with
#            its built-in title and size, the first forum's posts show, the
#            second forum's show after choosing it, the refresh control
#            refreshes, the row under the pointer takes the hover colour,
#            a click on a post selects it and shows it in the
#            detail pane, and below a width of 860 the open post replaces the
#            list until the window is wide again;
#   mirror   the LINUX DO feed has no posts and its mirror has (feeds-mirror):
#            the mirror's posts show;
#   failing  only the V2EX feed exists (feeds-failing): its posts stay and the
#            status line says that a source failed;
#   offline  no network (a test network in which the forums' names do not
#            resolve): the window shows and the status line says that the
#            sources failed, without hanging or crashing.
# With --own-net the script runs itself inside a test network of its own that
# serves the scenario's fixture feeds. Exits 77 (skipped) outside the test
# network or without a display.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ ${1:-} == --own-net ]]; then
  shift
  unshare --net --mount true 2>/dev/null ||
    { echo "e2e-reader: skipped: no private network namespace here"; exit 77; }
  feeds=$here/../dovra-reader/tests/data/feeds
  case ${3:-main} in
    main) net=(--host www.v2ex.com --host linux.do --files "$feeds") ;;
    mirror | failing) net=(--host www.v2ex.com --host linux.do --files "$feeds-$3") ;;
    offline) net=() ;;
    *) echo "e2e-reader: unknown scenario $3" >&2; exit 2 ;;
  esac
  exec "$here/with-test-net.sh" "${net[@]}" --https-port 443 -- bash "$0" "$@"
fi
program_dir=$1
shot_dir=${2:-$(mktemp -d)}
scenario=${3:-main}
mkdir -p "$shot_dir"
: "${WINE64:=/usr/lib/wine/wine64}"

# Every scenario runs inside the private network of scripts/with-test-net.sh;
# "offline" there without the forums' names, which then resolve nowhere.
case " ${KIZ_TEST_HOSTS:-} " in
  *" www.v2ex.com "*) [[ $scenario != offline ]] ||
    { echo "e2e-reader: skipped: the offline scenario needs a test network without the feed hosts"; exit 77; } ;;
  " ") echo "e2e-reader: skipped: not inside the test network"; exit 77 ;;
  *) [[ $scenario == offline ]] ||
    { echo "e2e-reader: skipped: not inside the test network with the feed hosts"; exit 77; } ;;
esac
[[ -n ${DISPLAY:-} ]] || { echo "e2e-reader: skipped: no X display"; exit 77; }

# Colours of the reader's views. V2EX badges and the detail pane's "open"
# button are accent blue, LINUX DO badges green; one 36 x 36 badge is about
# 1200 pixels of its colour.
readonly kBlue='#2E7BE6'
readonly kGreen='#07C160'
readonly kBadgePixels=2000
# The selected row's tint. A row of the list column is about 300 x 70 pixels;
# its badge and texts cover part of it.
readonly kSelectedTint='#E8F3FF'
readonly kSelectedPixels=3000
readonly kHoverTint='#F2F3F5'
readonly kButtonPixels=800
# The built-in window options.
readonly kTitle='Dovra Reader'
readonly kWidth=1180
readonly kHeight=760

log=$shot_dir/reader.log
reader=
stop() {
  [[ -n $reader ]] || return 0
  kill "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
}
trap stop EXIT

fail() {
  echo "e2e-reader[$scenario]: FAILED: $1 (screenshots and log in $shot_dir)"
  tail -n 40 "$log" || true
  exit 1
}
say() { echo "e2e-reader[$scenario]: $*"; }
alive() { kill -0 "$reader" 2>/dev/null || fail "the program ended ${1:-early}"; }

# The window's place on the screen: WX, WY, WW, WH.
window=
locate() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$window")
  WX=$(sed -n 's/^X=//p' <<<"$geometry")
  WY=$(sed -n 's/^Y=//p' <<<"$geometry")
  WW=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  WH=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
}

# shot NAME: a screenshot of the window's area, as NAME.png.
shot() {
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$shot_dir/$1.png"
}
# pixels NAME COLOUR [W H X Y]: how many pixels of NAME.png (or of a region
# of it, in window coordinates) have exactly COLOUR.
pixels() {
  local crop=()
  (($# > 2)) && crop=(-crop "$3x$4+$5+$6" +repage)
  convert "$shot_dir/$1.png" "${crop[@]}" -alpha off -fill black +opaque "$2" -fill white \
    -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# ink_width NAME W H X Y: the width of what is drawn on the white region.
ink_width() {
  local box
  box=$(convert "$shot_dir/$1.png" -crop "$2x$3+$4+$5" +repage -alpha off -fuzz 8% -fill white \
    -opaque white -fuzz 0 -fill black +opaque white -trim -format '%w %h' info: 2>/dev/null || true)
  read -r w h <<<"$box"
  if [[ -z ${w:-} ]] || ((h <= 1 && w <= 1)); then echo 0; else echo "$w"; fi
}
click() {  # X Y in window coordinates
  xdotool mousemove $((WX + $1)) $((WY + $2)) sleep 0.3 click 1
}
# wait_for SECONDS NAME TEST...: screenshots NAME until TEST (a command) holds.
wait_for() {
  local seconds=$1 name=$2
  shift 2
  local i
  for i in $(seq 1 $((seconds * 2))); do
    sleep 0.5
    alive
    shot "$name"
    "$@" && return 0
  done
  return 1
}

# Places in the wide layout (window coordinates): the rail's forum buttons,
# the list column with its status text (top right), update line and refresh
# chip.
readonly kRailX=28 kRailV2exY=85 kRailLinuxDoY=135
readonly kListX=56 kListW=300
status_width() { ink_width "$1" 150 22 200 17; }
readonly kCountTextMax=75  # "已载入 N 条"; the failure text is about 100 wide

cd "$program_dir"
started=$(date +%s.%N)
WINEDEBUG=-all "$WINE64" ./dovra-reader.exe >"$log" 2>&1 &
reader=$!

for i in $(seq 1 60); do
  alive
  window=$(xdotool search --name "^${kTitle}\$" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  sleep 0.5
done
[[ -n $window ]] || fail "no window titled \"$kTitle\""
# Just after it appears, the window may still show the size it was made at.
for i in $(seq 1 20); do
  locate
  ((WW == kWidth && WH == kHeight)) && break
  sleep 0.5
done
((WW == kWidth && WH == kHeight)) || fail "the window is ${WW}x${WH}, not ${kWidth}x${kHeight}"
# The first frame: the window's area is no longer all black.
drawn() { (($(convert "$shot_dir/first.png" -format '%[fx:int(mean*100)]' info:) > 10)); }
wait_for 20 first drawn || fail "no frame drawn"
first_frame=$(awk -v now="$(date +%s.%N)" -v then="$started" 'BEGIN { printf "%.1f", now - then }')
say "window \"$kTitle\" ${WW}x${WH}, first frame after ${first_frame}s"

list_pixels() { pixels "$1" "$2" $kListW $((WH - 100)) $kListX 100; }
have_posts() { (($(list_pixels "$1" "$2") >= kBadgePixels)); }

if [[ $scenario == offline ]]; then
  # Both fetches fail at once without a network; the status then holds the
  # failure text and no post is shown.
  failed_status() { (($(status_width offline) > kCountTextMax)); }
  wait_for 60 offline failed_status || fail "no failure status without a network"
  sleep 2
  shot offline
  (($(list_pixels offline "$kBlue") == 0 && $(list_pixels offline "$kGreen") == 0)) ||
    fail "posts shown without a network"
  alive
  say "without a network the window shows the failure status"
  exit 0
fi

wait_for 60 loaded have_posts loaded "$kBlue" ||
  fail "no V2EX posts in the list ($(list_pixels loaded "$kBlue") pixels of $kBlue)"
say "V2EX posts shown ($(list_pixels loaded "$kBlue") badge pixels)"
# The status is written once both forums are fetched.
sleep 2
shot loaded

case $scenario in
  failing)
    width=$(status_width loaded)
    ((width > kCountTextMax)) || fail "the status does not report the failed source (text $width wide)"
    click $kRailX $kRailLinuxDoY
    sleep 2
    shot linux-do
    (($(list_pixels linux-do "$kGreen") == 0)) || fail "LINUX DO posts shown although its feeds fail"
    say "a failing feed leaves the V2EX posts and the failure status"
    exit 0
    ;;
  mirror)
    click $kRailX $kRailLinuxDoY
    wait_for 10 linux-do have_posts linux-do "$kGreen" || fail "the mirror's LINUX DO posts are not shown"
    width=$(status_width linux-do)
    ((width <= kCountTextMax)) || fail "the status reports a failure although the mirror answered"
    say "the LINUX DO mirror's posts shown"
    exit 0
    ;;
esac

width=$(status_width loaded)
((width > 0 && width <= kCountTextMax)) || fail "the status is not the loaded count (text $width wide)"

# The second forum.
click $kRailX $kRailLinuxDoY
wait_for 10 linux-do have_posts linux-do "$kGreen" || fail "choosing LINUX DO shows no LINUX DO posts"
(($(list_pixels linux-do "$kBlue") == 0)) || fail "V2EX posts still shown after choosing LINUX DO"
say "LINUX DO posts shown after choosing that forum"
click $kRailX $kRailV2exY
wait_for 10 v2ex have_posts v2ex "$kBlue" || fail "choosing V2EX again does not bring its posts back"

# The refresh chip: the update line takes the new time.
update_line() { convert "$shot_dir/$1.png" -crop "280x16+72+80" +repage -alpha off -format '%#' info:; }
before=$(update_line v2ex)
sleep 1.2
click 318 59
refreshed() { [[ $(update_line refreshed) != "$before" ]]; }
wait_for 10 refreshed refreshed || fail "the refresh chip did not refresh (update line unchanged)"
say "the refresh chip refreshed the feeds"

# The first row: the topmost badge of the list column, found in 60-pixel
# bands.
first_row_y=
for top in $(seq 100 60 700); do
  box=$(convert "$shot_dir/refreshed.png" -alpha off -crop "${kListW}x60+${kListX}+$top" +repage \
    -fill black +opaque "$kBlue" -fill white -opaque "$kBlue" -trim -format '%X %Y %w %h' info: \
    2>/dev/null | tr -d '+' || true)
  read -r bx by bw bh <<<"$box"
  if [[ -n ${bw:-} ]] && ((bw >= 20 && bh >= 20)); then
    first_row_y=$((top + by + bh / 2))
    first_row_x=$((kListX + bx + bw / 2 + 120))  # on the row's title, right of its badge
    break
  fi
done
[[ -n $first_row_y ]] || fail "no row badge found in the list column"

# The pointer over the row gives it the hover colour.
xdotool mousemove $((WX + first_row_x)) $((WY + first_row_y))
hovered() { (($(list_pixels hovered "$kHoverTint") >= kSelectedPixels)); }
wait_for 10 hovered hovered ||
  fail "the pointer over the first post does not give its row the hover colour ($(list_pixels hovered "$kHoverTint") pixels of $kHoverTint)"
say "the row under the pointer takes the hover colour"

tint_before=$(pixels refreshed "$kSelectedTint")
blue_before=$(pixels refreshed "$kBlue")
click "$first_row_x" "$first_row_y"
# Off the row again: under the pointer its hover colour covers the tint.
xdotool mousemove $((WX + WW - 40)) $((WY + WH - 40))
selected() { (($(pixels selected "$kSelectedTint") >= tint_before + kSelectedPixels)); }
wait_for 10 selected selected ||
  fail "a click at ($first_row_x, $first_row_y) did not select the first post ($(pixels selected "$kSelectedTint") pixels of $kSelectedTint, $tint_before before)"
blue=$(pixels selected "$kBlue")
((blue >= blue_before + kButtonPixels)) ||
  fail "the detail pane does not show the selected post's open button ($blue pixels of $kBlue, $blue_before before)"
say "the clicked post is selected and shown in the detail pane"

# Below 860 the open post takes the list's place: no list, no badges, the
# detail pane's button; at full width both come back.
xdotool windowsize "$window" 800 "$kHeight"
sleep 0.5
locate
medium() { (($(pixels medium "$kSelectedTint") < kSelectedPixels && $(pixels medium "$kBlue") >= kButtonPixels)); }
wait_for 10 medium medium || fail "at a width of 800 the open post does not replace the list"
xdotool windowsize "$window" "$kWidth" "$kHeight"
sleep 0.5
locate
wide() { (($(pixels wide "$kSelectedTint") >= kSelectedPixels)); }
wait_for 10 wide wide || fail "back at full width the list does not show beside the open post"
say "the layout follows the window width (medium at 800, wide at $kWidth)"
