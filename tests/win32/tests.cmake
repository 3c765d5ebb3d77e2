# Tests of the genuine Win32 build, run under Wine. Included from
# tests/CMakeLists.txt, which sets `emulator` to the Wine command line.

get_property(all_tests DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS all_tests)
    if(test MATCHES "^report\\.")
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
endforeach()

add_test(NAME win32.imports
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/check-imports ${CMAKE_OBJDUMP}
        $<TARGET_FILE:affinity-probe> $<TARGET_FILE:quelm>)

# With the real QUELM.dll beside it, the exe runs through the emulator.
add_test(NAME win32.probe-runs COMMAND affinity-probe)
set_tests_properties(win32.probe-runs PROPERTIES
    FIXTURES_REQUIRED wine
    PASS_REGULAR_EXPRESSION "\r\nProcess affinity = [0-9a-f]+\r\n\r\n")

set(QUELM_NATIVE_PROBE "" CACHE FILEPATH "The native build's probe, to compare reports with")
add_test(NAME win32.same-report-as-native
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/machine/check-taskset
        ${QUELM_NATIVE_PROBE} ${CMAKE_CURRENT_SOURCE_DIR}/machine/cpusets
        --against "${emulator} $<TARGET_FILE:affinity-probe>")
set_tests_properties(win32.same-report-as-native PROPERTIES FIXTURES_REQUIRED wine)

add_test(NAME install.zip
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check-zip ${PROJECT_BINARY_DIR} ${CMAKE_OBJDUMP}
        ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(install.zip PROPERTIES FIXTURES_REQUIRED wine)

add_test(NAME lint.cppcheck
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lint/check-cppcheck ${PROJECT_BINARY_DIR} windows)
set_tests_properties(lint.cppcheck PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
