# The CMake package and pkg-config file for consumers of libquelm, the
# documents every package carries, and the packages CPack makes: three .debs
# (with their -dbgsym) of the native build, a .zip of the Win32 one.
#
# Components: library (the runtime library), development (header, link,
# package files, libquelm(3)) and tool (the probe and affinity-probe(1)).

set(quelm_packaging ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
    # A Windows user reads the texts with CR LF line ends, whatever git left.
    foreach(text IN ITEMS ${quelm_packaging}/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE)
        get_filename_component(name ${text} NAME_WE)
        configure_file(${text} ${PROJECT_BINARY_DIR}/${name}.txt @ONLY NEWLINE_STYLE CRLF)
        install(FILES ${PROJECT_BINARY_DIR}/${name}.txt DESTINATION . COMPONENT tool)
    endforeach()

    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
    set(CPACK_PACKAGE_NAME quelm)
    set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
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

# Installed under /usr, the .pc names /usr itself, so that pkg-config can tell
# the system folders and leave them out of the flags; anywhere else it finds
# its prefix from where it lies, and the tree can move.
set(quelm_pc_prefix /usr)
configure_file(cmake/quelm.pc.in ${PROJECT_BINARY_DIR}/pc/system/quelm.pc @ONLY)
file(RELATIVE_PATH quelm_pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" quelm_pc_up "${quelm_pc_up}")
set(quelm_pc_prefix "\${pcfiledir}/${quelm_pc_up}")
configure_file(cmake/quelm.pc.in ${PROJECT_BINARY_DIR}/pc/relocatable/quelm.pc @ONLY)
set(quelm_pc_install "DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"")
quelm_install_under_usr(COMPONENT development
    CODE "file(INSTALL \"${PROJECT_BINARY_DIR}/pc/system/quelm.pc\" ${quelm_pc_install})"
    ELSEWHERE "file(INSTALL \"${PROJECT_BINARY_DIR}/pc/relocatable/quelm.pc\" ${quelm_pc_install})")

# Each package's documents: copyright, changelog, and its man page.
find_program(GZIP gzip REQUIRED)
set(quelm_gzipped)
function(quelm_gzip source name)
    set(output ${PROJECT_BINARY_DIR}/gz/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz
        COMMAND ${GZIP} -9n -c ${source} > ${output}
        DEPENDS ${source} VERBATIM)
    set(quelm_gzipped ${quelm_gzipped} ${output} PARENT_SCOPE)
endfunction()
quelm_gzip(${quelm_packaging}/debian/changelog changelog)
quelm_gzip(${PROJECT_SOURCE_DIR}/probe/affinity-probe.1 affinity-probe.1)
quelm_gzip(${PROJECT_SOURCE_DIR}/platform/quelm/libquelm.3 libquelm.3)
add_custom_target(quelm_docs ALL DEPENDS ${quelm_gzipped})

set(quelm_components library development tool)
set(quelm_packages libquelm1 libquelm-dev affinity-probe)
foreach(component package IN ZIP_LISTS quelm_components quelm_packages)
    install(FILES ${quelm_packaging}/debian/copyright ${PROJECT_BINARY_DIR}/gz/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/gz/affinity-probe.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${PROJECT_BINARY_DIR}/gz/libquelm.3.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

# Installed under /usr, as in a package, each binary is stripped and its debug
# information goes to the component <component>_dbgsym, as a file named after
# its build id under /usr/lib/debug/.build-id, where debuggers look for it.
# Elsewhere the binaries are installed as built.
find_program(QUELM_OBJCOPY NAMES objcopy REQUIRED)
find_program(QUELM_READELF NAMES readelf REQUIRED)
function(quelm_split_debug target installed_path component package strip_option)
    set(debug_file ${PROJECT_BINARY_DIR}/debug/${target}.debug)
    add_custom_command(OUTPUT ${debug_file}
        COMMAND ${QUELM_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
        DEPENDS ${target} VERBATIM)
    add_custom_target(${target}_debug ALL DEPENDS ${debug_file})

    quelm_install_under_usr(COMPONENT ${component} CODE "
        execute_process(COMMAND ${QUELM_OBJCOPY} ${strip_option} --remove-section=.comment
                --add-gnu-debuglink=${debug_file} \"\$ENV{DESTDIR}/usr/${installed_path}\"
            COMMAND_ERROR_IS_FATAL ANY)")
    quelm_install_under_usr(COMPONENT ${component}_dbgsym CODE "
        execute_process(COMMAND ${QUELM_READELF} -n $<TARGET_FILE:${target}>
            OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
        if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
            message(FATAL_ERROR \"${target} has no build id\")
        endif()
        file(INSTALL ${debug_file}
            DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\"
            RENAME \"\${CMAKE_MATCH_2}.debug\")
        file(INSTALL ${quelm_packaging}/debian/copyright ${PROJECT_BINARY_DIR}/gz/changelog.gz
            DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}-dbgsym\")")

    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_NAME ${package}-dbgsym PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_SECTION debug PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_SHLIBDEPS OFF PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_DEPENDS "${package} (= ${PROJECT_VERSION})" PARENT_SCOPE)
    set(CPACK_COMPONENT_${upper}_DBGSYM_DESCRIPTION "debug symbols for ${package}
The debug information of the binaries of ${package}, found by their build
id, for debuggers and crash reports." PARENT_SCOPE)
endfunction()

quelm_split_debug(affinity-probe ${CMAKE_INSTALL_BINDIR}/affinity-probe tool affinity-probe --strip-all)
quelm_split_debug(quelm ${CMAKE_INSTALL_LIBDIR}/libquelm.so.${PROJECT_VERSION} library libquelm1 --strip-unneeded)

set(CPACK_PACKAGE_NAME quelm)
set(CPACK_PACKAGE_VENDOR "The quelm authors")
set(CPACK_PACKAGE_CONTACT "The quelm authors <maintainers@quelm.invalid>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
# Each package's description gives its own synopsis as its first line; a
# summary here would be put before every one of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library library_dbgsym development tool tool_dbgsym)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libquelm1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_MULTIARCH same)
# The ldconfig trigger does what CPack would write into postinst and postrm for
# a library under /usr/lib; naming those scripts, which don't exist, keeps
# CPack from writing them.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${quelm_packaging}/debian/libquelm1/symbols
    ${quelm_packaging}/debian/libquelm1/triggers
    ${quelm_packaging}/debian/libquelm1/shlibs
    ${quelm_packaging}/debian/libquelm1/postinst
    ${quelm_packaging}/debian/libquelm1/postrm)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
"Win32 processor-affinity functions over the Linux kernel
libquelm gives the Win32 functions GetProcessAffinityMask and
SetThreadAffinityMask over sched_getaffinity(2) and sched_setaffinity(2),
with the rules that a 32-bit Win32 process sees: 32-bit masks, processors
32 and up folded onto bit n mod 32, a fixed process and system mask, and
requests refused when they name a processor outside the process.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquelm-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_MULTIARCH same)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"Win32 processor-affinity functions over the Linux kernel (development)
libquelm gives the Win32 functions GetProcessAffinityMask and
SetThreadAffinityMask over sched_getaffinity(2) and sched_setaffinity(2),
with the rules that a 32-bit Win32 process sees.
.
This package holds the header, with the Win32 types it needs, the link
library, the CMake package (find_package(quelm)), the pkg-config file and
the libquelm(3) manual page.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME affinity-probe)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
"report what the Win32 processor-affinity functions answer
affinity-probe asks libquelm for the affinity masks of its own process and
of the system, then restricts its own thread to the process mask, to
processor 1 alone and to processors 0 and 1 in turn, and prints a fixed
report of what each call answered. Started under taskset(1) or in a cpuset,
it shows how Win32's rules treat that set of processors.")

# dpkg-shlibdeps learns that the probe needs libquelm1 from the library's
# control files, found beside the library in a folder laid out as a package
# being built: its DEBIAN folder names the package that the library is in.
set(quelm_shlibdeps_root ${PROJECT_BINARY_DIR}/shlibdeps/libquelm1)
file(COPY ${quelm_packaging}/debian/libquelm1/symbols ${quelm_packaging}/debian/libquelm1/shlibs
    DESTINATION ${quelm_shlibdeps_root}/DEBIAN)
set(quelm_shlibdeps_lib ${quelm_shlibdeps_root}/${CMAKE_INSTALL_LIBDIR}/libquelm.so.${PROJECT_VERSION_MAJOR})
add_custom_command(OUTPUT ${quelm_shlibdeps_lib}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quelm> ${quelm_shlibdeps_lib}
    DEPENDS quelm)
add_custom_target(quelm_shlibdeps ALL DEPENDS ${quelm_shlibdeps_lib})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${quelm_shlibdeps_root}/${CMAKE_INSTALL_LIBDIR})

include(CPack)
