# The plug-in: one shared-code target (Velmor) wrapped by each format.

# LV2 is not one of the framework's formats here: it is our own wrapper (cmake/VelmorLv2.cmake),
# and Linux-only; the Windows build (cross-compiled, see cmake/toolchains) makes the rest.
option(VELMOR_BUILD_LV2 "Build the LV2 format" ON)
set(VELMOR_FORMATS VST3 Standalone)

if(VELMOR_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${VELMOR_AAX_SDK_PATH}")
    list(APPEND VELMOR_FORMATS AAX)
else()
    message(STATUS "Velmor: AAX skipped (no AAX SDK given; set VELMOR_AAX_SDK_PATH)")
endif()

# Without the vendor's headers, the version-2 format is built against FST (Debian's fst-dev), a free
# declaration of that interface, which source/formats presents under the include names JUCE uses.
set(VELMOR_FST_DIR /usr/include/pluginterfaces/fst)
if(NOT VELMOR_VST2_SDK_PATH AND EXISTS ${VELMOR_FST_DIR}/aeffect.h)
    set(VELMOR_VST2_SDK_PATH ${PROJECT_SOURCE_DIR}/source/formats)
    # A cross-compiler does not search the build machine's /usr/include (nor should it: the C
    # library's headers are there), so FST's folder alone is made visible through a link.
    if(CMAKE_CROSSCOMPILING)
        file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fst/pluginterfaces)
        file(CREATE_LINK ${VELMOR_FST_DIR} ${CMAKE_BINARY_DIR}/fst/pluginterfaces/fst SYMBOLIC)
        set(VELMOR_FST_INCLUDE_DIR ${CMAKE_BINARY_DIR}/fst)
    endif()
endif()

if(VELMOR_VST2_SDK_PATH)
    juce_set_vst2_sdk_path("${VELMOR_VST2_SDK_PATH}")
    list(APPEND VELMOR_FORMATS VST)
endif()

juce_add_plugin(Velmor
    PRODUCT_NAME                "${VELMOR_PRODUCT_NAME}"
    PLUGIN_NAME                 "${VELMOR_PRODUCT_NAME}"
    DESCRIPTION                 "${VELMOR_DESCRIPTION}"
    VERSION                     "${VELMOR_VERSION}"
    COMPANY_NAME                "${VELMOR_COMPANY_NAME}"
    COMPANY_WEBSITE             "${VELMOR_COMPANY_WEBSITE}"
    COMPANY_EMAIL               "${VELMOR_COMPANY_EMAIL}"
    BUNDLE_ID                   "${VELMOR_BUNDLE_ID}"
    PLUGIN_MANUFACTURER_CODE    "${VELMOR_MANUFACTURER_CODE}"
    PLUGIN_CODE                 "${VELMOR_PLUGIN_CODE}"
    IS_SYNTH                    FALSE
    NEEDS_MIDI_INPUT            FALSE
    NEEDS_MIDI_OUTPUT           FALSE
    IS_MIDI_EFFECT              FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    AAX_IDENTIFIER              "${VELMOR_AAX_IDENTIFIER}"
    AAX_CATEGORY                "${VELMOR_AAX_CATEGORY}"
    VST2_CATEGORY               "${VELMOR_VST2_CATEGORY}"
    VST3_CATEGORIES             ${VELMOR_VST3_CATEGORIES}
    LV2URI                      "${VELMOR_LV2_URI}"
    FORMATS                     ${VELMOR_FORMATS}
    COPY_PLUGIN_AFTER_BUILD     FALSE)

