# What consumers of libquelm find installed beside it, the CMake package and
# the pkg-config file; and on Windows the .zip that CPack makes of the Win32
# build. Debian's packages are made by debhelper, from debian/.
#
# Components: library (the runtime library), development (header, link,
# package files, libquelm(3)) and tool (the probe and affinity-probe(1)).

if(WIN32)
    # A Windows user reads the texts with CR LF line ends, whatever git left.
    foreach(text IN ITEMS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE)
        get_filename_component(name ${text} NAME_WE)
        configure_file(${text} ${PROJECT_BINARY_DIR}/${name}.txt @ONLY NEWLINE_STYLE CRLF)
        install(FILES ${PROJECT_BINARY_DIR}/${name}.txt DESTINATION . COMPONENT tool)
    endforeach()

    # The .zip holds the binaries as linked, already stripped. CPack writes
    # its members in the order the file system lists them, with the
    # packer's local time and user; strip-nondeterminism then puts them in
    # name order with SOURCE_DATE_EPOCH's time and no user. Only packing
    # needs it, and looks for it on PATH again if it is missing here.
    find_program(QUELM_STRIP_NONDETERMINISM strip-nondeterminism NO_CMAKE_SYSTEM_PATH)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
    set(CPACK_PACKAGE_NAME quelm)
    set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_QUELM_STRIP_NONDETERMINISM ${QUELM_STRIP_NONDETERMINISM})
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/normalize-zip.cmake)
    include(CPack)
    return()
endif()

include(CMakePackageConfigHelpers)
set(quelm_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quelm)

install(EXPORT quelmTargets NAMESPACE quelm::
    DESTINATION ${quelm_cmake_dir} COMPONENT development)
configure_package_config_file(cmake/quelmConfig.cmake.in
    ${PROJECT_BINARY_DIR}/quelmConfig.cmake
    INSTALL_DESTINATION ${quelm_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quelmConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/quelmConfig.cmake
    ${PROJECT_BINARY_DIR}/quelmConfigVersion.cmake
    DESTINATION ${quelm_cmake_dir} COMPONENT development)

# The .pc names the configured prefix itself, so that pkg-config recognises
# the system folders under /usr and leaves them out of the flags. A tree
# installed or moved elsewhere is used with --define-variable=prefix=.
# GNUInstallDirs takes a folder relative to the prefix or absolute: a
# relative one follows ${prefix}, and cmake_path(APPEND) leaves an absolute
# one as it is.
cmake_path(APPEND quelm_pc_libdir "\${prefix}" "${CMAKE_INSTALL_LIBDIR}")
cmake_path(APPEND quelm_pc_includedir "\${prefix}" "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(cmake/quelm.pc.in ${PROJECT_BINARY_DIR}/quelm.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quelm.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
