# Cross-compiles for 64-bit Windows with mingw-w64 (POSIX threads model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIZ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KIZ_MINGW}-windres)

# Libraries cross-built by scripts/deps.sh.
if(NOT KIZ_DEPS_PREFIX)
  if(DEFINED ENV{KIZ_DEPS_PREFIX})
    set(KIZ_DEPS_PREFIX $ENV{KIZ_DEPS_PREFIX})
  else()
    set(KIZ_DEPS_PREFIX $ENV{HOME}/.cache/kiz-deps/win64)
  endif()
endif()
set(KIZ_DEPS_PREFIX ${KIZ_DEPS_PREFIX} CACHE PATH "prefix of the cross-built libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${KIZ_MINGW} ${KIZ_DEPS_PREFIX})
set(CMAKE_PREFIX_PATH ${KIZ_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine64 directly: the /usr/bin/wine wrapper prints a wine32 warning into every run.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
