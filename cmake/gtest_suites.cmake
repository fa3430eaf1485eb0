# Run by ctest before it runs anything (a test include file, see quondel_test_suites in Quondel.cmake): one
# ctest test per GoogleTest suite of a test binary, which runs that suite's tests in one process
# (`--gtest_filter=<suite>.*`). A process per test would cost more to start than most tests cost to run,
# above all under the sanitizers. The list is read from the binary (`--gtest_list_tests`) whenever the binary
# is newer than the list, so tests added to a binary are run without anything else to do.
#
# Set before including this file: SUITES_EXE (the binary), SUITES_OUT (the list file to write and include),
# SUITES_PREFIX (put before each suite's name), SUITES_DIR (where the tests run), SUITES_PROPERTIES (ctest
# properties of every test, as `set_tests_properties` takes them), SUITES_MATRIX (the suites of the crash and
# fault matrices: labelled "matrix" and started first, since they run longest), SUITES_EARLY (suites started
# with them, unlabelled: the stress drivers), SUITES_SECONDS (cmake/suite_seconds.txt: the seconds each test
# took in a whole run; ctest starts the longest first).

if(NOT EXISTS "${SUITES_EXE}")
  # Not built: one test that fails and says so, rather than a run that quietly leaves the binary out.
  get_filename_component(name "${SUITES_EXE}" NAME)
  add_test("${SUITES_PREFIX}${name}_NOT_BUILT" "${SUITES_EXE}")
  return()
endif()

# The list is made again when the binary or the file that sets the variables above is newer than it.
if(NOT EXISTS "${SUITES_OUT}" OR "${SUITES_EXE}" IS_NEWER_THAN "${SUITES_OUT}"
   OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${SUITES_OUT}" OR "${SUITES_SECONDS}" IS_NEWER_THAN "${SUITES_OUT}")
  execute_process(COMMAND "${SUITES_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${SUITES_DIR}"
                  TIMEOUT 120
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE listing_errors
                  RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${SUITES_EXE} --gtest_list_tests failed (${listed}):\n${listing}${listing_errors}")
  endif()
  # A suite line starts in the first column and ends with '.', perhaps followed by "  # TypeParam = …";
  # its tests follow, indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        set(suite "")
      else()
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
      endif()
    elseif(suite AND line MATCHES "^  [^ ]")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  # ctest starts the costliest tests first. The cost is the seconds the suite took in a whole run, or, for a
  # suite not measured yet, its number of tests. Without the seconds, a suite of one long test (a git remote's,
  # a stress driver's) was started among the last and ended a run alone on one core.
  if(EXISTS "${SUITES_SECONDS}")
    file(STRINGS "${SUITES_SECONDS}" measured REGEX "^[^#]")
    foreach(line IN LISTS measured)
      if(line MATCHES "^([^ ]+) ([0-9]+)$")
        set("seconds_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()
  set(text "")
  foreach(suite IN LISTS suites)
    # The matrices before all: a few tests of theirs run for minutes.
    set(cost ${count_${suite}})
    if(DEFINED "seconds_${SUITES_PREFIX}${suite}")
      set(cost "${seconds_${SUITES_PREFIX}${suite}}")
    endif()
    set(more "")
    # A parameterised suite is listed as <prefix>/<suite>, a typed one as <suite>/<n>.
    string(REPLACE "/" ";" parts "${suite}")
    foreach(part IN LISTS parts)
      list(FIND SUITES_MATRIX "${part}" at)
      if(NOT at EQUAL -1)
        math(EXPR cost "${cost} + 1000")
        set(more " LABELS matrix")
        break()
      endif()
    endforeach()
    list(FIND SUITES_EARLY "${suite}" early)
    if(NOT early EQUAL -1)
      math(EXPR cost "${cost} + 1000")
    endif()
    string(APPEND text
           "add_test([==[${SUITES_PREFIX}${suite}]==] [==[${SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==]"
           " --gtest_brief=1)\n"
           "set_tests_properties([==[${SUITES_PREFIX}${suite}]==] PROPERTIES WORKING_DIRECTORY"
           " [==[${SUITES_DIR}]==] COST ${cost} ${SUITES_PROPERTIES}${more})\n")
  endforeach()
  file(WRITE "${SUITES_OUT}" "${text}")
endif()
include("${SUITES_OUT}")
