# Cross-compiling the Linux deliverables for 64-bit ARM with Debian's aarch64 cross compilers, against
# the arm64 builds of the libraries installed beside the build machine's own (multiarch: headers in
# /usr/include, libraries and pkg-config files in /usr/lib/aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELMOR_AARCH64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELMOR_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELMOR_AARCH64_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VELMOR_AARCH64_TRIPLE})

# Debian's wrapper reads the arm64 .pc files only, never the build machine's.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${VELMOR_AARCH64_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for arm64")

# The baseline every 64-bit ARM Linux machine has, from the Raspberry Pi 3 (Cortex-A53) up: ARMv8-A
# with its Advanced SIMD (NEON) unit, which the block loops are vectorised for. ARMv8-A has fused
# multiply-adds, which GCC would otherwise use for any a * b + c in C++; the x86-64 build has none
# (its baseline lacks them and the AVX2 clones are built without), so contraction is switched off
# to give the same IEEE operations, and the same output, on both.
set(CMAKE_C_FLAGS_INIT "-march=armv8-a -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-march=armv8-a -ffp-contract=off")

# Programs the build itself runs (the LV2 description writer after each link) and ctest's tests run
# under qemu-user. Its root is the build machine's own: the arm64 C library and the libraries the
# programs were linked against are installed there, with the loader at /lib/ld-linux-aarch64.so.1.
find_program(VELMOR_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_QEMU_AARCH64} -L /)

# JUCE's own CMake package (module sources and juceaide, the helper that embeds the resources and
# writes the framework's headers while building) is the build machine's, in a folder named for the
# machine's architecture, which a cross-build does not search; juceaide then runs natively.
if(NOT JUCE_DIR)
    file(GLOB VELMOR_HOST_JUCE_DIRS /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*
                                    /usr/lib/cmake/JUCE-*)
    if(VELMOR_HOST_JUCE_DIRS)
        list(GET VELMOR_HOST_JUCE_DIRS 0 VELMOR_HOST_JUCE_DIR)
        set(JUCE_DIR ${VELMOR_HOST_JUCE_DIR} CACHE PATH "JUCE's CMake package on the build machine")
    endif()
endif()
