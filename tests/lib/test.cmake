# test.cmake - how every test of the suite is registered.
#
# quelm_test(NAME area.case COMMAND command...
#            [ENVIRONMENT NAME=VALUE...] [LABELS label...] [TIMEOUT seconds]
#            [PROPERTIES property value...])
#
# The area is the folder under tests/ whose CMakeLists.txt calls this. The
# test is sealed: nothing of the caller's environment that would change what
# it measures reaches it (no preload, library path, locale, time zone,
# emulator setting or fake machine of the caller's), only its own
# ENVIRONMENT, set on top of the seal (suite.registration). A workstation's
# compiler, flags, generator and package paths, and those a package build
# exports, are the caller's too: a test that builds a tree says what it
# builds with. The sanitizers' options pass, as the sanitize leg sets them.
# A test that cannot run here exits 77 after saying why, and counts as
# skipped. TIMEOUT defaults to five minutes, far above any run but those
# that build or install a whole tree, which give their own: a hang fails its
# test, not the run.
#
# LABELS say what a test needs beyond a build folder; a package build leaves
# those tests out by label (debian/rules):
#   root       it must be root (a cpuset cgroup, a root of its own)
#   network    it fetches packages
#   packages   it builds the Debian packages
#   developer  it runs a developer's own tools (linters, scripts/)

set(quelm_sealed_environment
    LD_PRELOAD=unset: LD_LIBRARY_PATH=unset: LD_AUDIT=unset:
    LC_ALL=set:C LANGUAGE=unset: TZ=set:UTC
    QEMU_SET_ENV=unset: QEMU_UNSET_ENV=unset: QEMU_LD_PREFIX=unset:
    QUELM_FAKE_NR_CPUS=unset: QUELM_FAKE_AFFINITY=unset: QUELM_FAKE_ONLINE=unset: QUELM_FAKE_CPUSET=unset:
    QUELM_STANDIN=unset: QUELM_LIBRARY=unset: QUELM_TEST_CPUSET_FILE=unset: QUELM_TEST_STDOUT_BUFFERING=unset:
    CC=unset: CXX=unset: CFLAGS=unset: CXXFLAGS=unset: CPPFLAGS=unset: LDFLAGS=unset: MAKEFLAGS=unset:
    LIBRARY_PATH=unset: CPATH=unset: C_INCLUDE_PATH=unset: CPLUS_INCLUDE_PATH=unset:
    CMAKE_GENERATOR=unset: CMAKE_BUILD_TYPE=unset: CMAKE_PREFIX_PATH=unset: CMAKE_TOOLCHAIN_FILE=unset:
    PKG_CONFIG_PATH=unset: PKG_CONFIG_LIBDIR=unset: GIT_DIR=unset: GIT_WORK_TREE=unset:
    DEB_BUILD_OPTIONS=unset: DEB_BUILD_PROFILES=unset: DEB_BUILD_MAINT_OPTIONS=unset:
    QUELM_PACKAGE_BUILD=unset: QUELM_BUILD_DEPENDS_LEFT_OUT=unset:)

# A package build (debian/rules) says so to its tests: there every tool a
# test needs comes from Build-Depends, and need_tools (lib.bash) fails a
# test without it, unless Build-Depends leaves its package out of this
# build, by architecture or profile, as dpkg reads debian/control
# (debian.missing-tools).
if(QUELM_PACKAGE_BUILD)
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../debian/build-depends-left-out ${PROJECT_SOURCE_DIR}/debian/control
        OUTPUT_VARIABLE left_out RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/debian/control: the Build-Depends left out of this build cannot be read: ${status}")
    endif()
    string(STRIP "${left_out}" left_out)
    string(REPLACE "\n" " " left_out "${left_out}")
    set(shown "${left_out}")
    if(shown STREQUAL "")
        set(shown none)
    endif()
    message(STATUS "A package build: a test whose tool is missing fails, but for Build-Depends left out of it (${shown})")
    list(APPEND quelm_sealed_environment QUELM_PACKAGE_BUILD=set:1 "QUELM_BUILD_DEPENDS_LEFT_OUT=set:${left_out}")
endif()

set(quelm_test_labels root network packages developer)

# quelm_test_checked(WHO NAME): stops configuring unless NAME starts with
# the area of the folder registering it and arg_LABELS are labels of the
# suite; gives arg_TIMEOUT its default. Both registrations share it.
macro(quelm_test_checked who name)
    get_filename_component(area ${CMAKE_CURRENT_LIST_DIR} NAME)
    if(NOT "${name}" MATCHES "^${area}\\.")
        message(FATAL_ERROR "${who}: ${name} is registered in tests/${area}/, so its name starts with ${area}.")
    endif()
    foreach(label IN LISTS arg_LABELS)
        if(NOT label IN_LIST quelm_test_labels)
            message(FATAL_ERROR "${who}: ${name}: no label ${label} (labels: ${quelm_test_labels})")
        endif()
    endforeach()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
endmacro()

