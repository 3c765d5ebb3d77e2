# What the toolchain files for Debian's cross compilers share. The including
# file sets CMAKE_SYSTEM_PROCESSOR, triple (the compilers' prefix) and
# CMAKE_LIBRARY_ARCHITECTURE: the cross compiler keeps its libraries in
# /usr/${triple}, not in a multiarch folder, so the architecture's folder name
# is not found but given.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
