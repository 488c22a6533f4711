# Helpers that keep each folder's CMakeLists.txt to a line or two.
# Sources are globbed so that adding a unit never means editing a list.

# Unity builds (-DCMAKE_UNITY_BUILD=ON, as tools/run.sh builds) compile each library and
# test executable in batches of sources: the headers are parsed once per batch instead of once
# per file, which is most of a clean build's time. File-local names must therefore be unique
# within their folder. The batch sizes are measured for the CI's two cores: two batches of 16
# sources take a quarter (sanitizer build) to a third (gcc at -O1) longer than one of 32, as
# each batch parses the headers and compiles their inline functions again; on two cores the
# fewer jobs cost nothing. Every build takes the same sizes, so that a name clash between
# batch neighbours shows in any build; the test command's sanitizer build goes without
# batches, so that a source that leans on a neighbour for a declaration fails there.
set(TAGVANE_UNITY_BATCH_LIBRARY 32 CACHE STRING "Sources per unity batch in a library")
set(TAGVANE_UNITY_BATCH_TEST 32 CACHE STRING "Sources per unity batch in a test executable")

# Extra compile flags for the test executables only, e.g. -O0 in the sanitizer build: the code
# under test keeps the build's optimisation, the test code compiles in half the time. The
# benchmarks take them too: the sanitizer build compiles them only to check that each source
# compiles alone; a benchmark build leaves the flags empty.
set(TAGVANE_TEST_FLAGS "" CACHE STRING "Extra compile flags for the test and benchmark executables")

# tagvane_test_flags(<target>): gives <target> the TAGVANE_TEST_FLAGS.
function(tagvane_test_flags target)
  separate_arguments(test_flags UNIX_COMMAND "${TAGVANE_TEST_FLAGS}")
  target_compile_options(${target} PRIVATE ${test_flags})
endfunction()

# With TAGVANE_TEST_SHARDS=N (the test command sets it) each test executable runs as N ctest
# tests, each a gtest shard of its cases in one process, instead of one process per case:
# under the sanitizers starting a process and checking it for leaks costs about a quarter of a
# second, more than most cases take. Each shard writes its cases' results to
# test-results/<target>-<shard>.xml in the build folder, which the test command counts.
set(TAGVANE_TEST_SHARDS 0 CACHE STRING "Processes per test executable in ctest (0: one per test case)")

# Precompiled headers: the standard library (and gtest in the test programs) is much of what
# a unity batch reads, and each batch of each target read it again. One precompiled header per
# set of flags is made once (the owners below) and every library or test program reuses it:
# the libraries' one, the test programs' one (TAGVANE_TEST_FLAGS and gtest), and in a fuzzing
# build the one of the libraries the fuzzers link (with their coverage flags). It hides a
# missing include of those headers, as the batches already do; so it is on only with unity
# batches, and the test command's check of each source alone (tools/syntax_check.py) compiles
# without it. A build without batches compiles each source as it stands. On by default with
# clang only: with gcc a clean Release build took 2,372 s of CPU in place of 2,392 (1 %, on
# four cores beside the build without it), and gcc then warned inside the standard library
# (-Warray-bounds) where it did not.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(tagvane_pch_default ON)
else()
  set(tagvane_pch_default OFF)
endif()
option(TAGVANE_PCH "Precompiled standard library and gtest headers, shared by the targets (unity builds)" ${tagvane_pch_default})
if(NOT CMAKE_UNITY_BUILD)
  # A folder configured again without batches keeps the option in its cache: it goes anyway.
  set(TAGVANE_PCH OFF)
endif()
set(TAGVANE_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <random> <set>
  <sstream> <string> <string_view> <thread> <utility> <vector>)

