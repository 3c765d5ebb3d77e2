# quelm_lean_runtime(target): the product's binaries use the C runtime alone.
# Start-up cost is part of the product, and a system tool should not drag in
# the C++ runtime for a few calls to printf.
function(quelm_lean_runtime target)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    if(WIN32)
        # A clean Windows has no toolchain DLLs: whatever GCC's support
        # libraries are needed is linked in.
        target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
    else()
        # libstdc++ and libgcc_s are named by the driver but never used.
        target_link_options(${target} PRIVATE LINKER:--as-needed)
    endif()
endfunction()
