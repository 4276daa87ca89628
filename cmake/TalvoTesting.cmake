include(GoogleTest)
find_package(GTest REQUIRED)

# talvo_test_suite(<name> LIBS <libs...> [SOURCES <files...>] [LABELS <labels...>])
# One executable per folder of tests; sources default to every *.cpp beside
# the calling CMakeLists.txt. Test discovery runs at test time, so a build
# never executes a test binary.
function(talvo_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} talvo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Relative to the working directory the tests run in (below), so the test
  # objects of two checkouts compile alike and share the compiler cache.
  target_compile_definitions(${name} PRIVATE
    TALVO_SOURCE_DIR="."
    TALVO_TESTDATA_DIR="../shared/testdata")
  set(_labels unit)
  if(ARG_LABELS)
    set(_labels ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${_labels}")
endfunction()