# tagvane_pch_owner(<name> <headers...>): a library of one empty source whose precompiled
# header the targets given to tagvane_pch_reuse(<target> <name>) read, and <name>_pic the
# same for position-independent code (what links Qt is so compiled). Built only for a
# target that reads it.
function(tagvane_pch_owner name)
  set(source ${CMAKE_BINARY_DIR}/tagvane_pch_owner.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The owner of a shared precompiled header; no code of its own.\n")
  endif()
  foreach(owner ${name} ${name}_pic)
    add_library(${owner} STATIC EXCLUDE_FROM_ALL ${source})
    set_target_properties(${owner} PROPERTIES UNITY_BUILD OFF)
    target_precompile_headers(${owner} PRIVATE ${ARGN})
  endforeach()
  set_target_properties(${name}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# tagvane_pch_reuse(<target> <owner>): <target> reads <owner>'s precompiled header. Its flags
# must be the owner's (the -D names and include folders aside): clang refuses a header made
# with other flags, gcc silently parses the headers again. A library that links Qt (its
# TAGVANE_PIC) reads <owner>_pic's.
function(tagvane_pch_reuse target owner)
  if(TAGVANE_PCH)
    get_target_property(pic ${target} TAGVANE_PIC)
    if(pic)
      set(owner ${owner}_pic)
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
  endif()
endfunction()

if(TAGVANE_PCH)
  if(CCACHE_PROGRAM)
    # ccache keeps a precompiled header, and uses the cache for a compile that reads one, only
    # with these two sloppinesses; else gcc makes the header anew on each build (its bytes
    # are not the same twice) and every batch that reads it misses the cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
  tagvane_pch_owner(tagvane_pch_library ${TAGVANE_PCH_HEADERS})
  tagvane_pch_owner(tagvane_pch_test ${TAGVANE_PCH_HEADERS} <gtest/gtest.h>)
  foreach(owner tagvane_pch_test tagvane_pch_test_pic)
    target_link_libraries(${owner} PRIVATE GTest::gtest)
    tagvane_test_flags(${owner})
  endforeach()
  if(TAGVANE_FUZZ)
    tagvane_pch_owner(tagvane_pch_fuzzed ${TAGVANE_PCH_HEADERS})
    foreach(owner tagvane_pch_fuzzed tagvane_pch_fuzzed_pic)
      target_compile_options(${owner} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endif()

# tagvane_library(<target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [EXCLUDE <files...>])
# One static library from every .cpp in the calling folder but the EXCLUDE ones (an
# executable's entry point beside its library, say).
function(tagvane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    # A folder of headers only, so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TAGVANE_UNITY_BATCH_LIBRARY})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(TARGET ${target} PROPERTY TAGVANE_LIBRARY TRUE)
  # Qt's targets make what links them position-independent.
  if("${ARG_DEPS};${ARG_PRIVATE_DEPS}" MATCHES "(^|;)Qt6::")
    set_property(TARGET ${target} PROPERTY TAGVANE_PIC TRUE)
  endif()
  tagvane_pch_reuse(${target} tagvane_pch_library)
endfunction()

# tagvane_test(<target> LIBS <targets...>)
# One GoogleTest executable from every .cpp in the calling folder.
# Tests run with the source tree's tests/data and the build folder known through
# TAGVANE_TEST_DATA and TAGVANE_BUILD_DIR.
function(tagvane_test target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TAGVANE_UNITY_BATCH_TEST})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tagvane_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  tagvane_test_flags(${target})
  tagvane_pch_reuse(${target} tagvane_pch_test)
  # The offscreen platform with a fixed 1920 × 1080 screen at 96 dpi, so that placement on the
  # screen is the same on every machine; no session bus of the machine's (its media players
  # would change the commands' states): the tests that need one start their own.
  set(environment
    "TAGVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/data/offscreen_screen.json;DBUS_SESSION_BUS_ADDRESS=")
  # TAGVANE_TEST_FILTER_<target> (a gtest filter) narrows the sharded executable to some of
  # its cases: the test command's sanitizer build runs only those that read outside input.
  if(TAGVANE_TEST_SHARDS GREATER 0 AND TAGVANE_TEST_FILTER_${target})
    list(APPEND environment "GTEST_FILTER=${TAGVANE_TEST_FILTER_${target}}")
  endif()
  if(TAGVANE_TEST_SHARDS GREATER 0)
    math(EXPR last "${TAGVANE_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}/${shard} COMMAND ${target} --gtest_also_run_disabled_tests
        --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${target}-${shard}.xml)
      set_tests_properties(${target}/${shard} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${TAGVANE_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  # The test names are the parameterised tests' generated names, never the printed
  # parameter values, so that they stay the same from build to build. They are listed when
  # ctest runs, not after each link: a build (a distribution's, say) runs no test program.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
  # The environment goes on the listed tests after the listing: gtest_discover_tests writes a
  # PROPERTIES value as separate words, so every entry of a list after the first became a
  # property name of its own (a plain QT_QPA_PLATFORM=offscreen then gave an 800-pixel screen).
  # A bracket argument keeps the list whole.
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# tagvane_fuzzer(<name> LIBS <targets...>): tests/fuzz/<name>.cpp as a libFuzzer binary.
function(tagvane_fuzzer name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TAGVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # tagvane_fuzzers builds them all, and only what they link.
  if(NOT TARGET tagvane_fuzzers)
    add_custom_target(tagvane_fuzzers)
  endif()
  add_dependencies(tagvane_fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY TAGVANE_FUZZED_LIBS ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Coverage instrumentation for the fuzzers goes into the libraries a fuzzer links, directly or
# through others, and no others: it makes a library a tenth to a fifth slower to compile and
# its tests slower to run, and only a fuzzer reads it. Called once the whole tree is read.
function(tagvane_fuzz_coverage)
  get_property(pending GLOBAL PROPERTY TAGVANE_FUZZED_LIBS)
  set(seen "")
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(ours ${lib} TAGVANE_LIBRARY)
    if(NOT ours)
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      set_property(TARGET ${lib} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
      tagvane_pch_reuse(${lib} tagvane_pch_fuzzed)
      get_target_property(deps ${lib} LINK_LIBRARIES)
    else()
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    endif()
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
endfunction()
if(TAGVANE_FUZZ)
  cmake_language(DEFER CALL tagvane_fuzz_coverage)
endif()

# tagvane_resources(<target> <TYPE> <NAME> <file> [<TYPE> <NAME> <file>...])
# Links files into an executable or library as resources found by name (LoadBitmap,
# LoadCursor, FindResource): TYPE is BITMAP, CURSOR, ICON or RCDATA. A static library
# must call TagvaneLinkResources_<target>() somewhere, or the linker drops them.
function(tagvane_resources target)
  # All of a target's resources go into one generated file: a second call would
  # replace the first one's, and its resources would vanish without a word.
  get_property(done TARGET ${target} PROPERTY TAGVANE_RESOURCES_MADE)
  if(done)
    message(FATAL_ERROR "tagvane_resources(${target}) called twice: name every resource of ${target} in one call")
  endif()
  set_property(TARGET ${target} PROPERTY TAGVANE_RESOURCES_MADE TRUE)
  set(args ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(body "// Made by the build from the resource files its CMakeLists.txt names.\n#include \"platform/gui/WinUser.h\"\n\nnamespace {\n\n")
  set(files "")
  set(i 0)
  while(args)
    list(POP_FRONT args type name file)
    list(APPEND files ${file})
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const unsigned char kResourceBytes${i}[] = {${bytes}};\n")
    string(APPEND body "const LinkedResource kResource${i}(RT_${type}, \"${name}\", kResourceBytes${i}, sizeof kResourceBytes${i});\n\n")
    math(EXPR i "${i} + 1")
  endwhile()
  string(APPEND body "}  // namespace\n")
  # A library calls this so that the linker keeps the registrations of its archive member.
  string(MAKE_C_IDENTIFIER "${target}" anchor)
  string(APPEND body "\nvoid TagvaneLinkResources_${anchor}() {}\n")
  file(WRITE ${out}.new "${body}")
  configure_file(${out}.new ${out} COPYONLY)
  target_sources(${target} PRIVATE ${out})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
endfunction()
