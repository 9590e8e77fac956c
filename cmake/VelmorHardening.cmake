# What ships is built with the hardening Debian expects of its packages (what dpkg-buildflags gives
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all): the C library's checked forms of its string and
# memory functions, stack protection, relocations made read-only and bound when the library is
# loaded, and executables that load anywhere. Windows builds get the loader's equivalents: address
# space layout randomisation (64-bit) and data execution prevention. Sanitizer and fuzzing builds
# bring their own instrumentation and are never shipped, so they are left as they are.
if(VELMOR_SANITIZE OR VELMOR_FUZZ)
    return()
endif()

if(WIN32)
    add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
    return()
endif()

# The checked functions only exist where the compiler optimises.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat
                    -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

include(CheckPIESupported)
check_pie_supported()
