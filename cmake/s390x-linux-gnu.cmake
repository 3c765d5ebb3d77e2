# Cross-building for 64-bit big-endian IBM Z Linux with Debian's cross
# compiler. The results run here under qemu-user, with the cross toolchain's
# libraries as the emulated system's root.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triple s390x-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${triple})
