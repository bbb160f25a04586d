# For the Windows cross build: nlohmann json, xsimd and Eigen are header-only, but they live in the
# host's /usr/include, which must not reach MinGW's include path (glibc's headers break it). Each
# package's folder is linked into a folder of its own in the build tree and used from there.
set(VELDMERE_HEADER_ROOT "/usr/include" CACHE PATH
    "Folder holding the header-only packages (nlohmann, xsimd, eigen3) for a cross build")
set(_veldmere_staged "${CMAKE_BINARY_DIR}/header-only")

function(veldmere_stage_headers name)
    if(NOT EXISTS "${VELDMERE_HEADER_ROOT}/${name}")
        message(FATAL_ERROR "${VELDMERE_HEADER_ROOT}/${name} not found (set VELDMERE_HEADER_ROOT)")
    endif()
    file(MAKE_DIRECTORY "${_veldmere_staged}/include")
    if(NOT EXISTS "${_veldmere_staged}/include/${name}")
        file(CREATE_LINK "${VELDMERE_HEADER_ROOT}/${name}" "${_veldmere_staged}/include/${name}" SYMBOLIC)
    endif()
endfunction()

foreach(_package nlohmann xsimd eigen3)
    veldmere_stage_headers(${_package})
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_veldmere_staged}/include")
add_library(Eigen3::Eigen INTERFACE IMPORTED)
set_target_properties(Eigen3::Eigen PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_veldmere_staged}/include/eigen3")
set(XSIMD_INCLUDE_DIR "${_veldmere_staged}/include")
