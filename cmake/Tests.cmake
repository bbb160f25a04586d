find_package(GTest CONFIG REQUIRED)
find_package(benchmark CONFIG REQUIRED)
include(GoogleTest)

function(veldmere_link_core target)
    target_link_libraries(${target} PRIVATE Veldmere VeldmereResources)
    target_include_directories(${target} PRIVATE ${VELDMERE_CORE_INCLUDES} ${CMAKE_BINARY_DIR}/juce_binarydata_VeldmereResources/JuceLibraryCode)
    target_compile_definitions(${target} PRIVATE ${VELDMERE_CORE_DEFINITIONS})
endfunction()

file(GLOB VELDMERE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
add_executable(veldmere_tests ${VELDMERE_TEST_SOURCES})
veldmere_link_core(veldmere_tests)
target_link_libraries(veldmere_tests PRIVATE GTest::gtest GTest::gmock)
target_compile_definitions(veldmere_tests PRIVATE
    VELDMERE_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    VELDMERE_HOST_BINARY="$<TARGET_FILE:veldmere_host>"
    VELDMERE_BUNDLE_BINARY_DIR="$<TARGET_FILE_DIR:Veldmere_VST3>")
add_dependencies(veldmere_tests veldmere_host Veldmere_VST3)
# Every test gets a throw-away HOME so nothing touches the real user's folders.
gtest_discover_tests(veldmere_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home" TIMEOUT 600)

file(GLOB VELDMERE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/benchmarks/*.cpp)
if(VELDMERE_BENCH_SOURCES)
    add_executable(veldmere_benchmarks ${VELDMERE_BENCH_SOURCES})
    veldmere_link_core(veldmere_benchmarks)
    target_link_libraries(veldmere_benchmarks PRIVATE benchmark::benchmark)
endif()
