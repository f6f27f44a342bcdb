#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine, as root, and
# cross-builds the Windows libraries from Debian's source packages into a cache
# outside the work tree ($KIZ_DEPS_CACHE, default ~/.cache/kiz-deps). Idempotent:
# a second run, even from a fresh clone, only checks stamps.
set -euo pipefail
shopt -s inherit_errexit

CACHE=${KIZ_DEPS_CACHE:-$HOME/.cache/kiz-deps}
PREFIX=$CACHE/win64
SRC=$CACHE/src
STAMPS=$PREFIX/.stamps
RECIPE=1          # bump when a build recipe below changes
JOBS=$(nproc)
HOST=x86_64-w64-mingw32

PACKAGES=(
  # toolchains and build tools
  g++ cmake ninja-build ccache lld pkg-config dpkg-dev autoconf automake libtool
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  # running and testing the Windows program
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-wqy-microhei
  openssl iproute2 util-linux python3 curl
  # host libraries (native build and its tests)
  libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev nlohmann-json3-dev
  zlib1g-dev libzstd-dev libonig-dev libutf8proc-dev libpugixml-dev
)

log() { printf 'deps: %s\n' "$*" >&2; }

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  local sources=/etc/apt/sources.list.d/debian.sources
  local need_src=0
  if [[ -f $sources ]] && grep -q '^Types: deb$' "$sources"; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
    need_src=1
  elif [[ -f /etc/apt/sources.list ]] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >> /etc/apt/sources.list
    need_src=1
  fi
  if (( ${#missing[@]} )) || (( need_src )) || ! apt-get source --print-uris zlib/bookworm >/dev/null 2>&1; then
    log "installing ${missing[*]:-(source lists only)}"
    apt-get update -q
    (( ${#missing[@]} )) && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  return 0
}

# fetch <source package> -> prints the unpacked source folder
fetch() {
  local pkg=$1 dsc ver dir
  dsc=$(apt-get source --print-uris "$pkg/bookworm" 2>/dev/null | grep -o "'[^']*\.dsc'" | tr -d "'" | head -1)
  [[ -n $dsc ]] || { log "no source for $pkg"; return 1; }
  dsc=$(basename "$dsc")
  dsc=${dsc//%2b/+}; dsc=${dsc//%2B/+}; dsc=${dsc//%3a/:}; dsc=${dsc//%3A/:}
  dir=$SRC/${dsc%.dsc}
  if [[ ! -f $dir/.unpacked ]]; then
    mkdir -p "$SRC/dl" && rm -rf "$dir"
    (cd "$SRC/dl" && apt-get source --download-only -q "$pkg/bookworm" >&2)
    dpkg-source -x --no-check "$SRC/dl/$dsc" "$dir" >&2
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

stamp_of() { echo "$STAMPS/$(basename "$1").r$RECIPE"; }

cmake_build() {  # cmake_build <source dir> <build dir> [cmake args...]
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=/dev/null \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=$HOST-gcc-posix -DCMAKE_CXX_COMPILER=$HOST-g++-posix \
    -DCMAKE_RC_COMPILER=$HOST-windres \
    -DCMAKE_FIND_ROOT_PATH="/usr/$HOST;$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >&2
}

build() {  # build <source package> <recipe function>
  local pkg=$1 recipe=$2 dir stamp
  dir=$(fetch "$pkg")
  stamp=$(stamp_of "$dir")
  [[ -f $stamp ]] && return 0
  log "building $(basename "$dir") for Windows"
  local bld=$CACHE/build/$(basename "$dir")
  rm -rf "$bld"
  local t0=$SECONDS
  "$recipe" "$dir" "$bld"
  mkdir -p "$STAMPS" && touch "$stamp"
  log "built $(basename "$dir") in $((SECONDS - t0)) s"
}

r_googletest() { cmake_build "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON && cmake --build "$2" -j"$JOBS" --target install >&2; }
r_fmt()        { cmake_build "$1" "$2" -DFMT_TEST=OFF -DFMT_DOC=OFF && cmake --build "$2" -j"$JOBS" --target install >&2; }
r_json()       { cmake_build "$1" "$2" -DJSON_BuildTests=OFF && cmake --build "$2" -j"$JOBS" --target install >&2; }
r_zlib() {
  # Debian's tarball lacks win32/, so only the static target builds.
  cmake_build "$1" "$2" -DSKIP_INSTALL_LIBRARIES=ON && cmake --build "$2" -j"$JOBS" --target zlibstatic >&2
  mkdir -p "$PREFIX/include" "$PREFIX/lib"
  cp "$1/zlib.h" "$2/zconf.h" "$PREFIX/include/"
  cp "$2/libzlibstatic.a" "$PREFIX/lib/libz.a"
}
r_zstd() {
  cmake_build "$1/build/cmake" "$2" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=ON \
    && cmake --build "$2" -j"$JOBS" --target install >&2
}
r_onig() {
  cmake_build "$1" "$2" -DINSTALL_DOCUMENTATION=OFF -DINSTALL_EXAMPLES=OFF -DBUILD_TEST=OFF \
    && cmake --build "$2" -j"$JOBS" --target install >&2
}
r_utf8proc() { cmake_build "$1" "$2" -DUTF8PROC_INSTALL=ON && cmake --build "$2" -j"$JOBS" --target install >&2; }

main() {
  [[ $(id -u) == 0 ]] || { log "run as root"; exit 1; }
  install_packages
  mkdir -p "$PREFIX" "$SRC"
  build googletest r_googletest
  build fmtlib r_fmt
  build nlohmann-json3 r_json
  build zlib r_zlib
  build libzstd r_zstd
  build libonig r_onig
  build utf8proc r_utf8proc
  log "ready: Windows libraries in $PREFIX"
}

main "$@"
