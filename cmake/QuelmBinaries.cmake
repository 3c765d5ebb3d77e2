# quelm_product_binary(target): how the product's own binaries are built.
#
# They use the C runtime alone: start-up cost is part of the product, and a
# system tool should not drag in the C++ runtime for a few calls to printf.
#
# Their bytes depend on neither the folder they were built in nor the time:
# paths in debug information are mapped to the tree's own (the build folder's
# map comes last, so it wins for files under it).
function(quelm_product_binary target)
    target_compile_options(${target} PRIVATE -fno-exceptions $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
        -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
    if(WIN32)
        # A clean Windows has no toolchain DLLs: whatever GCC's support
        # libraries are needed is linked in. The stack protector is not among
        # them: mingw-w64's libssp, even linked statically, seeds its canary
        # through ADVAPI32, which the binaries do not otherwise import.
        # Neither binary registers an SEH handler, and the PE header carries
        # no build time. The linker strips them: strip(1) run afterwards
        # would write the time back into the PE header.
        target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++
            LINKER:--no-seh LINKER:--no-insert-timestamp LINKER:--strip-all)
        return()
    endif()

    # libstdc++ and libgcc_s are named by the driver but never used.
    target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()

# The hardening that distributions give system tools, as defaults for the
# product's binaries on Linux: quelm_hardening_defaults() puts them at the
# head of the compile and link lines of the directory that calls it, so the
# caller's CXXFLAGS, LDFLAGS and CMAKE_*_FLAGS come after them and win.
# QUELM_HARDENING=OFF leaves hardening wholly to the caller's flags, for a
# distribution that brings its own.
#
# Fortified calls need the optimiser: _FORTIFY_SOURCE is defined for each
# configuration whose flags optimise, unless they name it already or build
# for a sanitizer (build.binaries, build.plain-builds, build.generators).
set(quelm_hardening_compile "")
set(quelm_hardening_link "")
set(quelm_fortify "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
set(quelm_fortified_configs "")
function(quelm_fortifies result flags)
    string(REGEX MATCHALL "(^| )-O[^ ]*" optimisations "${flags}")
    list(POP_BACK optimisations optimisation)
    set(${result} FALSE PARENT_SCOPE)
    if(optimisation AND NOT optimisation MATCHES "-O0$" AND NOT QUELM_SANITIZE
            AND NOT flags MATCHES "_FORTIFY_SOURCE")
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()
if(QUELM_HARDENING AND NOT WIN32)
    set(quelm_hardening_compile "-fstack-protector-strong -fPIE")
    set(quelm_hardening_link "-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack")
    get_property(quelm_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(quelm_multi_config)
        set(quelm_configs ${CMAKE_CONFIGURATION_TYPES})
    else()
        set(quelm_configs ${CMAKE_BUILD_TYPE})
    endif()
    if(quelm_configs)
        foreach(quelm_config IN LISTS quelm_configs)
            string(TOUPPER "${quelm_config}" quelm_config)
            quelm_fortifies(quelm_fortified "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${quelm_config}} ${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_${quelm_config}}")
            if(quelm_fortified)
                list(APPEND quelm_fortified_configs ${quelm_config})
            endif()
        endforeach()
    else()
        quelm_fortifies(quelm_fortified "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}")
        if(quelm_fortified)
            string(APPEND quelm_hardening_compile " ${quelm_fortify}")
        endif()
    endif()
endif()
macro(quelm_hardening_defaults)
    if(quelm_hardening_compile)
        string(PREPEND CMAKE_CXX_FLAGS "${quelm_hardening_compile} ")
        string(PREPEND CMAKE_C_FLAGS "${quelm_hardening_compile} ")
        string(PREPEND CMAKE_EXE_LINKER_FLAGS "-pie ${quelm_hardening_link} ")
        string(PREPEND CMAKE_SHARED_LINKER_FLAGS "${quelm_hardening_link} ")
    endif()
    foreach(quelm_config IN LISTS quelm_fortified_configs)
        string(PREPEND CMAKE_CXX_FLAGS_${quelm_config} "${quelm_fortify} ")
        string(PREPEND CMAKE_C_FLAGS_${quelm_config} "${quelm_fortify} ")
    endforeach()
endmacro()

# quelm_version_resource(target file-name file-type description): the
# Windows version resource, from the project's version.
#
# windres gives the preprocessor its input's path and each -I folder through
# the shell, quoted as no shell quotes (an apostrophe in a folder's name ends
# the command): it is run in the resource's own folder, on its plain name,
# with no include folders, which the resource, needing only the toolchain's
# headers, does not use. It runs as CMake configures, whenever the resource
# changes: CMake takes no custom command whose output's path holds a "#".
function(quelm_version_resource target quelm_rc_file quelm_rc_type quelm_rc_description)
    get_filename_component(quelm_rc_name ${quelm_rc_file} NAME_WE)
    set(rc ${target}-version.rc)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.res.obj)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${rc} @ONLY)
    if(${CMAKE_CURRENT_BINARY_DIR}/${rc} IS_NEWER_THAN ${object})
        execute_process(COMMAND ${CMAKE_RC_COMPILER} -O coff ${rc} ${target}-version.res.obj
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT ON)
    target_sources(${target} PRIVATE ${object})
endfunction()
