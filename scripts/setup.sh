#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: installs what the build needs when it is missing.
set -euo pipefail

VELDMERE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    juce-modules-source juce-modules-source-data juce-tools
    nlohmann-json3-dev libeigen3-dev libxsimd-dev libcurl4-gnutls-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-liberation # a machine font set the window must not depend on (glyph tests)
    libx11-dev libxtst-dev # veldmere-host window: clicks through XTest, the screen read back with XGetImage
    xvfb x11-utils    # an X server for the window and OpenGL tests, and xprop to prepare it
)

veldmere_install_packages() { # [package...] (default: the Linux build's)
    local wanted=("$@") missing=()
    [ ${#wanted[@]} -eq 0 ] && wanted=("${VELDMERE_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages (install them as root): ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# The update check only ever talks to this machine from our own builds and tests.
VELDMERE_LOOPBACK_UPDATE_BASE="http://127.0.0.1:9"

veldmere_configure() { # build-dir build-type [extra cmake args...]
    local dir=$1 type=$2
    shift 2
    local launcher=()
    # Rebuilds in several work trees share their compiled JUCE units when ccache is present.
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$VELDMERE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DVELDMERE_UPDATE_BASE_URL="$VELDMERE_LOOPBACK_UPDATE_BASE" "${launcher[@]}" "$@"
}

veldmere_build() { # build-dir build-type [extra cmake args...]
    veldmere_configure "$@"
    cmake --build "$1" -j "$(nproc)"
}

# Runs a command with DISPLAY set to a private Xvfb, which is stopped afterwards. A JUCE program
# that is not an application dies with BadAtom on a server that no window manager has prepared,
# so the atoms a window manager would create are made first.
veldmere_with_xvfb() { # command [args...]
    local display pid status=0
    for display in $(seq 90 140); do
        [ -e "/tmp/.X${display}-lock" ] || break
    done
    Xvfb ":$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        xprop -display ":$display" -root >/dev/null 2>&1 && break
        sleep 0.1
    done
    local atom
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE UTF8_STRING \
                _NET_WM_PING _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_NAME \
                _NET_WM_ICON _NET_WM_PID _NET_WM_WINDOW_TYPE _NET_ACTIVE_WINDOW _NET_FRAME_EXTENTS \
                _NET_REQUEST_FRAME_EXTENTS _NET_SUPPORTED _NET_WORKAREA _MOTIF_WM_HINTS; do
        xprop -display ":$display" -root -f "$atom" 32a -set "$atom" WM_PROTOCOLS
    done
    DISPLAY=":$display" "$@" || status=$?
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    return "$status"
}

# ctest in a build folder, failing when any test skipped: every test has what it needs here, and a
# skip would pass a test that never ran.
veldmere_ctest() { # build-dir [ctest args...]
    set -o pipefail
    local dir=$1 log status=0
    shift
    log=$(mktemp)
    (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
    if grep -q "(Skipped)" "$log"; then
        echo "scripts/test: the tests above marked Skipped did not run" >&2
        status=1
    fi
    rm -f "$log"
    return "$status"
}
# Exported for the commands that run ctest under veldmere_with_xvfb.
export -f veldmere_ctest
