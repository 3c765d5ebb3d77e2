# Run by cpack once the .zip is written: members in name order, each dated
# SOURCE_DATE_EPOCH (or strip-nondeterminism's fixed date when it is unset)
# in UTC, with no owner and plain permissions, so that the .zip is the same
# whoever packs it, wherever and when. Without strip-nondeterminism on PATH
# packing fails and leaves no .zip.
set(timestamp)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(timestamp --timestamp $ENV{SOURCE_DATE_EPOCH})
endif()
if(NOT CPACK_QUELM_STRIP_NONDETERMINISM)
    find_program(CPACK_QUELM_STRIP_NONDETERMINISM strip-nondeterminism NO_CMAKE_SYSTEM_PATH)
endif()
if(NOT CPACK_QUELM_STRIP_NONDETERMINISM)
    # A .zip left as CPack wrote it would pass for the one shipped.
    file(REMOVE ${CPACK_PACKAGE_FILES})
    message(FATAL_ERROR "strip-nondeterminism is not installed: the .zip cannot be made the same "
        "wherever it is packed (Debian's package strip-nondeterminism)")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${CPACK_QUELM_STRIP_NONDETERMINISM} --type zip ${timestamp} ${zip}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
