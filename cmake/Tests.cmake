if(CMAKE_CROSSCOMPILING)
    include(cmake/CrossTests.cmake)
else()
    find_package(GTest CONFIG REQUIRED)
    find_package(benchmark CONFIG REQUIRED)
    set(VELDMERE_TEST_DISCOVERY_MODE POST_BUILD)
endif()
include(GoogleTest)

function(veldmere_link_core target)
    target_link_libraries(${target} PRIVATE Veldmere VeldmereResources)
    target_include_directories(${target} PRIVATE ${VELDMERE_CORE_INCLUDES}
        ${CMAKE_BINARY_DIR}/juce_binarydata_VeldmereResources/JuceLibraryCode)
    target_compile_definitions(${target} PRIVATE ${VELDMERE_CORE_DEFINITIONS}
        VELDMERE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VELDMERE_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        VELDMERE_HOST_BINARY="$<TARGET_FILE:veldmere_host>"
        VELDMERE_BUNDLE_BINARY_DIR="$<TARGET_FILE_DIR:Veldmere_VST3>")
endfunction()

# Each test runs in its own process (gtest_discover_tests); TestMain gives each a fresh HOME, and
# exits with 77 when its test skipped (a window test with no X server), which ctest counts as skipped.
function(veldmere_add_test_executable target label)
    # Window tests share one X server, its pointer and its keyboard focus: one at a time.
    set(serial)
    if(label STREQUAL "xserver")
        set(serial RESOURCE_LOCK x-server)
    endif()
    add_executable(${target} ${ARGN})
    veldmere_link_core(${target})
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 120
        DISCOVERY_MODE ${VELDMERE_TEST_DISCOVERY_MODE}
        PROPERTIES LABELS ${label} TIMEOUT 600 SKIP_RETURN_CODE 77 ${serial}
                   ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home)

# Unit tests link the plug-in's code directly.
file(GLOB VELDMERE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp)
veldmere_add_test_executable(veldmere_tests unit ${VELDMERE_TEST_SOURCES})

# Editor tests that open desktop windows need an X server; scripts/test runs the "xserver" label
# under Xvfb.
file(GLOB VELDMERE_XSERVER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/xserver/*.cpp)
if(VELDMERE_XSERVER_TEST_SOURCES AND NOT WIN32)
    veldmere_add_test_executable(veldmere_xserver_tests xserver
        ${VELDMERE_XSERVER_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
    # The bundle's window is opened through veldmere-host. The sanitized pass builds only the test
    # programs and leaves those tests out (scripts/test).
    if(NOT VELDMERE_SANITIZE)
        add_dependencies(veldmere_xserver_tests veldmere_host Veldmere_VST3)
    endif()
    if(VELDMERE_SANITIZE)
        # The window tests are leak-checked; exported, this dlclose also serves the GL driver.
        target_sources(veldmere_xserver_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/sanitizer/KeepLibrariesLoaded.c)
        target_link_options(veldmere_xserver_tests PRIVATE -Wl,--export-dynamic-symbol=dlclose)
    endif()
endif()

# Host-level tests drive the built bundle through veldmere-host, as a DAW would.
file(GLOB VELDMERE_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
if(VELDMERE_HOST_TEST_SOURCES)
    veldmere_add_test_executable(veldmere_host_tests host
        ${VELDMERE_HOST_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
    add_dependencies(veldmere_host_tests veldmere_host Veldmere_VST3)
endif()

file(GLOB VELDMERE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/benchmarks/*.cpp)
if(VELDMERE_BENCH_SOURCES AND NOT CMAKE_CROSSCOMPILING)
    add_executable(veldmere_benchmarks ${VELDMERE_BENCH_SOURCES})
    veldmere_link_core(veldmere_benchmarks)
    target_link_libraries(veldmere_benchmarks PRIVATE benchmark::benchmark)
endif()
