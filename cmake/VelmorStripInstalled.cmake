# Run at install time: strips every ELF file under the install prefix the way Debian's packaging
# does, keeping the dynamic symbols hosts look up. Only when the install asks for stripping.
if(NOT CMAKE_INSTALL_DO_STRIP)
    return()
endif()
file(GLOB_RECURSE velmor_installed LIST_DIRECTORIES FALSE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*")
foreach(file IN LISTS velmor_installed)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${file}"
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR "could not strip ${file}")
        endif()
    endif()
endforeach()
