# Nothing of the caller's environment that would change what a test measures
# reaches it: no preload, library path, locale, time zone, emulator setting
# or fake machine of the caller's. A test keeps what its own ENVIRONMENT
# sets. The sanitizers' options pass, as the sanitize leg sets them.
set(quelm_sealed_environment
    LD_PRELOAD=unset: LD_LIBRARY_PATH=unset: LD_AUDIT=unset:
    LC_ALL=set:C LANGUAGE=unset: TZ=set:UTC
    QEMU_SET_ENV=unset: QEMU_UNSET_ENV=unset: QEMU_LD_PREFIX=unset:
    QUELM_FAKE_NR_CPUS=unset: QUELM_FAKE_AFFINITY=unset: QUELM_FAKE_ONLINE=unset: QUELM_FAKE_CPUSET=unset:
    QUELM_STANDIN=unset: QUELM_LIBRARY=unset: QUELM_TEST_CPUSET_FILE=unset: QUELM_TEST_STDOUT_BUFFERING=unset:)

# quelm_seal_tests(): seals every test of the calling directory, as it stands
# at the end of that directory.
function(quelm_seal_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        set(modification ${quelm_sealed_environment})
        get_property(own TEST ${test} PROPERTY ENVIRONMENT)
        foreach(setting IN LISTS own)
            string(REGEX REPLACE "=.*" "=reset:" setting "${setting}")
            list(APPEND modification "${setting}")
        endforeach()
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${modification})
    endforeach()
endfunction()
