# Run by ctest before the tests (see talvo_test_suite): lists a GoogleTest
# program's suites and writes one test per suite to CTEST_FILE. Each test is
# a process, and a sanitized process takes one to two seconds of CPU to start
# and end: one per suite instead of one per case saves most of the suite's time.
#
# Each suite writes its results as GoogleTest XML to
# TEST_RESULTS_DIR/<prefix>.<suite>.xml ('/' of a parameterised or typed suite
# as '-', which no C++ name holds), where scripts/skipped_tests.py finds the
# skipped cases: ctest reports a suite with a skipped case as passed.
#
# Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PREFIX, TEST_LABELS,
# TEST_RESULTS_DIR, CTEST_FILE.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_result}):\n${_listing}\n${_errors}")
endif()

set(_content "")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  # A suite's line starts in the first column and its first word ends in a
  # dot; gtest_main's banner does neither.
  if(_line MATCHES "^([^ #]+)\\.( |$)")
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    set(_name "${TEST_PREFIX}/${_suite}")
    string(REPLACE "/" "-" _file "${TEST_PREFIX}.${_suite}")
    string(APPEND _content
      "add_test([==[${_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==]"
      " [==[--gtest_output=xml:${TEST_RESULTS_DIR}/${_file}.xml]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] LABELS [==[${TEST_LABELS}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${_content}")
