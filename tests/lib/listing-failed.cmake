# The test that stands for a GoogleTest program's cases when the program
# could not list them (gtest-cases.cmake): says what it printed, and fails.
file(READ "${QUELM_SAID}" said)
message(FATAL_ERROR "${said}")
