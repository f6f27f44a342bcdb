# Third-party libraries. Host: Debian's -dev packages. Windows: the prefix that
# scripts/deps.sh cross-builds from Debian's source packages.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED CONFIG)
find_package(fmt REQUIRED CONFIG)
find_package(nlohmann_json REQUIRED CONFIG)
find_package(ZLIB REQUIRED)

# kiz_imported(<target> <header> <library> [defines...]): an imported target
# found by header and library name, for packages whose CMake files differ
# between Debian and the cross prefix.
function(kiz_imported target header library)
  string(MAKE_C_IDENTIFIER ${target} id)
  find_path(${id}_INCLUDE ${header} REQUIRED)
  find_library(${id}_LIBRARY NAMES ${library} REQUIRED)
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${${id}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${${id}_INCLUDE})
  if(ARGN)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
  endif()
endfunction()

kiz_imported(kiz::zstd zstd.h zstd)
kiz_imported(kiz::onig oniguruma.h onig)
if(WIN32)
  kiz_imported(kiz::utf8proc utf8proc.h utf8proc UTF8PROC_STATIC)
else()
  kiz_imported(kiz::utf8proc utf8proc.h utf8proc)
endif()

if(KIZ_BENCHMARKS)
  find_package(benchmark REQUIRED CONFIG)
endif()

# The Windows system libraries that the platform layer and OS services link.
set(KIZ_WIN32_LIBS d3d11 dxgi d3dcompiler_47 d2d1 dwrite windowscodecs ole32 oleaut32 uuid
  shell32 shcore imm32 oleacc bcrypt crypt32 ws2_32 winhttp dwmapi winmm gdi32 user32 advapi32)
