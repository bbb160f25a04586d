# Every JSON document and font in resources/ is compiled into the module; nothing is read from disk.
file(GLOB VELDMERE_RESOURCE_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/resources/*.json
    ${CMAKE_SOURCE_DIR}/resources/*.ttf)
list(SORT VELDMERE_RESOURCE_FILES)

juce_add_binary_data(VeldmereResources
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${VELDMERE_RESOURCE_FILES})
# Hidden, so the module exports only the plug-in entry points.
set_target_properties(VeldmereResources PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# JUCE's rule regenerates the data only when the list of files changes; make it follow their
# contents too, so an edited document reaches the next incremental build.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VeldmereResources/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${VELDMERE_RESOURCE_FILES})