# quelm_test_environment(result NAME=VALUE...): the seal, then the test's
# own settings, as ENVIRONMENT_MODIFICATION's entries.
function(quelm_test_environment result)
    set(environment ${quelm_sealed_environment})
    foreach(setting IN LISTS ARGN)
        string(REGEX REPLACE "^([^=]*)=(.*)$" "\\1=set:\\2" setting "${setting}")
        list(APPEND environment "${setting}")
    endforeach()
    set(${result} "${environment}" PARENT_SCOPE)
endfunction()

function(quelm_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT;LABELS;PROPERTIES")
    if(arg_UNPARSED_ARGUMENTS OR NOT arg_NAME OR NOT arg_COMMAND)
        message(FATAL_ERROR "quelm_test: NAME and COMMAND, then ENVIRONMENT, LABELS, TIMEOUT or PROPERTIES: ${ARGV}")
    endif()
    quelm_test_checked(quelm_test ${arg_NAME})

    quelm_test_environment(environment ${arg_ENVIRONMENT})

    add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
    set_tests_properties(${arg_NAME} PROPERTIES
        SKIP_RETURN_CODE 77
        TIMEOUT ${arg_TIMEOUT}
        ENVIRONMENT_MODIFICATION "${environment}"
        ${arg_PROPERTIES})
    if(arg_LABELS)
        set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
    endif()
endfunction()

# quelm_gtest(TARGET target PREFIX area. [TIMEOUT seconds] [LABELS label...]
#             [ENVIRONMENT NAME=VALUE...] [LAUNCHER command...]): the cases
# of a GoogleTest program, one test each, named PREFIX and the case, listed
# as ctest starts by gtest-cases.cmake, a file of TEST_INCLUDE_FILES. CMake's
# own gtest_discover_tests will not do: its listing after the build is a
# custom command's byproduct, which CMake refuses in a build folder whose
# path holds a "#", and its listing as ctest starts (PRE_TEST) stops the
# whole run, before any test runs, at one program that dies as it is
# listed. The cases are sealed and given their ENVIRONMENT as quelm_test's
# tests are, with its default timeout unless TIMEOUT says, and labelled as
# LABELS says. LAUNCHER is the command each case runs under, in place of
# the emulator (so it ends with the emulator's words); the program lists its
# cases under it too, so it must pass a listing (--gtest_list_tests)
# through. A program that cannot list its cases is one failing test, PREFIX
# followed by "listing" (suite.registration).
set(quelm_gtest_cases_script ${CMAKE_CURRENT_LIST_DIR}/gtest-cases.cmake)
set(quelm_gtest_listing_failed_script ${CMAKE_CURRENT_LIST_DIR}/listing-failed.cmake)
function(quelm_gtest)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;PREFIX;TIMEOUT" "LABELS;LAUNCHER;ENVIRONMENT")
    # An ENVIRONMENT may be empty, as a leg's settings may be.
    list(REMOVE_ITEM arg_KEYWORDS_MISSING_VALUES ENVIRONMENT)
    if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES OR NOT arg_TARGET OR NOT arg_PREFIX)
        message(FATAL_ERROR "quelm_gtest: TARGET and PREFIX, then TIMEOUT, LABELS, ENVIRONMENT or LAUNCHER: ${ARGV}")
    endif()
    if(NOT TARGET ${arg_TARGET})
        message(FATAL_ERROR "quelm_gtest: no target ${arg_TARGET}")
    endif()
    quelm_test_checked(quelm_gtest ${arg_PREFIX})
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
    if(arg_LAUNCHER)
        set(launcher ${arg_LAUNCHER})
    endif()
    quelm_test_environment(environment ${arg_ENVIRONMENT})

    # The program's path, and the launcher's words, which may name targets,
    # are known once the build is generated; the rest is written as it
    # stands, so that no path of it is read as an expression.
    set(program_name ${arg_TARGET}-program)
    set(program_included "${arg_TARGET}-program")
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(multi_config)
        set(program_name ${arg_TARGET}-program-$<CONFIG>)
        string(APPEND program_included [[-${CTEST_CONFIGURATION_TYPE}]])
    endif()
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program_name}.cmake
        CONTENT "set(quelm_gtest_program [==[$<TARGET_FILE:${arg_TARGET}>]==])
set(quelm_gtest_launcher [==[${launcher}]==])\n")
    set(cases_file ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}-cases.cmake)
    set(value_prefix "${arg_PREFIX}")
    set(value_environment "${environment}")
    set(value_labels "${arg_LABELS}")
    set(value_timeout "${arg_TIMEOUT}")
    set(value_workdir "${CMAKE_CURRENT_BINARY_DIR}")
    set(value_cmake "${CMAKE_COMMAND}")
    set(value_listing_failed "${quelm_gtest_listing_failed_script}")
    set(content "")
    foreach(variable IN ITEMS prefix environment labels timeout workdir cmake listing_failed)
        string(APPEND content "set(quelm_gtest_${variable} [==[${value_${variable}}]==])\n")
    endforeach()
    string(APPEND content "include(\"\${quelm_gtest_workdir}/${program_included}.cmake\")\n"
        "include([==[${quelm_gtest_cases_script}]==])\n")
    file(WRITE ${cases_file} "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cases_file})
endfunction()
