# The instrument. JUCE's modules are compiled once, into the plug-in's shared-code
# target "Tamborix4" that juce_add_plugin makes; each layer of source/ is a static
# library that links only the layers below it (see docs/ARCHITECTURE.md), so the
# linker refuses a call that goes up. The plug-in formats, the AAX entry, the
# standalone program, the tools, the tests and the benchmarks link the layers.

juce_add_plugin(Tamborix4
    PRODUCT_NAME "Tamborix 4"
    VERSION 4.2.2
    DESCRIPTION "Tamborix 4"
    COMPANY_NAME "Brindlewood"
    BUNDLE_ID "com.brindlewood.tamborix4"
    PLUGIN_MANUFACTURER_CODE Brwd
    PLUGIN_CODE Tbx4
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Sampler
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS VST3 Standalone)

# The VST3 bundle builds once the creation hook exists; the standalone program once
# its own application shell does (the custom standalone entry needs one).
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/source/plugin/BWPluginEntry.cpp")
    set_target_properties(Tamborix4_VST3 PROPERTIES EXCLUDE_FROM_ALL TRUE)
    if(TARGET Tamborix4_vst3_helper)
        set_target_properties(Tamborix4_vst3_helper PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
endif()
file(GLOB TAMBORIX_STANDALONE_SHELL "${CMAKE_SOURCE_DIR}/source/standalone/*.cpp")
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/source/plugin/BWPluginEntry.cpp" OR NOT TAMBORIX_STANDALONE_SHELL)
    set_target_properties(Tamborix4_Standalone PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

juce_generate_juce_header(Tamborix4)

target_compile_definitions(Tamborix4 PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    # Linux musicians route through JACK (or PipeWire's JACK) as well as ALSA; JUCE
    # loads libjack at run time, so a machine without it still starts.
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The toolkit's GIF decoder indexes its code table with -2 while it decodes its own
# drag cursor; the bounds check is left out of the toolkit's code only (this target
# compiles nothing of ours), so the sanitizer run still stops on ours.
if(TAMBORIX_SANITIZE AND NOT TAMBORIX_SANITIZE STREQUAL "thread")
    target_compile_options(Tamborix4 PRIVATE -fno-sanitize=bounds)
endif()

target_link_libraries(Tamborix4
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::CODECS
        PkgConfig::LIBZIP
        ZLIB::ZLIB
        Threads::Threads
        Boost::boost
        ${CMAKE_DL_LIBS})

# Re-export what consumers need to include JUCE headers, without linking the
# module targets a second time. JUCE's headers are system headers to us: their
# warnings are not ours to mend.
target_include_directories(Tamborix4 SYSTEM INTERFACE $<TARGET_PROPERTY:Tamborix4,INCLUDE_DIRECTORIES>)
# JUCE's own format targets get their definitions from JUCE (each with its own
# JucePlugin_Build_* switches), so only the other consumers take these.
target_compile_definitions(Tamborix4 INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:JUCE_TARGET_KIND_STRING>,>:$<TARGET_PROPERTY:Tamborix4,COMPILE_DEFINITIONS>>)

# Our warning set, on the product, the tests, the benchmarks and the tools;
# TAMBORIX_WERROR (the test script's plain build, so CI too) makes them errors.
option(TAMBORIX_WERROR "Treat warnings in our own code as errors" OFF)
set(TAMBORIX_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wsign-compare -Wsign-conversion -Wunreachable-code
    -Wcast-align -Wswitch-enum -Wredundant-decls -Wstrict-aliasing -Wuninitialized
    -Wunused-parameter -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant
    -Wno-implicit-fallthrough -Wno-maybe-uninitialized -Wno-ignored-qualifiers -Wno-strict-overflow
    # GCC's note that AVX vectors pass differently without AVX: ours never cross a
    # call (the helpers are always inlined into code built for the processor).
    -Wno-psabi
    # GCC 12 takes the iterator that JUCE's listener lists link in while it lives for a
    # dangling pointer, in every file that calls one; a false alarm, in JUCE's code.
    -Wno-dangling-pointer)
function(tamborix_warnings target)
    target_compile_options(${target} PRIVATE ${TAMBORIX_WARNING_FLAGS} $<$<BOOL:${TAMBORIX_WERROR}>:-Werror>)
endfunction()

# One static library per layer, lowest first; each links the one below it.
function(tamborix_layer target)
    cmake_parse_arguments(L "" "" "FOLDERS;BELOW" ${ARGN})
    set(files)
    foreach(folder ${L_FOLDERS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_SOURCE_DIR}/source/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/source/${folder}/*.h")
        list(APPEND files ${found})
    endforeach()
    add_library(${target} STATIC ${files})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/source")
    target_link_libraries(${target} PUBLIC ${L_BELOW})
    # Hidden like JUCE's own code, so a plug-in exports only its entry points.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
    tamborix_warnings(${target})
endfunction()

tamborix_layer(tamborix_foundation FOLDERS foundation BELOW Tamborix4)
tamborix_layer(tamborix_sound FOLDERS sound BELOW tamborix_foundation)
# Loops built for AVX-512 (which has fused multiply-add) must round each product and
# sum on its own, as their narrower forms do: the same values at every vector width.
set_source_files_properties("${CMAKE_SOURCE_DIR}/source/sound/effects/BWDistortion.cpp"
    "${CMAKE_SOURCE_DIR}/source/sound/effects/BWDynamics.cpp" TARGET_DIRECTORY tamborix_sound PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
tamborix_layer(tamborix_model FOLDERS model BELOW tamborix_sound)
tamborix_layer(tamborix_library FOLDERS library BELOW tamborix_model)
tamborix_layer(tamborix_manager FOLDERS manager BELOW tamborix_library)
tamborix_layer(tamborix_engine FOLDERS engine BELOW tamborix_manager)
tamborix_layer(tamborix_ui FOLDERS ui BELOW tamborix_engine)
tamborix_layer(tamborix_plugin FOLDERS plugin BELOW tamborix_ui)
tamborix_layer(tamborix_standalone FOLDERS standalone BELOW tamborix_plugin)

include("${CMAKE_SOURCE_DIR}/cmake/TamborixNoGui.cmake")

# The formats are the top: the VST3 bundle is the plug-in's creation hook over
# everything, the standalone program its application shell as well.
target_link_libraries(Tamborix4_VST3 PRIVATE tamborix_plugin)
target_link_libraries(Tamborix4_Standalone PRIVATE tamborix_standalone)

# The noise sampler's fifteen loops, synthesised by tools/noise_loops and
# committed under resources/noise (the target below writes them again).
set(TAMBORIX_NOISE_LOOPS)
foreach(n RANGE 1 15)
    if(n LESS 10)
        list(APPEND TAMBORIX_NOISE_LOOPS "${CMAKE_SOURCE_DIR}/resources/noise/NOISE0${n}.flac")
    else()
        list(APPEND TAMBORIX_NOISE_LOOPS "${CMAKE_SOURCE_DIR}/resources/noise/NOISE${n}.flac")
    endif()
endforeach()
juce_add_binary_data(TamborixNoiseLoops HEADER_NAME BWNoiseLoops.h NAMESPACE BWNoiseLoops
    SOURCES ${TAMBORIX_NOISE_LOOPS})
target_link_libraries(tamborix_sound PRIVATE TamborixNoiseLoops)

add_executable(tamborix_noise_loop_generator EXCLUDE_FROM_ALL tools/noise_loops/generate_noise_loops.cpp)
target_link_libraries(tamborix_noise_loop_generator PRIVATE PkgConfig::CODECS)
add_custom_target(regenerate_noise_loops
    COMMAND tamborix_noise_loop_generator "${CMAKE_SOURCE_DIR}/resources/noise"
    DEPENDS tamborix_noise_loop_generator
    COMMENT "Writing resources/noise/NOISE01.flac ... NOISE15.flac"
    VERBATIM)

# Images and the name phrase list, drawn by tools/images and committed under
# resources/ (the target below writes them again), and the four typefaces from
# Debian's fonts-inter. Each image group is its own list of embedded names.
set(TAMBORIX_INTER_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Folder of the Inter typefaces")
foreach(weight Regular SemiBold Bold ExtraBold)
    if(NOT EXISTS "${TAMBORIX_INTER_DIR}/Inter-${weight}.otf")
        message(FATAL_ERROR "Inter-${weight}.otf not found in ${TAMBORIX_INTER_DIR} (Debian package fonts-inter)")
    endif()
endforeach()
file(GLOB TAMBORIX_INTERFACE_IMAGES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/images/interface/*")
file(GLOB TAMBORIX_TRACK_ICONS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/images/tracks/*")
file(GLOB TAMBORIX_GENRE_IMAGES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/images/genres/*")
# One generated source per group (see cmake/EmbedFiles.cmake).
function(tamborix_embed target namespace header)
    set(out "${CMAKE_BINARY_DIR}/embedded/${target}")
    string(REPLACE ";" "|" files "${ARGN}")
    add_custom_command(
        OUTPUT "${out}/${header}" "${out}/${target}.cpp"
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${namespace} -DHEADER=${out}/${header} -DHEADER_NAME=${header}
                -DSOURCE=${out}/${target}.cpp "-DFILES=${files}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake"
        DEPENDS ${ARGN} "${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake"
        COMMENT "Embedding ${target}"
        VERBATIM)
    add_library(${target} STATIC "${out}/${target}.cpp" "${out}/${header}")
    # Hidden like JUCE's own code, so a plug-in exports only its entry points.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()
tamborix_embed(TamborixInterfaceImages BWInterfaceImages BWInterfaceImages.h ${TAMBORIX_INTERFACE_IMAGES})
tamborix_embed(TamborixTrackIcons BWTrackIconImages BWTrackIconImages.h ${TAMBORIX_TRACK_ICONS})
tamborix_embed(TamborixGenreImages BWGenreImages BWGenreImages.h ${TAMBORIX_GENRE_IMAGES})
tamborix_embed(TamborixTexts BWTextData BWTextData.h "${CMAKE_SOURCE_DIR}/resources/phrases/5000_random_phrases.txt")
tamborix_embed(TamborixFonts BWFontData BWFontData.h
    "${TAMBORIX_INTER_DIR}/Inter-Regular.otf" "${TAMBORIX_INTER_DIR}/Inter-SemiBold.otf"
    "${TAMBORIX_INTER_DIR}/Inter-Bold.otf" "${TAMBORIX_INTER_DIR}/Inter-ExtraBold.otf")

# Only the two files that read the embedded data see its headers, so the rest of
# the ui library keeps its compile commands (and the shared compiler cache its hits).
set(TAMBORIX_EMBEDDED TamborixInterfaceImages TamborixTrackIcons TamborixGenreImages TamborixTexts TamborixFonts)
set(TAMBORIX_EMBEDDED_INCLUDES)
foreach(t ${TAMBORIX_EMBEDDED})
    add_dependencies(tamborix_ui ${t})
    target_link_libraries(tamborix_ui PUBLIC $<TARGET_FILE:${t}>)
    list(APPEND TAMBORIX_EMBEDDED_INCLUDES "${CMAKE_BINARY_DIR}/embedded/${t}")
endforeach()
set_source_files_properties("${CMAKE_SOURCE_DIR}/source/ui/kit/BWResources.cpp" "${CMAKE_SOURCE_DIR}/source/ui/kit/BWFonts.cpp"
    PROPERTIES INCLUDE_DIRECTORIES "${TAMBORIX_EMBEDDED_INCLUDES}")

add_executable(tamborix_image_generator EXCLUDE_FROM_ALL tools/images/generate_images.cpp)
target_link_libraries(tamborix_image_generator PRIVATE tamborix_foundation)
add_custom_target(regenerate_images
    COMMAND tamborix_image_generator "${CMAKE_SOURCE_DIR}/resources" "${TAMBORIX_INTER_DIR}/Inter-Bold.otf"
    DEPENDS tamborix_image_generator
    COMMENT "Writing resources/images and resources/phrases"
    VERBATIM)

# The AAX build entry: without the AAX SDK on Linux, a library of our own plays the
# AAX wrapper's part over the same creation hook. Only the C interface is exported.
add_library(Tamborix4_AAX SHARED wrappers/aax/BWAaxEntry.cpp wrappers/aax/BWAaxEntry.h)
target_link_libraries(Tamborix4_AAX PRIVATE tamborix_plugin)
target_link_options(Tamborix4_AAX PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
set_target_properties(Tamborix4_AAX PROPERTIES
    OUTPUT_NAME "Tamborix 4 AAX"
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Tamborix4_artefacts/AAX")

# The factory soundset: synthesised one-shots and generated presets packed by
# tools/factory_soundset on every build (the same bytes each time), shipped in
# the VST3 bundle's Resources folder and beside the standalone program.
set(TAMBORIX_FACTORY_PACK "${CMAKE_BINARY_DIR}/factory/Tamborix 4 - Factory Soundset.txpack")
add_executable(tamborix_factory_soundset_generator tools/factory_soundset/generate_factory_soundset.cpp)
target_link_libraries(tamborix_factory_soundset_generator PRIVATE tamborix_manager)
add_custom_command(
    OUTPUT "${TAMBORIX_FACTORY_PACK}"
    COMMAND tamborix_factory_soundset_generator "${TAMBORIX_FACTORY_PACK}"
    DEPENDS tamborix_factory_soundset_generator
    COMMENT "Generating the factory soundset pack"
    VERBATIM)
add_custom_target(factory_soundset ALL DEPENDS "${TAMBORIX_FACTORY_PACK}")
foreach(format_target Tamborix4_VST3 Tamborix4_Standalone)
    if(NOT TARGET ${format_target})
        continue()
    endif()
    add_dependencies(${format_target} factory_soundset)
    if(format_target STREQUAL "Tamborix4_VST3")
        set(pack_folder "$<TARGET_FILE_DIR:${format_target}>/../Resources")
    else()
        set(pack_folder "$<TARGET_FILE_DIR:${format_target}>")
    endif()
    add_custom_command(TARGET ${format_target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${pack_folder}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${TAMBORIX_FACTORY_PACK}" "${pack_folder}/"
        VERBATIM)
endforeach()

if(TAMBORIX_TESTS)
    enable_testing()
    add_subdirectory(tests)
endif()
if(TAMBORIX_BENCH)
    add_subdirectory(bench)
endif()
if(TAMBORIX_FUZZ)
    add_subdirectory(fuzz)
endif()
