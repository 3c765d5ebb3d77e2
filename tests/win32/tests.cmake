# Tests of the genuine Win32 build, run under Wine, in two prefixes: a 32-bit
# Windows, and a 64-bit one where the exe runs under WOW64, as most users run
# it. Included from tests/CMakeLists.txt.

set(QUELM_WOW64_EMULATOR "" CACHE STRING "The command that runs the exe under Wine in a 64-bit prefix, under WOW64")

# The reports are compared with a native probe's, which the tests build
# themselves, with this machine's own compiler, into this build folder.
set(native_probe_dir ${CMAKE_CURRENT_BINARY_DIR}/native-probe)
add_test(NAME win32.native-probe
    COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${PROJECT_SOURCE_DIR} ${native_probe_dir}
        --build-generator ${CMAKE_GENERATOR} --build-target affinity-probe --build-noclean
        --build-options -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE})
set_tests_properties(win32.native-probe PROPERTIES FIXTURES_SETUP native-probe)

set(wine_labels win32 wow64)
set(wine_emulators CMAKE_CROSSCOMPILING_EMULATOR QUELM_WOW64_EMULATOR)
foreach(label emulator_variable IN ZIP_LISTS wine_labels wine_emulators)
    set(wine ${${emulator_variable}})
    if(NOT wine)
        message(FATAL_ERROR "${emulator_variable} names no command that runs the exe under Wine")
    endif()
    # The 32-bit prefix's tests keep the names they have in every build.
    set(name_prefix "")
    if(NOT label STREQUAL win32)
        set(name_prefix "${label}.")
    endif()

    # The prefix is made ready before tests start side by side.
    add_test(NAME ${label}.wineprefix COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/make-prefix ${wine})
    set_tests_properties(${label}.wineprefix PROPERTIES FIXTURES_SETUP wine-${label})

    quelm_report_cases("${name_prefix}" ${wine})

    # With the real QUELM.dll beside it, the exe runs through the emulator.
    add_test(NAME ${label}.probe-runs COMMAND ${wine} $<TARGET_FILE:affinity-probe>)
    set_tests_properties(${label}.probe-runs PROPERTIES
        PASS_REGULAR_EXPRESSION "\r\nProcess affinity = [0-9a-f]+\r\n\r\n")

    add_test(NAME ${label}.same-report-as-native
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/machine/on-cpusets ${CMAKE_CURRENT_SOURCE_DIR}/machine/cpusets
            ${CMAKE_CURRENT_SOURCE_DIR}/machine/same-report ${native_probe_dir}/bin/affinity-probe ${wine} $<TARGET_FILE:affinity-probe>)

    add_test(NAME ${name_prefix}install.zip
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check-zip ${PROJECT_BINARY_DIR} ${CMAKE_OBJDUMP} ${wine})

    get_property(all_tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS all_tests)
        if(test MATCHES "^${name_prefix}(report|install)\\." OR test MATCHES "^${label}\\.(probe-runs|same-report)")
            set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine-${label})
        endif()
    endforeach()
endforeach()
set_property(TEST win32.same-report-as-native wow64.same-report-as-native
    APPEND PROPERTY FIXTURES_REQUIRED native-probe)

add_test(NAME win32.imports
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/check-imports ${CMAKE_OBJDUMP}
        $<TARGET_FILE:affinity-probe> $<TARGET_FILE:quelm>)

add_test(NAME lint.cppcheck
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lint/check-cppcheck ${PROJECT_BINARY_DIR} windows)
set_tests_properties(lint.cppcheck PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