file(GLOB VELMOR_PLUGIN_SOURCES CONFIGURE_DEPENDS
    source/processor/*.cpp
    source/editor/*.cpp)
target_sources(Velmor PRIVATE ${VELMOR_PLUGIN_SOURCES} source/engine/EffectBlockLoop.cpp)

target_include_directories(Velmor PUBLIC
    source
    ${VELMOR_FST_INCLUDE_DIR}
    # Our own declarations of the version-2 state-chunk record that the VST3 adapter reads and
    # writes when it replaces an earlier version-2 plug-in.
    source/formats)

target_compile_definitions(Velmor PUBLIC
    JucePlugin_PreferredChannelConfigurations=${VELMOR_CHANNEL_CONFIGURATIONS}
    JUCE_VST3_CAN_REPLACE_VST2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Debian's JUCE keeps its modules but not their bundled codecs: it compiles against the system
# libraries without putting them on the link line. On Windows, libpng, libjpeg and libFLAC come from
# the prefix scripts/build-windows-deps.sh fills, zlib from mingw's. The renderer reads and writes
# WAV, AIFF and FLAC there as on Linux; Ogg Vorbis, which it never names, is left out.
if(WIN32)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    # FLAC's own CMake package asks for Ogg even when built without it, so the static library is
    # found by hand; its headers declare DLL imports unless told it is static. It is compiled with
    # mingw's stack protector, whose checks live in libssp (linked statically, as the runtime is).
    find_library(VELMOR_FLAC_LIBRARY FLAC REQUIRED)
    find_path(VELMOR_FLAC_INCLUDE_DIR FLAC/stream_decoder.h REQUIRED)
    add_library(velmor_system_codecs INTERFACE)
    target_link_libraries(velmor_system_codecs INTERFACE PNG::PNG JPEG::JPEG ${VELMOR_FLAC_LIBRARY} ssp)
    target_include_directories(velmor_system_codecs INTERFACE ${VELMOR_FLAC_INCLUDE_DIR})
    target_compile_definitions(velmor_system_codecs INTERFACE FLAC__NO_DLL)
    target_compile_definitions(Velmor PUBLIC JUCE_USE_OGGVORBIS=0)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELMOR_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg libpng zlib)
    add_library(velmor_system_codecs INTERFACE)
    target_link_libraries(velmor_system_codecs INTERFACE PkgConfig::VELMOR_SYSTEM_CODECS jpeg)
endif()

# The editor's images and fonts. The fonts keep their own file names in resources/fonts; copies under
# the names the editor code refers to give the resource identifiers it expects.
set(VELMOR_RESOURCE_DIR ${PROJECT_SOURCE_DIR}/resources)
configure_file(${VELMOR_RESOURCE_DIR}/fonts/DSEG14Classic-Italic.ttf
    ${CMAKE_BINARY_DIR}/resources/digital7_italic.ttf COPYONLY)
configure_file(${VELMOR_RESOURCE_DIR}/fonts/Roboto-Medium.ttf
    ${CMAKE_BINARY_DIR}/resources/FuturaMedium.ttf COPYONLY)
set(VELMOR_IMAGE_NAMES
    HXRA_BG_Dark HXRA_BG_Light HXRA_Knob_L HXRA_Knob_S HXRA_Switch HXRA_Meter
    HXRA_Opt_Straight_Dark HXRA_Opt_Straight_Light HXRA_Opt_Dotted_Dark HXRA_Opt_Dotted_Light
    HXRA_Opt_Tripplet_Dark HXRA_Opt_Tripplet_Light HXRA_Opt_Free_Dark HXRA_Opt_Free_Light)
list(TRANSFORM VELMOR_IMAGE_NAMES PREPEND ${VELMOR_RESOURCE_DIR}/ OUTPUT_VARIABLE VELMOR_IMAGE_FILES)
list(TRANSFORM VELMOR_IMAGE_FILES APPEND .png)
juce_add_binary_data(VelmorResources
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES
        ${VELMOR_IMAGE_FILES}
        ${CMAKE_BINARY_DIR}/resources/digital7_italic.ttf
        ${CMAKE_BINARY_DIR}/resources/FuturaMedium.ttf)

set_target_properties(VelmorResources PROPERTIES CXX_VISIBILITY_PRESET hidden)

target_link_libraries(Velmor
    PRIVATE
        VelmorResources
        velmor_dsp
        velmor_warnings
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_basics
        velmor_system_codecs
    PUBLIC
        juce::juce_recommended_config_flags)

# Every deliverable carries the product's name; on Linux the version-2 library would otherwise get a
# "lib" prefix.
if(TARGET Velmor_VST)
    set_target_properties(Velmor_VST PROPERTIES PREFIX "")
endif()

# The Linux Standalone app offers JACK beside ALSA. The framework's audio devices are compiled once,
# without JACK, into the shared code that every format links; the app alone gets that unit compiled
# again with JUCE_JACK=1 and exactly the shared code's settings otherwise. Its objects come before
# the shared code's archive on the link line, so the linker never takes the archive's copy (which
# would clash loudly, not silently). The plug-ins stay without JACK. The framework includes
# <jack/jack.h> from the system and dlopens libjack.so.0 when it scans for JACK devices, so the app
# links no JACK library and starts where none is installed.
if(TARGET Velmor_Standalone AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(velmor_standalone_audio_devices OBJECT
        ${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp)
    target_compile_definitions(velmor_standalone_audio_devices PRIVATE
        $<TARGET_PROPERTY:Velmor,COMPILE_DEFINITIONS> JUCE_JACK=1)
    target_include_directories(velmor_standalone_audio_devices PRIVATE
        $<TARGET_PROPERTY:Velmor,INCLUDE_DIRECTORIES>)
    target_compile_options(velmor_standalone_audio_devices PRIVATE
        $<TARGET_PROPERTY:Velmor,COMPILE_OPTIONS>)
    set_target_properties(velmor_standalone_audio_devices PROPERTIES
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
    target_link_libraries(Velmor_Standalone PRIVATE velmor_standalone_audio_devices)
endif()

# Windows shows the maker and version of each library from its version resource.
if(WIN32)
    string(REPLACE "." ";" VELMOR_VERSION_PARTS "${VELMOR_VERSION}")
    list(GET VELMOR_VERSION_PARTS 0 VELMOR_VERSION_MAJOR)
    list(GET VELMOR_VERSION_PARTS 1 VELMOR_VERSION_MINOR)
    list(GET VELMOR_VERSION_PARTS 2 VELMOR_VERSION_PATCH)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VelmorVersion.rc.in ${CMAKE_BINARY_DIR}/VelmorVersion.rc @ONLY)
    foreach(format IN ITEMS VST3 VST AAX)
        if(TARGET Velmor_${format})
            target_sources(Velmor_${format} PRIVATE ${CMAKE_BINARY_DIR}/VelmorVersion.rc)
        endif()
    endforeach()

    # Velmor's icon for the programs, the installer and the shortcut: the artwork's drawings at the
    # sizes Windows shows (lists, title bars, Explorer, large tiles), the largest kept as PNG.
    set(VELMOR_ICON ${CMAKE_BINARY_DIR}/resources/velmor.ico)
    set(VELMOR_ICON_IMAGES
        ${VELMOR_RESOURCE_DIR}/velmor-icon-16.png ${VELMOR_RESOURCE_DIR}/velmor-icon-32.png
        ${VELMOR_RESOURCE_DIR}/velmor-icon-48.png)
    find_program(VELMOR_ICOTOOL icotool REQUIRED)
    add_custom_command(OUTPUT ${VELMOR_ICON}
        COMMAND ${VELMOR_ICOTOOL} --create --output=${VELMOR_ICON} ${VELMOR_ICON_IMAGES}
                --raw=${VELMOR_RESOURCE_DIR}/velmor-icon.png
        DEPENDS ${VELMOR_ICON_IMAGES} ${VELMOR_RESOURCE_DIR}/velmor-icon.png
        COMMENT "Making Velmor's Windows icon")
    add_custom_target(velmor-icon DEPENDS ${VELMOR_ICON})
    # The framework's own resource script gives the app its version; this one adds the icon, the
    # first in the file, which Explorer and the window's title bar show.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/resources/VelmorIcon.rc CONTENT "1 ICON \"${VELMOR_ICON}\"\n")
    set_source_files_properties(${CMAKE_BINARY_DIR}/resources/VelmorIcon.rc PROPERTIES OBJECT_DEPENDS ${VELMOR_ICON})
    target_sources(Velmor_Standalone PRIVATE ${CMAKE_BINARY_DIR}/resources/VelmorIcon.rc)
endif()

# What code outside the plug-in (tests, tools) needs to include JUCE headers against the modules
# compiled once into the shared code: the include path and the same module switches, without the
# module sources themselves.
add_library(velmor_juce_headers INTERFACE)
target_include_directories(velmor_juce_headers INTERFACE ${JUCE_MODULES_DIR})
set(VELMOR_JUCE_MODULES
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils juce_core
    juce_data_structures juce_events juce_graphics juce_gui_basics juce_gui_extra)
foreach(module IN LISTS VELMOR_JUCE_MODULES)
    target_compile_definitions(velmor_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(velmor_juce_headers INTERFACE JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_link_libraries(velmor_juce_headers INTERFACE Velmor)

if(VELMOR_BUILD_LV2 AND NOT WIN32)
    include(cmake/VelmorLv2.cmake)
endif()
