# Precompiled headers for the heavy third-party headers that nearly every
# translation unit reads: the standard library, nlohmann::json, {fmt} and the
# Boost.Asio core (the client state holds the runtime), and for the suites
# GoogleTest. Parsing them costs several seconds per file
# under the sanitizers; one header per group is built once and reused by
# every C++ target of that group (REUSE_FROM needs the same flags, so the
# libraries and the tests, built with other options, have one each).
#
# talvo_precompile_headers() runs after every folder has been added.
option(TALVO_PCH "Precompile the heavy third-party headers" ON)

set(_talvo_pch_common
  <algorithm> <array> <chrono> <cstdint> <cstring> <expected> <functional> <map> <memory>
  <optional> <span> <string> <string_view> <tuple> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/detached.hpp>
  <boost/asio/executor_work_guard.hpp> <boost/asio/io_context.hpp> <boost/asio/post.hpp>
  <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp> <boost/asio/thread_pool.hpp>
  <boost/asio/use_awaitable.hpp>)
set(_talvo_pch_tests <gtest/gtest.h> <gmock/gmock.h>)

# The C++ targets defined in `dir` and below.
function(_talvo_collect_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${_subdirs})
    _talvo_collect_targets(${sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(_talvo_has_cxx target out)
  get_target_property(_sources ${target} SOURCES)
  set(_has OFF)
  foreach(src ${_sources})
    if(src MATCHES "\\.(cpp|cc|cxx)$")
      set(_has ON)
    endif()
  endforeach()
  set(${out} ${_has} PARENT_SCOPE)
endfunction()

function(talvo_precompile_headers)
  if(NOT TALVO_PCH)
    return()
  endif()
  set(_anchor ${PROJECT_BINARY_DIR}/talvo_pch_anchor.cpp)
  file(CONFIGURE OUTPUT ${_anchor} CONTENT "// The translation unit that owns a precompiled header.\n")

  # The owners see the definitions their users see (FMT_SHARED,
  # JSON_USE_IMPLICIT_CONVERSIONS, GTEST_HAS_PTHREAD); others do not touch
  # these headers.
  add_library(talvo_pch STATIC ${_anchor})
  target_link_libraries(talvo_pch PRIVATE nlohmann_json::nlohmann_json fmt::fmt)
  target_compile_definitions(talvo_pch PRIVATE JSON_USE_IMPLICIT_CONVERSIONS=0)
  target_precompile_headers(talvo_pch PRIVATE ${_talvo_pch_common})

  set(_with_tests OFF)
  if(TALVO_BUILD_TESTS)
    set(_with_tests ON)
    find_package(GTest REQUIRED)
    add_library(talvo_test_pch STATIC ${_anchor})
    target_link_libraries(talvo_test_pch PRIVATE nlohmann_json::nlohmann_json fmt::fmt GTest::gtest GTest::gmock)
    target_compile_definitions(talvo_test_pch PRIVATE JSON_USE_IMPLICIT_CONVERSIONS=0)
    target_compile_options(talvo_test_pch PRIVATE ${TALVO_TEST_COMPILE_OPTIONS})
    target_precompile_headers(talvo_test_pch PRIVATE ${_talvo_pch_common} ${_talvo_pch_tests})
  endif()

  _talvo_collect_targets(${PROJECT_SOURCE_DIR} _all)
  foreach(t ${_all})
    if(t STREQUAL "talvo_pch" OR t STREQUAL "talvo_test_pch")
      continue()
    endif()
    get_target_property(_type ${t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _talvo_has_cxx(${t} _cxx)
    if(NOT _cxx)
      continue()
    endif()
    get_target_property(_dir ${t} SOURCE_DIR)
    get_target_property(_links ${t} LINK_LIBRARIES)
    if(_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      # Only GoogleTest programs: the window drivers have main() of their own
      # and no GoogleTest definitions.
      if(_with_tests AND "GTest::gtest" IN_LIST _links)
        target_precompile_headers(${t} REUSE_FROM talvo_test_pch)
      endif()
    else()
      target_precompile_headers(${t} REUSE_FROM talvo_pch)
    endif()
  endforeach()
endfunction()
