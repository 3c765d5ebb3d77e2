# quelm_product_binary(target): how the product's own binaries are built.
#
# They use the C runtime alone: start-up cost is part of the product, and a
# system tool should not drag in the C++ runtime for a few calls to printf.
# On Linux they are hardened the way distributions build system tools.
#
# Their bytes depend on neither the folder they were built in nor the time:
# paths in debug information are mapped to the tree's own (the build folder's
# map comes last, so it wins for files under it).
function(quelm_product_binary target)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
        -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
    if(WIN32)
        # A clean Windows has no toolchain DLLs: whatever GCC's support
        # libraries are needed is linked in. The stack protector is not among
        # them: mingw-w64's libssp, even linked statically, seeds its canary
        # through ADVAPI32, which the binaries do not otherwise import.
        # Neither binary registers an SEH handler, and the PE header carries
        # no build time.
        target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++
            LINKER:--no-seh LINKER:--no-insert-timestamp)
        return()
    endif()

    # libstdc++ and libgcc_s are named by the driver but never used.
    target_link_options(${target} PRIVATE LINKER:--as-needed)

    target_compile_options(${target} PRIVATE -fstack-protector-strong)
    if(NOT QUELM_SANITIZE)
        # Fortified calls need the optimiser to know object sizes.
        target_compile_options(${target} PRIVATE
            $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_options(${target} PRIVATE
        LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endfunction()

# quelm_version_resource(target file-name file-type description): the
# Windows version resource, from the project's version.
function(quelm_version_resource target quelm_rc_file quelm_rc_type quelm_rc_description)
    get_filename_component(quelm_rc_name ${quelm_rc_file} NAME_WE)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

# quelm_install_under_usr(COMPONENT component CODE code [ELSEWHERE code]):
# install code that runs when the tree is installed under /usr, as a package
# is, where the library is on the loader's own path and pkg-config knows the
# system folders; ELSEWHERE's runs for any other prefix, whose tree can move.
function(quelm_install_under_usr)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "COMPONENT;CODE;ELSEWHERE" "")
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            ${arg_CODE}
        else()
            ${arg_ELSEWHERE}
        endif()" COMPONENT ${arg_COMPONENT})
endfunction()
