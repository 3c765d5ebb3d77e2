# Run by cpack once the .zip is written: members in name order, each dated
# SOURCE_DATE_EPOCH (or strip-nondeterminism's fixed date when it is unset)
# in UTC, with no owner and plain permissions, so that the .zip is the same
# whoever packs it, wherever and when.
set(timestamp)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(timestamp --timestamp $ENV{SOURCE_DATE_EPOCH})
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${CPACK_QUELM_STRIP_NONDETERMINISM} --type zip ${timestamp} ${zip}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
