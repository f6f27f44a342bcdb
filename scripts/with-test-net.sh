#!/usr/bin/env bash
# Runs a command against local HTTP and HTTPS test servers, in a private
# network and mount namespace:
#
#   scripts/with-test-net.sh [--host NAME]... [--http-port N] [--https-port N]
#                            [--files DIR] [--verbose] [--] COMMAND [ARG...]
#
# Inside the namespace
#   - only the loopback interface exists, and it is up;
#   - /etc/hosts maps localhost, kiz-test.example and every --host NAME to
#     127.0.0.1, and kiz-wrong-name.example too, which the server's
#     certificate does not name;
#   - /etc/ssl/certs/ca-certificates.crt is the system bundle plus a test CA
#     made for this run (scripts/test-ca.sh), whose server certificate names
#     those hosts; Wine's root store mirrors this bundle;
#   - kiz-engine/tests/support/http_server.py serves HTTP and HTTPS on
#     127.0.0.1 (free ports unless given; --files DIR adds static files);
#   - when WINEPREFIX is set, Wine gets a wineserver of its own. A private
#     /tmp/.wine-$UID hides any wineserver running outside: Wine makes
#     sockets in the wineserver, so a client inside that reached an outside
#     wineserver would connect from the outer network (measured: it hangs).
#     The prefix is overlaid, so that this run's registry writes stay out of
#     the shared prefix. The wineserver and the prefix's services start
#     before COMMAND (KIZ_WINE names the loader, default
#     /usr/lib/wine/wine64), detached from its output, and end after it.
#
# COMMAND sees
#   KIZ_TEST_HTTP_URL     http://localhost:<port>
#   KIZ_TEST_HTTPS_URL    https://kiz-test.example:<port>
#   KIZ_TEST_REFUSED_URL  http://localhost:<port> where nothing listens
#   KIZ_TEST_WRONG_NAME_URL  https://kiz-wrong-name.example:<port>, the HTTPS
#                         server under a name its certificate lacks
#   KIZ_TEST_CA_CERT      the test CA certificate (PEM)
#   KIZ_TEST_HOSTS        the mapped host names, space-separated
# and no proxy variables. The exit status is COMMAND's. Needs root (unshare).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

if [[ ${KIZ_TEST_NET_INSIDE:-} != 1 ]]; then
  if (( EUID != 0 )); then
    echo "with-test-net.sh: needs root for a private network and mount namespace (unshare --net --mount)" >&2
    exit 2
  fi
  exec env KIZ_TEST_NET_INSIDE=1 unshare --net --mount --propagation private -- "$0" "$@"
fi
unset KIZ_TEST_NET_INSIDE

hosts=(kiz-test.example)
server_args=()
verbose=0
while (( $# )); do
  case $1 in
    --host) hosts+=("$2"); shift 2 ;;
    --http-port|--https-port|--files) server_args+=("$1" "$2"); shift 2 ;;
    --verbose) verbose=1; server_args+=(--verbose); shift ;;
    --) shift; break ;;
    -*) echo "with-test-net.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
(( $# )) || { echo "usage: with-test-net.sh [options] [--] COMMAND [ARG...]" >&2; exit 2; }

say() { (( verbose )) && printf 'with-test-net: %s\n' "$*" >&2; return 0; }

mkdir -p "$root/build"
work=$(mktemp -d "$root/build/test-net.XXXXXX")
server_pid=
wine_private=0

cleanup() {
  local status=$?
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if (( wine_private )); then
    # Our own wineserver: end it (and any Wine process left) before the
    # namespace and its mounts go away.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    umount "$WINEPREFIX" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip link set lo up

printf '127.0.0.1\tlocalhost %s kiz-wrong-name.example\n' "${hosts[*]}" > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

"$here/test-ca.sh" "$work/ca" "${hosts[@]}"
bundle=/etc/ssl/certs/ca-certificates.crt
{ [[ -f $bundle ]] && cat "$bundle"; cat "$work/ca/ca.crt"; } > "$work/ca-bundle.crt"
[[ -e $bundle ]] || { mkdir -p "$(dirname "$bundle")"; touch "$bundle"; }
mount --bind "$work/ca-bundle.crt" "$bundle"

if [[ -n ${WINEPREFIX:-} ]]; then
  wine_dir=/tmp/.wine-$(id -u)
  mkdir -p "$wine_dir"
  mount -t tmpfs -o mode=0700 tmpfs "$wine_dir"
  mkdir -p "$work/prefix/upper" "$work/prefix/work"
  if mount -t overlay overlay \
       -o "lowerdir=$WINEPREFIX,upperdir=$work/prefix/upper,workdir=$work/prefix/work" "$WINEPREFIX"; then
    say "Wine prefix $WINEPREFIX overlaid; its changes are dropped at the end"
  else
    echo "with-test-net.sh: warning: cannot overlay $WINEPREFIX; this run's wineserver writes to it" >&2
  fi
  wine_private=1
  # Start the wineserver and the prefix's services now, detached from
  # COMMAND's output: services started by COMMAND's first Wine process would
  # inherit its pipes and keep a reader such as ctest waiting.
  wineserver -p || true
  "${KIZ_WINE:-/usr/lib/wine/wine64}" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi

python3 "$root/kiz-engine/tests/support/http_server.py" \
  --cert "$work/ca/server.crt" --key "$work/ca/server.key" \
  --ready-file "$work/ports.json" "${server_args[@]}" &
server_pid=$!
for _ in $(seq 100); do
  [[ -f $work/ports.json ]] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "with-test-net.sh: the test server did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -f $work/ports.json ]] || { echo "with-test-net.sh: the test server did not become ready" >&2; exit 1; }

read -r http_port https_port refused_port < <(python3 - "$work/ports.json" <<'PY'
import json, socket, sys
ports = json.load(open(sys.argv[1]))
# A loopback port where nothing listens: bound, then closed again.
s = socket.socket()
s.bind(("127.0.0.1", 0))
free = s.getsockname()[1]
s.close()
print(ports["http_port"], ports["https_port"], free)
PY
)

export KIZ_TEST_HTTP_URL=http://localhost:$http_port
export KIZ_TEST_HTTPS_URL=https://kiz-test.example:$https_port
export KIZ_TEST_REFUSED_URL=http://localhost:$refused_port
export KIZ_TEST_WRONG_NAME_URL=https://kiz-wrong-name.example:$https_port
export KIZ_TEST_CA_CERT=$work/ca/ca.crt
export KIZ_TEST_HOSTS="${hosts[*]}"
unset http_proxy https_proxy ftp_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY
say "$KIZ_TEST_HTTP_URL $KIZ_TEST_HTTPS_URL (refused: $KIZ_TEST_REFUSED_URL)"

set +e
"$@"
status=$?
set -e
exit "$status"
