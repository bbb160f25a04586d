#!/usr/bin/env bash
# Shared by scripts/build-windows and scripts/test-windows (sourced after scripts/setup.sh): the
# 64-bit Windows cross build with MinGW-w64, and Wine to run what it builds.

VELDMERE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools)
VELDMERE_WINE_PACKAGES=(wine64 xvfb x11-utils python3-pil)
# Debian keeps the 64-bit loader out of PATH.
VELDMERE_WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)

# JUCE as released (Debian's copy lacks the image and zip code a Windows build compiles):
# $VELDMERE_JUCE_DIR, else the shared third-party folder beside the project.
veldmere_juce_release_dir() {
    local dir=${VELDMERE_JUCE_DIR:-$VELDMERE_ROOT/../shared/third_party/JUCE-7.0.5}
    [ -f "$dir/extras/Build/CMake/JUCEConfig.cmake.in" ] || return 1
    (cd "$dir" && pwd)
}

veldmere_windows_configure() { # build-dir build-type juce-dir [extra cmake args...]
    local dir=$1 type=$2 juce=$3
    shift 3
    veldmere_configure "$dir" "$type" \
        -DCMAKE_TOOLCHAIN_FILE="$VELDMERE_ROOT/cmake/MinGW-w64-x86_64.cmake" \
        -DVELDMERE_JUCE_SOURCE="$juce" "$@"
}

# Runs a command with a private, initialised Wine prefix (removed afterwards). Wine's services
# are started here, before the command: started by the first program a test runs, they would
# hold that test's output pipe open and ctest would wait for them.
veldmere_with_wine() { # command [args...]
    local prefix status=0
    prefix=$(mktemp -d)
    export WINEPREFIX=$prefix WINEDEBUG=-all
    # No downloads of Wine's Mono and Gecko: nothing here needs .NET or an HTML engine. No
    # debugger either: it would hold a crashed test (and ctest) forever instead of letting it fail.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    "$VELDMERE_WINE64" wineboot --init >/dev/null 2>&1 || true
    "$@" || status=$?
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    unset WINEPREFIX
    return "$status"
}

# The module must run without MinGW's runtime DLLs beside it: it may import Windows' own DLLs only.
veldmere_check_module_imports() { # module
    local imports
    imports=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print $3 }')
    if grep -iE 'libstdc|libgcc|winpthread|mingw' <<< "$imports"; then
        echo "$1 needs MinGW runtime DLLs (above)" >&2
        return 1
    fi
    echo "The module imports: $(tr '\n' ' ' <<< "$imports")"
}
