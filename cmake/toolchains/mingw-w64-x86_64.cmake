# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-thread compilers, which
# JUCE's use of std::thread and std::mutex needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMOR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's own CMake package (module sources and the host tools it runs while building) is the build
# machine's, in a folder named for the machine's architecture, which a cross-build does not search.
if(NOT JUCE_DIR)
    file(GLOB VELMOR_HOST_JUCE_DIRS /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(VELMOR_HOST_JUCE_DIRS)
        list(GET VELMOR_HOST_JUCE_DIRS 0 VELMOR_HOST_JUCE_DIR)
        set(JUCE_DIR ${VELMOR_HOST_JUCE_DIR} CACHE PATH "JUCE's CMake package on the build machine")
    endif()
endif()

# A plug-in is loaded into a host that ships none of mingw's runtime DLLs, so the C and C++ runtimes
# are linked in. Plug-in modules take the module flags, programs the executable flags.
set(VELMOR_MINGW_STATIC_RUNTIME "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VELMOR_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VELMOR_MINGW_STATIC_RUNTIME}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VELMOR_MINGW_STATIC_RUNTIME}")

# The prefix scripts/build-windows-deps.sh fills with libpng and libjpeg.
if(VELMOR_WINDOWS_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VELMOR_WINDOWS_DEPS_PREFIX})
endif()

# Release libraries ship without their symbol tables (a third of the size); hosts need only the
# exported entry points.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
