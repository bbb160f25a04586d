juce_add_plugin(Veldmere
    PRODUCT_NAME "QLX-404 Veldmere"
    COMPANY_NAME "Tamsel Works"
    VERSION 1.1.2
    PLUGIN_MANUFACTURER_CODE Tmsl
    PLUGIN_CODE TmQx
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Recursive: engine/ and editor/ keep their stages and parts in sub-folders.
file(GLOB_RECURSE VELDMERE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/processor/*.cpp
    ${CMAKE_SOURCE_DIR}/engine/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/*.cpp)
target_sources(Veldmere PRIVATE ${VELDMERE_SOURCES})

target_include_directories(Veldmere PUBLIC ${CMAKE_SOURCE_DIR} ${XSIMD_INCLUDE_DIR})

target_compile_definitions(Veldmere PUBLIC
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_WEB_BROWSER=0
    $<IF:$<PLATFORM_ID:Linux>,JUCE_USE_CURL=1,JUCE_USE_CURL=0>
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    VELDMERE_UPDATE_BASE_URL="${VELDMERE_UPDATE_BASE_URL}")

target_link_libraries(Veldmere
    PRIVATE
        VeldmereResources
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_opengl
    PUBLIC
        $<$<PLATFORM_ID:Linux>:CURL::libcurl>
        nlohmann_json::nlohmann_json
        Eigen3::Eigen
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Tests link the same compiled library instead of building the sources twice; they need its
# include paths and definitions, which JUCE keeps private to the target.
set(VELDMERE_CORE_INCLUDES $<TARGET_PROPERTY:Veldmere,INCLUDE_DIRECTORIES>)
set(VELDMERE_CORE_DEFINITIONS $<TARGET_PROPERTY:Veldmere,COMPILE_DEFINITIONS>)
