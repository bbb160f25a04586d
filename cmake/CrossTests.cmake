# Tests of a cross build (Windows, run under Wine): GoogleTest is compiled from Debian's sources
# with the cross compiler, and tests are listed when ctest runs them (through
# CMAKE_CROSSCOMPILING_EMULATOR), not at build time.
set(VELDMERE_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's sources, for a cross build's tests")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELDMERE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set(VELDMERE_TEST_DISCOVERY_MODE PRE_TEST)
