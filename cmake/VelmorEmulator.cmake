# The path the build's own commands use to run one of the built programs through the shell or
# through another program (a test that starts the renderer, help2man asking it for --help). In a
# cross-build the build machine's kernel cannot run it: the path given is then that of a script
# that starts the program under the toolchain's emulator (qemu-user for arm64), the emulator ctest
# runs the tests under. Natively it is the program's own path.
function(velmor_runnable_program target out_var)
    if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
        set(script ${CMAKE_BINARY_DIR}/emulated/${target})
        # Several users may ask for the same program; its script is written once.
        get_property(written GLOBAL PROPERTY VELMOR_EMULATED_PROGRAMS)
        if(NOT target IN_LIST written)
            set_property(GLOBAL APPEND PROPERTY VELMOR_EMULATED_PROGRAMS ${target})
            list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
            file(GENERATE OUTPUT ${script}
                 CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
        endif()
        set(${out_var} ${script} PARENT_SCOPE)
    else()
        set(${out_var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    endif()
endfunction()
