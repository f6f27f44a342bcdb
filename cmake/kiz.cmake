# Flags and helpers shared by every library of the project.

add_library(kiz_options INTERFACE)
target_compile_options(kiz_options INTERFACE
  -Wall -Wextra -Wno-missing-field-initializers -ffp-contract=off)
if(WIN32)
  target_compile_definitions(kiz_options INTERFACE
    NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # One static image: no DLLs of our own nor of the toolchain (Wine exits with 53 on a missing DLL).
  target_link_options(kiz_options INTERFACE -static)
endif()
if(KIZ_SANITIZE)
  set(kiz_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(kiz_options INTERFACE ${kiz_san})
  target_link_options(kiz_options INTERFACE ${kiz_san})
  # lld links the large sanitized test executables about three times faster
  # than ld.bfd.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KIZ_HAVE_LLD)
  if(KIZ_HAVE_LLD)
    target_link_options(kiz_options INTERFACE -fuse-ld=lld)
  endif()
endif()

# kiz_sources(<out> <dir>): every .cpp below <dir>. Files named *_win.cpp (and
# *_win_test.cpp) use Windows services and are left out of the host build.
function(kiz_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT WIN32)
    list(FILTER all EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# kiz_library(<name> [DEPS <targets>...]): a static library from src/ of the
# current folder. Headers are included by namespace: the build tree links
# include/<name> to src/, so kiz-core/src/base/panic.hpp is <kiz_core/base/panic.hpp>.
set(KIZ_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${KIZ_INCLUDE_ROOT})
function(kiz_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT EXISTS ${KIZ_INCLUDE_ROOT}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/src ${KIZ_INCLUDE_ROOT}/${name} SYMBOLIC)
  endif()
  kiz_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR}/src)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${KIZ_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC kiz_options ${ARG_DEPS})
endfunction()

# kiz_tests(<name> [DEPS <targets>...]): one GoogleTest executable from tests/
# of the current folder, registered as one ctest entry (Wine starts few processes).
function(kiz_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  kiz_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE kiz_options ${ARG_DEPS} GTest::gtest GTest::gmock kiz_test_main)
  if(WIN32)
    set(test_name win/${name})
  else()
    set(test_name host/${name})
  endif()
  add_test(NAME ${test_name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${test_name} PROPERTIES
    ENVIRONMENT "KIZ_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data;KIZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
