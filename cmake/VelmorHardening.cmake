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
# Control-flow protection is each processor's own: Intel's CET on x86-64; on 64-bit ARM, pointer
# authentication of return addresses and branch-target marks (hint instructions, which processors
# older than ARMv8.3 and ARMv8.5 run as no-ops).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(VELMOR_CONTROL_FLOW_PROTECTION -mbranch-protection=standard)
else()
    set(VELMOR_CONTROL_FLOW_PROTECTION -fcf-protection)
endif()
add_compile_options(-fstack-protector-strong -fstack-clash-protection ${VELMOR_CONTROL_FLOW_PROTECTION} -Wformat
                    -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

include(CheckPIESupported)
check_pie_supported()
