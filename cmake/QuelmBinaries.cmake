# quelm_product_binary(target): how the product's own binaries are built.
#
# They use the C runtime alone: start-up cost is part of the product, and a
# system tool should not drag in the C++ runtime for a few calls to printf.
# On Linux they are hardened the way distributions build system tools.
function(quelm_product_binary target)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    if(WIN32)
        # A clean Windows has no toolchain DLLs: whatever GCC's support
        # libraries are needed is linked in.
        target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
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
