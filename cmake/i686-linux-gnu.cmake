# Cross-building for 32-bit x86 Linux with Debian's cross compiler. An x86_64
# kernel runs the results as they are, with the i386 C and C++ runtimes.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
