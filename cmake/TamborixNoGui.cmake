# The foundation without any GUI module: a second JUCE shared-code target with only
# the modules the foundation needs (no gui_basics, gui_extra or audio_utils), the
# foundation built again against it, and a test program that links only those and
# runs with no display (tests/nogui). The sound layer and above cannot join it: their
# effects and chains are juce::AudioProcessor and juce::AudioProcessorGraph, whose
# module (juce_audio_processors) depends on juce_gui_extra in JUCE 7.0.5.
# Debian's toolkit decodes images and the compressed audio formats with the system's
# libraries, which its plug-in target links by itself.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_library(TamborixJuceNoGui STATIC)
target_link_libraries(TamborixJuceNoGui
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::CODECS
        PNG::PNG
        JPEG::JPEG
        PkgConfig::LIBZIP
        PkgConfig::TAMBORIX_CURL
        ZLIB::ZLIB
        Threads::Threads
        Boost::boost
        ${CMAKE_DL_LIBS})
target_compile_definitions(TamborixJuceNoGui PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1)
target_include_directories(TamborixJuceNoGui SYSTEM PUBLIC "${CMAKE_SOURCE_DIR}/cmake/nogui")
target_include_directories(TamborixJuceNoGui SYSTEM INTERFACE $<TARGET_PROPERTY:TamborixJuceNoGui,INCLUDE_DIRECTORIES>)
target_compile_definitions(TamborixJuceNoGui INTERFACE $<TARGET_PROPERTY:TamborixJuceNoGui,COMPILE_DEFINITIONS>)
if(TAMBORIX_SANITIZE AND NOT TAMBORIX_SANITIZE STREQUAL "thread")
    target_compile_options(TamborixJuceNoGui PRIVATE -fno-sanitize=bounds)
endif()
set_target_properties(TamborixJuceNoGui PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

file(GLOB TAMBORIX_FOUNDATION_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/foundation/*.cpp" "${CMAKE_SOURCE_DIR}/source/foundation/*.h")
add_library(tamborix_foundation_nogui STATIC ${TAMBORIX_FOUNDATION_SOURCES})
target_include_directories(tamborix_foundation_nogui PUBLIC "${CMAKE_SOURCE_DIR}/source")
target_link_libraries(tamborix_foundation_nogui PUBLIC TamborixJuceNoGui)
set_target_properties(tamborix_foundation_nogui PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)
tamborix_warnings(tamborix_foundation_nogui)
