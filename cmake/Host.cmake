# A headless host that loads the built bundle exactly as a DAW would.
juce_add_console_app(veldmere_host PRODUCT_NAME "veldmere-host")
file(GLOB VELDMERE_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/host/*.cpp)
target_sources(veldmere_host PRIVATE ${VELDMERE_HOST_SOURCES})
set_target_properties(veldmere_host PROPERTIES OUTPUT_NAME "veldmere-host"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_definitions(veldmere_host PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    VELDMERE_BUNDLE_BINARY_DIR="$<TARGET_FILE_DIR:Veldmere_VST3>")
target_link_libraries(veldmere_host PRIVATE
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
add_dependencies(veldmere_host Veldmere_VST3)
# The plug-in's own code is compiled into the tool as well: the host knows parameter ranges from
# the same definitions, and `snapshot` opens the real editor in-process (a hosted VST3 editor
# needs a native window, which a headless run does not have).
target_sources(veldmere_host PRIVATE ${VELDMERE_SOURCES})
target_include_directories(veldmere_host PRIVATE ${CMAKE_SOURCE_DIR} ${XSIMD_INCLUDE_DIR})
target_compile_definitions(veldmere_host PRIVATE JUCE_STRICT_REFCOUNTEDPOINTER=1
    JucePlugin_VersionString="${PROJECT_VERSION}")
target_link_libraries(veldmere_host PRIVATE
    VeldmereResources
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_opengl
    nlohmann_json::nlohmann_json
    Eigen3::Eigen)
# `window` sends input through XTest and reads the screen back with XGetImage: X11 only.
if(WIN32)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/tools/host/XScreen.cpp PROPERTIES HEADER_FILE_ONLY ON)
else()
    find_package(X11 REQUIRED)
    if(NOT X11_XTest_FOUND)
        message(FATAL_ERROR "veldmere-host needs the XTest library (libxtst-dev)")
    endif()
    target_link_libraries(veldmere_host PRIVATE X11::X11 X11::Xtst)
endif()

# Pictures of the editor's menus and boxes (scripts/screenshots). It opens real windows, so it runs
# under an X server.
add_executable(veldmere_menu_shots ${CMAKE_SOURCE_DIR}/tools/menushots/MenuShots.cpp)
set_target_properties(veldmere_menu_shots PROPERTIES OUTPUT_NAME "veldmere-menu-shots"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(veldmere_menu_shots PRIVATE Veldmere VeldmereResources)
target_include_directories(veldmere_menu_shots PRIVATE ${VELDMERE_CORE_INCLUDES})
target_compile_definitions(veldmere_menu_shots PRIVATE ${VELDMERE_CORE_DEFINITIONS})
