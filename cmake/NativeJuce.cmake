# For a cross build: Debian's JUCE leaves out the zlib, libpng and libjpeg code that a Windows build
# compiles, so JUCE as released is used instead. It is configured and installed once for the build
# machine, which builds its juceaide natively; the installed JUCEConfig.cmake imports that juceaide
# by its absolute path, and the cross build uses it through find_package(JUCE).
set(_veldmere_juce_default "$ENV{VELDMERE_JUCE_DIR}")
if(NOT _veldmere_juce_default)
    set(_veldmere_juce_default "${CMAKE_SOURCE_DIR}/../shared/third_party/JUCE-7.0.5")
endif()
set(VELDMERE_JUCE_SOURCE "${_veldmere_juce_default}" CACHE PATH
    "JUCE release sources for the cross build (default: \$VELDMERE_JUCE_DIR, else ../shared/third_party/JUCE-7.0.5)")
get_filename_component(VELDMERE_JUCE_SOURCE "${VELDMERE_JUCE_SOURCE}" ABSOLUTE)
if(NOT EXISTS "${VELDMERE_JUCE_SOURCE}/extras/Build/CMake/JUCEConfig.cmake.in")
    message(FATAL_ERROR "No JUCE release sources in ${VELDMERE_JUCE_SOURCE}: set VELDMERE_JUCE_SOURCE or VELDMERE_JUCE_DIR")
endif()

set(_veldmere_native "${CMAKE_BINARY_DIR}/juce-native")
file(GLOB _veldmere_juce_config "${_veldmere_native}/install/lib/cmake/JUCE-*/JUCEConfig.cmake")
if(NOT _veldmere_juce_config)
    message(STATUS "Building JUCE's juceaide for the build machine from ${VELDMERE_JUCE_SOURCE}")
    set(_launcher)
    find_program(_veldmere_ccache ccache)
    if(_veldmere_ccache)
        set(_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${_veldmere_ccache} -DCMAKE_C_COMPILER_LAUNCHER=${_veldmere_ccache})
    endif()
    # The build machine's own compilers, not the cross compilers this configure run has chosen.
    find_program(VELDMERE_HOST_CC NAMES gcc cc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    find_program(VELDMERE_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    foreach(_step
            "-S;${VELDMERE_JUCE_SOURCE};-B;${_veldmere_native}/build;-G;${CMAKE_GENERATOR};-DCMAKE_BUILD_TYPE=Release;-DCMAKE_INSTALL_PREFIX=${_veldmere_native}/install;-DCMAKE_C_COMPILER=${VELDMERE_HOST_CC};-DCMAKE_CXX_COMPILER=${VELDMERE_HOST_CXX};${_launcher}"
            "--build;${_veldmere_native}/build"
            "--install;${_veldmere_native}/build")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS
                ${CMAKE_COMMAND} ${_step}
            OUTPUT_VARIABLE _output ERROR_VARIABLE _output RESULT_VARIABLE _result)
        if(_result)
            message(FATAL_ERROR "Building JUCE for the build machine failed (cmake ${_step}):\n${_output}")
        endif()
    endforeach()
    file(GLOB _veldmere_juce_config "${_veldmere_native}/install/lib/cmake/JUCE-*/JUCEConfig.cmake")
endif()
get_filename_component(JUCE_DIR "${_veldmere_juce_config}" DIRECTORY)
set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "JUCE's package folder (installed for the build machine)" FORCE)
