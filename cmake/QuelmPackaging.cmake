# The CMake package and pkg-config file for consumers of libquelm, and the
# packages CPack makes: a .deb of the native build, a .zip of the Win32 one.

if(NOT WIN32)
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

    configure_file(cmake/quelm.pc.in ${PROJECT_BINARY_DIR}/quelm.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/quelm.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
else()
    install(FILES README.md DESTINATION . COMPONENT runtime)
endif()

set(CPACK_PACKAGE_NAME quelm)
set(CPACK_PACKAGE_VENDOR "quelm")
set(CPACK_PACKAGE_CONTACT "quelm maintainers <maintainers@quelm.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()
include(CPack)
