# gtest-cases.cmake - read by ctest as it starts, once for each GoogleTest
# program that quelm_gtest registered (test.cmake): lists the program's
# cases and makes each a test. What a program prints while it is listed is
# kept, so a fixture's checks under its launcher do not show in a listing.
#
# A program that dies while it is listed (a library that aborts as it
# loads, a fault in a static constructor), or lists what is not a case,
# becomes one failing test, <prefix>listing, which prints what it said; the
# suite's other tests still run, and ctest writes its results as ever.
#
# Set by the file that includes it: quelm_gtest_program, quelm_gtest_prefix,
# quelm_gtest_launcher, quelm_gtest_environment (ENVIRONMENT_MODIFICATION's
# entries: the seal and the program's own), quelm_gtest_labels,
# quelm_gtest_timeout, quelm_gtest_workdir, and quelm_gtest_cmake with
# quelm_gtest_listing_failed, the command that fails the listing test.

# The listing runs sealed, as the cases do, through cmake -E env, so that
# ctest's own environment, which every later test starts from, is left alone.
set(sealed "")
foreach(setting IN LISTS quelm_gtest_environment)
    if(setting MATCHES "^([^=]+)=set:(.*)$")
        list(APPEND sealed "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    elseif(setting MATCHES "^([^=]+)=unset:$")
        list(APPEND sealed "--unset=${CMAKE_MATCH_1}")
    else()
        message(FATAL_ERROR "gtest-cases.cmake: not an environment change: ${setting}")
    endif()
endforeach()
execute_process(
    COMMAND "${quelm_gtest_cmake}" -E env ${sealed} -- ${quelm_gtest_launcher} "${quelm_gtest_program}" --gtest_list_tests
    WORKING_DIRECTORY "${quelm_gtest_workdir}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listing_status
    TIMEOUT 120)

# The listing: a suite at the start of its line, ending in "."; its cases
# below it, indented by two spaces; a parameterised case's value after a "#";
# and, from GoogleTest's own main, a line that says so.
set(cases "")
set(unreadable "")
if(listing_status EQUAL 0)
    string(REPLACE ";" "\\;" lines "${listing}")
    string(REPLACE "\n" ";" lines "${lines}")
    set(suite "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE " *#.*$" "" line "${line}")
        if(line STREQUAL "" OR line MATCHES "^Running main\\(\\) from ")
            continue()
        elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*\\.)$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)$")
            list(APPEND cases "${suite}${CMAKE_MATCH_1}")
        else()
            set(unreadable "${line}")
            break()
        endif()
    endforeach()
    if(NOT cases AND NOT unreadable)
        set(unreadable "(no case)")
    endif()
endif()

if(NOT listing_status EQUAL 0 OR unreadable)
    set(name "${quelm_gtest_prefix}listing")
    set(said "${quelm_gtest_program} --gtest_list_tests")
    if(listing_status EQUAL 0)
        string(APPEND said " listed what is not a case: ${unreadable}")
    else()
        string(APPEND said " failed while listing its cases: ${listing_status}")
    endif()
    string(APPEND said "\n${listing}${listing_errors}")
    set(said_file "${quelm_gtest_workdir}/${name}.said")
    file(WRITE "${said_file}" "${said}")
    add_test("${name}" "${quelm_gtest_cmake}" "-DQUELM_SAID=${said_file}" -P "${quelm_gtest_listing_failed}")
    set_tests_properties("${name}" PROPERTIES TIMEOUT 60 LABELS "${quelm_gtest_labels}")
    return()
endif()

foreach(case IN LISTS cases)
    set(name "${quelm_gtest_prefix}${case}")
    add_test("${name}" ${quelm_gtest_launcher} "${quelm_gtest_program}" "--gtest_filter=${case}"
        --gtest_also_run_disabled_tests)
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${quelm_gtest_workdir}"
        SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT "${quelm_gtest_timeout}"
        ENVIRONMENT_MODIFICATION "${quelm_gtest_environment}" LABELS "${quelm_gtest_labels}")
endforeach()
