# Helpers that keep each folder's CMakeLists.txt to a line or two.
# Sources are globbed so that adding a unit never means editing a list.

# tagvane_library(<target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One static library from every .cpp in the calling folder.
function(tagvane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder of headers only, so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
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
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tagvane_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TAGVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QT_QPA_PLATFORM=offscreen")
endfunction()

# tagvane_fuzzer(<name> LIBS <targets...>): tests/fuzz/<name>.cpp as a libFuzzer binary.
function(tagvane_fuzzer name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TAGVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# tagvane_resources(<target> <TYPE> <NAME> <file> [<TYPE> <NAME> <file>...])
# Links files into an executable as resources found by name (LoadBitmap, LoadCursor,
# FindResource): TYPE is BITMAP, CURSOR, ICON or RCDATA.
function(tagvane_resources target)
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
  file(WRITE ${out}.new "${body}")
  configure_file(${out}.new ${out} COPYONLY)
  target_sources(${target} PRIVATE ${out})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
endfunction()
