find_package(GTest REQUIRED)

# talvo_test_suite(<name> LIBS <libs...> [SOURCES <files...>] [LABELS <labels...>]
#                  [UNDEFINED_CHECKS])
# One executable per folder of tests; sources default to every *.cpp beside
# the calling CMakeLists.txt. Test discovery runs at test time, so a build
# never executes a test binary. UNDEFINED_CHECKS: a suite that feeds mutated
# outside input to the decoders keeps the undefined-behaviour checks on its
# own code too, since the decoders' header templates are instantiated there.
function(talvo_test_suite name)
  cmake_parse_arguments(ARG "UNDEFINED_CHECKS" "" "LIBS;SOURCES;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} talvo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_UNDEFINED_CHECKS AND TALVO_SANITIZE)
    target_compile_options(${name} PRIVATE -fsanitize=undefined)
  endif()
  # Relative to the working directory the tests run in (below), so the test
  # objects of two checkouts compile alike and share the compiler cache.
  target_compile_definitions(${name} PRIVATE
    TALVO_SOURCE_DIR="."
    TALVO_TESTDATA_DIR="../shared/testdata")
  set(_labels unit)
  if(ARG_LABELS)
    set(_labels ${ARG_LABELS})
  endif()
  # One test per GoogleTest suite, listed when ctest starts (so a build never
  # runs a test program) and again whenever the program, the listing script
  # or this file's rules are newer than the list (an old build folder then
  # takes a changed test line too).
  string(REGEX REPLACE "^talvo_(.*)_tests$" "\\1" _prefix "${name}")
  set(_list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(GENERATE OUTPUT "${_include_file}" CONTENT
"set(_exe [==[$<TARGET_FILE:${name}>]==])
set(_list [==[${_list_file}]==])
if(EXISTS \"\${_exe}\")
  if(NOT EXISTS \"\${_list}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_list}\"
     OR [==[${PROJECT_SOURCE_DIR}/cmake/TalvoSuiteTests.cmake]==] IS_NEWER_THAN \"\${_list}\"
     OR [==[${_include_file}]==] IS_NEWER_THAN \"\${_list}\")
    set(TEST_EXECUTABLE \"\${_exe}\")
    set(TEST_WORKING_DIR [==[${PROJECT_SOURCE_DIR}]==])
    set(TEST_PREFIX [==[${_prefix}]==])
    set(TEST_LABELS [==[${_labels}]==])
    set(TEST_RESULTS_DIR [==[${CMAKE_BINARY_DIR}/test-results]==])
    set(CTEST_FILE \"\${_list}\")
    include([==[${PROJECT_SOURCE_DIR}/cmake/TalvoSuiteTests.cmake]==])
  endif()
  include(\"\${_list}\")
else()
  add_test([==[${_prefix}/NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
endfunction()
