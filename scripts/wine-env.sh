# Sourced by the scripts: the project's own Wine prefix and display helpers.
KIZ_ROOT=${KIZ_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${WINEPREFIX:-$KIZ_ROOT/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
WINE64=/usr/lib/wine/wine64

# Makes the prefix once, with the crash dialog off so that a crash fails a
# test instead of hanging it on the display.
kiz_wine_prefix() {
  if [[ ! -f $WINEPREFIX/.kiz-ready ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1 || true
    "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.kiz-ready"
  fi
}

# Starts Xvfb on a free display when DISPLAY is unset; kiz_stop_display stops
# only what this started.
KIZ_XVFB_PID=
kiz_display() {
  [[ -n ${DISPLAY:-} ]] && return 0
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    KIZ_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && return 0; sleep 0.1; done
    return 0
  done
  echo "no free X display" >&2
  return 1
}
kiz_stop_display() {
  if [[ -n $KIZ_XVFB_PID ]]; then kill "$KIZ_XVFB_PID" 2>/dev/null || true; wait "$KIZ_XVFB_PID" 2>/dev/null || true; fi
  KIZ_XVFB_PID=
}
