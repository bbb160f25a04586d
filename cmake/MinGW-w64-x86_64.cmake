# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC, posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELDMERE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELDMERE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDMERE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELDMERE_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot only: the host's /usr/include (glibc) breaks
# the build. Header-only packages are staged separately (cmake/HeaderOnlyPackages.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/${VELDMERE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC does not align the Win64 stack for 32- and 64-byte vectors (GCC bug 54412): the assembler
# turns the aligned vector moves it emits for spills into unaligned ones.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The C++ runtime, libgcc and winpthread linked in, so the module needs no MinGW DLL beside it.
set(VELDMERE_MINGW_STATIC_RUNTIME "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VELDMERE_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VELDMERE_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VELDMERE_MINGW_STATIC_RUNTIME}")

# Test discovery and ctest run the Windows programs through Wine when it is installed.
find_program(VELDMERE_WINE64 wine64 PATHS /usr/lib/wine)
if(VELDMERE_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDMERE_WINE64})
endif()
